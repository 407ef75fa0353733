#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

// The in-house log component: appends timestamped entries to a text file. Each entry opens, appends to and
// closes the file, so nothing is held open between entries and an entry is never half-buffered.
class TQzLogFile : public QObject
{
    Q_OBJECT

public:
    explicit TQzLogFile(QObject *parent = nullptr);

    // The file that Write appends to.
    QString FileName;

    // Appends one entry for Msg: its first line after the stamp, every further line indented to the same
    // column. A message without any non-empty line still creates the file when it is missing. Every entry
    // starts a line. Raises EInOutError, with the system's reason, when the file cannot be opened or the entry
    // not written whole (a full disk); then nothing of the entry stays in the file, unless another writer appended to
    // it meanwhile.
    // When: the entry's stamp.
    void Write(const QString &Msg, const QDateTime &When = QDateTime::currentDateTime());

    // Writes one entry through a temporary component (the daily log's way of writing).
    static void ClassWrite(const QString &FileName, const QString &Msg, const QDateTime &When = QDateTime::currentDateTime());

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
