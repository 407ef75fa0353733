#include "agent/LogDoDia.h"
#include "platform/PdvException.h"
#include "qz/QzLogFile.h"
#include "support/DiscoPequeno.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QDateTime Momento(QDate(2026, 12, 10), QTime(13, 55, 2));

// Momento's stamp, as the machine's regional settings write it.
QString Carimbo() { return TQzLogFile::Stamp(Momento); }

QString Motivo(int erro) { return QString::fromLocal8Bit(std::strerror(erro)); }

QByteArray Ler(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The message of the EInOutError an entry raises (empty when it was written).
QString ErroAoGravar(const QString &base, const QString &msg)
{
    try {
        LogDoDia::Gravar(base, msg, Momento);
    } catch (const EInOutError &e) {
        return e.Message();
    }
    return {};
}

QString Pai(const QString &caminho) { return QFileInfo(caminho).path(); }

} // namespace

// Whatever keeps a folder of the day's file from being made, the entry raises with the name of the folder and the
// system's reason, and the bounded write says false without raising. Once
// the folder can be made, the entry is written.
TEST(LogDoDiaTest, AFolderThatCannotBeMadeFailsTheEntryWithTheSystemsReason)
{
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    const QString mes = Pai(LogDoDia::Caminho(base, Momento));
    const QString ano = Pai(mes);
    const QString log = Pai(ano);
    const auto arquivoNoLugar = [](const QString &pasta) {
        QDir().mkpath(Pai(pasta));
        QFile f(pasta);
        return f.open(QIODevice::WriteOnly);
    };
    struct Case
    {
        const char *name;
        std::function<bool()> impedir;
        std::function<bool()> liberar;
        int erro;
        bool comoRoot; // whether root meets it too
    };
    const Case cases[] = {
        {"a file in the place of the log's folder", [&] { return arquivoNoLugar(log); },
         [&] { return QFile::remove(log); }, ENOTDIR, true},
        {"a file in the place of the year's folder", [&] { return arquivoNoLugar(ano); },
         [&] { return QFile::remove(ano); }, ENOTDIR, true},
        {"a year's folder that may not be written",
         [&] { return QDir().mkpath(ano) && QFile::setPermissions(ano, QFile::ReadOwner | QFile::ExeOwner); },
         [&] { return QFile::setPermissions(ano, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }, EACCES,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.comoRoot && ::geteuid() == 0) {
            std::cout << "[  NOTE    ] not tried as root (permissions do not stop root): " << c.name << "\n";
            continue;
        }
        QFile::remove(log);
        ASSERT_TRUE(QDir(log).removeRecursively());
        ASSERT_TRUE(c.impedir());
        EXPECT_EQ(ErroAoGravar(base, QStringLiteral("perdida")).toStdString(),
                  QStringLiteral("Não foi possível criar a pasta do log \"%1\": %2").arg(mes, Motivo(c.erro)).toStdString());
        ASSERT_TRUE(c.liberar());
        EXPECT_EQ(ErroAoGravar(base, QStringLiteral("gravada")).toStdString(), "");
        EXPECT_EQ(Ler(LogDoDia::Caminho(base, Momento)), (Carimbo() + QStringLiteral(" gravada\r\n")).toLatin1());
    }
    // Whatever the day: nothing of the log's folder can be made under a file.
    ASSERT_TRUE(QDir(log).removeRecursively());
    ASSERT_TRUE(arquivoNoLugar(log));
    bool gravou = true;
    EXPECT_NO_THROW(gravou = LogDoDia::GravarComPrazo(base, QStringLiteral("perdida"), 100));
    EXPECT_FALSE(gravou);
}

// The notice is the process's, not a window's or a thread's: many threads failing at once tell it once, and after
// an entry written by any thread a new failure tells it again, once.
TEST(LogDoDiaTest, TheNoticeIsToldOnceByTheWholeProcessUntilAnEntryIsWritten)
{
    QTemporaryDir dir;
    const QString bom = dir.filePath(QStringLiteral("bom/"));
    const QString ruim = dir.filePath(QStringLiteral("ruim/"));
    ASSERT_TRUE(QDir().mkpath(ruim));
    {
        QFile f(ruim + QStringLiteral("Log"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const auto falharEmVariasThreads = [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 50; ++i) {
                    try {
                        LogDoDia::Gravar(ruim, QStringLiteral("x"));
                    } catch (const EInOutError &e) {
                        LogDoDia::AvisarNaoGravado(e.Message());
                    }
                }
            });
        for (std::thread &t : threads)
            t.join();
    };
    static const QRegularExpression aviso(QStringLiteral(
        "^Log do dia não gravado: Não foi possível criar a pasta do log \"[^\"]+/ruim/Log/\\d+/[^\"]+\": [^\n]+; um trabalho em "
        "andamento continua, e novos comandos são recusados \\(500\\) até que o log volte a ser gravado \\(num disco "
        "cheio: até que haja espaço\\)\n$"));
    // From a log written (an earlier test of this process may have left a notice told).
    LogDoDia::Gravar(bom, QStringLiteral("antes"));
    for (int rodada = 0; rodada < 2; ++rodada) {
        SCOPED_TRACE(rodada);
        testing::internal::CaptureStderr();
        falharEmVariasThreads();
        const QString avisos = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_TRUE(aviso.match(avisos).hasMatch()) << avisos.toStdString();
        // Written again, from another thread.
        std::thread([&] { LogDoDia::Gravar(bom, QStringLiteral("de novo")); }).join();
    }
}

namespace {

// Entry i of a writer of the test below: "<writer><i> " and a run of the writer's letter, long for A (it spans
// pages, so a full disk takes part of it and refuses the rest), short for B (it fits in what A leaves).
QString EntradaDe(char escritor, int i)
{
    const int tamanho = escritor == 'A' ? 6000 : 60;
    return QStringLiteral("%1%2 ").arg(QLatin1Char(escritor)).arg(i) + QString(tamanho, QLatin1Char(escritor + 'a' - 'A'));
}

struct TEscritas
{
    std::vector<int> Feitas;
    int Falhas = 0;
};

// Writes the writer's entries one after the other until Parar.
TEscritas Escrever(const QString &base, char escritor, const std::atomic<bool> &Parar)
{
    TEscritas r;
    for (int i = 0; !Parar; ++i) {
        try {
            LogDoDia::Gravar(base, EntradaDe(escritor, i), Momento);
            r.Feitas.push_back(i);
        } catch (const EInOutError &) {
            ++r.Falhas;
        }
    }
    return r;
}

const char *const kEscritor = "VELNORI_TESTE_ESCRITOR_DO_LOG";

// In a writer process of the test below (kEscritor is "<base>|<writer>"): says "pronto", writes until its standard
// input ends, then tells what it wrote ("feitas: <i> <i>...") and how many failed ("falhas: <n>").
void SerEscritor()
{
    const QStringList partes = qEnvironmentVariable(kEscritor).split(QLatin1Char('|'));
    ASSERT_EQ(partes.size(), 2);
    std::atomic<bool> parar{false};
    std::thread ouvinte([&] {
        std::string linha;
        while (std::getline(std::cin, linha)) {
        }
        parar = true;
    });
    std::printf("pronto\n");
    std::fflush(stdout);
    const TEscritas r = Escrever(partes[0], partes[1].at(0).toLatin1(), parar);
    ouvinte.join();
    std::string feitas = "feitas:";
    for (int i : r.Feitas)
        feitas += " " + std::to_string(i);
    std::printf("%s\nfalhas: %d\n", feitas.c_str(), r.Falhas);
    std::fflush(stdout);
}

// What a writer process told of its writes.
TEscritas LerEscritas(const QString &saida)
{
    TEscritas r;
    static const QRegularExpression feitas(QStringLiteral("^feitas:(.*)$"), QRegularExpression::MultilineOption);
    static const QRegularExpression falhas(QStringLiteral("^falhas: (\\d+)$"), QRegularExpression::MultilineOption);
    for (const QString &i : feitas.match(saida).captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        r.Feitas.push_back(i.toInt());
    r.Falhas = falhas.match(saida).hasMatch() ? falhas.match(saida).captured(1).toInt() : -1;
    return r;
}

} // namespace

// Two writers of the same day's log, as two threads of the agent and as two agent processes, while the log's disk
// is full part of the time: room is given back a page or two at a time, so the long entries of one are often cut
// by the full disk midway while the short ones of the other still fit. Every line of the log is a whole entry of
// one writer (none cut, none glued onto another), every entry a writer was told written is there once, and none it
// was told failed is.
TEST(LogDoDiaTest, EntriesOfSeveralWritersAreNeverCutOrGluedOnAFullDisk)
{
    using namespace discopequeno;
    if (qEnvironmentVariableIsSet(kEscritor)) {
        SerEscritor();
        return;
    }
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
    ASSERT_EQ(MontarDiscoPequeno(disco, 8192), QString());
    const auto desmontar = qScopeGuard([&] { ::umount2(QFile::encodeName(disco).constData(), MNT_DETACH); });

    // The two writers, started: a function that stops them and gives what each wrote (empty when they did not start).
    using TParar = std::function<std::map<char, TEscritas>()>;
    struct Case
    {
        const char *name;
        std::function<TParar(const QString &base)> iniciar;
    };
    const Case cases[] = {
        {"two threads",
         [](const QString &base) -> TParar {
             auto parar = std::make_shared<std::atomic<bool>>(false);
             auto a = std::make_shared<std::future<TEscritas>>(std::async(std::launch::async, Escrever, base, 'A', std::cref(*parar)));
             auto b = std::make_shared<std::future<TEscritas>>(std::async(std::launch::async, Escrever, base, 'B', std::cref(*parar)));
             return [=]() -> std::map<char, TEscritas> {
                 *parar = true;
                 return {{'A', a->get()}, {'B', b->get()}};
             };
         }},
        {"two processes",
         [](const QString &base) -> TParar {
             auto processos = std::make_shared<std::map<char, std::unique_ptr<QProcess>>>();
             for (char escritor : {'A', 'B'}) {
                 auto &p = (*processos)[escritor] = std::make_unique<QProcess>();
                 QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                 env.insert(QString::fromLatin1(kEscritor), base + QLatin1Char('|') + QLatin1Char(escritor));
                 p->setProcessEnvironment(env);
                 p->start(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--gtest_filter=LogDoDiaTest.EntriesOfSeveralWritersAreNeverCutOrGluedOnAFullDisk")});
             }
             for (auto &[escritor, p] : *processos) {
                 QByteArray saida;
                 while (!saida.contains("pronto\n") && p->waitForReadyRead(30000))
                     saida += p->readAllStandardOutput();
                 if (!saida.contains("pronto\n")) {
                     ADD_FAILURE() << escritor << " did not start: " << p->readAllStandardError().toStdString();
                     return {};
                 }
             }
             return [=]() -> std::map<char, TEscritas> {
                 std::map<char, TEscritas> r;
                 for (auto &[escritor, p] : *processos)
                     p->closeWriteChannel();
                 for (auto &[escritor, p] : *processos) {
                     EXPECT_TRUE(p->waitForFinished(60000));
                     r[escritor] = LerEscritas(QString::fromLatin1(p->readAllStandardOutput()));
                 }
                 return r;
             };
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = disco + QStringLiteral("/") + QString::fromLatin1(c.name) + QLatin1Char('/');
        const QString enchimento = disco + QStringLiteral("/enchimento");
        ASSERT_TRUE(QDir().mkpath(base));
        ASSERT_EQ(Encher(enchimento), ENOSPC);
        const TParar parar = c.iniciar(base);
        ASSERT_TRUE(parar);
        // A page or two given back at a time, while the writers take it: some seconds in all, so that on a busy machine
        // each writer still runs many times while the disk is full and while it has room.
        qint64 tamanho = QFileInfo(enchimento).size();
        for (int passo = 0; passo < 300; ++passo) {
            tamanho = std::max<qint64>(0, tamanho - 4096 * (1 + passo % 2));
            ASSERT_EQ(::truncate(QFile::encodeName(enchimento).constData(), tamanho), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::map<char, TEscritas> escritas = parar();
        ASSERT_TRUE(QFile::remove(enchimento));

        for (const auto &[escritor, e] : escritas) {
            // Else the disk was never full, or never had room, while it wrote.
            EXPECT_GT(e.Falhas, 0) << escritor;
            EXPECT_FALSE(e.Feitas.empty()) << escritor;
        }
        const QByteArray log = Ler(LogDoDia::Caminho(base, Momento));
        EXPECT_TRUE(log.endsWith("\r\n"));
        const QRegularExpression entrada(QLatin1Char('^') + QRegularExpression::escape(Carimbo())
                                         + QStringLiteral(" ([AB])(\\d+) ([ab]+)$"));
        std::map<char, std::map<int, int>> vistas;
        int erradas = 0;
        for (const QString &linha : QString::fromLatin1(log).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = entrada.match(linha);
            const char escritor = m.hasMatch() ? m.captured(1).at(0).toLatin1() : '?';
            const int i = m.captured(2).toInt();
            if (!m.hasMatch() || linha.mid(Carimbo().size() + 1) != EntradaDe(escritor, i)) {
                if (++erradas <= 3)
                    ADD_FAILURE() << "an entry cut or glued: " << linha.left(60).toStdString() << "... ("
                                  << linha.size() << " characters)";
                continue;
            }
            ++vistas[escritor][i];
        }
        EXPECT_EQ(erradas, 0);
        for (const auto &[escritor, e] : escritas) {
            std::map<int, int> faltam; // told written, not in the log once
            for (int i : e.Feitas)
                faltam[i] = 1;
            QStringList sobram; // in the log and not told written, or twice
            for (const auto &[i, vezes] : vistas[escritor]) {
                if (faltam.erase(i) == 0 || vezes > 1)
                    sobram << QString::number(i);
            }
            QStringList perdidas;
            for (const auto &par : faltam)
                perdidas << QString::number(par.first);
            EXPECT_TRUE(perdidas.isEmpty()) << escritor << ": written and lost: " << perdidas.join(' ').left(200).toStdString();
            EXPECT_TRUE(sobram.isEmpty()) << escritor << ": failed or twice, yet in the log: "
                                          << sobram.join(' ').left(200).toStdString();
        }
    }
}

namespace {

// Another writer of the log that holds its turn until Soltar; Conteudo is what the log holds in the end.
struct TOutroEscritor
{
    std::function<void()> Soltar;
    std::function<QByteArray()> Conteudo;
};

// Another agent process: the flock program holding the file's lock until its standard input ends.
std::unique_ptr<TOutroEscritor> OutroProcesso(const QString &, const QString &arquivo)
{
    auto outro = std::make_shared<QProcess>();
    outro->start(QStringLiteral("flock"), {arquivo, QStringLiteral("-c"), QStringLiteral("echo preso; exec cat")});
    QByteArray saida;
    while (!saida.contains("preso") && outro->waitForReadyRead(10000))
        saida += outro->readAllStandardOutput();
    if (!saida.contains("preso")) {
        ADD_FAILURE() << "flock did not take the lock: " << outro->errorString().toStdString();
        return nullptr;
    }
    return std::make_unique<TOutroEscritor>(TOutroEscritor{
        [outro] {
            outro->closeWriteChannel();
            EXPECT_TRUE(outro->waitForFinished(10000));
        },
        [arquivo] { return Ler(arquivo); }});
}

// Another thread of this process stuck in its write: the day's file is a pipe that nobody empties, full but for
// 100 bytes of its last page. The thread's entry is a page and 50 bytes: the system puts the 50 in that page and
// waits for room for the rest, so the pipe holding 50 bytes more says the thread is in its write. Soltar empties the
// pipe until the thread is done.
std::unique_ptr<TOutroEscritor> OutraThread(const QString &base, const QString &arquivo)
{
    const QByteArray nome = QFile::encodeName(arquivo);
    if (::mkfifo(nome.constData(), 0644) != 0) {
        ADD_FAILURE() << "mkfifo: " << std::strerror(errno);
        return nullptr;
    }
    const int leitor = ::open(nome.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int enchedor = ::open(nome.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const int capacidade = leitor >= 0 ? ::fcntl(leitor, F_GETPIPE_SZ) : -1;
    const QByteArray enchimento(std::max(capacidade - 100, 0), '#');
    const bool cheio = enchedor >= 0 && capacidade > 100
        && ::write(enchedor, enchimento.constData(), size_t(enchimento.size())) == enchimento.size();
    if (enchedor >= 0)
        ::close(enchedor);
    if (!cheio) {
        ADD_FAILURE() << "the pipe could not be filled: " << std::strerror(errno);
        return nullptr;
    }
    auto lido = std::make_shared<QByteArray>();
    const auto esvaziar = [leitor, lido] {
        char bloco[4096];
        ssize_t n;
        while ((n = ::read(leitor, bloco, sizeof bloco)) > 0)
            lido->append(bloco, n);
    };
    auto escreveu = std::make_shared<std::atomic<bool>>(false);
    auto preso = std::make_shared<std::thread>([base, escreveu] {
        // Stamp, blank and CR LF: 22 bytes.
        LogDoDia::Gravar(base, QStringLiteral("presa") + QString(4096 + 50 - 22 - 5, QLatin1Char('p')));
        *escreveu = true;
    });
    const auto noCano = [leitor] {
        int n = 0;
        return ::ioctl(leitor, FIONREAD, &n) == 0 ? n : -1;
    };
    QElapsedTimer relogio;
    relogio.start();
    while (noCano() < capacidade - 50 && relogio.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(noCano(), capacidade - 50) << "the other thread never began its write";
    return std::make_unique<TOutroEscritor>(TOutroEscritor{
        [=] {
            QElapsedTimer esvaziando;
            esvaziando.start();
            while (!*escreveu && esvaziando.elapsed() < 20000) {
                esvaziar();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            preso->join();
        },
        [=] {
            esvaziar();
            ::close(leitor);
            return *lido;
        }});
}

} // namespace

// A writer of the log that holds its turn: a bounded entry waits for it no longer than its bound. Another agent
// process holding the file's lock does not keep the entry out: it is written past the bound, without the lock. Another
// thread of this one stuck in its write does (the entry's own write would be stuck as well): false, having written
// nothing; once the other writer lets go, the next entry is written.
TEST(LogDoDiaTest, ABoundedEntryNeverWaitsPastItsBoundForAWriterThatIsStuck)
{
    constexpr int kEspera = 300;
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        std::function<std::unique_ptr<TOutroEscritor>(const QString &base, const QString &arquivo)> prender;
        bool gravada; // the bounded entry written while the other writer holds on
    };
    const Case cases[] = {
        {"another process holding the file's lock", OutroProcesso, true},
        {"another thread stuck in its write", OutraThread, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = dir.filePath(QString::fromLatin1(c.name)) + QLatin1Char('/');
        const QString arquivo = LogDoDia::Caminho(base, QDateTime::currentDateTime());
        ASSERT_TRUE(QDir().mkpath(Pai(arquivo)));
        const std::unique_ptr<TOutroEscritor> outro = c.prender(base, arquivo);
        if (!outro)
            continue;
        QElapsedTimer relogio;
        relogio.start();
        auto foraDaVez = std::async(std::launch::async, [&] {
            return LogDoDia::GravarComPrazo(base, QStringLiteral("fora da vez"), kEspera);
        });
        const bool respondeu = foraDaVez.wait_for(std::chrono::milliseconds(kEspera + 10000)) == std::future_status::ready;
        const qint64 esperou = relogio.elapsed();
        EXPECT_TRUE(respondeu) << "still waiting after " << esperou << " ms";
        EXPECT_LT(esperou, kEspera + 1500);
        outro->Soltar();
        EXPECT_EQ(foraDaVez.get(), c.gravada);
        EXPECT_TRUE(LogDoDia::GravarComPrazo(base, QStringLiteral("na vez"), kEspera));
        const QByteArray log = outro->Conteudo();
        EXPECT_EQ(log.count(" fora da vez\r\n"), c.gravada ? 1 : 0) << log.right(100).toStdString();
        EXPECT_TRUE(log.endsWith(" na vez\r\n")) << log.right(100).toStdString();
    }
}

// Lines that name what the shop must send again are never lost: written to the log in order while it takes them (also
// while another program holds its lock), and from the first it does not take (a folder that cannot be made, another
// writer of this process held in its write past the bound) on, every one goes to standard error instead, in order,
// within the bound; none is written twice.
TEST(LogDoDiaTest, LinesTheLogDoesNotTakeGoToStandardErrorInOrder)
{
    constexpr int kEspera = 300;
    QTemporaryDir dir;
    const QStringList linhas{QStringLiteral("Comando Recibo40 não executado"), QStringLiteral("Comando Carne não executado"),
                             QStringLiteral("Documento Recibo não impresso")};
    struct Case
    {
        const char *name;
        // What keeps the log from taking the lines (none: nothing); the log's base folder and its day's file.
        std::function<std::unique_ptr<TOutroEscritor>(const QString &base, const QString &arquivo)> impedir;
        int esperaMs; // -1: no bound
        bool noLog;   // else every line on standard error, after the notice when there is no bound
    };
    const auto semPasta = [](const QString &base, const QString &) {
        QDir().mkpath(base);
        QFile f(base + QStringLiteral("Log"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return std::unique_ptr<TOutroEscritor>();
    };
    const Case cases[] = {
        {"a log that takes them", {}, -1, true},
        {"a folder that cannot be made", semPasta, -1, false},
        {"another process holding the file's lock past the bound", OutroProcesso, kEspera, true},
        {"another thread held in its write past the bound", OutraThread, kEspera, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString base = dir.filePath(QString::fromLatin1(c.name)) + QLatin1Char('/');
        const QString arquivo = LogDoDia::Caminho(base, QDateTime::currentDateTime());
        std::unique_ptr<TOutroEscritor> outro;
        if (c.impedir) {
            if (c.esperaMs >= 0) {
                ASSERT_TRUE(QDir().mkpath(Pai(arquivo)));
            }
            outro = c.impedir(base, arquivo);
            if (c.esperaMs >= 0 && !outro)
                continue;
        }
        const QDeadlineTimer prazo = c.esperaMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(c.esperaMs);
        QElapsedTimer relogio;
        relogio.start();
        testing::internal::CaptureStderr();
        const bool gravadas = LogDoDia::GravarOuErroPadrao(base, linhas, prazo);
        const QString saida = QString::fromStdString(testing::internal::GetCapturedStderr());
        const qint64 esperou = relogio.elapsed();
        if (outro)
            outro->Soltar();
        const QString log = QString::fromLatin1(outro ? outro->Conteudo() : Ler(arquivo));
        EXPECT_EQ(gravadas, c.noLog);
        QStringList naSaida = saida.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Qt's own word on a log that is a pipe (it cannot seek to its end), not one of the lines.
        naSaida.removeIf([](const QString &l) { return l.startsWith(QStringLiteral("QFile::")); });
        if (c.esperaMs < 0 && !c.noLog) {
            ASSERT_FALSE(naSaida.isEmpty());
            EXPECT_TRUE(naSaida.takeFirst().startsWith(QStringLiteral("Log do dia não gravado: "))) << saida.toStdString();
        }
        EXPECT_EQ(naSaida, c.noLog ? QStringList() : linhas) << saida.toStdString();
        for (const QString &linha : linhas)
            EXPECT_EQ(log.count(linha), c.noLog ? 1 : 0) << log.toStdString();
        if (c.esperaMs >= 0) {
            EXPECT_LT(esperou, c.esperaMs + 1500) << "waited past the bound";
        }
    }
}
