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

    // Appends one entry for Msg stamped When: its first line after the stamp, every further line indented to the
    // same column. A message without any non-empty line still creates the file when it is missing. Every entry
    // starts a line. Raises EInOutError, with the system's reason, when the file cannot be opened or the entry
    // not written whole (a full disk); then nothing of the entry stays in the file. Safe from any thread: the
    // write and the cut-back of a failed entry are one step against every other writer of this process (any
    // file) and, through the file's own lock (flock), against every other process that locks it the same way.
    // OnTurn, when given, is asked once the turn is had, right before the write: false writes nothing (the entry is
    // no longer this writer's to write).
    void Write(const QString &Msg, const QDateTime &When = QDateTime::currentDateTime(),
               const std::function<bool()> &OnTurn = {});

    // The same, waiting at most WaitMs for its turn (the other writers of this process, then the file's lock):
    // false, with nothing written, when the turn did not come within it. Raises as Write does once it has its turn.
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
