#include "platform/PdvDevice.h"

#include "platform/ServicoImpressao.h"

#include "platform/PdvException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPort>
#include <QStringList>
#include <QTcpSocket>

#include <cups/cups.h>

#include <fcntl.h>
#include <sys/ioctl.h>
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
    QString fila;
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
        if (!socket->waitForConnected(TimeOutTCP))
            FalhaAbrir(m_porta, socket->errorString());
        d->tcp = std::move(socket);
        break;
    }
    case dtRawSpool: {
        const QString fila = NomeFila(m_porta);
        if (fila.isEmpty())
            FalhaAbrir(m_porta, QStringLiteral("fila de impressão não informada"));
        cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, fila.toUtf8().constData(), nullptr);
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
        const QString caminho = tipo == dtFile ? m_porta : ArquivoDispositivo();
        if (caminho.isEmpty())
            FalhaAbrir(m_porta, QStringLiteral("nenhuma impressora USB encontrada"));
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
        if (!arquivo->open(modo))
            FalhaAbrir(m_porta, arquivo->errorString());
        d->arquivo = std::move(arquivo);
        break;
    }
    }
    d->aberto = tipo;
}

void TPdvDevice::Desativar()
{
    if (d->tcp) {
        d->tcp->disconnectFromHost();
        if (d->tcp->state() != QAbstractSocket::UnconnectedState)
            d->tcp->waitForDisconnected(TimeOutTCP);
        d->tcp.reset();
    }
    if (d->serial) {
        d->serial->close();
        d->serial.reset();
    }
    if (d->arquivo) {
        d->arquivo->close();
        d->arquivo.reset();
    }
    d->fila.clear();
    d->aberto = dtNenhum;
}

void TPdvDevice::EnviaString(const QByteArray &dados)
{
    if (!Ativo())
        Ativar();
    switch (d->aberto) {
    case dtTCP: {
        QTcpSocket &s = *d->tcp;
        if (s.state() != QAbstractSocket::ConnectedState)
            FalhaEnviar(m_porta, s.errorString());
        if (s.write(dados) != dados.size())
            FalhaEnviar(m_porta, s.errorString());
        while (s.bytesToWrite() > 0) {
            if (!s.waitForBytesWritten(TimeOutTCP))
                FalhaEnviar(m_porta, s.errorString());
        }
        break;
    }
    case dtRawSpool: {
        // One raw job per send: the whole label job, or one image upload, reaches the queue unfiltered.
        const QByteArray fila = d->fila.toUtf8();
        const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, fila.constData(), "Etiqueta", 0, nullptr);
        if (job <= 0)
            FalhaEnviar(m_porta, MotivoFalhaImpressao(QString::fromUtf8(cupsLastErrorString())));
        if (cupsStartDocument(CUPS_HTTP_DEFAULT, fila.constData(), job, "etiqueta", CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            const QString erro = QString::fromUtf8(cupsLastErrorString());
            cupsCancelJob2(CUPS_HTTP_DEFAULT, fila.constData(), job, 0);
            FalhaEnviar(m_porta, erro);
        }
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, dados.constData(), size_t(dados.size())) != HTTP_STATUS_CONTINUE) {
            const QString erro = QString::fromUtf8(cupsLastErrorString());
            cupsFinishDocument(CUPS_HTTP_DEFAULT, fila.constData());
            cupsCancelJob2(CUPS_HTTP_DEFAULT, fila.constData(), job, 0);
            FalhaEnviar(m_porta, erro);
        }
        if (cupsFinishDocument(CUPS_HTTP_DEFAULT, fila.constData()) > IPP_STATUS_OK_CONFLICTING)
            FalhaEnviar(m_porta, QString::fromUtf8(cupsLastErrorString()));
        break;
    }
    case dtSerial: {
        QSerialPort &s = *d->serial;
        if (s.write(dados) != dados.size())
            FalhaEnviar(m_porta, s.errorString());
        while (s.bytesToWrite() > 0) {
            if (!s.waitForBytesWritten(Serial.DeadlockTimeout))
                FalhaEnviar(m_porta, QStringLiteral("tempo esgotado"));
        }
        break;
    }
    case dtParalela:
    case dtUSB:
    case dtFile: {
        QFile &f = *d->arquivo;
        if (f.write(dados) != dados.size() || !f.flush())
            FalhaEnviar(m_porta, f.errorString());
        break;
    }
    case dtNenhum: break;
    }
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
