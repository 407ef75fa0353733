// The label printers' device layer over real transports: files, a TCP listener, a raw CUPS queue whose
// socket backend delivers to a listener, and ports that cannot be opened.
#include "platform/PdvDevice.h"
#include "platform/PdvException.h"
#include "support/KernelIdFalso.h"
#include "support/OuvinteTcp.h"
#include "support/TerminalCru.h"
#include "support/TesteNoFilho.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Erro(TPdvDevice &d, const QByteArray &dados = "x")
{
    try {
        d.EnviaString(dados);
    } catch (const Exception &e) {
        return e.Message();
    }
    return {};
}

QString ErroAoAtivar(TPdvDevice &d)
{
    try {
        d.Ativar();
    } catch (const Exception &e) {
        return e.Message();
    }
    return {};
}

QByteArray TodosOsBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

// Counts the turns of the thread's event loop, a timer's tick every `ms`, from its making on: what a wait let run.
class TVoltas
{
public:
    explicit TVoltas(int ms)
    {
        m_relogio.setInterval(ms);
        QObject::connect(&m_relogio, &QTimer::timeout, [this] { ++m_voltas; });
        m_relogio.start();
    }
    int operator()() const { return m_voltas; }

private:
    QTimer m_relogio;
    std::atomic<int> m_voltas{0};
};

TEST(PdvDevice, PortTextsSelectTheTransport)
{
    const struct {
        const char *porta;
        TPdvDeviceTipo tipo;
        const char *arquivo;
    } casos[] = {
        {"TCP:192.0.2.1", dtTCP, ""},           {"tcp:host:9101", dtTCP, ""},
        {"RAW:Argox", dtRawSpool, ""},          {"\\\\localhost\\Argox", dtRawSpool, ""},
        {"COM1", dtSerial, "/dev/ttyS0"},       {"COM3", dtSerial, "/dev/ttyS2"},
        {"/dev/ttyUSB0", dtSerial, "/dev/ttyUSB0"},
        {"LPT1", dtParalela, "/dev/lp0"},       {"LPT2", dtParalela, "/dev/lp1"},
        {"/dev/usb/lp3", dtUSB, "/dev/usb/lp3"}, {"USB", dtUSB, nullptr},
        {"/tmp/etiqueta.prn", dtFile, ""},      {"etiqueta.txt", dtFile, ""},
        {"", dtNenhum, ""},
    };
    for (const auto &c : casos) {
        TPdvDevice d;
        d.setPorta(QString::fromLatin1(c.porta));
        EXPECT_EQ(d.Tipo(), c.tipo) << c.porta;
        if (c.arquivo) {
            EXPECT_EQ(d.ArquivoDispositivo(), QString::fromLatin1(c.arquivo)) << c.porta;
        }
    }
    // Blanks around the port text, which the kind already ignores, do not spoil the address or queue.
    const struct {
        const char *porta;
        const char *descricao;
    } descricoes[] = {
        {"TCP:127.0.0.1", "TCP 127.0.0.1:9100"},
        {" TCP:127.0.0.1:9101 ", "TCP 127.0.0.1:9101"},
        {" RAW:Argox", "CUPS RAW Argox"},
        {" \\\\localhost\\Argox ", "CUPS RAW Argox"},
    };
    for (const auto &c : descricoes) {
        TPdvDevice d;
        d.setPorta(QString::fromLatin1(c.porta));
        EXPECT_EQ(d.DeviceToString(false), QString::fromLatin1(c.descricao)) << c.porta;
    }
}

TEST(PdvDevice, FilePortReceivesEveryByteUnchangedAndAppends)
{
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("saida.prn"));
    TPdvDevice d;
    d.setPorta(arquivo);
    d.Ativar();
    EXPECT_TRUE(d.Ativo());
    EXPECT_EQ(Erro(d, TodosOsBytes()), QString());
    EXPECT_EQ(Erro(d, "fim"), QString());
    EXPECT_THROW(d.setPorta(QStringLiteral("outra")), EPdvException);
    d.Desativar();
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), TodosOsBytes() + "fim");
}

TEST(PdvDevice, TcpPortDeliversTheBytesAndDefaultsTo9100)
{
    OuvinteTcp o;
    TPdvDevice d;
    d.setPorta(QStringLiteral("TCP:127.0.0.1:%1").arg(o.Porta()));
    d.Ativar();
    EXPECT_EQ(Erro(d, TodosOsBytes()), QString());
    d.Desativar();
    ASSERT_TRUE(o.Esperar(1, 10000));
    EXPECT_EQ(o.recebidos.first(), TodosOsBytes());
}

TEST(PdvDevice, PortsThatCannotBeOpenedNameThePort)
{
    QTcpServer fechado;
    fechado.listen(QHostAddress::LocalHost, 0);
    const quint16 morta = fechado.serverPort();
    fechado.close();
    const QString portas[] = {
        QStringLiteral("TCP:127.0.0.1:%1").arg(morta),
        QStringLiteral("RAW:FilaQueNaoExisteVelnori"),
        QStringLiteral("COM99"),
        QStringLiteral("/pasta/que/nao/existe/etiqueta.prn"),
        QStringLiteral("/dev/usb/lp97"),
        QStringLiteral("LPT98"),
        QStringLiteral("/dev/lp96"),
    };
    for (const QString &p : portas) {
        TPdvDevice d;
        d.setPorta(p);
        const QString msg = Erro(d);
        EXPECT_TRUE(msg.startsWith(QStringLiteral("Não foi possível abrir a porta ") + p)) << msg.toStdString();
        EXPECT_FALSE(d.Ativo());
    }
    // A missing printer device is not created as a plain file that would swallow the jobs.
    EXPECT_FALSE(QFile::exists("/dev/lp97"));
    EXPECT_FALSE(QFile::exists("/dev/lp96"));
}

TEST(PdvDevice, RawCupsQueueDeliversTheJobUnchanged)
{
    OuvinteTcp o;
    FilaCupsRaw filaRaw(QStringLiteral("VelnoriEtqDev"), o.Porta());
    if (filaRaw.Nome().isEmpty())
        GTEST_SKIP() << "no CUPS scheduler to create a raw queue in (scripts/test-services.sh starts one)";
    const QString fila = filaRaw.Nome();
    const QByteArray job = "\x02L\r1211000" + TodosOsBytes() + "E\r";
    for (const QString &porta : {QStringLiteral("RAW:") + fila, QStringLiteral("\\\\localhost\\") + fila}) {
        TPdvDevice d;
        d.setPorta(porta);
        EXPECT_EQ(Erro(d, job), QString()) << porta.toStdString();
        d.Desativar();
    }
    ASSERT_TRUE(o.Esperar(2, 60000)) << "the queue delivered " << o.recebidos.size() << " jobs";
    EXPECT_EQ(o.recebidos[0], job);
    EXPECT_EQ(o.recebidos[1], job);
}

TEST(PdvDevice, Ieee1284IdentifiesTheLabelLanguage)
{
    const struct {
        const char *id;
        TPdvUSBHardwareType tipo;
        int protocolo;
    } casos[] = {
        {"MFG:Argox;CMD:PPLA;MDL:OS-214;CLS:PRINTER;", htLabelPrinter, 1},
        {"MANUFACTURER:Elgin;COMMAND SET:PPLB,EPL;MODEL:L42;", htLabelPrinter, 2},
        {"MFG:Zebra;CMD:ZPL;MDL:GC420t;", htLabelPrinter, 3},
        {"MFG:X;CMD:EPL2;", htLabelPrinter, 4},
        {"MFG:X;CMD:ESC-LABEL;", htLabelPrinter, 5},
        {"MFG:Epson;CMD:ESC/POS;MDL:TM-T20;", htPOSPrinter, 0},
        {"MFG:HP;CMD:PCL,PJL;", htUnknown, 0},
        {"", htUnknown, 0},
    };
    for (const auto &c : casos) {
        TPdvUSBHardwareType tipo = htUnknown;
        int protocolo = -1;
        InterpretarIdIEEE1284(QByteArray(c.id), tipo, protocolo);
        EXPECT_EQ(tipo, c.tipo) << c.id;
        EXPECT_EQ(protocolo, c.protocolo) << c.id;
    }
}

// Only a USB port is asked for its ID. A parallel port answers protocol 0 and leaves the kind as passed even
// when its ID names a language or a receipt printer; so do the other transports.
TEST(PdvDevice, OnlyUsbPortsAreProbedForKindAndLanguage)
{
    KernelIdFalso kernel;
    kernel.Usb(7, "MFG:X;CMD:ESC-LABEL;");
    kernel.Usb(8, "MFG:Epson;CMD:ESC/POS;");
    kernel.Paralela(6, "MFG:X;CMD:EPL2;");
    kernel.Paralela(5, "MFG:Epson;CMD:ESC/POS;");
    ASSERT_EQ(TPdvDevice::LerIdIEEE1284("/dev/lp6"), "MFG:X;CMD:EPL2;") << "the parallel ID is there to be read";
    const struct {
        const char *porta;
        TPdvUSBHardwareType tipo;
        int protocolo;
    } casos[] = {
        {"/dev/usb/lp7", htLabelPrinter, 5}, {"/dev/usb/lp8", htPOSPrinter, 0}, {"/dev/usb/lp9", htFiscal, 0},
        {"LPT7", htFiscal, 0},               {"/dev/lp6", htFiscal, 0},         {"LPT6", htFiscal, 0},
        {"TCP:127.0.0.1", htFiscal, 0},      {"COM1", htFiscal, 0},
    };
    for (const auto &c : casos) {
        TPdvDevice d;
        d.setPorta(QString::fromLatin1(c.porta));
        TPdvUSBHardwareType tipo = htFiscal; // a starting kind no ID gives, to see it left alone
        int protocolo = 9;
        d.DetectarTipoEProtocoloDispositivoUSB(tipo, protocolo);
        EXPECT_EQ(tipo, c.tipo) << c.porta;
        EXPECT_EQ(protocolo, c.protocolo) << c.porta;
    }
}

// A port whose other end is a program reading a named pipe (one that passes the rows on to a printer): the
// reader opened, as it would be before the job.
class LeitorDePipe
{
public:
    explicit LeitorDePipe(const QString &caminho) : m_caminho(QFile::encodeName(caminho))
    {
        if (::mkfifo(m_caminho.constData(), 0600) == 0)
            m_fd = ::open(m_caminho.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~LeitorDePipe()
    {
        if (m_leitor.joinable())
            m_leitor.join();
        Fechar();
    }
    LeitorDePipe(const LeitorDePipe &) = delete;
    LeitorDePipe &operator=(const LeitorDePipe &) = delete;
    bool Aberto() const { return m_fd >= 0; }
    // The reader goes away.
    void Fechar()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // On a thread of its own: reads `ate` bytes, from a buffer smaller than the rows, and then goes away.
    void Ler(qsizetype ate)
    {
        ::fcntl(m_fd, F_SETPIPE_SZ, 4096);
        m_leitor = std::thread([this, ate] {
            char buffer[4096];
            while (recebido.size() < ate) {
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, 10000) <= 0)
                    break;
                const ssize_t n = ::read(m_fd, buffer, size_t(std::min<qsizetype>(sizeof(buffer), ate - recebido.size())));
                if (n <= 0)
                    break;
                recebido.append(buffer, qsizetype(n));
            }
            Fechar();
        });
    }
    void Esperar()
    {
        if (m_leitor.joinable())
            m_leitor.join();
    }
    QByteArray recebido;

private:
    QByteArray m_caminho;
    int m_fd = -1;
    std::thread m_leitor;
};

// Every byte a port takes arrives; a write it does not take fails with the port's line and the system's reason,
// and never ends the process (this test program leaves SIGPIPE to its default action, which would): a pipe
// whose reader went away before the write or in its middle, a device with no room. A pipe takes a row larger
// than its buffer, waiting for its reader, as a printer does.
TEST(PdvDevice, AWriteThePortDoesNotTakeFailsWithTheSystemsReason)
{
    QTemporaryDir dir;
    QByteArray linhas;
    for (int i = 0; i < 64 * 1024; ++i)
        linhas.append(char('A' + i % 26));
    const struct {
        const char *nome;
        const char *porta; // a pipe of that name when it has no "/"
        qsizetype lerAntesDeFechar; // what the pipe's reader takes before it goes: 0 before the write, -1 all
        int erro;
    } casos[] = {
        {"pipe read to the end", "todo.fifo", -1, 0},
        {"pipe whose reader went away", "sem-leitor.fifo", 0, EPIPE},
        {"pipe whose reader goes away midway", "no-meio.fifo", 5000, EPIPE},
        {"device with no room", "/dev/full", 0, ENOSPC},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        const bool pipe = !QByteArray(c.porta).contains('/');
        const QString porta = pipe ? dir.filePath(QString::fromLatin1(c.porta)) : QString::fromLatin1(c.porta);
        std::unique_ptr<LeitorDePipe> leitor;
        if (pipe) {
            leitor = std::make_unique<LeitorDePipe>(porta);
            ASSERT_TRUE(leitor->Aberto());
        }
        TPdvDevice d;
        d.setPorta(porta);
        ASSERT_EQ(ErroAoAtivar(d), QString());
        if (leitor && c.lerAntesDeFechar == 0)
            leitor->Fechar();
        const QByteArray lidos = linhas.left(c.lerAntesDeFechar < 0 ? linhas.size() : c.lerAntesDeFechar);
        if (leitor && c.lerAntesDeFechar != 0)
            leitor->Ler(lidos.size());
        const QString erro = Erro(d, linhas);
        if (leitor)
            leitor->Esperar();
        d.Desativar();
        EXPECT_EQ(erro, c.erro ? QStringLiteral("Erro ao enviar dados para a porta ") + porta + QStringLiteral(": ") +
                                     qt_error_string(c.erro)
                               : QString());
        if (leitor) {
            EXPECT_TRUE(leitor->recebido == lidos) << leitor->recebido.size() << " bytes";
        }
    }
}

// Opening a pipe for writing waits, in the kernel, for a reader: a pipe nobody reads fails the job at once with
// the port's line, instead of holding the agent (and its stop) for ever.
TEST(PdvDevice, APipeNobodyReadsCannotBeOpened)
{
    QTemporaryDir dir;
    const QString porta = dir.filePath(QStringLiteral("etiquetas.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(porta).constData(), 0600), 0);
    TPdvDevice d;
    d.setPorta(porta);
    std::atomic<bool> terminou{false};
    QString erro;
    std::thread abrir([&] {
        erro = ErroAoAtivar(d);
        terminou = true;
    });
    QElapsedTimer levou;
    levou.start();
    while (!terminou && levou.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool preso = !terminou;
    if (preso) {
        // A reader for a moment lets the open go, so the test ends.
        const int leitor = ::open(QFile::encodeName(porta).constData(), O_RDONLY | O_CLOEXEC);
        abrir.join();
        ::close(leitor);
    } else {
        abrir.join();
    }
    EXPECT_FALSE(preso) << "the open waited for a reader";
    EXPECT_EQ(erro, QStringLiteral("Não foi possível abrir a porta ") + porta + QStringLiteral(": nenhum programa está lendo o pipe"));
    EXPECT_FALSE(d.Ativo());
}

// ---- waits of a TCP port

// A printer that takes a connection and reads nothing until told to: a raw listener on 127.0.0.1 (the kernel
// completes the connection; its buffers fill and then take no more). Ler() accepts it on a thread of its own
// after `atrasoMs` and reads it to its end.
class OuvinteCru
{
public:
    OuvinteCru() { m_ouvinte = OuvinteCruLocal(4, m_porta); }
    ~OuvinteCru()
    {
        AteOFim();
        if (m_ouvinte >= 0)
            ::close(m_ouvinte);
    }
    OuvinteCru(const OuvinteCru &) = delete;
    OuvinteCru &operator=(const OuvinteCru &) = delete;
    quint16 Porta() const { return m_porta; }
    void Ler(int atrasoMs)
    {
        m_leitor = std::thread([this, atrasoMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(atrasoMs));
            pollfd p{m_ouvinte, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0)
                return;
            const int c = ::accept4(m_ouvinte, nullptr, nullptr, SOCK_CLOEXEC);
            char buffer[65536];
            for (;;) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 10000) <= 0)
                    break;
                const ssize_t n = ::read(c, buffer, sizeof(buffer));
                if (n <= 0)
                    break;
                lidos += n;
            }
            ::close(c);
        });
    }
    // Waits until the connection was read to its end (or the reading gave up).
    void AteOFim()
    {
        if (m_leitor.joinable())
            m_leitor.join();
    }
    std::atomic<qint64> lidos{0};

private:
    int m_ouvinte = -1;
    quint16 m_porta = 0;
    std::thread m_leitor;
};

QString Porta(quint16 numero) { return QStringLiteral("TCP:127.0.0.1:%1").arg(numero); }

// More than a printer's buffers and the machine's hold: a write of it waits on the printer.
const QByteArray &Muito()
{
    static const QByteArray dados(32 * 1024 * 1024, 'x');
    return dados;
}

// The connect to a printer that is off and the write to one that takes nothing more wait their whole bound on
// the main thread, which runs its events meanwhile (the agent answers and fires its timers), and fail with the
// reason the blocking waits gave.
TEST(PdvDevice, TcpWaitsRunTheEventsAndKeepTheirBoundAndReason)
{
    OuvinteLotado desligada;
    ASSERT_TRUE(desligada.Trava()) << "a connect to a full listener does not hang here (net.ipv4.tcp_abort_on_overflow?)";
    OuvinteCru cheia;
    const struct {
        const char *nome;
        quint16 porta;
        QByteArray dados;
        QString erro;
    } casos[] = {
        {"connect", desligada.Porta(), "x", QStringLiteral("Não foi possível abrir a porta %1: Socket operation timed out")},
        {"write", cheia.Porta(), Muito(), QStringLiteral("Erro ao enviar dados para a porta %1: Network operation timed out")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        TPdvDevice d;
        d.TimeOutTCP = 600;
        d.setPorta(Porta(c.porta));
        const TVoltas voltas(50);
        QElapsedTimer levou;
        levou.start();
        const QString erro = Erro(d, c.dados);
        const qint64 ms = levou.elapsed();
        const int voltasDurante = voltas();
        EXPECT_EQ(erro, c.erro.arg(Porta(c.porta)));
        EXPECT_GE(ms, 590);
        EXPECT_LT(ms, 600 + 5000);
        EXPECT_GE(voltasDurante, 3) << "the events did not run during the wait";
        d.Desativar();
    }
}

// What the printer's end `fd` reads, until `quantos` bytes came or it stayed silent for ten seconds.
QByteArray LerAte(int fd, qsizetype quantos)
{
    QByteArray recebido;
    char buffer[8192];
    while (recebido.size() < quantos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            break;
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        recebido.append(buffer, int(n));
    }
    return recebido;
}

// `n` letters, A to Z over and over: bytes a port must deliver in order.
QByteArray Letras(int n)
{
    QByteArray dados;
    dados.reserve(n);
    for (int i = 0; i < n; ++i)
        dados.append(char('A' + i % 26));
    return dados;
}

// A USB printer off line or out of paper holds a write to its device file until it takes the bytes again. Here
// its device file is a pipe that nobody reads for a second: the events run during the write, and once the printer
// takes bytes again every byte arrives, in order.
TEST(PdvDevice, AUsbPrinterThatTakesNothingLeavesTheEventsRunning)
{
    KernelIdFalso kernel;
    const QString dispositivo = QStringLiteral("/dev/usb/lp7");
    kernel.Dispositivo(dispositivo);
    const QByteArray caminho = QFile::encodeName(TPdvDevice::RaizKernel + dispositivo);
    ASSERT_EQ(::unlink(caminho.constData()), 0);
    ASSERT_EQ(::mkfifo(caminho.constData(), 0600), 0);
    // The printer's side: open first, so the port opens at once; a small buffer fills with the first bytes.
    const int impressora = ::open(caminho.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(impressora, 0);
    ::fcntl(impressora, F_SETPIPE_SZ, 4096);
    const QByteArray dados = Letras(64 * 1024);

    TPdvDevice d;
    d.setPorta(dispositivo);
    d.Ativar();
    QByteArray recebido;
    std::thread leitor([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        recebido = LerAte(impressora, dados.size());
    });
    const TVoltas voltas(50);
    const QString erro = Erro(d, dados);
    const int voltasDurante = voltas();
    leitor.join();
    ::close(impressora);
    d.Desativar();
    EXPECT_EQ(erro, QString());
    EXPECT_GE(voltasDurante, 5) << "the events did not run while the printer took nothing";
    EXPECT_TRUE(recebido == dados) << recebido.size() << " of " << dados.size() << " bytes";
}

// A terminal's device of no kind the port's text names (a serial adapter's /dev/serial/by-id/... link, a udev link
// such as /dev/etiquetadora, a pseudo-terminal) whose line takes nothing: here a pseudo-terminal in raw mode whose
// other end nobody reads until the events have run a while during the write, then drained. The write waits aside
// while the events run, and every byte arrives, in order, under the port's own name or a link to it.
TEST(PdvDevice, ATerminalOfAnyNameThatTakesNothingLeavesTheEventsRunning)
{
    QTemporaryDir dir;
    const QByteArray dados = Letras(256 * 1024);
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link to it" : "its own name");
        const TTerminalCru terminal;
        ASSERT_FALSE(terminal.Caminho().isEmpty()) << "no pseudo-terminal could be made";
        QString porta = terminal.Caminho();
        if (link) {
            porta = dir.filePath(QStringLiteral("etiquetadora"));
            QFile::remove(porta);
            ASSERT_TRUE(QFile::link(terminal.Caminho(), porta));
        }

        TPdvDevice d;
        d.setPorta(porta);
        ASSERT_EQ(d.Tipo(), dtFile);
        ASSERT_EQ(ErroAoAtivar(d), QString());
        // The line is drained once the events ran ten times during the write, or after ten seconds whatever they did,
        // so that a write that holds the events still ends.
        const TVoltas voltas(20);
        QByteArray recebido;
        std::thread leitor([&] {
            QElapsedTimer espera;
            espera.start();
            while (voltas() < 10 && espera.elapsed() < 10000)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            recebido = LerAte(terminal.Mestre(), dados.size());
        });
        const QString erro = Erro(d, dados);
        const int voltasDurante = voltas();
        leitor.join();
        d.Desativar();
        EXPECT_EQ(erro, QString());
        EXPECT_GE(voltasDurante, 10) << "the events did not run while the line took nothing";
        EXPECT_TRUE(recebido == dados) << recebido.size() << " of " << dados.size() << " bytes";
    }
}

// A serial port (a "/dev/tty..." name, here a link to a pseudo-terminal in raw mode) whose line takes nothing: the
// write fails within the port's bound while the events run, and the port closes at once after it (what the line did
// not take is dropped; a pseudo-terminal's close does not wait as a real line's can, so only the bound is seen here).
TEST(PdvDevice, ASerialPortThatTakesNothingFailsWithinItsBoundWhileTheEventsRun)
{
    const TTerminalCru terminal;
    ASSERT_FALSE(terminal.Caminho().isEmpty()) << "no pseudo-terminal could be made";
    // Serial ports are told by their "/dev/tty" names.
    const QString porta = QStringLiteral("/dev/ttyVelnoriTeste%1").arg(QCoreApplication::applicationPid());
    if (!QFile::link(terminal.Caminho(), porta))
        GTEST_SKIP() << "no link can be made in /dev (needs root)";
    const auto limpar = qScopeGuard([&] { QFile::remove(porta); });
    TPdvDevice d;
    d.setPorta(porta);
    ASSERT_EQ(d.Tipo(), dtSerial);
    d.Serial.DeadlockTimeout = 500;
    ASSERT_EQ(ErroAoAtivar(d), QString());
    QByteArray dados(256 * 1024, 'A');
    const TVoltas voltas(20);
    QElapsedTimer tempo;
    tempo.start();
    EXPECT_EQ(Erro(d, dados), QStringLiteral("Erro ao enviar dados para a porta %1: tempo esgotado").arg(porta));
    EXPECT_GE(voltas(), 5) << "the events did not run during the write";
    QElapsedTimer fechamento;
    fechamento.start();
    d.Desativar();
    EXPECT_LT(fechamento.elapsed(), 2000) << "the close waited for the line";
    EXPECT_LT(tempo.elapsed(), 5000);
}

// The application told to quit while the device waits (closing the agent ends every local event loop at once):
// a connect under way gives up at once, while a write under way is finished, blocking, within its bound, so the
// printer gets all of it. Run in a child: a quit cannot be undone in a process.
TEST(PdvDevice, QuittingGivesUpAConnectAndFinishesAWrite)
{
    const QByteArray caso = qgetenv("VELNORI_TESTE_FECHAMENTO_PORTA");
    if (caso == "conexao") {
        OuvinteLotado desligada;
        ASSERT_TRUE(desligada.Trava());
        TPdvDevice d;
        // A connect that waited its bound would take half a minute.
        d.TimeOutTCP = 30000;
        d.setPorta(Porta(desligada.Porta()));
        QString erro;
        qint64 ms = -1;
        QTimer::singleShot(0, [&] {
            QElapsedTimer levou;
            levou.start();
            erro = ErroAoAtivar(d);
            ms = levou.elapsed();
        });
        QTimer::singleShot(200, [] { QCoreApplication::quit(); });
        QCoreApplication::exec();
        EXPECT_EQ(erro, QStringLiteral("Não foi possível abrir a porta %1: o agente está sendo fechado").arg(d.Porta()));
        EXPECT_GE(ms, 150);
        EXPECT_LT(ms, 10000);
        EXPECT_FALSE(d.Ativo());
        return;
    }
    if (caso == "escrita") {
        OuvinteCru lenta;
        lenta.Ler(800);
        TPdvDevice d;
        d.TimeOutTCP = 3000;
        d.setPorta(Porta(lenta.Porta()));
        QString erro = QStringLiteral("não rodou");
        QTimer::singleShot(0, [&] {
            erro = Erro(d, Muito());
            d.Desativar();
        });
        QTimer::singleShot(200, [] { QCoreApplication::quit(); });
        QCoreApplication::exec();
        lenta.AteOFim();
        EXPECT_EQ(erro, QString());
        EXPECT_EQ(lenta.lidos, Muito().size());
        return;
    }
    for (const char *c : {"conexao", "escrita"}) {
        SCOPED_TRACE(c);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELNORI_TESTE_FECHAMENTO_PORTA"), QString::fromLatin1(c));
        const TTesteNoFilho filho = RodarNoFilho(env);
        EXPECT_TRUE(filho.Passou) << filho.Saida.toStdString();
    }
}

} // namespace
