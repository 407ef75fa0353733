#include "qz/QzLogFile.h"

#include "platform/CodePage.h"
#include "platform/PdvException.h"
#include "qz/QzDateTime.h"

#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

QString TrimBlanksAndControls(const QString &s)
{
    qsizetype first = 0;
    qsizetype last = s.size();
    while (first < last && IsBlankOrControl(s.at(first)))
        ++first;
    while (last > first && IsBlankOrControl(s.at(last - 1)))
        --last;
    return s.mid(first, last - first);
}

// The log is read with iconv, grep and a terminal: a byte that stops one of them is written as "?". That is
// every control character but tab and the entry's own line ends (NUL makes grep call the file binary, ESC
// drives the terminal), and the five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D: iconv
// stops there), which CodePage::ToCp1252 gives U+0081 and its like for the files that must round-trip them.
// "?" rather than an escape: it is what the code page writes for any other character it cannot hold, and one
// byte per character keeps an entry's size what its text measures.
QByteArray LegivelComoTexto(QByteArray bytes)
{
    char *b = bytes.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(b[i]);
        const bool controle = (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F;
        const bool indefinido = c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
        if (controle || indefinido)
            b[i] = '?';
    }
    return bytes;
}

} // namespace

void SplitLines(const QString &Text, QStringList &List)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= Text.size(); ++i) {
        if (i == Text.size() || Text.at(i) == QLatin1Char('\r') || Text.at(i) == QLatin1Char('\n')) {
            const QString line = TrimBlanksAndControls(Text.mid(start, i - start));
            if (!line.isEmpty())
                List.append(line);
            start = i + 1;
        }
    }
}

QString BlankString(int N)
{
    return N > 0 ? QString(N, QLatin1Char(' ')) : QString();
}

TQzLogFile::TQzLogFile(QObject *parent) : QObject(parent) {}

QString TQzLogFile::Stamp(const QDateTime &When)
{
    const QChar dateSep = RegionalDateSeparator();
    const QChar timeSep = RegionalTimeSeparator();
    const QDate d = When.date();
    const QTime t = When.time();
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return two(d.day()) + dateSep + two(d.month()) + dateSep + QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'))
        + QLatin1Char(' ') + two(t.hour()) + timeSep + two(t.minute()) + timeSep + two(t.second());
}

QByteArray TQzLogFile::FormatEntry(const QString &Msg, const QDateTime &When)
{
    QStringList lines;
    SplitLines(Msg, lines);
    QString stamp = Stamp(When);
    QString text;
    for (const QString &line : lines) {
        text += stamp + QLatin1Char(' ') + line + QStringLiteral("\r\n");
        stamp = BlankString(int(stamp.size()));
    }
    // Every CR and LF of the message split it into lines above: the only ones left are the line ends.
    return LegivelComoTexto(CodePage::ToCp1252(text));
}

namespace {

// Every writer of this process, whatever its file, takes its turn here for the write of an entry and the cut-back
// of a failed one: the agent's threads write the same log.
std::timed_mutex &ProcessTurn()
{
    static std::timed_mutex turn;
    return turn;
}

// The file whose lock another process was last seen holding past the bound (empty: none). While it is, an entry to
// that file looks at the lock once and does not wait for it: a program that holds the log for seconds would
// otherwise cost every entry the whole bound. The first entry that takes the lock again clears it.
std::mutex g_heldMutex;
QString g_heldFile;

bool SeenHeld(const QString &FileName)
{
    const std::lock_guard<std::mutex> lock(g_heldMutex);
    return !g_heldFile.isEmpty() && g_heldFile == FileName;
}

void MarkHeld(const QString &FileName, bool Held)
{
    const std::lock_guard<std::mutex> lock(g_heldMutex);
    if (Held)
        g_heldFile = FileName;
    else if (g_heldFile == FileName)
        g_heldFile.clear();
}

// The file's lock (flock), the turn between processes writing the same log, taken by the deadline: false when it
// did not come. A file system that has no such lock is written all the same: the log is not given up for want of it.
bool LockFile(int fd, const QDeadlineTimer &deadline)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return true;
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp<qint64>(deadline.remainingTime(), 1, 5)));
    }
}

// Appends an entry's bytes. This process's turn is waited for until TurnDeadline: false, with nothing written, when
// it did not come and Skip is false (the caller must not wait on a write that holds it); past it with Skip, the
// entry is written without it. The file's lock is waited for until the earlier of TurnDeadline and LockWaitMs; past
// it the entry is written without the lock.
// OnTurn, when given, is asked right before the write: false writes nothing.
bool AppendEntry(const QString &FileName, const QByteArray &entry, const QDeadlineTimer &TurnDeadline, bool Skip,
                 const std::function<bool()> &OnTurn)
{
    QFile file(FileName);
    // Read too, for the file's last byte; a file that cannot be read is still written to.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)
        && !file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo de log \"%1\": %2").arg(FileName, file.errorString()));
    if (entry.isEmpty())
        return true;
    const QDeadlineTimer lockDeadline = std::min(TurnDeadline, QDeadlineTimer(TQzLogFile::LockWaitMs));
    std::unique_lock<std::timed_mutex> turn(ProcessTurn(), std::defer_lock);
    if (TurnDeadline.isForever())
        turn.lock();
    else if (!turn.try_lock_for(std::chrono::milliseconds(std::max<qint64>(TurnDeadline.remainingTime(), 0))) && !Skip)
        return false;
    const int fd = file.handle();
    // Held until the file is closed. Without it (another program holding the log, another writer of this process
    // held), the entry still goes in one write to the end of the file, which the system does not mix with another
    // writer's.
    const bool locked = LockFile(fd, SeenHeld(FileName) ? QDeadlineTimer(0) : lockDeadline);
    MarkHeld(FileName, !locked);
    if (OnTurn && !OnTurn())
        return true;
    // With this process's turn and the file's lock the entry is alone: every other writer that keeps the turn is out
    // of the file until it is in, so its end is settled and what this entry put there is still the end after its
    // write. Past either, it is not: another writer's entry may be going in at that very moment, and until that
    // write ends it reads as a line cut short (the size grows as its pages go in).
    const bool alone = turn.owns_lock() && locked;
    // Every entry starts a line, also after a line cut short (a crash mid-write, a failed entry that could not be
    // taken out), so only an entry that is alone looks at the end for it: a line break put before an entry because
    // another's was half in would leave an empty line once that write ends. An entry that is not alone needs none
    // after a whole entry: the system puts its write after any write going in.
    struct stat st{};
    const off_t before = alone && ::fstat(fd, &st) == 0 ? st.st_size : off_t(-1);
    QByteArray bytes = entry;
    char last = '\n';
    if (before > 0 && ::pread(fd, &last, 1, before - 1) == 1 && last != '\n')
        bytes.prepend("\r\n");
    // Written straight to the system, so a failure is known with its reason (a disk full takes part of an entry
    // and then refuses the rest); what went in of an entry that did not fit is taken out again.
    qsizetype done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            error = n < 0 ? errno : EIO;
            break;
        }
    }
    // Only by an entry that is alone, and only while the file ends with this entry's part: a writer that does not
    // take the file's lock (a program of its own appending to the log) may have appended meanwhile, and its entry
    // stays. For an entry that is not alone, cutting back to a size taken before its write could take another
    // writer's entry with it: its part stays, as one that cannot be taken out does, and the next entry that is alone
    // starts a line after it.
    struct stat after{};
    if (error != 0 && done > 0 && before >= 0 && ::fstat(fd, &after) == 0 && after.st_size == before + off_t(done)) {
        [[maybe_unused]] const int cortado = ::ftruncate(fd, before);
    }
    file.close();
    if (error != 0)
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo de log \"%1\": %2")
                              .arg(FileName, QString::fromLocal8Bit(std::strerror(error))));
    return true;
}

} // namespace

void TQzLogFile::Write(const QString &Msg, const QDateTime &When, const std::function<bool()> &OnTurn)
{
    AppendEntry(FileName, FormatEntry(Msg, When), QDeadlineTimer(LockWaitMs), true, OnTurn);
}

bool TQzLogFile::TryWrite(const QString &Msg, int WaitMs, const QDateTime &When, const std::function<bool()> &OnTurn)
{
    return AppendEntry(FileName, FormatEntry(Msg, When), QDeadlineTimer(std::max(WaitMs, 0)), false, OnTurn);
}

void TQzLogFile::ClassWrite(const QString &FileName, const QString &Msg, const QDateTime &When,
                            const std::function<bool()> &OnTurn)
{
    TQzLogFile logFile;
    logFile.FileName = FileName;
    logFile.Write(Msg, When, OnTurn);
}
