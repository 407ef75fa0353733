#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The in-house log component: appends timestamped entries to a text file. Each entry opens, appends to and
// closes the file, so nothing is held open between entries and an entry is never half-buffered.
class TQzLogFile : public QObject
{
    Q_OBJECT

public:
    explicit TQzLogFile(QObject *parent = nullptr);

    // The file that Write appends to.
    QString FileName;

    // How long an entry waits at most for its turn: the other writers of this process, then the file's lock, which
    // other programs may hold (another agent sharing the log, `flock` in a script, a backup) for as long as they like.
    static constexpr int LockWaitMs = 250;

    // Appends one entry for Msg stamped When: its first line after the stamp, every further line indented to the
    // same column. A message without any non-empty line still creates the file when it is missing. Safe from any
    // thread: the entry's turn is this process's (against every other writer of this process, any file) and the
    // file's own lock (flock, against every other process that locks it the same way). With that turn, the entry
    // starts a line of its own also after a line cut short (a crash mid-write), and raises EInOutError, with the
    // system's reason, when the file cannot be opened or the entry not written whole (a full disk), nothing of it
    // left in the file. The turn is waited for LockWaitMs at most: past it the entry is written all the same,
    // without it, in one write to the file's end: whole, never mixed with another writer's, and after any entry
    // going in meanwhile, so on a line of its own after every whole entry (after a line cut short it goes on that
    // line). Such an entry neither looks at nor cuts what the others wrote: one that fails raises as above, and
    // what went in of it stays (taking it out could take another writer's entry with it), and the next entry with
    // its turn starts a line after it. Once another process has held the file's lock past the bound, entries to
    // that file do not wait for it again until one takes it.
    // OnTurn, when given, is asked once the turn is had (or given up past its bound), right before the write: false
    // writes nothing (the entry is no longer this writer's to write).
    void Write(const QString &Msg, const QDateTime &When = QDateTime::currentDateTime(),
               const std::function<bool()> &OnTurn = {});

    // The same for a caller that must not wait long for another writer of this process (one held in its write):
    // waits at most WaitMs for this process's turn, and is false, with nothing written, when it did not come. The
    // file's lock it waits for as Write does (at most the smaller of WaitMs and LockWaitMs), and writes without it
    // past that. Raises as Write does once it has its turn.
    bool TryWrite(const QString &Msg, int WaitMs, const QDateTime &When = QDateTime::currentDateTime(),
                  const std::function<bool()> &OnTurn = {});

    // Writes one entry through a temporary component (the daily log's way of writing).
    static void ClassWrite(const QString &FileName, const QString &Msg, const QDateTime &When = QDateTime::currentDateTime(),
                           const std::function<bool()> &OnTurn = {});

    // The bytes of one entry stamped with When: Windows-1252 text, lines ended by CR LF. A character that
    // Windows-1252 cannot hold, and a control character other than tab, is written as "?" (one byte each).
    static QByteArray FormatEntry(const QString &Msg, const QDateTime &When);

    // "dd/mm/yyyy hh:nn:ss" with the regional date and time separators.
    static QString Stamp(const QDateTime &When);
};

// Adds the lines of Text to List: split at every CR and every LF, each trimmed of leading and trailing
// blanks and control characters, empty lines dropped.
void SplitLines(const QString &Text, QStringList &List);

// A text of N blanks.
QString BlankString(int N);
