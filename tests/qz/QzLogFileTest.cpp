#include "platform/PdvException.h"
#include "qz/QzLogFile.h"
#include "support/DiscoPequeno.h"

#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QDateTime Moment(QDate(2026, 12, 10), QTime(13, 55, 2));

// Every case runs under the Brazilian regional settings unless it says otherwise.
class QzLogFileTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    // Back to the machine's own locale (the one the run was started in), not to C.
    void TearDown() override { QLocale::setDefault(m_machine); }

private:
    const QLocale m_machine;
};

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The message of the EInOutError a write raises (empty when none).
QString ErrorOfWrite(const QString &path, const QString &msg)
{
    try {
        TQzLogFile::ClassWrite(path, msg);
    } catch (const EInOutError &e) {
        return e.Message();
    }
    return {};
}

// The system's text for an error number, in the regional language the test runs in.
QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

TEST_F(QzLogFileTest, EntryLayout)
{
    struct Case
    {
        const char *name;
        QString msg;
        QByteArray expected;
    };
    const QByteArray indent(20, ' ');
    const Case cases[] = {
        {"one line", QStringLiteral("abc"), "10/12/2026 13:55:02 abc\r\n"},
        {"continuation lines indented under the first",
         QStringLiteral("  a\r\n\r\n b \n"), "10/12/2026 13:55:02 a\r\n" + indent + "b\r\n"},
        {"bare CR and LF both split", QStringLiteral("x\ry\nz"),
         "10/12/2026 13:55:02 x\r\n" + indent + "y\r\n" + indent + "z\r\n"},
        {"control characters trimmed like blanks", QStringLiteral("\t\x01valor\x02 \t"), "10/12/2026 13:55:02 valor\r\n"},
        {"inner blanks kept", QStringLiteral("TipoImpressao:  X"), "10/12/2026 13:55:02 TipoImpressao:  X\r\n"},
        {"trailing blank of a message trimmed", QStringLiteral("Impressão em andamento... "),
         "10/12/2026 13:55:02 Impress\xe3o em andamento...\r\n"},
        {"Windows-1252 bytes", QStringLiteral("Orçamento – nº 5"), "10/12/2026 13:55:02 Or\xe7" "amento \x96 n\xba 5\r\n"},
        {"character outside Windows-1252", QStringLiteral("a\u4e2db"), "10/12/2026 13:55:02 a?b\r\n"},
        {"empty message", QString(), QByteArray()},
        {"blanks and breaks only", QStringLiteral("  \r\n \n\t"), QByteArray()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TQzLogFile::FormatEntry(c.msg, Moment), c.expected) << c.name;
}

// The log is read with iconv, grep and a terminal: whatever a command or an answer held, an entry is Windows-1252
// text. A character without a Windows-1252 byte and a control character other than tab are written as "?";
// everything else keeps its byte.
TEST_F(QzLogFileTest, EveryEntryIsWindows1252Text)
{
    struct Case
    {
        const char *name;
        QString msg;
        QByteArray expected;
    };
    const QByteArray stamp = "10/12/2026 13:55:02 ";
    const Case cases[] = {
        {"U+0090, undefined in Windows-1252", QStringLiteral("A\u0090B"), stamp + "A?B\r\n"},
        {"the other undefined ones", QStringLiteral("\u0081\u008d\u008f\u009d"), stamp + "????\r\n"},
        {"C1 controls that share a byte with a Windows-1252 letter", QStringLiteral("a\u0080\u0085\u009fb"), stamp + "a???b\r\n"},
        {"NUL", QStringLiteral("A") + QChar(0) + QStringLiteral("B"), stamp + "A?B\r\n"},
        {"ESC", QStringLiteral("A\x1b[2JB"), stamp + "A?[2JB\r\n"},
        {"DEL", QStringLiteral("A\x7f" "B"), stamp + "A?B\r\n"},
        {"other C0 controls", QStringLiteral("A\x01\x08\x0b\x0c\x1f" "B"), stamp + "A?????B\r\n"},
        {"tab kept", QStringLiteral("A\tB"), stamp + "A\tB\r\n"},
        {"CR LF still split lines", QStringLiteral("A\r\nB\rC"),
         stamp + "A\r\n" + QByteArray(20, ' ') + "B\r\n" + QByteArray(20, ' ') + "C\r\n"},
        {"a lone high surrogate", QStringLiteral("A") + QChar(0xD800) + QStringLiteral("B"), stamp + "A?B\r\n"},
        {"a lone low surrogate", QStringLiteral("A") + QChar(0xDC00) + QStringLiteral("B"), stamp + "A?B\r\n"},
        {"an emoji is one character", QStringLiteral("A\U0001F600B"), stamp + "A?B\r\n"},
        {"euro sign", QStringLiteral("R€ 5"), stamp + "R\x80 5\r\n"},
        {"accented letters", QStringLiteral("ção"), stamp + "\xe7\xe3o\r\n"},
        {"quotes and dashes of 0x80..0x9F", QStringLiteral("“Š” – Ÿ"), stamp + "\x93\x8a\x94 \x96 \x9f\r\n"},
        {"Latin-1 letters and signs", QStringLiteral("nº ½ ÿ\u00a0x"), stamp + "n\xba \xbd \xff\xa0x\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TQzLogFile::FormatEntry(c.msg, Moment), c.expected) << c.name;
}

TEST_F(QzLogFileTest, StampUsesTheMachineSeparators)
{
    EXPECT_EQ(TQzLogFile::Stamp(QDateTime(QDate(2027, 2, 3), QTime(4, 5, 6))), QStringLiteral("03/02/2027 04:05:06"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(TQzLogFile::Stamp(Moment), QStringLiteral("10.12.2026 13:55:02"));
    // The bare C locale writes dates with blanks; the regional separator falls back to "/".
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(TQzLogFile::Stamp(Moment), QStringLiteral("10/12/2026 13:55:02"));
}

TEST_F(QzLogFileTest, SplitLinesAndBlankString)
{
    QStringList list{QStringLiteral("kept")};
    SplitLines(QStringLiteral(" um \r\n\r\ndois\rtrês\n"), list);
    EXPECT_EQ(list, (QStringList{"kept", "um", "dois", "três"}));
    EXPECT_EQ(BlankString(0), QString());
    EXPECT_EQ(BlankString(-1), QString());
    EXPECT_EQ(BlankString(3), QStringLiteral("   "));
}

TEST_F(QzLogFileTest, WriteAppendsAndCreatesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Log.txt"));

    // A message without any line still leaves an empty file behind.
    TQzLogFile::ClassWrite(path, QStringLiteral(" \r\n "));
    EXPECT_EQ(ReadAll(path), QByteArray());

    TQzLogFile log;
    log.FileName = path;
    log.Write(QStringLiteral("primeira"));
    TQzLogFile::ClassWrite(path, QStringLiteral("segunda\nlinha"));
    // Stamped with a time the caller holds.
    log.Write(QStringLiteral("terceira"), Moment);
    const QList<QByteArray> lines = ReadAll(path).split('\n');
    ASSERT_EQ(lines.size(), 5); // four lines and the empty tail after the last LF
    EXPECT_TRUE(lines[0].endsWith(" primeira\r"));
    EXPECT_TRUE(lines[1].endsWith(" segunda\r"));
    EXPECT_EQ(lines[2], QByteArray(20, ' ') + "linha\r");
    EXPECT_EQ(lines[3], "10/12/2026 13:55:02 terceira\r");
    EXPECT_EQ(lines[0].size(), 19 + 1 + 8 + 1);
}

TEST_F(QzLogFileTest, UnwritableFileRaisesAnInputOutputError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing-folder/Log.txt"));
    EXPECT_THROW(TQzLogFile::ClassWrite(path, QStringLiteral("x")), EInOutError);
    // A folder in the file's place.
    EXPECT_THROW(TQzLogFile::ClassWrite(dir.path(), QStringLiteral("x")), EInOutError);
    // A device that takes nothing: the message gives the system's reason.
    EXPECT_EQ(ErrorOfWrite(QStringLiteral("/dev/full"), QStringLiteral("x")),
              QStringLiteral("Não foi possível gravar o arquivo de log \"/dev/full\": ") + SystemReason(ENOSPC));
}

// An entry starts a line of its own even when the file ends in the middle of one (an entry cut by a crash):
// a reader anchored at the line start finds it.
TEST_F(QzLogFileTest, AnEntryAfterACutLineStartsALineOfItsOwn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Log.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("10/12/2026 13:55:01 corta");
    f.close();
    TQzLogFile::ClassWrite(path, QStringLiteral("seguinte"));
    const QByteArray log = ReadAll(path);
    EXPECT_TRUE(log.startsWith("10/12/2026 13:55:01 corta\r\n")) << log.constData();
    EXPECT_TRUE(log.endsWith(" seguinte\r\n")) << log.constData();
    EXPECT_EQ(log.count('\n'), 2);
}

// On a full disk an entry goes in whole or not at all, and the error gives the system's reason: the log is
// cut back to where it stood, so the entry written once there is room again starts its own line, not after a
// fragment. The log's last page still has room for a short entry; a long one takes part of it and fails.
// Written past another writer's lock, the entry fails the same way but its part stays (the size it could cut back
// to may be another writer's), and the entry written once there is room again still starts a line of its own.
TEST_F(QzLogFileTest, OnAFullDiskAnEntryIsWrittenWholeOrNotAtAll)
{
    using namespace discopequeno;
    if (!DentroDoDiscoPequeno()) {
        if (!NamespaceDeMontagemPossivel())
            GTEST_SKIP() << "no mount namespace of the test's own here (unshare --mount needs root): the full disk "
                            "is not tried";
        const TTesteNoFilho filho = RodarComDiscoPequeno();
        EXPECT_TRUE(filho.Passou) << filho.Saida.toStdString();
        return;
    }
    QTemporaryDir dir;
    const QString disco = dir.filePath(QStringLiteral("disco"));
    ASSERT_EQ(MontarDiscoPequeno(disco, 64), QString());
    const auto desmontar = qScopeGuard([&] { ::umount2(QFile::encodeName(disco).constData(), MNT_DETACH); });

    struct Case
    {
        const char *name;
        QByteArray before;  // the log as it stands when the disk fills up
        QString entry;      // the entry that does not fit
        bool held;          // another writer holds the log's lock while it is written
    };
    const Case cases[] = {
        {"a long entry in an existing log", "10/12/2026 13:55:01 antes\r\n", QString(20000, QLatin1Char('x')), false},
        {"a new day's log", QByteArray(), QStringLiteral("primeira do dia"), false},
        {"a long entry past another writer's lock", "10/12/2026 13:55:01 antes\r\n", QString(20000, QLatin1Char('x')), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = disco + QStringLiteral("/Log.txt");
        const QString enchimento = disco + QStringLiteral("/enchimento");
        QFile::remove(path);
        if (!c.before.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(c.before), c.before.size());
        }
        ASSERT_EQ(Encher(enchimento), ENOSPC);

        const int outro = c.held ? ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
        if (c.held) {
            ASSERT_EQ(::flock(outro, LOCK_EX | LOCK_NB), 0);
        }
        EXPECT_EQ(ErrorOfWrite(path, c.entry),
                  QStringLiteral("Não foi possível gravar o arquivo de log \"%1\": ").arg(path) + SystemReason(ENOSPC));
        const QByteArray falha = ReadAll(path);
        if (c.held) {
            ::close(outro);
            const QByteArray parte = falha.mid(c.before.size());
            EXPECT_TRUE(falha.startsWith(c.before));
            EXPECT_TRUE(parte.endsWith('x') && !parte.contains('\n')) << "the entry's part was cut back: " << parte.left(40).constData();
        } else {
            EXPECT_EQ(falha, c.before) << "a fragment of the entry stayed";
        }

        ASSERT_TRUE(QFile::remove(enchimento));
        TQzLogFile::ClassWrite(path, QStringLiteral("depois"));
        const QByteArray log = ReadAll(path);
        EXPECT_TRUE(log.startsWith(falha));
        const QByteArray novo = log.mid(falha.size());
        // A line end after the part left, then the entry.
        EXPECT_EQ(novo.size(), (c.held ? 2 : 0) + 19 + 1 + 6 + 2) << novo.constData();
        EXPECT_TRUE(novo.endsWith(" depois\r\n")) << novo.constData();
    }
}

namespace {

// Another program holding the log's lock (flock) until its standard input ends, a minute at most, and meanwhile
// appending to the log whatever it is given, a line at a time: an agent sharing the folder, writing its own entries
// under its lock. Gone with the test: its input ends when the test process does.
class TOutroPrograma
{
public:
    explicit TOutroPrograma(const QString &arquivo)
    {
        // The path of a temporary folder: no quote of its own.
        m_processo.start(QStringLiteral("flock"), {arquivo, QStringLiteral("-c"), QStringLiteral("echo preso; exec timeout 60 cat >> '%1'").arg(arquivo)});
        QByteArray saida;
        while (!saida.contains("preso") && m_processo.waitForReadyRead(10000))
            saida += m_processo.readAllStandardOutput();
        m_preso = saida.contains("preso");
    }
    ~TOutroPrograma() { Soltar(); }
    bool Preso() const { return m_preso; }
    // One line of its own appended to the log (handed over whole: a pipe takes up to 4 KB in one piece).
    void Escrever(const QByteArray &linha)
    {
        m_processo.write(linha);
        m_processo.waitForBytesWritten(10000);
    }
    void Soltar()
    {
        m_processo.closeWriteChannel();
        if (!m_processo.waitForFinished(10000))
            m_processo.kill();
        m_processo.waitForFinished(10000);
        m_preso = false;
    }

private:
    QProcess m_processo;
    bool m_preso = false;
};

} // namespace

// Another program holding the log's lock, for as long as it likes: an entry waits for it no longer than the bound,
// and is then written all the same, whole, never mixed with what that program and this process's other threads
// write meanwhile. Once one entry has waited its bound, the next ones do not wait again while the lock stays held;
// once it is let go, entries take it again.
TEST_F(QzLogFileTest, AnotherProgramHoldingTheLogDelaysAnEntryOnlyWithinTheBound)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Log.txt"));
    TQzLogFile::ClassWrite(path, QStringLiteral("antes"));
    TOutroPrograma outro(path);
    ASSERT_TRUE(outro.Preso()) << "flock did not take the lock";

    // The hold lasts until the test lets it go, after every check below: an entry that waited for it would wait
    // a minute.
    constexpr int kFolga = 3000; // a loaded machine's delay on top of the bound
    QElapsedTimer relogio;
    relogio.start();
    TQzLogFile::ClassWrite(path, QStringLiteral("primeira"));
    EXPECT_LT(relogio.elapsed(), TQzLogFile::LockWaitMs + kFolga);
    // Sixty entries that each waited the bound again would take 15 s.
    relogio.restart();
    for (int i = 0; i < 60; ++i)
        TQzLogFile::ClassWrite(path, QStringLiteral("seguinte %1").arg(i));
    EXPECT_LT(relogio.elapsed(), 60 * TQzLogFile::LockWaitMs / 3) << "each entry waited for the lock again";

    // Four threads writing long entries while the other program appends its own lines.
    constexpr int kThreads = 4;
    constexpr int kEntradas = 25;
    const auto entrada = [](int t, int i) { return QStringLiteral("T%1-%2 ").arg(t).arg(i) + QString(3000, QChar(u'a' + t)); };
    const auto linhaDoOutro = [](int i) { return QByteArray("outro ") + QByteArray::number(i) + ' ' + QByteArray(3000, 'z') + "\r\n"; };
    std::atomic<int> prontas{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEntradas; ++i)
                TQzLogFile::ClassWrite(path, entrada(t, i), Moment);
            ++prontas;
        });
    }
    relogio.restart();
    int doOutro = 0;
    while (prontas < kThreads && relogio.elapsed() < 120000) {
        outro.Escrever(linhaDoOutro(doOutro++));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(prontas, kThreads) << "entries still waiting while the other program holds the log";
    for (std::thread &t : threads)
        t.join();
    outro.Soltar();

    // Every line is one writer's whole: the threads' stamped, the other program's as it gave them; each once.
    QMap<QByteArray, int> vistas;
    for (const QByteArray &linha : ReadAll(path).split('\n')) {
        if (linha.startsWith(TQzLogFile::Stamp(Moment).toLatin1()) || linha.startsWith("outro "))
            ++vistas[linha + '\n'];
    }
    QMap<QByteArray, int> esperadas;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEntradas; ++i)
            ++esperadas[TQzLogFile::FormatEntry(entrada(t, i), Moment)];
    }
    for (int i = 0; i < doOutro; ++i)
        ++esperadas[linhaDoOutro(i)];
    EXPECT_EQ(vistas.size(), esperadas.size());
    EXPECT_TRUE(vistas == esperadas) << "a line mixed or lost";

    // Let go: the next entry takes the lock, so one more program taking it makes the entry after that wait its bound
    // before it is written.
    TQzLogFile::ClassWrite(path, QStringLiteral("solto"));
    TOutroPrograma outroDeNovo(path);
    ASSERT_TRUE(outroDeNovo.Preso());
    relogio.restart();
    TQzLogFile::ClassWrite(path, QStringLiteral("de novo"));
    EXPECT_GE(relogio.elapsed(), TQzLogFile::LockWaitMs - 50) << "the lock was not asked for again";
    outroDeNovo.Soltar();
    const QByteArray log = ReadAll(path);
    EXPECT_EQ(log.count(" seguinte "), 60);
    EXPECT_TRUE(log.endsWith(" de novo\r\n")) << log.right(60).constData();
}

// Another writer holding the log's lock and appending long lines of its own all along (an agent sharing the folder
// that took the lock first), while this process's threads write past the lock: each of their entries goes on a line
// of its own, whole, and none leaves an empty line behind. Another writer's line half in reads as a line cut short
// (the file's size grows as its pages go in); a line break put before an entry for it would be an empty line once
// that write ends.
TEST_F(QzLogFileTest, PastTheLockAnEntryNeverLeavesAnEmptyLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Log.txt"));
    TQzLogFile::ClassWrite(path, QStringLiteral("antes"), Moment);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto fechar = qScopeGuard([fd] { ::close(fd); });
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // The first entry waits the bound for the lock; those after it do not wait again.
    TQzLogFile::ClassWrite(path, QStringLiteral("retida"), Moment);

    // Lines of several pages each, written one after the other until this process's threads are done (a bound on
    // the file's size besides).
    const auto linhaDoOutro = [](int i) { return QByteArray("outro ") + QByteArray::number(i) + ' ' + QByteArray(20000, 'z') + "\r\n"; };
    constexpr int kMaxDoOutro = 3000;
    std::atomic<bool> prontas{false};
    int doOutro = 0;
    std::thread outro([&] {
        while (!prontas && doOutro < kMaxDoOutro) {
            const QByteArray linha = linhaDoOutro(doOutro);
            if (::write(fd, linha.constData(), size_t(linha.size())) != linha.size())
                return;
            ++doOutro;
        }
    });
    constexpr int kThreads = 2;
    constexpr int kEntradas = 150;
    const auto entrada = [](int t, int i) { return QStringLiteral("T%1-%2").arg(t).arg(i); };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEntradas; ++i)
                TQzLogFile::ClassWrite(path, entrada(t, i), Moment);
        });
    }
    for (std::thread &t : threads)
        t.join();
    prontas = true;
    outro.join();

    QMap<QByteArray, int> vistas;
    int vazias = 0;
    for (const QByteArray &linha : ReadAll(path).split('\n')) {
        if (linha == "\r")
            ++vazias;
        else if (!linha.isEmpty())
            ++vistas[linha + '\n'];
    }
    QMap<QByteArray, int> esperadas;
    ++esperadas[TQzLogFile::FormatEntry(QStringLiteral("antes"), Moment)];
    ++esperadas[TQzLogFile::FormatEntry(QStringLiteral("retida"), Moment)];
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEntradas; ++i)
            ++esperadas[TQzLogFile::FormatEntry(entrada(t, i), Moment)];
    }
    for (int i = 0; i < doOutro; ++i)
        ++esperadas[linhaDoOutro(i)];
    EXPECT_EQ(vazias, 0) << "of " << doOutro << " lines of the other writer";
    EXPECT_TRUE(vistas == esperadas) << "a line mixed or lost";
}
