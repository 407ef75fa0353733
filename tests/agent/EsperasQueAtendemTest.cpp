// Waits inside a job answer, against the real agent: a QR picture that is slow to come, a CUPS scheduler that
// takes the connection and never answers, a name server that never answers. Meanwhile a GET is answered at
// once, and a stop ends the agent within its bounds.
#include "AgentProcessFixture.h"
#include "AmostrasRelatorios.h"
#include "platform/PdvImage.h"
#include "support/LocalHttpServer.h"
#include "support/PdfText.h"
#include "support/TesteNoFilho.h"

#include <QBuffer>
#include <QImage>
#include <QPrinterInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <memory>

#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSpool = QStringLiteral("/var/spool/cups-pdf/VELNORI");

// A socket descriptor closed with its scope.
struct TSocket
{
    int fd = -1;
    ~TSocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

class EsperasQueAtendem : public AgentProcessFixture
{
};

} // namespace

// The service-order receipt's QR picture comes 8 s after it was asked for, well within its 10 s: while the
// agent waits for it a page's GET is answered at once, and the receipt then prints with the picture.
TEST_F(EsperasQueAtendem, ASlowQrPictureLeavesTheAgentAnsweringAndPrintsWithThePicture)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    // Within the agent's 10 s for a picture.
    constexpr int kDemoraMs = 8000;
    const QString textoQr = Unico("https://loja.velnori.test/os");
    QImage qr;
    PintarQRCode(textoQr, qr);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(qr.scaled(qr.size() * 8, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(&buffer, "PNG"));
    const QString nome = QStringLiteral("qrcode_0123456789abcdef0123456789abcdef.png");
    LocalHttpServer web;
    HttpReply imagem = HttpReply::Text(png, "image/png");
    imagem.DelayMs = kDemoraMs;
    web.Route("/uploads/" + nome.toUtf8(), imagem);
    // The picture is saved in the agent's current folder.
    agent.setWorkingDirectory(m_dir.path());
    StartPrintingTo(QStringLiteral("VelnoriPDF"));
    if (HasFatalFailure())
        return;

    const QString cliente = Unico("Cliente");
    const QString dados = amostras::OSComprovante(web.Url(QStringLiteral("/uploads/")), nome)
                              .replace(QStringLiteral("Maria Aparecida Souza"), cliente);
    const qint64 desde = Agora();
    const std::unique_ptr<QNetworkReply> trabalho = Enviar("TipoImpressao=OSComprovante&DadosPrincipais=" +
                                                           QUrl::toPercentEncoding(dados) + "&DadosAcessorios=%5B%5D");
    ASSERT_TRUE(Pump([&] { return web.RequestCount() == 1; }, 30000)) << LogLines().join('\n').toStdString();
    const qint64 pedida = web.Requests().first().ArrivedMs;
    Pump([] { return false; }, 1000);
    // A GET held by the download would wait the 7 s it has left.
    EXPECT_LT(TempoDoGet(), 4000);
    EXPECT_LT(Agora() - pedida, kDemoraMs) << "answered only after the picture came";

    const QString pdf = pdftest::WaitForSpooledPdf(kSpool, desde, cliente);
    ASSERT_FALSE(pdf.isEmpty()) << "the receipt did not print\n" << LogLines().join('\n').toStdString();
    const QString pagina = pdftest::PdfToPng(pdf, m_dir.filePath(QStringLiteral("os")), 300);
    EXPECT_EQ(pdftest::DecodeBarcodes(pagina).toStdString(), textoQr.toStdString()) << "the QR picture is not on the page";
    EXPECT_EQ(web.RequestCount(), 1);
    EXPECT_TRUE(Pump([&] { return trabalho->isFinished(); }, 30000));
    EXPECT_EQ(trabalho->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
}

// CUPS_SERVER names a listener that takes the connection and never says a word: the receipt fails within
// seconds with the print service's line, a GET meanwhile is answered at once, and a stop during the next
// receipt's wait ends the agent.
TEST_F(EsperasQueAtendem, ACupsThatNeverAnswersCostsSecondsNotTheAgent)
{
    // Never accepted: the kernel completes the connections and nothing ever reads them.
    TSocket mudo;
    mudo.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof a;
    ASSERT_EQ(::bind(mudo.fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0) << std::strerror(errno);
    ASSERT_EQ(::listen(mudo.fd, 64), 0);
    ASSERT_EQ(::getsockname(mudo.fd, reinterpret_cast<sockaddr *>(&a), &tamanho), 0);
    const QString endereco = QStringLiteral("127.0.0.1:%1").arg(ntohs(a.sin_port));
    env.insert(QStringLiteral("CUPS_SERVER"), endereco);
    StartPrintingTo(QStringLiteral("VelnoriPDF"));
    if (HasFatalFailure())
        return;

    const QByteArray recibo = "TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(amostras::Recibo());
    QElapsedTimer relogio;
    relogio.start();
    const std::unique_ptr<QNetworkReply> primeiro = Enviar(recibo);
    Pump([] { return false; }, 2000);
    EXPECT_LT(TempoDoGet(), 1000);
    const QString falha = QStringLiteral("Erro ao imprimir Recibo: O serviço de impressão (CUPS) em %1 não responde: ").arg(endereco);
    ASSERT_GT(VerNoLog(falha, 20000 - int(relogio.elapsed())), 0) << LogLines().join('\n').toStdString();

    // The next receipt waits on the scheduler again when the stop comes.
    const int linhas = int(LogLines().size());
    const std::unique_ptr<QNetworkReply> segundo = Enviar(recibo);
    ASSERT_GT(VerNoLog(QStringLiteral("Imprimindo Recibo"), 20000, linhas), 0) << LogLines().join('\n').toStdString();
    Pump([] { return false; }, 500);
    EXPECT_LT(TempoParaEncerrar(10000), 10000) << LogLines().join('\n').toStdString();
    EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
}

// ---------------------------------------------------------------- a name server that never answers

namespace {

const char *const kNoFilho = "VELNORI_TESTE_DNS_MUDO";
bool NoFilho() { return qEnvironmentVariableIsSet(kNoFilho); }

// Whether this process has a network and a mount namespace of its own (those of process 1 are the machine's).
bool NamespacesProprios()
{
    const auto inode = [](const char *caminho) {
        struct stat s{};
        return ::stat(caminho, &s) == 0 ? qint64(s.st_ino) : qint64(-1);
    };
    return inode("/proc/self/ns/net") != inode("/proc/1/ns/net") && inode("/proc/self/ns/mnt") != inode("/proc/1/ns/mnt");
}

bool LevantarLoopback()
{
    TSocket s;
    s.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    if (s.fd < 0 || ::ioctl(s.fd, SIOCGIFFLAGS, &ifr) != 0)
        return false;
    ifr.ifr_flags |= IFF_UP;
    return ::ioctl(s.fd, SIOCSIFFLAGS, &ifr) == 0;
}

// In a child of its own (run through unshare): the loopback up, and every name asked of a server on
// 127.0.0.1 that takes the question and never answers, as a shop's name server does while its line is down.
class NomesMudos : public EsperasQueAtendem
{
protected:
    void SetUp() override
    {
        if (NoFilho()) {
            // Never the machine's own resolv.conf.
            ASSERT_TRUE(NamespacesProprios());
            ASSERT_TRUE(LevantarLoopback()) << std::strerror(errno);
            const QString resolv = m_dir.filePath(QStringLiteral("resolv.conf"));
            QFile f(resolv);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("nameserver 127.0.0.1\n");
            f.close();
            ASSERT_EQ(::mount(QFile::encodeName(resolv).constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr), 0)
                << std::strerror(errno);
            m_dns.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(53);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(::bind(m_dns.fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0) << std::strerror(errno);
        }
        EsperasQueAtendem::SetUp();
    }

    TSocket m_dns;
};

} // namespace

// A stop while the kitchen-order poll or an NFC-e fetch waits for a name ends the agent within a second, and
// the poll's attempts come their 2 s to connect plus the 500 ms pause apart: a lookup given up is not waited
// for. Each case starts the agent anew, with its own daily log.
TEST_F(NomesMudos, AStopDuringALookupEndsAtOnceAndEachAttemptTakesItsOwnBound)
{
    if (!NoFilho()) {
        if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("--net"), QStringLiteral("--mount"), QStringLiteral("true")}) != 0)
            GTEST_SKIP() << "no network namespace of the test's own here (unshare --net --mount needs root): the silent "
                            "name server is not tried";
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QString::fromLatin1(kNoFilho), QStringLiteral("1"));
        const TTesteNoFilho filho = RodarNoFilho(e, {QStringLiteral("unshare"), QStringLiteral("--net"), QStringLiteral("--mount")});
        EXPECT_TRUE(filho.Passou) << filho.Saida.toStdString();
        return;
    }

    env.insert(QStringLiteral("VELNORI_WEBHOOK_HOST"), QStringLiteral("http://loja.velnori.test:8080"));
    struct Caso
    {
        const char *nome;
        QByteArray comando; // empty: none, the poll alone
        QString espera;     // the stop comes a second after this line
    };
    const Caso casos[] = {
        {"kitchen-order poll", {}, QStringLiteral("Erro ao consultar: ")},
        {"NFC-e fetch", "XML=http%3A%2F%2Fnota.velnori.test%2Fnota.xml&SistemaVersao=Loja+1.0&QtdImpressao=1",
         QStringLiteral("Obtendo resposta link: http://nota.velnori.test/nota.xml")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString log = m_dir.filePath(QString::fromLatin1(c.nome));
        env.insert(QStringLiteral("VELNORI_LOG_DIR"), log);
        const auto linhas = [&] { return ReadLogLines(log); };
        Start(agent);
        ASSERT_TRUE(Listening()) << agent.readAllStandardError().toStdString();
        std::unique_ptr<QNetworkReply> trabalho;
        if (!c.comando.isEmpty())
            trabalho = Enviar(c.comando);
        QList<qint64> vistas;
        ASSERT_TRUE(Pump([&] {
            const int n = int(linhas().filter(c.espera).size());
            while (vistas.size() < n)
                vistas << Agora();
            return c.comando.isEmpty() ? vistas.size() >= 2 : vistas.size() >= 1;
        }, 60000)) << linhas().join('\n').toStdString();
        if (c.comando.isEmpty()) {
            // The first attempt's failure and the second's: 2 s to connect (the lookup within it) and 500 ms.
            EXPECT_GT(vistas[1] - vistas[0], 2000) << linhas().join('\n').toStdString();
            EXPECT_LT(vistas[1] - vistas[0], 4500) << linhas().join('\n').toStdString();
        }
        Pump([] { return false; }, 1000);
        EXPECT_LT(TempoParaEncerrar(30000), 1000);
        EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(linhas().filter(QStringLiteral("Tentativas encerradas: o agente está sendo fechado")).size(), 1)
            << linhas().join('\n').toStdString();
    }
}
