#include "platform/ServicoImpressao.h"

#include "platform/GuardaLibcups.h"
#include "platform/PdvDevice.h"
#include "platform/PdvException.h"
#include "platform/RDprint.h"
#include "platform/SinalEncerramento.h"
#include "platform/ReportEngine.h"
#include "support/OuvinteTcp.h"
#include "support/RelayCups.h"
#include "support/TesteNoFilho.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPrinterInfo>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <dlfcn.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Points this thread's libcups at `servidor` for the scope; the environment's scheduler comes back after.
class ServidorCups
{
public:
    explicit ServidorCups(const QByteArray &servidor) { cupsSetServer(servidor.isEmpty() ? nullptr : servidor.constData()); }
    ~ServidorCups() { cupsSetServer(nullptr); }
    ServidorCups(const ServidorCups &) = delete;
    ServidorCups &operator=(const ServidorCups &) = delete;
};

QString TextoErro(int erro) { return QString::fromLocal8Bit(std::strerror(erro)); }

// A socket file a scheduler left behind: bound, never listening, closed.
bool SocketAbandonado(const QString &caminho)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray c = QFile::encodeName(caminho);
    std::strncpy(a.sun_path, c.constData(), sizeof a.sun_path - 1);
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

quint16 PortaFechada()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// A one-label report for the printer paths.
std::unique_ptr<TRptReport> RelatorioTeste()
{
    return TRptReport::FromJson(R"({"name": "teste", "paperWidth": 80, "paperHeight": 40, "documentName": "Teste",
      "bands": [{"type": "detail", "height": 10, "elements": [
        {"kind": "label", "name": "lbl", "box": [0, 0, 40, 5], "text": "Teste"}]}]})");
}

// What the print paths print with: the one-label report, without a print dialog, and a label port on the PDF queue.
struct TImpressoes
{
    std::unique_ptr<TRptReport> Relatorio = RelatorioTeste();
    TPdvDevice Etiquetas;

    TImpressoes()
    {
        Relatorio->ShowPrintDialog = false;
        Etiquetas.setPorta(QStringLiteral("RAW:VelnoriPDF"));
    }
};

// A timer of the window's event loop, ticking every 50 ms from its start, and the time since.
struct TRelogioDaJanela
{
    int Batidas = 0;
    QTimer Timer;
    QElapsedTimer Relogio;

    TRelogioDaJanela()
    {
        QObject::connect(&Timer, &QTimer::timeout, [this] { ++Batidas; });
        Timer.start(50);
        Relogio.start();
    }
};

// The message of the error `imprimir` raised; "no error" when it raised none. `semConfirmacao`: whether it was a
// print the scheduler took whole and never confirmed.
QString ErroDe(const std::function<void()> &imprimir, bool *semConfirmacao = nullptr)
{
    if (semConfirmacao)
        *semConfirmacao = false;
    try {
        imprimir();
    } catch (const EImpressaoSemConfirmacao &e) {
        if (semConfirmacao)
            *semConfirmacao = true;
        return e.Message();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}

} // namespace

// What the print service's check tells for each kind of scheduler address: a stopped scheduler and one out of
// reach give the system's own reason at once; a listener that takes the connection and never answers is given
// up on after the check's bound; the running scheduler answers and leaves every print message as it was.
TEST(ServicoImpressao, TellsAStoppedOrSilentSchedulerFromARunningOne)
{
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const QString semNada = pasta.filePath(QStringLiteral("cups.sock"));
    const QString abandonado = pasta.filePath(QStringLiteral("abandonado.sock"));
    ASSERT_TRUE(SocketAbandonado(abandonado));
    const quint16 fechada = PortaFechada();
    ASSERT_NE(fechada, 0);
    QTcpServer mudo; // its connections complete in the kernel; nothing here ever reads or answers them
    ASSERT_TRUE(mudo.listen(QHostAddress::LocalHost, 0));

    struct Caso
    {
        const char *nome;
        QByteArray servidor; // empty: the environment's scheduler
        QString endereco;    // empty: not checked
        bool responde;
        QString falha; // empty: any reason
    };
    const Caso casos[] = {
        {"socket path with nothing there", QFile::encodeName(semNada), semNada, false, TextoErro(ENOENT)},
        {"socket file left by a stopped scheduler", QFile::encodeName(abandonado), abandonado, false, TextoErro(ECONNREFUSED)},
        {"closed TCP port", "127.0.0.1:" + QByteArray::number(fechada), QStringLiteral("127.0.0.1:%1").arg(fechada),
         false, TextoErro(ECONNREFUSED)},
        {"listener that never answers", "127.0.0.1:" + QByteArray::number(mudo.serverPort()),
         QStringLiteral("127.0.0.1:%1").arg(mudo.serverPort()), false, {}},
        {"running scheduler", {}, {}, true, {}}, // last: it skips where the test queue is missing
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        if (c.responde && QPrinterInfo::printerInfo("VelnoriPDF").isNull())
            GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
        const ServidorCups servidor(c.servidor);
        const TServicoImpressao s = ConsultarServicoImpressao();
        EXPECT_EQ(s.Responde(), c.responde) << s.Falha.toStdString();
        if (!c.endereco.isEmpty()) {
            EXPECT_EQ(s.Endereco, c.endereco);
        }
        if (!c.falha.isEmpty()) {
            EXPECT_EQ(s.Falha, c.falha);
        }
        const QString motivo = QStringLiteral("There is no default printer currently selected");
        if (c.responde) {
            EXPECT_EQ(MotivoFalhaImpressao(motivo), motivo);
        } else {
            EXPECT_FALSE(s.Falha.isEmpty());
            EXPECT_EQ(s.Mensagem(), QStringLiteral("O serviço de impressão (CUPS) em %1 não responde: %2").arg(s.Endereco, s.Falha));
            EXPECT_EQ(MotivoFalhaImpressao(motivo), s.Mensagem());
        }
    }
}

// With a printer named and a scheduler that does not answer, every way a document reaches CUPS fails with the
// print service's message, within the check's few seconds: the report outputs (a named printer, the default
// printer as kitchen orders use it, the shared printer as receipts use it, the preview) and text mode's raw job.
// The scheduler is gone (CUPS_SERVER names a socket nobody listens on), or takes the connection and never says a
// word (Qt's own lookups would wait a minute for each read then). Runs in a child of this test program with that
// CUPS_SERVER, as the agent would be started.
TEST(ServicoImpressao, EveryPrintPathNamesTheServiceThatDoesNotAnswer)
{
    if (qEnvironmentVariableIsSet("VELNORI_TESTE_CUPS_PARADO")) {
        const QString esperado = QStringLiteral("O serviço de impressão (CUPS) em %1 não responde: %2")
                                     .arg(qEnvironmentVariable("VELNORI_TESTE_CUPS_ENDERECO"),
                                          qEnvironmentVariable("VELNORI_TESTE_CUPS_FALHA"));
        auto r = RelatorioTeste();
        r->ShowPrintDialog = false;
        TRDprint texto;
        texto.OpcoesPreview.Preview = false;
        texto.MostrarProgresso = false;
        struct Caminho
        {
            const char *nome;
            std::function<void()> imprimir;
        };
        const Caminho caminhos[] = {
            {"report on a named printer", [&] { r->PrintToPrinter(QStringLiteral("VelnoriPDF")); }},
            {"report on the default printer", [&] { r->PrintToPrinter(QString()); }},
            {"report on the shared printer",
             [&] {
                 RptPrinter().PrinterName = QStringLiteral("VelnoriPDF");
                 r->Print();
             }},
            {"report preview", [&] { r->Preview(); }},
            {"text mode on a named printer",
             [&] {
                 texto.NomeImpressora = QStringLiteral("VelnoriPDF");
                 ASSERT_TRUE(texto.Abrir());
                 texto.ImpF(1, 1, QStringLiteral("x"));
                 texto.Fechar();
             }},
            {"text mode on the default printer",
             [&] {
                 texto.NomeImpressora.clear();
                 ASSERT_TRUE(texto.Abrir());
                 texto.ImpF(1, 1, QStringLiteral("x"));
                 texto.Fechar();
             }},
        };
        for (const Caminho &c : caminhos) {
            SCOPED_TRACE(c.nome);
            QElapsedTimer relogio;
            relogio.start();
            EXPECT_EQ(ErroDe(c.imprimir), esperado);
            EXPECT_LT(relogio.elapsed(), 10000);
        }
        RptPrinter().PrinterName.clear();
        // A label printer on a CUPS queue: the port names the service, not a missing queue, within the same few
        // seconds (libcups's own lookup of the queue would wait a minute for each read of a silent scheduler).
        TPdvDevice etiquetas;
        etiquetas.setPorta(QStringLiteral("RAW:VelnoriQzRaw"));
        QElapsedTimer relogio;
        relogio.start();
        try {
            etiquetas.Ativar();
            ADD_FAILURE() << "no error for the label port";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Não foi possível abrir a porta RAW:VelnoriQzRaw: ") + esperado);
        }
        EXPECT_LT(relogio.elapsed(), 10000);
        // One opened while the scheduler answered, that has stopped answering by the time the job is sent: the
        // send names the service too, within the same few seconds.
        cupsSetServer(qgetenv("VELNORI_TESTE_CUPS_REAL").constData());
        TPdvDevice aberta;
        aberta.setPorta(QStringLiteral("RAW:VelnoriPDF"));
        ASSERT_NO_THROW(aberta.Ativar());
        cupsSetServer(qgetenv("CUPS_SERVER").constData());
        relogio.restart();
        try {
            aberta.EnviaString("^XA^XZ");
            ADD_FAILURE() << "no error for the label job";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Erro ao enviar dados para a porta RAW:VelnoriPDF: ") + esperado);
        }
        EXPECT_LT(relogio.elapsed(), 10000);
        return;
    }

    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    // Never accepted: the kernel completes the connections and nothing ever reads them.
    const int mudo = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto fechar = qScopeGuard([mudo] { ::close(mudo); });
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof a;
    ASSERT_EQ(::bind(mudo, reinterpret_cast<sockaddr *>(&a), sizeof a), 0) << std::strerror(errno);
    ASSERT_EQ(::listen(mudo, 64), 0);
    ASSERT_EQ(::getsockname(mudo, reinterpret_cast<sockaddr *>(&a), &tamanho), 0);
    const QString silencioso = QStringLiteral("127.0.0.1:%1").arg(ntohs(a.sin_port));
    struct Servico
    {
        const char *tipo;
        QString endereco;
        QString falha;
    };
    const Servico servicos[] = {
        {"socket", pasta.filePath(QStringLiteral("cups.sock")), TextoErro(ENOENT)},
        {"silencioso", silencioso, TextoErro(ETIMEDOUT)},
    };
    for (const Servico &s : servicos) {
        SCOPED_TRACE(s.tipo);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), s.endereco);
        env.insert(QStringLiteral("VELNORI_TESTE_CUPS_PARADO"), QString::fromLatin1(s.tipo));
        env.insert(QStringLiteral("VELNORI_TESTE_CUPS_ENDERECO"), s.endereco);
        env.insert(QStringLiteral("VELNORI_TESTE_CUPS_FALHA"), s.falha);
        env.insert(QStringLiteral("VELNORI_TESTE_CUPS_REAL"), QString::fromLocal8Bit(cupsServer()));
        const TTesteNoFilho filho = RodarNoFilho(env);
        EXPECT_TRUE(filho.Passou) << filho.Saida.toStdString();
    }
}

// A scheduler that answers the print service's question and then stalls (a relay in front of the real one that
// holds every later request, or only the job): every print path on the main thread gives up within seconds with
// the print service's message, and the window's event loop keeps running meanwhile (a timer keeps firing). The
// report outputs (a named, the default and the shared printer, the preview), text mode's raw job (on a named and
// on the default printer) and a label port on a CUPS queue (its opening, and a send once it opened). Runs in a
// child of this test program, so that a wait of libcups's minutes fails the test instead of holding it.
TEST(ServicoImpressao, EveryPrintPathGivesUpASchedulerThatStallsAfterAnsweringAndKeepsTheLoopRunning)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    if (RodouNoFilho("VELNORI_TESTE_CUPS_RETRANSMISSOR"))
        return;
    TImpressoes impressoes;
    TRptReport *r = impressoes.Relatorio.get();
    TPdvDevice &etiquetas = impressoes.Etiquetas;
    struct Caminho
    {
        const char *nome;
        RelayCups::TRegra regra;
        std::function<void()> imprimir;
        QString antes; // before the print service's message
    };
    const Caminho caminhos[] = {
        {"report on a named printer", RelayCups::TudoMenosDestinoPadrao, [&] { r->PrintToPrinter(QStringLiteral("VelnoriPDF")); }, {}},
        {"report on the default printer", RelayCups::TudoMenosDestinoPadrao, [&] { r->PrintToPrinter(QString()); }, {}},
        {"report on the shared printer, its PPD held", RelayCups::DownloadPpd,
         [&] {
             RptPrinter().PrinterName = QStringLiteral("VelnoriPDF");
             const auto limpar = qScopeGuard([] { RptPrinter().PrinterName.clear(); });
             r->Print();
         },
         {}},
        {"report on the shared printer, its job held", RelayCups::EnvioDoTrabalho,
         [&] {
             RptPrinter().PrinterName = QStringLiteral("VelnoriPDF");
             const auto limpar = qScopeGuard([] { RptPrinter().PrinterName.clear(); });
             r->Print();
         },
         {}},
        {"report preview", RelayCups::TudoMenosDestinoPadrao, [&] { r->Preview(); }, {}},
        {"text mode on a named printer", RelayCups::TudoMenosDestinoPadrao,
         [] { EnviarJobRawCups(QStringLiteral("VelnoriPDF"), QStringLiteral("Teste"), "x\r\n"); }, {}},
        {"text mode on the default printer", RelayCups::TudoMenosDestinoPadrao,
         [] { EnviarJobRawCups(QString(), QStringLiteral("Teste"), "x\r\n"); }, {}},
        {"label port opened", RelayCups::TudoMenosDestinoPadrao, [&] { etiquetas.Ativar(); },
         QStringLiteral("Não foi possível abrir a porta RAW:VelnoriPDF: ")},
        {"label job sent", RelayCups::EnvioDoTrabalho,
         [&] {
             etiquetas.Ativar();
             etiquetas.EnviaString("^XA^XZ");
         },
         QStringLiteral("Erro ao enviar dados para a porta RAW:VelnoriPDF: ")},
    };
    for (const Caminho &c : caminhos) {
        SCOPED_TRACE(c.nome);
        RelayCups relay(c.regra);
        ASSERT_NE(relay.Port(), 0) << relay.Erro().toStdString();
        const ServidorCups servidor(relay.Endereco().toUtf8());
        const TRelogioDaJanela janela;
        EXPECT_EQ(ErroDe(c.imprimir), c.antes + QStringLiteral("O serviço de impressão (CUPS) em %1 não responde: %2")
                                                    .arg(relay.Endereco(), TextoErro(ETIMEDOUT)));
        const qint64 levou = janela.Relogio.elapsed();
        etiquetas.Desativar();
        EXPECT_LT(levou, 10000);
        EXPECT_GT(relay.Segurados(), 0) << "nothing was held";
        // Three seconds of silence at least, a tick every 50 ms: the loop ran through them.
        EXPECT_GE(janela.Batidas, 20) << "in " << levou << " ms";
    }
}

// A scheduler that takes a job's whole document and then stalls before it answers (a relay that holds only the
// document, Send-Document): the print gives up within seconds as for any stall, but as one that may have printed
// (sent again, it may print twice), apart from one that stalls at the job's creation, before any of the document
// went, which keeps the print service's message. The report on a named and on the shared printer (Qt's
// submission) and text mode's raw job. Runs in a child, as the stalls above.
TEST(ServicoImpressao, AJobWhoseWholeDocumentWasNeverAnsweredIsUnconfirmed)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    if (RodouNoFilho("VELNORI_TESTE_CUPS_SEM_CONFIRMACAO"))
        return;
    TImpressoes impressoes;
    TRptReport *r = impressoes.Relatorio.get();
    struct Caminho
    {
        const char *nome;
        std::function<void()> imprimir;
    };
    const Caminho caminhos[] = {
        {"report on a named printer", [&] { r->PrintToPrinter(QStringLiteral("VelnoriPDF")); }},
        {"report on the shared printer",
         [&] {
             RptPrinter().PrinterName = QStringLiteral("VelnoriPDF");
             const auto limpar = qScopeGuard([] { RptPrinter().PrinterName.clear(); });
             r->Print();
         }},
        {"text mode", [] { EnviarJobRawCups(QStringLiteral("VelnoriPDF"), QStringLiteral("Teste"), "x\r\n"); }},
    };
    struct Parada
    {
        const char *nome;
        RelayCups::TRegra regra;
        bool semConfirmacao;
    };
    const Parada paradas[] = {
        {"after the whole document", RelayCups::DocumentoDoTrabalho, true},
        {"at the job's creation", RelayCups::EnvioDoTrabalho, false},
    };
    for (const Caminho &c : caminhos) {
        for (const Parada &p : paradas) {
            SCOPED_TRACE(std::string(c.nome) + ", " + p.nome);
            RelayCups relay(p.regra);
            ASSERT_NE(relay.Port(), 0) << relay.Erro().toStdString();
            const ServidorCups servidor(relay.Endereco().toUtf8());
            QElapsedTimer relogio;
            relogio.start();
            bool semConfirmacao = false;
            const QString erro = ErroDe(c.imprimir, &semConfirmacao);
            EXPECT_LT(relogio.elapsed(), 10000);
            EXPECT_EQ(semConfirmacao, p.semConfirmacao);
            const QString esperado =
                p.semConfirmacao ? QStringLiteral("O serviço de impressão (CUPS) em %1 recebeu o documento inteiro, mas "
                                                  "não confirmou a impressão: %2; ele pode ter sido impresso")
                                 : QStringLiteral("O serviço de impressão (CUPS) em %1 não responde: %2");
            EXPECT_EQ(erro.toStdString(), esperado.arg(relay.Endereco(), TextoErro(ETIMEDOUT)).toStdString());
            EXPECT_EQ(relay.SeguradosInteiros(), 1) << "the held request did not come whole";
        }
    }
}

// The jobs of queue `fila` not yet ended (pending, held or printing) titled `titulo`, as the real scheduler has them.
int TrabalhosPendentes(const char *fila, const QByteArray &titulo)
{
    cups_job_t *trabalhos = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabalhos, fila, 0, CUPS_WHICHJOBS_ACTIVE);
    int deste = 0;
    for (int i = 0; i < n; ++i)
        deste += titulo == trabalhos[i].title ? 1 : 0;
    cupsFreeJobs(n, trabalhos);
    return deste;
}

// The jobs of queue `fila` titled `titulo` that ended cancelled, as the real scheduler keeps them.
int TrabalhosCancelados(const char *fila, const QByteArray &titulo)
{
    cups_job_t *trabalhos = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabalhos, fila, 0, CUPS_WHICHJOBS_COMPLETED);
    int cancelados = 0;
    for (int i = 0; i < n; ++i)
        cancelados += titulo == trabalhos[i].title && trabalhos[i].state == IPP_JSTATE_CANCELED ? 1 : 0;
    cupsFreeJobs(n, trabalhos);
    return cancelados;
}

// A job created whose document never went whole is cancelled, on a connection of its own, not left pending in the
// queue with no document: the stop during libcups's wait for the "100 Continue" before the document (which a plain
// proxy in front of the scheduler never passes on), for Qt's print of a report and for text mode's raw job; and a
// scheduler that stops reading in the middle of a large raw document. The print fails as before (left undone for
// the stop); the scheduler got no document whole. Each case runs in a child: a stop cannot be undone in a process.
TEST(ServicoImpressao, AJobWhoseDocumentNeverWentIsNotLeftPending)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    struct Caso
    {
        const char *nome;
        bool relatorio; // else text mode
        bool parar;     // the stop once the document is held; else a scheduler that stops reading it
    };
    const Caso casos[] = {
        {"stop before the document, report", true, true},
        {"stop before the document, text mode", false, true},
        {"scheduler stops reading a large document, text mode", false, false},
    };
    const QByteArray noFilho = qgetenv("VELNORI_TESTE_TRABALHO_SEM_DOCUMENTO");
    if (noFilho.isEmpty()) {
        for (const Caso &c : casos) {
            SCOPED_TRACE(c.nome);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VELNORI_TESTE_TRABALHO_SEM_DOCUMENTO"), QString::fromLatin1(c.nome));
            const TTesteNoFilho filho = RodarNoFilho(env);
            EXPECT_TRUE(filho.Passou) << filho.Saida.toStdString();
        }
        return;
    }
    const Caso &c = *std::find_if(std::begin(casos), std::end(casos), [&](const Caso &k) { return noFilho == k.nome; });
    VigiarEncerramento(*QCoreApplication::instance());
    const QByteArray titulo = "Sem documento " + QByteArray::number(QCoreApplication::applicationPid());
    TImpressoes impressoes;
    impressoes.Relatorio->DocumentName = QString::fromUtf8(titulo);
    {
        RelayCups relay(RelayCups::DocumentoDoTrabalho);
        ASSERT_NE(relay.Port(), 0) << relay.Erro().toStdString();
        relay.SemContinue();
        if (!c.parar)
            relay.SemLerSegurados();
        const ServidorCups servidor(relay.Endereco().toUtf8());
        QTimer parar;
        if (c.parar) {
            QObject::connect(&parar, &QTimer::timeout, [&relay] {
                if (relay.Segurados() > 0)
                    QCoreApplication::quit();
            });
            parar.start(10);
        }
        QElapsedTimer relogio;
        relogio.start();
        QString erro;
        // Within the application's loop, which the stop ends.
        QTimer::singleShot(0, [&] {
            erro = ErroDe([&] {
                if (c.relatorio)
                    impressoes.Relatorio->PrintToPrinter(QStringLiteral("VelnoriPDF"));
                else
                    EnviarJobRawCups(QStringLiteral("VelnoriPDF"), QString::fromUtf8(titulo),
                                     c.parar ? QByteArray("x\r\n") : QByteArray(64 * 1024 * 1024, 'x'));
            });
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
        EXPECT_LT(relogio.elapsed(), 15000);
        EXPECT_EQ(relay.Segurados(), 1);
        EXPECT_EQ(relay.SeguradosInteiros(), 0) << "the held document came whole";
        EXPECT_TRUE(erro.contains(c.parar ? QStringLiteral("o agente está sendo fechado")
                                          : QStringLiteral("não responde")))
            << erro.toStdString();
    }
    EXPECT_EQ(TrabalhosPendentes("VelnoriPDF", titulo), 0) << "the job was left pending";
}

// A forced end while a job's creation is awaited, whose first actions (the agent's lines) take longer than the print
// has left: the creation's answer comes once the forced end began, the job's document is refused it, and the print
// returns, its watch ended, before the forced end's cancel comes. That cancel still finds the job: none is left
// pending in the queue with no document. For Qt's print of a report and for text mode's raw job; each in a child,
// which the forced end ends.
TEST(ServicoImpressao, AForcedEndCancelsTheJobOfAPrintThatReturnedBeforeItsCancel)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    struct Caso
    {
        const char *nome;
        bool relatorio; // else text mode
    };
    const Caso casos[] = {{"report", true}, {"text mode", false}};
    const QByteArray noFilho = qgetenv("VELNORI_TESTE_CRIACAO_NO_FIM_FORCADO");
    if (noFilho.isEmpty()) {
        for (const Caso &c : casos) {
            SCOPED_TRACE(c.nome);
            const QByteArray titulo =
                "Fim forçado " + QByteArray(c.nome) + " " + QByteArray::number(QCoreApplication::applicationPid());
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VELNORI_TESTE_CRIACAO_NO_FIM_FORCADO"), QString::fromLatin1(c.nome));
            env.insert(QStringLiteral("VELNORI_TESTE_TITULO"), QString::fromUtf8(titulo));
            // The forced end's bound is 30 s.
            const TTesteNoFilho filho = RodarNoFilho(env, {}, 120000);
            const std::string saida = filho.Saida.toStdString();
            ASSERT_TRUE(filho.Terminou) << saida;
            EXPECT_TRUE(filho.PorSinal) << "not ended by force\n" << saida;
            ASSERT_NE(saida.find("the print returned first"), std::string::npos)
                << "the print did not return before the forced end's cancel: the case shows nothing\n"
                << saida;
            EXPECT_NE(saida.find("print: Impressão interrompida: o agente está sendo fechado"), std::string::npos)
                << "the print was not refused its document for the forced end\n"
                << saida;
            EXPECT_EQ(TrabalhosPendentes("VelnoriPDF", titulo), 0) << "the job was left pending\n" << saida;
            EXPECT_EQ(TrabalhosCancelados("VelnoriPDF", titulo), 1) << "the job was not made and cancelled\n" << saida;
        }
        return;
    }
    const bool relatorio =
        std::find_if(std::begin(casos), std::end(casos), [&](const Caso &k) { return noFilho == k.nome; })->relatorio;
    const QByteArray titulo = qgetenv("VELNORI_TESTE_TITULO");
    // Registered before the print's watch registers its cancel, so it runs first, as the agent's lines do: it waits
    // for the print to return.
    std::mutex trava;
    std::condition_variable devolvida;
    bool impressaoDevolvida = false;
    const TAoForcarEncerramento primeiro([&] {
        std::unique_lock<std::mutex> t(trava);
        const bool antes = devolvida.wait_for(t, std::chrono::seconds(20), [&] { return impressaoDevolvida; });
        std::fputs(antes ? "the print returned first\n" : "the print never returned\n", stdout);
        std::fflush(stdout);
    });
    EncerrarComSinais(*QCoreApplication::instance());
    TImpressoes impressoes;
    impressoes.Relatorio->DocumentName = QString::fromUtf8(titulo);
    RelayCups relay([](const RelayCups::TPedido &) { return false; });
    ASSERT_NE(relay.Port(), 0) << relay.Erro().toStdString();
    constexpr int kCreateJob = 0x0005;
    relay.ReterRespostas(kCreateJob);
    const ServidorCups servidor(relay.Endereco().toUtf8());
    // With the creation's answer held: the stop, the forced end once the stop began, and the answer let go once the
    // forced end began (a stop signal's second of a kind: two at once may be taken as one).
    int etapa = 0;
    QTimer sinais;
    QObject::connect(&sinais, &QTimer::timeout, [&] {
        if (etapa == 0 && relay.RespostasRetidas() == 1) {
            ::kill(::getpid(), SIGTERM);
            etapa = 1;
        } else if (etapa == 1 && EncerramentoIniciado()) {
            ::kill(::getpid(), SIGTERM);
            etapa = 2;
        } else if (etapa == 2 && EncerradoAForca()) {
            relay.SoltarRespostas();
            etapa = 3;
        }
    });
    sinais.start(10);
    QTimer::singleShot(0, [&] {
        const QString erro = ErroDe([&] {
            if (relatorio)
                impressoes.Relatorio->PrintToPrinter(QStringLiteral("VelnoriPDF"));
            else
                EnviarJobRawCups(QStringLiteral("VelnoriPDF"), QString::fromUtf8(titulo), QByteArray("x\r\n"));
        });
        std::fprintf(stdout, "print: %s\n", erro.toUtf8().constData());
        std::fflush(stdout);
        {
            const std::lock_guard<std::mutex> t(trava);
            impressaoDevolvida = true;
        }
        devolvida.notify_all();
    });
    QCoreApplication::exec();
    // The process ends here, by force.
    QThread::sleep(600);
    ADD_FAILURE() << "the process outlived its forced end";
}

// A scheduler that reads the first bytes of a job's document and stops reading (for as long as the test lasts): the
// rest of the document, handed whole to the connection, waits in this machine's buffers (the agent's socket and the
// relay's), so the scheduler has not got it, and nothing may say it has. Given up for its silence, the print says
// the scheduler did not read the document whole; given up for the stop, that the agent is closing; either way the
// job is cancelled, not left pending with half a document. Over 127.0.0.1 and over a local socket (as the machine's
// own scheduler is reached), for text mode's raw job and for a report. Each case runs in a child: a stop cannot be
// undone in a process.
TEST(ServicoImpressao, ADocumentTheSchedulerStoppedReadingIsNotTakenForWholeAndItsJobIsCancelled)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    struct Caso
    {
        const char *nome;
        RelayCups::TOuvinte ouvinte;
        bool relatorio; // else text mode
        bool parar;     // the stop as the answer is awaited; else the scheduler's silence
    };
    const Caso casos[] = {
        {"silence, over 127.0.0.1, text mode", RelayCups::TOuvinte::Tcp, false, false},
        {"silence, over 127.0.0.1, report", RelayCups::TOuvinte::Tcp, true, false},
        {"silence, over a local socket, text mode", RelayCups::TOuvinte::SocketLocal, false, false},
        {"silence, over a local socket, report", RelayCups::TOuvinte::SocketLocal, true, false},
        {"stop, over 127.0.0.1, report", RelayCups::TOuvinte::Tcp, true, true},
        {"stop, over a local socket, text mode", RelayCups::TOuvinte::SocketLocal, false, true},
    };
    const QByteArray noFilho = qgetenv("VELNORI_TESTE_DOCUMENTO_NAO_LIDO");
    if (noFilho.isEmpty()) {
        for (const Caso &c : casos) {
            SCOPED_TRACE(c.nome);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VELNORI_TESTE_DOCUMENTO_NAO_LIDO"), QString::fromLatin1(c.nome));
            const TTesteNoFilho filho = RodarNoFilho(env);
            EXPECT_TRUE(filho.Passou) << filho.Saida.toStdString();
        }
        return;
    }
    const Caso &c = *std::find_if(std::begin(casos), std::end(casos), [&](const Caso &k) { return noFilho == k.nome; });
    VigiarEncerramento(*QCoreApplication::instance());
    const QByteArray titulo = "Documento nao lido " + QByteArray::number(QCoreApplication::applicationPid());
    TImpressoes impressoes;
    impressoes.Relatorio->DocumentName = QString::fromUtf8(titulo);
    {
        RelayCups relay(RelayCups::DocumentoDoTrabalho, {}, c.ouvinte);
        ASSERT_NE(relay.Port(), 0) << relay.Erro().toStdString();
        // A kilobyte of the document at most, far less than either: a receipt's or a report's fits whole in the
        // system's buffers, so libcups hands it over and waits for the answer.
        relay.SemLerSegurados(1024);
        const ServidorCups servidor(relay.Endereco().toUtf8());
        QTimer parar;
        QElapsedTimer segurado;
        if (c.parar) {
            // Once held, the document is handed over at once; the stop comes well after, as the answer is awaited
            // (and before the scheduler's silence gives it up).
            QObject::connect(&parar, &QTimer::timeout, [&] {
                if (relay.Segurados() == 0)
                    return;
                if (!segurado.isValid())
                    segurado.start();
                else if (segurado.elapsed() >= 1500)
                    QCoreApplication::quit();
            });
            parar.start(10);
        }
        QString erro;
        bool semConfirmacao = false;
        QTimer::singleShot(0, [&] {
            try {
                if (c.relatorio)
                    impressoes.Relatorio->PrintToPrinter(QStringLiteral("VelnoriPDF"));
                else
                    EnviarJobRawCups(QStringLiteral("VelnoriPDF"), QString::fromUtf8(titulo),
                                     QByteArray("x\r\n").repeated(6000));
                erro = QStringLiteral("no error");
            } catch (const EImpressaoSemConfirmacao &e) {
                erro = e.Message();
                semConfirmacao = true;
            } catch (const EEncerramento &e) {
                erro = e.Message();
                semConfirmacao = e.SemConfirmacao();
            } catch (const Exception &e) {
                erro = e.Message();
            }
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
        EXPECT_EQ(relay.Segurados(), 1);
        EXPECT_EQ(relay.SeguradosInteiros(), 0) << "the relay read the document whole";
        EXPECT_FALSE(semConfirmacao) << erro.toStdString();
        EXPECT_FALSE(erro.contains(QStringLiteral("documento inteiro, mas"))) << erro.toStdString();
        if (c.parar)
            EXPECT_TRUE(erro.endsWith(QStringLiteral("Impressão interrompida: o agente está sendo fechado")))
                << erro.toStdString();
        else
            EXPECT_EQ(erro.toStdString(), QStringLiteral("O serviço de impressão (CUPS) em %1 não leu o documento "
                                                         "inteiro: %2")
                                              .arg(relay.Endereco(), TextoErro(ETIMEDOUT))
                                              .toStdString());
    }
    EXPECT_EQ(TrabalhosPendentes("VelnoriPDF", titulo), 0) << "the job was left pending";
}

// The jobs of queue `fila` titled `titulo` not yet ended, cancelled: a job whose document the relay took and dropped
// would wait in the queue for good.
void CancelarTrabalhos(const char *fila, const QByteArray &titulo)
{
    cups_job_t *trabalhos = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabalhos, fila, 0, CUPS_WHICHJOBS_ACTIVE);
    for (int i = 0; i < n; ++i) {
        if (titulo == trabalhos[i].title)
            cupsCancelJob2(CUPS_HTTP_DEFAULT, fila, trabalhos[i].id, 1);
    }
    cupsFreeJobs(n, trabalhos);
}

// A scheduler that hangs up in the middle of a job without a word, as one that restarts does: it read the job's
// whole document and closed the connection instead of answering, or closed it after the first 3000 bytes of the
// document's request, or after its first 100 (within the request's attributes, before any of the document). The print fails either way, with the connection's reason: the whole document may print ("recebeu o
// documento inteiro, mas não confirmou"), and its job is left to the scheduler; the one not read whole did not
// ("não leu o documento inteiro"), and its job is cancelled rather than left pending. A report (Qt's submission,
// which drops libcups's outcome), text mode's raw job and a label row on a CUPS queue; over 127.0.0.1 and over a
// local socket (as the machine's own scheduler is reached).
TEST(ServicoImpressao, AJobWhoseSchedulerHangsUpFailsWithTheConnectionsReason)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    const QByteArray titulo = "Desligado " + QByteArray::number(QCoreApplication::applicationPid());
    TImpressoes impressoes;
    impressoes.Relatorio->DocumentName = QString::fromUtf8(titulo);
    TPdvDevice &etiquetas = impressoes.Etiquetas;
    // A label job's title is always the same: on a queue of this process's own, another's are not counted as its.
    OuvinteTcp impressora;
    const FilaCupsRaw filaEtiquetas(QStringLiteral("VelnoriEtqCortada"), impressora.Porta());
    ASSERT_FALSE(filaEtiquetas.Nome().isEmpty()) << "no raw queue could be added";
    const QByteArray filaDeEtiquetas = filaEtiquetas.Nome().toUtf8();
    etiquetas.setPorta(QStringLiteral("RAW:") + filaEtiquetas.Nome());
    // Documents well past 3000 bytes, small enough to go whole into the system's buffers but for one.
    const QByteArray texto = QByteArray("x\r\n").repeated(3000);
    struct Caminho
    {
        const char *nome;
        std::function<void()> imprimir;
        QByteArray fila;   // of its job
        QByteArray titulo; // of its job
        QString prefixo;   // of its message: a label port's failure names the port
    };
    const Caminho caminhos[] = {
        {"report", [&] { impressoes.Relatorio->PrintToPrinter(QStringLiteral("VelnoriPDF")); }, "VelnoriPDF", titulo, {}},
        {"text mode", [&] { EnviarJobRawCups(QStringLiteral("VelnoriPDF"), QString::fromUtf8(titulo), texto); },
         "VelnoriPDF", titulo, {}},
        // Past what the system's buffers hold: cut short, its write fails.
        {"text mode, 8 MB",
         [&] { EnviarJobRawCups(QStringLiteral("VelnoriPDF"), QString::fromUtf8(titulo), QByteArray(8 << 20, 'x')); },
         "VelnoriPDF", titulo, {}},
        {"label row",
         [&] {
             etiquetas.Ativar();
             etiquetas.EnviaString(texto);
         },
         filaDeEtiquetas, "Etiqueta", QStringLiteral("Erro ao enviar dados para a porta ") + etiquetas.Porta() + QStringLiteral(": ")},
    };
    struct Desligamento
    {
        const char *nome;
        qint64 aposBytes;
        bool inteiro; // the document was read whole
    };
    const Desligamento desligamentos[] = {
        {"after the whole document", -1, true},
        {"after 3000 bytes", 3000, false},
        {"after 100 bytes", 100, false},
    };
    for (const RelayCups::TOuvinte ouvinte : {RelayCups::TOuvinte::Tcp, RelayCups::TOuvinte::SocketLocal}) {
        for (const Caminho &c : caminhos) {
            for (const Desligamento &d : desligamentos) {
                SCOPED_TRACE(std::string(c.nome) + ", " + d.nome +
                             (ouvinte == RelayCups::TOuvinte::Tcp ? ", over 127.0.0.1" : ", over a local socket"));
                {
                    RelayCups relay(RelayCups::DocumentoDoTrabalho, {}, ouvinte);
                    ASSERT_NE(relay.Port(), 0) << relay.Erro().toStdString();
                    relay.Desligar(d.aposBytes);
                    const ServidorCups servidor(relay.Endereco().toUtf8());
                    QElapsedTimer relogio;
                    relogio.start();
                    bool semConfirmacao = false;
                    const QString erro = ErroDe(c.imprimir, &semConfirmacao);
                    etiquetas.Desativar();
                    EXPECT_LT(relogio.elapsed(), 10000);
                    EXPECT_EQ(relay.Desligados(), 1);
                    EXPECT_EQ(relay.SeguradosInteiros(), d.inteiro ? 1 : 0);
                    EXPECT_EQ(semConfirmacao, d.inteiro && c.prefixo.isEmpty()) << erro.toStdString();
                    const QString esperado =
                        c.prefixo + (d.inteiro ? QStringLiteral("O serviço de impressão (CUPS) em %1 recebeu o documento "
                                                                "inteiro, mas não confirmou a impressão: %2; ele pode ter "
                                                                "sido impresso")
                                               : QStringLiteral("O serviço de impressão (CUPS) em %1 não leu o documento "
                                                                "inteiro: %2"));
                    // Read whole, the scheduler ended the connection in order; else it was reset, which a write then
                    // under way may find as a connection already gone.
                    const QStringList motivos = d.inteiro ? QStringList{TextoErro(EPIPE)}
                                                          : QStringList{TextoErro(ECONNRESET), TextoErro(EPIPE)};
                    QStringList aceitos;
                    for (const QString &m : motivos)
                        aceitos << esperado.arg(relay.Endereco(), m);
                    EXPECT_TRUE(aceitos.contains(erro)) << erro.toStdString();
                }
                EXPECT_EQ(TrabalhosPendentes(c.fila.constData(), c.titulo), d.inteiro ? 1 : 0);
                CancelarTrabalhos(c.fila.constData(), c.titulo);
            }
        }
    }
}

// A scheduler that is slow but never silent for the bound: every answer reaches the client in pieces, with
// pauses well above the tenth of a second a watched connection waits at a time and below the bound. Each print
// path goes through as with a quick scheduler (libcups takes an IPP answer that pauses for longer than its
// connection's time-out as ended there: the printer list came back empty and the print blamed a missing
// printer), and the window's event loop keeps running meanwhile. Also pieces half a second apart, mostly within
// the same second of libcups's activity clock, and then 2.6 s of silence: the silence counts from the second
// piece, not the first (3.1 s).
TEST(ServicoImpressao, EveryPrintPathWaitsOutASchedulerThatAnswersInPiecesWithPauses)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    TImpressoes impressoes;
    TRptReport *r = impressoes.Relatorio.get();
    TPdvDevice &etiquetas = impressoes.Etiquetas;
    struct Caminho
    {
        const char *nome;
        std::vector<int> pausasMs;
        std::function<void()> imprimir;
    };
    const auto modoTexto = [] { EnviarJobRawCups(QStringLiteral("VelnoriPDF"), QStringLiteral("Teste"), "x\r\n"); };
    const Caminho caminhos[] = {
        {"report on a named printer", {400}, [&] { r->PrintToPrinter(QStringLiteral("VelnoriPDF")); }},
        {"text mode on a named printer", {400}, modoTexto},
        {"label job sent", {400},
         [&] {
             etiquetas.Ativar();
             etiquetas.EnviaString("^XA^XZ");
         }},
        {"text mode, two pieces within a second and then a pause", {500, 2600, 500, 2600}, modoTexto},
    };
    for (const Caminho &c : caminhos) {
        SCOPED_TRACE(c.nome);
        RelayCups relay([](const RelayCups::TPedido &) { return false; });
        ASSERT_NE(relay.Port(), 0) << relay.Erro().toStdString();
        relay.Espacar(200, c.pausasMs);
        const ServidorCups servidor(relay.Endereco().toUtf8());
        const TRelogioDaJanela janela;
        EXPECT_EQ(ErroDe(c.imprimir).toStdString(), "no error");
        const qint64 levou = janela.Relogio.elapsed();
        etiquetas.Desativar();
        EXPECT_GT(relay.Passados(), 0);
        // A tick every 50 ms: the loop ran through the pauses.
        EXPECT_GE(janela.Batidas, int(levou / 200)) << "in " << levou << " ms";
    }
}

// libcups's own calls reach the program's httpConnect2 and httpWait: on the main thread, under a watch, a request to
// the real scheduler on libcups's default connection is connected through the guard and its answer read through
// it. A libcups that calls its own functions directly would leave every print's wait to libcups's minute without
// a word; this is where that shows. On another thread the watch changes nothing.
TEST(ServicoImpressao, LibcupsConnectsAndReadsThroughTheGuard)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    const auto perguntar = [] {
        const TVigiaServicoImpressao vigia;
        ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, ippNewRequest(IPP_OP_CUPS_GET_PRINTERS), "/"));
        EXPECT_LE(cupsLastError(), IPP_STATUS_OK_EVENTS_COMPLETE) << cupsLastErrorString();
        EXPECT_EQ(vigia.Falha().toStdString(), "");
    };
    struct Caso
    {
        const char *nome;
        bool outraThread;
        bool passa;
    };
    const Caso casos[] = {{"main thread", false, true}, {"another thread", true, false}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const TPassagensLibcups antes = PassagensLibcups();
        if (c.outraThread)
            std::thread(perguntar).join();
        else
            perguntar();
        const TPassagensLibcups depois = PassagensLibcups();
        EXPECT_EQ(depois.Conexoes > antes.Conexoes, c.passa) << "connections: " << antes.Conexoes << " -> " << depois.Conexoes;
        EXPECT_EQ(depois.Esperas > antes.Esperas, c.passa) << "waits: " << antes.Esperas << " -> " << depois.Esperas;
    }
}

// The guard's lookup of libcups's own functions finds libcups's, never the program's function it was given (which
// would call itself without end); a function libcups lacks is none, and asked for as the program starts, it ends
// the program with a message instead.
TEST(ServicoImpressao, TheGuardFindsLibcupsOwnFunctionsOrEndsTheProgram)
{
    void *libcups = dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(libcups, nullptr) << dlerror();
    void *esperaDaLibcups = dlsym(libcups, "httpWait");
    dlclose(libcups);
    struct Caso
    {
        const char *nome;
        const void *propria;
        bool acha;
    };
    const Caso casos[] = {
        {"httpConnect2", reinterpret_cast<const void *>(&httpConnect2), true},
        {"httpWait", reinterpret_cast<const void *>(&httpWait), true},
        {"httpWait", esperaDaLibcups, false}, // libcups's own, as if it were the program's
        {"httpFuncaoQueNaoExiste", nullptr, false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        void *f = FuncaoDaLibcups(c.nome, c.propria);
        if (!c.acha) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_NE(f, c.propria);
        Dl_info onde{};
        ASSERT_NE(dladdr(f, &onde), 0);
        EXPECT_TRUE(QByteArray(onde.dli_fname).contains("libcups.so.2")) << onde.dli_fname;
        EXPECT_EQ(ExigirFuncaoDaLibcups(c.nome, c.propria), f);
    }
    // This process runs Qt's threads: the child starts anew instead of forking them.
    const std::string estilo = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto restaurar = qScopeGuard([&] { GTEST_FLAG_SET(death_test_style, estilo); });
    EXPECT_EXIT(ExigirFuncaoDaLibcups("httpFuncaoQueNaoExiste", nullptr), ::testing::ExitedWithCode(1),
                "libcups.*httpFuncaoQueNaoExiste");
}
