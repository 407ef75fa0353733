#include "platform/PdvDevice.h"

#include "platform/EsperaAtendendo.h"
#include "platform/FilaDeEnvio.h"
#include "platform/ServicoImpressao.h"
#include "platform/SinalEncerramento.h"
#include "platform/TrabalhoRawCups.h"

#include "platform/PdvException.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPort>
#include <QStringList>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <functional>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The usblp driver's request for the IEEE 1284 device ID (not in the exported kernel headers).
constexpr unsigned long LpiocGetDeviceId(unsigned len) { return _IOC(_IOC_READ, 'P', 1, len); }

const QRegularExpression &ReCom()
{
    static const QRegularExpression re(QStringLiteral("^COM(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &ReLpt()
{
    static const QRegularExpression re(QStringLiteral("^LPT(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

[[noreturn]] void FalhaAbrir(const QString &porta, const QString &motivo)
{
    throw EPdvException(QStringLiteral("Não foi possível abrir a porta ") + porta + QStringLiteral(": ") + motivo);
}

[[noreturn]] void FalhaEnviar(const QString &porta, const QString &motivo)
{
    throw EPdvException(QStringLiteral("Erro ao enviar dados para a porta ") + porta + QStringLiteral(": ") + motivo);
}

// Runs a call into the print service; its failure is the port's, told by `falhar` (FalhaAbrir, FalhaEnviar). The
// stop giving it up is no failure of the port: it passes on as it is.
template <typename Falhar> void NaPorta(const std::function<void()> &chamada, Falhar falhar)
{
    try {
        chamada();
    } catch (const EEncerramento &) {
        throw;
    } catch (const EPdvException &e) {
        falhar(e.Message());
    }
}

// "host[:port]" after "TCP:".
void EnderecoTCP(const QString &porta, QString &host, quint16 &numero)
{
    // Blanks around the port text are ignored, as when its kind is told.
    QString resto = porta.trimmed().mid(4).trimmed();
    numero = 9100;
    // "[::1]:9100" keeps its brackets around the address.
    if (resto.startsWith(QLatin1Char('['))) {
        const int fecha = resto.indexOf(QLatin1Char(']'));
        host = resto.mid(1, fecha - 1);
        resto = fecha >= 0 ? resto.mid(fecha + 1) : QString();
        if (resto.startsWith(QLatin1Char(':')))
            numero = quint16(resto.mid(1).toUInt());
        return;
    }
    const int doisPontos = resto.lastIndexOf(QLatin1Char(':'));
    if (doisPontos >= 0 && resto.indexOf(QLatin1Char(':')) == doisPontos) {
        host = resto.left(doisPontos);
        bool ok = false;
        const uint n = resto.mid(doisPontos + 1).toUInt(&ok);
        numero = ok && n > 0 && n < 65536 ? quint16(n) : 0;
    } else {
        host = resto;
    }
}

QString NomeFila(const QString &portaInformada)
{
    const QString porta = portaInformada.trimmed();
    if (porta.startsWith(QLatin1String("RAW:"), Qt::CaseInsensitive))
        return porta.mid(4).trimmed();
    // "\\host\NAME": the queue NAME of this machine's CUPS, whatever host name the share form carries.
    const QString semBarras = porta.mid(2);
    const int barra = semBarras.indexOf(QLatin1Char('\\'));
    return barra >= 0 ? semBarras.mid(barra + 1) : QString();
}

// What a TCP port, a named pipe or a serial port may hold beyond what its printer took: this machine hands the
// printer a row or a few ahead of what it took, never the whole job, so that a job that ends early (a printer that
// stopped taking bytes, a stop) leaves little on the way. Two rows in flight are two segments, which a printer that
// delays its acknowledgements answers at once, so one that reads at full speed keeps it.
constexpr int kJanela = 2048;

// How long a wait for the printer sleeps between two looks at what it took: a moment at first (a printer that reads
// at full speed takes a row within it), longer as the wait goes on.
constexpr int kPrimeiroPassoMs = 1;
constexpr int kPassoMs = 10;

// How long a named pipe's reader may take nothing before the job fails.
constexpr int kPipeSemProgressoMs = 3000;

// How a wait of the device ended.
enum class TFimEspera : uint8_t { Pronta, Esgotada, Falhou, Fechando };

// A wait of the device on the application's main thread: a local event loop, so the agent answers commands
// and fires its timers while the printer takes its time. The device's signals wake it to look again; each one
// that shows progress (bytes written) starts the bound over, as each blocking wait call had its own. When the
// application is quitting every local event loop returns at once: the wait says so (Fechando), and its caller
// gives up or finishes blocking within what is left of the bound.
class TEsperaComEventos
{
public:
    explicit TEsperaComEventos(int ms) : m_ms(std::max(0, ms))
    {
        m_prazo.setSingleShot(true);
        m_prazo.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_prazo, &QTimer::timeout, &m_laco, [this] { Acordar(); });
        m_prazo.start(m_ms);
    }
    // Only on the main thread of an application; elsewhere the device's waits block, as nothing else would run.
    static bool Disponivel()
    {
        const QCoreApplication *app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread();
    }
    // The signal wakes the wait to look again.
    template <typename Origem, typename Sinal> void AcordarCom(const Origem *origem, Sinal sinal)
    {
        QObject::connect(origem, sinal, &m_laco, [this] { Acordar(); });
    }
    // The same, and the bound starts over.
    template <typename Origem, typename Sinal> void ProgressoCom(const Origem *origem, Sinal sinal)
    {
        QObject::connect(origem, sinal, &m_laco, [this] {
            m_prazo.start(m_ms);
            Acordar();
        });
    }
    // The signal ends the wait as failed.
    template <typename Origem, typename Sinal> void FalhaCom(const Origem *origem, Sinal sinal)
    {
        QObject::connect(origem, sinal, &m_laco, [this] {
            m_falhou = true;
            Acordar();
        });
    }
    // Runs the events until `pronta()` holds, a failure signal comes or the bound passes.
    TFimEspera Esperar(const std::function<bool()> &pronta)
    {
        for (;;) {
            if (m_falhou)
                return TFimEspera::Falhou;
            if (pronta())
                return TFimEspera::Pronta;
            if (!m_prazo.isActive())
                return TFimEspera::Esgotada;
            m_acordou = false;
            m_laco.exec();
            if (!m_acordou)
                return TFimEspera::Fechando;
        }
    }
    // What is left of the bound, for a caller that finishes the wait blocking.
    int Restante() const { return std::max(0, m_prazo.remainingTime()); }

private:
    void Acordar()
    {
        m_acordou = true;
        m_laco.quit();
    }

    int m_ms;
    QEventLoop m_laco;
    QTimer m_prazo;
    bool m_acordou = false;
    bool m_falhou = false;
};

// The connect of a TCP port, within `ms`; false with the reason, the one a blocking connect gives when the
// bound passes. A connect under way when the application is quitting is given up at once: EEncerramento.
bool Conectar(QTcpSocket &s, int ms, const QString &porta, QString &motivo)
{
    if (TEsperaComEventos::Disponivel()) {
        TEsperaComEventos espera(ms);
        espera.AcordarCom(&s, &QAbstractSocket::stateChanged);
        const TFimEspera fim = espera.Esperar([&s] {
            return s.state() != QAbstractSocket::HostLookupState && s.state() != QAbstractSocket::ConnectingState;
        });
        if (fim == TFimEspera::Fechando) {
            s.abort();
            throw EEncerramento(QStringLiteral("Não foi possível abrir a porta ") + porta
                                + QStringLiteral(": o agente está sendo fechado"));
        }
        if (fim != TFimEspera::Pronta) {
            s.abort();
            motivo = QAbstractSocket::tr("Socket operation timed out");
            return false;
        }
    } else {
        s.waitForConnected(ms);
    }
    motivo = s.errorString();
    return s.state() == QAbstractSocket::ConnectedState;
}

enum class TFimEscrita : uint8_t { Escrita, Esgotada, Falhou };

// Waits until every byte handed to the device has gone out, each step of progress within `ms`. Esgotada only
// when a step's bound passed in the event loop; a failure of the blocking wait, time-outs included, is
// Falhou with the device's own reason. A step cut short by the application's quitting is finished blocking,
// within what is left of its bound: a printer must never get half a row. `olhar`, when given, looks at what the
// printer took as the wait goes (each step, and every few milliseconds in the event loop).
template <typename Dispositivo>
TFimEscrita EscreverTudo(Dispositivo &d, int ms, const std::function<void()> &olhar = {})
{
    int passo = ms;
    if (TEsperaComEventos::Disponivel()) {
        TEsperaComEventos espera(ms);
        espera.ProgressoCom(&d, &Dispositivo::bytesWritten);
        espera.FalhaCom(&d, &Dispositivo::errorOccurred);
        QTimer relogio;
        if (olhar) {
            espera.AcordarCom(&relogio, &QTimer::timeout);
            relogio.start(kPassoMs);
        }
        switch (espera.Esperar([&d, &olhar] {
            if (olhar)
                olhar();
            return d.bytesToWrite() == 0;
        })) {
        case TFimEspera::Pronta: return TFimEscrita::Escrita;
        case TFimEspera::Esgotada: return TFimEscrita::Esgotada;
        case TFimEspera::Falhou: return TFimEscrita::Falhou;
        case TFimEspera::Fechando: passo = espera.Restante(); break;
        }
    }
    while (d.bytesToWrite() > 0) {
        if (!d.waitForBytesWritten(passo))
            return TFimEscrita::Falhou;
        if (olhar)
            olhar();
        passo = ms;
    }
    return TFimEscrita::Escrita;
}

// A pause between two looks at the printer: on the application's main thread its events run meanwhile (the agent
// answers), elsewhere, and once it is quitting, it sleeps.
void Dormir(int ms)
{
    if (TEsperaComEventos::Disponivel()) {
        QEventLoop laco;
        bool acordou = false;
        QTimer::singleShot(ms, &laco, [&] {
            acordou = true;
            laco.quit();
        });
        laco.exec();
        if (acordou)
            return;
    }
    QThread::msleep(ulong(ms));
}

enum class TFimTomada : uint8_t { Tomada, Parada, Falhou };

// Waits until `pronta()` holds, looking every few milliseconds, for as long as the printer takes bytes: `tomados()`
// is what it took so far, and a wait in which that does not grow for `ms` ends Parada, as does one longer than `teto`
// in all (when given). `falhou()` ends it at once: the port failed.
TFimTomada EsperarTomada(int ms, const std::function<bool()> &pronta, const std::function<qint64()> &tomados,
                         const std::function<bool()> &falhou, int teto = -1)
{
    // Most waits find the printer already within reach: asked once.
    if (pronta())
        return TFimTomada::Tomada;
    QElapsedTimer semProgresso, total;
    semProgresso.start();
    total.start();
    qint64 antes = tomados();
    for (int passo = kPrimeiroPassoMs;; passo = std::min(2 * passo, kPassoMs)) {
        if (pronta())
            return TFimTomada::Tomada;
        // The printer may have taken the last bytes and closed in the moment between the two looks.
        if (falhou())
            return pronta() ? TFimTomada::Tomada : TFimTomada::Falhou;
        if (const qint64 agora = tomados(); agora > antes) {
            antes = agora;
            semProgresso.restart();
        }
        if (semProgresso.elapsed() >= ms || (teto >= 0 && total.elapsed() >= teto))
            return TFimTomada::Parada;
        Dormir(passo);
    }
}

// Writes every byte to the open file, device or pipe `fd`, a part taken at a time as the device takes it, adding to
// `escritos` what it took; false with the system's reason when a write fails. A pipe whose reader went away (a device file gone with its printer
// gives an error of its own) raises SIGPIPE, whose default action ends the process in the middle of the job: the
// signal is held back on this thread while it writes, and the one the write raised is taken, so the write fails
// with its reason whatever the process does with the signal. With `semProgressoMs` (0 or more) a write the reader
// lets go no further for that long fails too ("tempo esgotado"); without, it waits as long as the device takes.
bool EscreverNoDescritor(int fd, const QByteArray &dados, QString &motivo, qint64 &total, int semProgressoMs = -1)
{
    sigset_t sinalPipe, anterior, pendentes;
    sigemptyset(&sinalPipe);
    sigaddset(&sinalPipe, SIGPIPE);
    sigpending(&pendentes);
    // One pending from before (another thread's, say) is left for whoever waits for it.
    const bool jaPendente = sigismember(&pendentes, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &sinalPipe, &anterior);
    const int modo = ::fcntl(fd, F_GETFL);
    if (semProgressoMs >= 0)
        ::fcntl(fd, F_SETFL, modo | O_NONBLOCK);
    qsizetype escritos = 0;
    int erro = 0;
    bool esgotado = false;
    while (escritos < dados.size()) {
        const ssize_t n = ::write(fd, dados.constData() + escritos, size_t(dados.size() - escritos));
        if (n > 0) {
            escritos += n;
        } else if (n == 0) {
            break;
        } else if (errno == EAGAIN && semProgressoMs >= 0) {
            // Room comes as the reader reads; a reader gone shows on the next write.
            pollfd p{fd, POLLOUT, 0};
            int r;
            while ((r = ::poll(&p, 1, semProgressoMs)) < 0 && errno == EINTR) {
            }
            if (r == 0) {
                esgotado = true;
                break;
            }
        } else if (errno != EINTR) {
            erro = errno;
            break;
        }
    }
    if (semProgressoMs >= 0)
        ::fcntl(fd, F_SETFL, modo);
    if (erro == EPIPE && !jaPendente) {
        const timespec agora = {0, 0};
        while (sigtimedwait(&sinalPipe, nullptr, &agora) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &anterior, nullptr);
    total += escritos;
    if (erro != 0)
        motivo = qt_error_string(erro);
    else if (esgotado)
        motivo = QStringLiteral("tempo esgotado");
    else if (escritos < dados.size())
        motivo = QStringLiteral("a porta aceitou %1 de %2 bytes").arg(escritos).arg(dados.size());
    return escritos == dados.size();
}

bool EhPipe(const QString &caminho)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(caminho).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// One of the kernel's memory devices (/dev/null, /dev/zero, /dev/full): it takes, or refuses, every write at once.
bool DispositivoDeMemoria(const QString &caminho)
{
    constexpr unsigned kMemoria = 1; // their major number on Linux
    struct stat info = {};
    return ::stat(QFile::encodeName(caminho).constData(), &info) == 0 && S_ISCHR(info.st_mode) &&
           major(info.st_rdev) == kMemoria;
}

// The close of a TCP port: what is still to go out gets up to `ms` in all. When the application is quitting,
// the rest of the bound is waited blocking.
void Desconectar(QTcpSocket &s, int ms)
{
    s.disconnectFromHost();
    if (s.state() == QAbstractSocket::UnconnectedState)
        return;
    int resto = ms;
    if (TEsperaComEventos::Disponivel()) {
        TEsperaComEventos espera(ms);
        espera.AcordarCom(&s, &QAbstractSocket::stateChanged);
        if (espera.Esperar([&s] { return s.state() == QAbstractSocket::UnconnectedState; }) != TFimEspera::Fechando)
            return;
        resto = espera.Restante();
    }
    s.waitForDisconnected(resto);
}

} // namespace

QString NomeTipoCodBarra(TPdvTipoCodBarra tipo)
{
    static const char *const nomes[] = {"barEAN13", "barEAN8", "barSTANDARD", "barINTERLEAVED", "barCODE128",
                                        "barCODE39", "barCODE93", "barUPCA", "barCODABAR", "barMSI", "barCODE11"};
    return tipo <= barCODE11 ? QString::fromLatin1(nomes[tipo]) : QString::number(int(tipo));
}

void InterpretarIdIEEE1284(const QByteArray &id, TPdvUSBHardwareType &tipo, int &protocolo)
{
    protocolo = 0;
    QStringList comandos;
    const QStringList campos = QString::fromLatin1(id).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &campo : campos) {
        const int sep = campo.indexOf(QLatin1Char(':'));
        if (sep < 0)
            continue;
        const QString chave = campo.left(sep).trimmed().toUpper();
        if (chave == QLatin1String("CMD") || chave == QLatin1String("COMMAND SET"))
            comandos += campo.mid(sep + 1).toUpper().split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    bool recibo = false;
    for (QString c : comandos) {
        c = c.trimmed();
        c.remove(QLatin1Char(' '));
        c.remove(QLatin1Char('-'));
        int p = 0;
        if (c.startsWith(QLatin1String("PPLA")))
            p = 1;
        else if (c.startsWith(QLatin1String("PPLB")))
            p = 2;
        else if (c.startsWith(QLatin1String("ZPL")))
            p = 3;
        else if (c.startsWith(QLatin1String("EPL")))
            p = 4;
        else if (c.startsWith(QLatin1String("ESCLABEL")))
            p = 5;
        else if (c.startsWith(QLatin1String("ESC/POS")) || c.startsWith(QLatin1String("ESCPOS")))
            recibo = true;
        if (p > 0) {
            protocolo = p;
            tipo = htLabelPrinter;
            return;
        }
    }
    if (recibo)
        tipo = htPOSPrinter;
}

struct TPdvDevice::Impl {
    TPdvDeviceTipo aberto = dtNenhum;
    std::unique_ptr<QTcpSocket> tcp;
    std::unique_ptr<QSerialPort> serial;
    std::unique_ptr<QFile> arquivo;
    // The file port is a device or a pipe that may hold a write (and a terminal its close) for as long as the
    // printer takes nothing; a plain file, or a memory device (/dev/null, which the agent's rehearsal of a label job
    // writes to), is written at once.
    bool aParte = false;
    QString fila;
    // The TCP connection kept open beside the socket's own descriptor, which Qt closes as the connection fails: the
    // system's count of what the printer acknowledged stays readable until the port is closed.
    int tcpContagem = -1;
    // The file port is a named pipe: a program that passes the rows on, whose reading the job follows.
    bool pipe = false;
    // The TCP printer is a socket of this machine (a program that passes the rows on): what it took is what it read.
    bool tcpLocal = false;
    // The connection's two ends, as it told them once connected.
    TPontasTcp tcpPontas;
    // Bytes handed to the port since it was opened, and those of them known to have left this machine.
    qint64 enviados = 0;
    qint64 entregues = 0;
    // TCP: those the other end acknowledged, as last seen while it was there (a socket of this machine there keeps
    // them for its reader, even once the connection is reset).
    qint64 confirmados = 0;
    // TCP, a socket of this machine at the other end: its connection ended, and whether in order.
    bool tcpFimVisto = false;
    bool tcpFimEmOrdem = false;
    // This end closed its side of the connection: the job sent all.
    bool tcpFimEnviado = false;

    // TCP: rows handed over while the printer has not acknowledged the last segment wait in the system's queue and go
    // together once it does (the system's usual way), so a printer that delays its acknowledgements gets few large
    // segments rather than one per row. Any wait for the printer first sends what the queue holds (Agrupar(false)),
    // for a printer that delays its acknowledgement of a lone segment would keep it and the wait a while.
    bool tcpAgrupando = true;
    void Agrupar(bool agrupar)
    {
        if (aberto != dtTCP || tcpAgrupando == agrupar || FdTcp() < 0)
            return;
        const int logo = agrupar ? 0 : 1;
        ::setsockopt(FdTcp(), IPPROTO_TCP, TCP_NODELAY, &logo, sizeof logo);
        tcpAgrupando = agrupar;
    }

    int FdTcp() const { return tcpContagem >= 0 ? tcpContagem : tcp ? int(tcp->socketDescriptor()) : -1; }
};

TPdvDevice::TPdvDevice() : d(std::make_unique<Impl>()) {}

TPdvDevice::~TPdvDevice()
{
    try {
        Desativar();
    } catch (...) {
    }
}

void TPdvDevice::setPorta(const QString &porta)
{
    if (porta == m_porta)
        return;
    if (Ativo())
        throw EPdvException(QStringLiteral("Não é possível mudar a Porta com o Dispositivo Ativo"));
    m_porta = porta;
}

TPdvDeviceTipo TPdvDevice::TipoDaPorta(const QString &porta)
{
    const QString p = porta.trimmed();
    if (p.isEmpty())
        return dtNenhum;
    if (p.startsWith(QLatin1String("TCP:"), Qt::CaseInsensitive))
        return dtTCP;
    if (p.startsWith(QLatin1String("RAW:"), Qt::CaseInsensitive) || p.startsWith(QLatin1String("\\\\")))
        return dtRawSpool;
    if (ReCom().match(p).hasMatch() || p.startsWith(QLatin1String("/dev/tty")))
        return dtSerial;
    if (ReLpt().match(p).hasMatch() || QRegularExpression(QStringLiteral("^/dev/lp\\d+$")).match(p).hasMatch())
        return dtParalela;
    if (p.compare(QLatin1String("USB"), Qt::CaseInsensitive) == 0 || p.startsWith(QLatin1String("/dev/usb/lp")))
        return dtUSB;
    return dtFile;
}

QString TPdvDevice::ArquivoDispositivo() const
{
    const QString p = m_porta.trimmed();
    switch (TipoDaPorta(p)) {
    case dtSerial: {
        const auto m = ReCom().match(p);
        if (m.hasMatch())
            return QStringLiteral("/dev/ttyS%1").arg(std::max(m.captured(1).toInt() - 1, 0));
        return p;
    }
    case dtParalela: {
        const auto m = ReLpt().match(p);
        if (m.hasMatch())
            return QStringLiteral("/dev/lp%1").arg(std::max(m.captured(1).toInt() - 1, 0));
        return p;
    }
    case dtUSB: {
        if (p.startsWith(QLatin1Char('/')))
            return p;
        const QStringList lps = QDir(QStringLiteral("/dev/usb")).entryList({QStringLiteral("lp*")}, QDir::System,
                                                                            QDir::Name);
        return lps.isEmpty() ? QString() : QStringLiteral("/dev/usb/") + lps.first();
    }
    default: return {};
    }
}

QString TPdvDevice::RaizKernel;

QByteArray TPdvDevice::LerIdIEEE1284(const QString &arquivoDispositivo)
{
    if (arquivoDispositivo.isEmpty())
        return {};
    const QString nome = QFileInfo(arquivoDispositivo).fileName();
    QStringList candidatos;
    if (arquivoDispositivo.startsWith(QLatin1String("/dev/usb/")))
        candidatos << RaizKernel + QStringLiteral("/sys/class/usbmisc/%1/device/ieee1284_id").arg(nome);
    const auto lp = QRegularExpression(QStringLiteral("^lp(\\d+)$")).match(nome);
    if (!arquivoDispositivo.startsWith(QLatin1String("/dev/usb/")) && lp.hasMatch())
        candidatos << RaizKernel + QStringLiteral("/proc/sys/dev/parport/parport%1/autoprobe").arg(lp.captured(1));
    for (const QString &c : candidatos) {
        QFile f(c);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray id = f.readAll().trimmed();
            if (!id.isEmpty())
                return id;
        }
    }
    if (!arquivoDispositivo.startsWith(QLatin1String("/dev/usb/")))
        return {};
    // The printer-class driver answers the device-ID request on the open device.
    const int fd = ::open(QFile::encodeName(arquivoDispositivo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[1024] = {};
    QByteArray id;
    if (::ioctl(fd, LpiocGetDeviceId(sizeof(buffer)), buffer) >= 0) {
        const int tamanho = (uint8_t(buffer[0]) << 8) | uint8_t(buffer[1]);
        if (tamanho > 2)
            id = QByteArray(buffer + 2, std::min<int>(tamanho, int(sizeof(buffer))) - 2);
    }
    ::close(fd);
    return id;
}

bool TPdvDevice::Ativo() const { return d->aberto != dtNenhum; }

void TPdvDevice::Ativar()
{
    if (Ativo())
        return;
    const TPdvDeviceTipo tipo = Tipo();
    switch (tipo) {
    case dtNenhum: throw EPdvException(QStringLiteral("Porta do dispositivo não informada"));
    case dtTCP: {
        QString host;
        quint16 numero = 0;
        EnderecoTCP(m_porta, host, numero);
        if (host.isEmpty() || numero == 0)
            FalhaAbrir(m_porta, QStringLiteral("endereço inválido"));
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(host, numero, QIODevice::WriteOnly);
        QString motivo;
        if (!Conectar(*socket, TimeOutTCP, m_porta, motivo))
            FalhaAbrir(m_porta, motivo);
        const int fd = int(socket->socketDescriptor());
        // This machine's queue for the printer holds a window, not the job: the rest waits in the socket's own buffer
        // and goes as the printer acknowledges what it got (kJanela).
        const int janela = kJanela;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &janela, sizeof janela);
        // A connection closed before the printer took all (a failure, a stop, the process ended by force) is reset:
        // what is left of the job never reaches the printer after the line that counts its rows. Closed once all went,
        // it ends as usual (Desativar).
        const linger descartar{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &descartar, sizeof descartar);
        d->tcpContagem = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        d->tcpLocal = TcpNestaMaquina(fd);
        d->tcpPontas = PontasTcp(fd);
        d->tcp = std::move(socket);
        break;
    }
    case dtRawSpool: {
        const QString fila = NomeFila(m_porta);
        if (fila.isEmpty())
            FalhaAbrir(m_porta, QStringLiteral("fila de impressão não informada"));
        // Asked first, within its few seconds and while the agent keeps answering: libcups's lookup of the queue
        // would wait a minute for each read of a scheduler that takes the connection and says nothing. One that
        // answers and then falls silent gives the lookup up within seconds (`vigia`).
        const TVigiaServicoImpressao vigia;
        if (const TServicoImpressao servico = ConsultarServicoImpressao(); !servico.Responde())
            FalhaAbrir(m_porta, servico.Mensagem());
        cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, fila.toUtf8().constData(), nullptr);
        if (!vigia.Falha().isEmpty()) {
            cupsFreeDests(dest ? 1 : 0, dest);
            NaPorta([&vigia] { vigia.Conferir(); }, [this](const QString &f) { FalhaAbrir(m_porta, f); });
        }
        if (!dest)
            // A scheduler that does not answer has no queues either: it is named rather than the queue.
            FalhaAbrir(m_porta, MotivoFalhaImpressao(QStringLiteral("fila de impressão \"") + fila + QStringLiteral("\" não encontrada")));
        cupsFreeDests(1, dest);
        d->fila = fila;
        break;
    }
    case dtSerial: {
        auto serial = std::make_unique<QSerialPort>();
        serial->setPortName(ArquivoDispositivo());
        serial->setBaudRate(Serial.Baud);
        if (!serial->open(QIODevice::WriteOnly))
            FalhaAbrir(m_porta, serial->errorString());
        d->serial = std::move(serial);
        break;
    }
    case dtParalela:
    case dtUSB:
    case dtFile: {
        QString caminho = tipo == dtFile ? m_porta : ArquivoDispositivo();
        if (caminho.isEmpty())
            FalhaAbrir(m_porta, QStringLiteral("nenhuma impressora USB encontrada"));
        if (tipo != dtFile)
            caminho.prepend(RaizKernel);
        auto arquivo = std::make_unique<QFile>(caminho);
        // A plain file collects the jobs one after another; a device file (a printer, /dev/null) is written
        // as it is. A printer port's device must exist: writing would otherwise create a plain file in its
        // place and every job would seem printed.
        const QFileInfo info(caminho);
        const bool arquivoComum = tipo == dtFile && (!info.exists() || info.isFile());
        QIODevice::OpenMode modo =
            arquivoComum ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Unbuffered;
        if (tipo != dtFile)
            modo |= QIODevice::ExistingOnly;
        // Opening a named pipe for writing waits, without end, for a program to open it for reading: a pipe
        // nobody reads fails at once instead, as a network printer that refuses the connection does. A device
        // of no kind the port's text names (a serial adapter's /dev/serial/by-id/... link, a pseudo-terminal)
        // may be a terminal, whose open waits for a carrier that a printer switched off never raises.
        const bool pipe = EhPipe(caminho);
        if (pipe || (tipo == dtFile && !arquivoComum && !info.isDir())) {
            // Nor does a terminal become the agent's own.
            const int fd =
                ::open(QFile::encodeName(caminho).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            if (fd < 0)
                FalhaAbrir(m_porta, pipe && errno == ENXIO ? QStringLiteral("nenhum programa está lendo o pipe")
                                                           : qt_error_string(errno));
            // Its writes wait for the reader, as a printer's do.
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            if (!arquivo->open(fd, modo, QFileDevice::AutoCloseHandle)) {
                ::close(fd);
                FalhaAbrir(m_porta, arquivo->errorString());
            }
        } else if (!arquivo->open(modo)) {
            FalhaAbrir(m_porta, arquivo->errorString());
        }
        d->arquivo = std::move(arquivo);
        d->aParte = !arquivoComum && !DispositivoDeMemoria(caminho);
        d->pipe = pipe && tipo == dtFile;
        break;
    }
    }
    d->aberto = tipo;
    d->enviados = d->entregues = d->confirmados = 0;
    d->tcpFimVisto = d->tcpFimEmOrdem = d->tcpFimEnviado = false;
    d->tcpAgrupando = true;
}

void TPdvDevice::Desativar()
{
    if (d->tcp && BytesEntregues() >= d->enviados) {
        // The printer took all: the connection ends as usual, not reset.
        const linger normal{0, 0};
        ::setsockopt(d->FdTcp(), SOL_SOCKET, SO_LINGER, &normal, sizeof normal);
    }
    if (d->tcp) {
        Desconectar(*d->tcp, TimeOutTCP);
        d->tcp.reset();
    }
    if (d->tcpContagem >= 0) {
        ::close(d->tcpContagem);
        d->tcpContagem = -1;
    }
    if (d->serial) {
        d->serial->close();
        d->serial.reset();
    }
    if (d->arquivo) {
        // A terminal's close waits, up to half a minute, for what its line has not sent yet.
        QFile &arquivo = *d->arquivo;
        if (d->aParte && ::isatty(int(arquivo.handle())))
            EsperarAtendendo([&arquivo] { arquivo.close(); });
        else
            arquivo.close();
        d->arquivo.reset();
    }
    d->aParte = d->pipe = d->tcpLocal = false;
    d->tcpPontas = {};
    d->fila.clear();
    d->aberto = dtNenhum;
}

void TPdvDevice::EnviaString(const QByteArray &dados)
{
    // Ended by force, the job was named with the rows sent so far: no more go.
    EsperarSeEncerradoAForca();
    if (!Ativo())
        Ativar();
    switch (d->aberto) {
    case dtTCP: {
        QTcpSocket &s = *d->tcp;
        // What the printer did not take of a connection that failed is dropped as the port closes (the connection is
        // reset), not sent later: the rows it held are not counted, nor sent again by a job that is tried again.
        const auto falhar = [this, &s](const QString &motivo) {
            const int fd = d->tcpContagem >= 0 ? d->tcpContagem : int(s.socketDescriptor());
            const linger descartar{1, 0};
            if (fd >= 0)
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &descartar, sizeof descartar);
            FalhaEnviar(m_porta, motivo);
        };
        if (s.state() != QAbstractSocket::ConnectedState)
            falhar(s.errorString());
        d->Agrupar(true);
        if (s.write(dados) != dados.size())
            falhar(s.errorString());
        d->enviados += dados.size();
        // Most rows fit in the system's queue at once.
        s.flush();
        if (s.state() != QAbstractSocket::ConnectedState)
            falhar(s.errorString());
        if (s.bytesToWrite() == 0)
            break;
        d->Agrupar(false);
        // The printer may take a few rows and go while this waits: what it took is seen as it goes.
        switch (EscreverTudo(s, TimeOutTCP, [this] { BytesEntregues(); })) {
        case TFimEscrita::Escrita: break;
        // The reason a blocking wait gives when its bound passes.
        case TFimEscrita::Esgotada:
            falhar(QCoreApplication::translate("QNativeSocketEngine", "Network operation timed out"));
            break;
        case TFimEscrita::Falhou: falhar(s.errorString()); break;
        }
        break;
    }
    case dtRawSpool:
        // One raw job per send: the whole label job, or one image upload, reaches the queue unfiltered. The
        // scheduler may have fallen silent since the port was opened: it is asked again.
        NaPorta(
            [&] {
                EnviarTrabalhoRawCups(d->fila, "Etiqueta", "etiqueta", dados,
                                      [](const QString &, const QString &erro) { return erro; });
                d->enviados += dados.size();
            },
            [this](const QString &f) { FalhaEnviar(m_porta, f); });
        break;
    case dtSerial: {
        QSerialPort &s = *d->serial;
        if (s.write(dados) != dados.size())
            FalhaEnviar(m_porta, s.errorString());
        d->enviados += dados.size();
        if (EscreverTudo(s, Serial.DeadlockTimeout) != TFimEscrita::Escrita) {
            // The row is lost on the printer either way: what the line did not take is dropped, so that closing the
            // port does not wait, with the window held, for the system to send it (up to its closing wait).
            // Dropped there and in the system's queue (clear empties both): never sent.
            DescartarSerial();
            FalhaEnviar(m_porta, QStringLiteral("tempo esgotado"));
        }
        break;
    }
    case dtParalela:
    case dtUSB:
    case dtFile: {
        const int fd = d->arquivo->handle();
        bool escrito = false;
        QString motivo;
        qint64 &enviados = d->enviados;
        // A pipe's reader that lets a write go no further fails the job, as a printer that takes nothing does.
        const int semProgressoMs = d->pipe ? kPipeSemProgressoMs : -1;
        const auto escrever = [fd, &dados, &escrito, &motivo, &enviados, semProgressoMs] {
            escrito = EscreverNoDescritor(fd, dados, motivo, enviados, semProgressoMs);
        };
        // A printer's device file holds a write for as long as the printer is off line or out of paper, a terminal
        // (a serial adapter, whatever its name) for as long as its line takes nothing, and a pipe for as long as its
        // reader reads nothing: the agent answers meanwhile. The write is waited for to its end even when the agent
        // is closing, so no row is cut.
        if (d->aParte)
            EsperarAtendendo(escrever);
        else
            escrever();
        if (!escrito)
            FalhaEnviar(m_porta, motivo);
        break;
    }
    case dtNenhum: break;
    }
    EsperarImpressora(false);
}

void TPdvDevice::ConcluirEntrega()
{
    // Nothing more goes: the printer reads to the end of the job and closes its side, which acknowledges the last row
    // at once, where one that delays its acknowledgements would keep it a while.
    if (d->aberto == dtTCP && d->tcp && d->tcp->bytesToWrite() == 0 && d->FdTcp() >= 0)
        d->tcpFimEnviado = ::shutdown(d->FdTcp(), SHUT_WR) == 0;
    EsperarImpressora(true);
}

bool TPdvDevice::PortaCaiu(QString &Motivo)
{
    switch (d->aberto) {
    case dtTCP: {
        // The connection's own state tells a reset or the printer's close (a socket of this machine at the other end
        // that is not found is no proof: the count only waits then). A system that tells nothing of the connection:
        // Qt's socket tells whether it still stands.
        const TEntregaTcp e = EntregaTcp(d->FdTcp(), false);
        if (e.Confirmados < 0 ? d->tcp && d->tcp->state() == QAbstractSocket::ConnectedState : e.Aberta)
            return false;
        Motivo = QCoreApplication::translate("QNativeSocketEngine", "The remote host closed the connection");
        return true;
    }
    case dtFile: {
        // A pipe whose reader went away takes nothing more.
        pollfd p{d->arquivo ? d->arquivo->handle() : -1, POLLOUT, 0};
        if (!d->pipe || ::poll(&p, 1, 0) <= 0 || !(p.revents & POLLERR))
            return false;
        Motivo = qt_error_string(EPIPE);
        return true;
    }
    default: return false;
    }
}

int TPdvDevice::SemProgressoMs() const
{
    switch (d->aberto) {
    case dtTCP: return TimeOutTCP;
    case dtSerial: return Serial.DeadlockTimeout;
    case dtFile: return d->pipe ? kPipeSemProgressoMs : -1;
    default: return -1;
    }
}

void TPdvDevice::EsperarImpressora(bool Tudo)
{
    const int ms = SemProgressoMs();
    // A printer of another machine acknowledges what it got, for which the socket's own queue waits (kJanela); one
    // of this machine (a program that passes the rows on) reads it, and holds no more than a window unread.
    if (ms < 0 || (d->aberto == dtTCP && !Tudo && !d->tcpLocal))
        return;
    // What the connection itself tells bounds what that program has not read, with no need to look it up: most
    // rows to a program that reads at full speed go on at once.
    if (d->aberto == dtTCP && !Tudo) {
        if (const TEntregaTcp e = EntregaTcp(d->FdTcp(), false); e.Confirmados >= 0 && e.Aberta &&
                                                                  e.Confirmados - d->entregues <= kJanela)
            return;
    }
    const auto pronta = [this, Tudo] {
        BytesEntregues();
        if (Tudo)
            return d->entregues >= d->enviados;
        return (d->aberto == dtTCP ? d->confirmados : d->enviados) - d->entregues <= kJanela;
    };
    if (pronta())
        return;
    QString motivo;
    d->Agrupar(false);
    switch (EsperarTomada(ms, pronta, [this] { return BytesEntregues(); }, [&] { return PortaCaiu(motivo); })) {
    case TFimTomada::Tomada: return;
    case TFimTomada::Falhou: FalhaEnviar(m_porta, motivo);
    case TFimTomada::Parada: break;
    }
    switch (d->aberto) {
    // The reason a blocking wait gives when its bound passes.
    case dtTCP: FalhaEnviar(m_porta, QCoreApplication::translate("QNativeSocketEngine", "Network operation timed out"));
    case dtSerial:
        // As a write the line did not take: what it holds is dropped, never sent.
        DescartarSerial();
        FalhaEnviar(m_porta, QStringLiteral("tempo esgotado"));
    default: FalhaEnviar(m_porta, QStringLiteral("tempo esgotado"));
    }
}

void TPdvDevice::DescartarSerial()
{
    QSerialPort &s = *d->serial;
    d->enviados -= s.bytesToWrite() + std::max<qint64>(BytesNaoLidos(int(s.handle())), 0);
    s.clear(QSerialPort::Output);
}

qint64 TPdvDevice::AbandonarEnvio()
{
    BytesEntregues();
    if (d->entregues >= d->enviados)
        return d->entregues;
    qint64 talvez = d->entregues;
    switch (d->aberto) {
    case dtTCP: {
        // Reset: what this machine still holds for the printer never goes. A socket of this machine at the other end
        // keeps for its reader what it acknowledged, reset or not: those bytes may still reach the printer.
        const int fd = d->FdTcp();
        const TEntregaTcp e = EntregaTcp(fd);
        if (d->tcpLocal && e.Aberta && !e.OutraPontaSumiu)
            talvez = std::max(talvez, d->confirmados);
        const linger descartar{1, 0};
        if (fd >= 0)
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &descartar, sizeof descartar);
        if (d->tcp)
            d->tcp->abort();
        if (d->tcpContagem >= 0) {
            ::close(d->tcpContagem);
            d->tcpContagem = -1;
        }
        break;
    }
    case dtSerial:
        if (d->serial)
            DescartarSerial();
        break;
    case dtFile: {
        // What a pipe holds cannot be taken back: its reader may still read it.
        QString motivo;
        if (d->pipe && !PortaCaiu(motivo))
            talvez = d->enviados;
        break;
    }
    // A printer's device file took what it was written.
    default: break;
    }
    return talvez;
}

qint64 TPdvDevice::BytesEnviados() const { return d->enviados; }

qint64 TPdvDevice::BytesEntregues()
{
    qint64 naMaquina = 0;
    switch (d->aberto) {
    case dtTCP: {
        // What the printer acknowledged (less what a socket of this machine there has not read), read while the
        // connection lasts and after it failed; bytes still in Qt's buffer were never acknowledged. A socket of this
        // machine that is gone took what it had not read with it: what was seen while it was there stands.
        const int fd = d->FdTcp();
        if (const TEntregaTcp e = EntregaTcp(fd); e.Confirmados >= 0) {
            // What another machine acknowledged stays acknowledged after the connection failed; a socket of this
            // machine that closed in order had read all it acknowledged.
            // Asked once this end closed its side with nothing left to write.
            if (d->tcpLocal && e.OutraPontaSumiu && d->tcpFimEnviado && !d->tcpFimVisto) {
                if (e.FechadaEmOrdem) {
                    d->tcpFimVisto = d->tcpFimEmOrdem = true;
                } else if (!e.Aberta) {
                    // Closed: reset, or both sides closed in order, which the system tells by this end left waiting
                    // out the connection's last segments.
                    d->tcpFimVisto = true;
                    d->tcpFimEmOrdem = EncerradaEmOrdem(d->tcpPontas);
                }
            }
            if (d->tcpLocal && e.OutraPontaSumiu && d->tcpFimEmOrdem) {
                d->confirmados = std::max(d->confirmados, std::min<qint64>(e.Confirmados, d->enviados));
                d->entregues = std::max(d->entregues, d->confirmados);
            } else if (!d->tcpLocal || (!e.OutraPontaSumiu && e.NaoLidosSabidos)) {
                d->confirmados = std::max(d->confirmados, std::min<qint64>(e.Confirmados, d->enviados));
                d->entregues = std::max(d->entregues, std::min<qint64>(e.Confirmados - e.NaoLidos, d->enviados));
            }
        } else if (fd >= 0 && d->tcp) {
            // A system that keeps no count of what was acknowledged: what is still queued, while it lasts.
            d->entregues = std::max(d->entregues, d->enviados - d->tcp->bytesToWrite() -
                                                      std::max<qint64>(BytesNaoLidos(fd), 0));
            d->confirmados = std::max(d->confirmados, d->entregues);
        }
        return d->entregues;
    }
    case dtSerial:
        naMaquina = d->serial ? d->serial->bytesToWrite() + std::max<qint64>(BytesNaoLidos(d->serial->handle()), 0) : 0;
        break;
    case dtParalela:
    case dtUSB:
    case dtFile:
        // A pipe tells what its reader has not read; a plain file, a printer's device file and the like took what
        // they were written.
        naMaquina = d->arquivo ? std::max<qint64>(BytesNaoLidos(d->arquivo->handle()), 0) : 0;
        break;
    case dtRawSpool:
    case dtNenhum: break;
    }
    d->entregues = std::max(d->entregues, d->enviados - naMaquina);
    return d->entregues;
}

qint64 TPdvDevice::BytesEntreguesAoPassar()
{
    // Looking up the program at the other end (the system's socket diagnostics) after every row would cost a job to a
    // program that reads at full speed more than writing the row does.
    if (d->aberto == dtTCP && d->tcpLocal)
        return d->entregues;
    return BytesEntregues();
}

qint64 TPdvDevice::EsperarEntrega(int ms)
{
    // A port with no bound of its own (a device file that tells what its reader has not read) gets a moment.
    constexpr int kMomentoMs = 500;
    const int semProgresso = SemProgressoMs();
    QString motivo;
    d->Agrupar(false);
    EsperarTomada(semProgresso >= 0 ? semProgresso : kMomentoMs, [this] { return BytesEntregues() >= d->enviados; },
                  [this] { return BytesEntregues(); }, [&] { return PortaCaiu(motivo); },
                  semProgresso >= 0 ? ms : std::min(ms, kMomentoMs));
    return BytesEntregues();
}

QString TPdvDevice::DeviceToString(bool OnlyException) const
{
    QString descricao;
    switch (Tipo()) {
    case dtNenhum: descricao = QStringLiteral("Nenhum"); break;
    case dtTCP: {
        QString host;
        quint16 numero = 0;
        EnderecoTCP(m_porta, host, numero);
        descricao = QStringLiteral("TCP %1:%2").arg(host).arg(numero);
        break;
    }
    case dtRawSpool: descricao = QStringLiteral("CUPS RAW ") + NomeFila(m_porta); break;
    case dtSerial:
        descricao = QStringLiteral("Serial %1 %2 baud, DeadlockTimeout %3")
                        .arg(ArquivoDispositivo())
                        .arg(Serial.Baud)
                        .arg(Serial.DeadlockTimeout);
        break;
    case dtParalela: descricao = QStringLiteral("Paralela ") + ArquivoDispositivo(); break;
    case dtUSB: descricao = QStringLiteral("USB ") + ArquivoDispositivo(); break;
    case dtFile: descricao = QStringLiteral("Arquivo ") + m_porta; break;
    }
    if (OnlyException)
        return QString();
    return descricao;
}

void TPdvDevice::DetectarTipoEProtocoloDispositivoUSB(TPdvUSBHardwareType &TipoHardware, int &ProtocoloPdv)
{
    ProtocoloPdv = 0;
    if (Tipo() != dtUSB)
        return;
    const QByteArray id = LerIdIEEE1284(ArquivoDispositivo());
    if (!id.isEmpty())
        InterpretarIdIEEE1284(id, TipoHardware, ProtocoloPdv);
}
