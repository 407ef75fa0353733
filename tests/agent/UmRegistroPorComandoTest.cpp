// What became of each command when a job ends abnormally, with the real binary: a command answered 200 prints once or
// is named once, with how far it got (rows, copies, a document the print service never confirmed), whatever ends it:
// a stop, a second stop signal, a print service that never answers. What may have printed is never sent again.
#include "AgentProcessFixture.h"
#include "AmostraNFCe.h"
#include "AmostrasRelatorios.h"
#include "danfce/PdvFormatadores.h"
#include "platform/CodePage.h"
#include "support/LocalHttpServer.h"
#include "support/OuvinteTcp.h"
#include "support/PdfText.h"
#include "support/RelayCups.h"

#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <cups/cups.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

#include <sys/types.h>
#include <sched.h>

namespace {

const QString kSpool = QStringLiteral("/var/spool/cups-pdf/VELNORI");

// IPP operations of a print.
constexpr int kPrintJob = 0x0002;
constexpr int kCreateJob = 0x0005;
constexpr int kCancelJob = 0x0008;

// Waits until no job the queue took since `desde` with a document is still to be printed (one without any, which a
// print cut after its job's creation leaves, never is; the wait is bounded by `maxMs` all the same). Events run
// meanwhile.
void EsperarFila(const QString &fila, qint64 desde, int maxMs)
{
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < maxMs) {
        cups_job_t *trabalhos = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabalhos, fila.toUtf8().constData(), 0, CUPS_WHICHJOBS_ACTIVE);
        int pendentes = 0;
        for (int i = 0; i < n; ++i)
            pendentes += trabalhos[i].size > 0 && qint64(trabalhos[i].creation_time) * 1000 + 1000 >= desde ? 1 : 0;
        cupsFreeJobs(n, trabalhos);
        if (pendentes == 0)
            return;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        QThread::msleep(200);
    }
}

// The jobs of queue `fila` titled `titulo...` still there (pending, held, or waiting for a document that never came),
// once the queue has printed every job it took since `desde`: a stop or a forced end left them.
int TrabalhosDeixados(const QString &fila, const QString &titulo, qint64 desde)
{
    EsperarFila(fila, desde, 30000);
    cups_job_t *trabalhos = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabalhos, fila.toUtf8().constData(), 0, CUPS_WHICHJOBS_ACTIVE);
    int deixados = 0;
    for (int i = 0; i < n; ++i)
        deixados += QString::fromUtf8(trabalhos[i].title).startsWith(titulo) ? 1 : 0;
    cupsFreeJobs(n, trabalhos);
    return deixados;
}

// The PDFs the PDF queue wrote since `desde` whose text holds `marca` (blanks and line breaks compacted), once the
// queue has printed every job it took since then.
int PdfsCom(const QString &marca, qint64 desde, int maxMs = 60000)
{
    EsperarFila(QStringLiteral("VelnoriPDF"), desde, maxMs);
    int contagem = 0;
    const QFileInfoList arquivos = QDir(kSpool).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files);
    for (const QFileInfo &a : arquivos) {
        if (a.lastModified().toMSecsSinceEpoch() + 1000 >= desde
            && pdftest::PdfToText(a.absoluteFilePath(), false).simplified().contains(marca))
            ++contagem;
    }
    return contagem;
}

// A line's count of units: "; <n> de <N> ..." and " e <k> sem confirmação"; -1 when the line has none.
struct TContagem
{
    int Feitas = -1;
    int Total = -1;
    int Incertas = 0;
};

TContagem Contagem(const QString &linha)
{
    static const QRegularExpression re(
        QStringLiteral("; (\\d+) de (\\d+) (?:cópias impressas|linhas enviadas à impressora)(?: e (\\d+) sem confirmação)?$"));
    const QRegularExpressionMatch m = re.match(linha);
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
}

class UmRegistroPorComando : public AgentProcessFixture
{
protected:
    UmRegistroPorComando() { loja.Route("/nota.xml", HttpReply::Text(amostranfce::Xml(chave), "application/xml")); }

    QByteArray ComandoNFCe(int copias) const
    {
        return "XML=" + QUrl::toPercentEncoding(loja.Url(QStringLiteral("/nota.xml"))) + "&SistemaVersao=Loja+1.0&QtdImpressao="
            + QByteArray::number(copias);
    }
    QString NomeNFCe() const { return QStringLiteral("Comando XML ") + loja.Url(QStringLiteral("/nota.xml")); }
    // One copy of an NFC-e whose invoice has a key of its own (a job another case left is not this one's), sent to
    // an agent started to print to the PDF queue through `relay`: its key, the log's length and the time as it was
    // sent, and its request (none when the agent did not start).
    struct TCopiaPeloRelay
    {
        QString Chave;
        int Desde = 0;
        qint64 Inicio = 0;
        std::unique_ptr<QNetworkReply> Pedido;
    };
    TCopiaPeloRelay ImprimirCopiaPeloRelay(const RelayCups &relay)
    {
        TCopiaPeloRelay copia;
        copia.Chave = amostranfce::ChaveUnica();
        loja.Route("/nota.xml", HttpReply::Text(amostranfce::Xml(copia.Chave), "application/xml"));
        env.insert(QStringLiteral("CUPS_SERVER"), relay.Endereco());
        StartPrintingTo(QStringLiteral("VelnoriPDF"));
        if (HasFatalFailure())
            return copia;
        copia.Desde = int(LogLines().size());
        copia.Inicio = Agora();
        copia.Pedido = Enviar(ComandoNFCe(1));
        return copia;
    }
    // The receipts of this test's invoice that came out.
    int ReciboesImpressos(qint64 desde, int maxMs = 60000) const { return PdfsCom(AgruparChaveAcesso(chave), desde, maxMs); }

    void Sinal(int sinal) { ASSERT_EQ(::kill(pid_t(agent.processId()), sinal), 0); }
    // A second stop signal `aposMs` after the first was seen taken (the server refuses a request): two sent at once
    // may be taken as one. None when the agent has ended meanwhile.
    void SegundoSinal(int aposMs)
    {
        // Seen once is enough (asked again, an agent that has just ended answers nothing).
        bool visto = false;
        if (!Pump([&] { return visto = visto || agent.state() != QProcess::Running || Post({}, "GET") == 503; }, 30000)) {
            ADD_FAILURE() << "the stop did not begin";
            return;
        }
        QThread::msleep(ulong(aposMs));
        if (agent.state() == QProcess::Running)
            ::kill(pid_t(agent.processId()), SIGTERM);
    }

    // The kitchen's webhook on `webhook`, for the agent about to start: every poll brings order `id`, and its
    // acknowledgement gets `confirmacao`; the orders print on the PDF queue.
    void ServirComanda(LocalHttpServer &webhook, const QString &id, const HttpReply &confirmacao)
    {
        webhook.Route("/webhook/botvelnoriprintercozinha",
                      HttpReply::Text(QJsonDocument(QJsonObject{{"Comanda", "12"}, {"Data", "2026-12-10T19:42:00.000Z"},
                                                                {"WqProduto_Id", "33"}, {"WqProduto_Descricao", "Açaí"},
                                                                {"Obs", ""}, {"TelefoneGarcom", "(69) 99999-0000"},
                                                                {"Notion_Id", id}})
                                          .toJson(QJsonDocument::Compact),
                                      "application/json"));
        webhook.Route("/webhook/atualizadadosimpressao", confirmacao);
        env.insert(QStringLiteral("VELNORI_WEBHOOK_HOST"), webhook.Url(QStringLiteral("/")).chopped(1));
        env.insert(QStringLiteral("PRINTER"), QStringLiteral("VelnoriPDF"));
    }

    // The named lines (the README's grep) of the lines from the `desde`th on.
    QStringList Nomeadas(int desde = 0) const { return ParaReenviar(LogLines().mid(desde)); }

    const QString chave = amostranfce::ChaveUnica();
    LocalHttpServer loja;
};

} // namespace

// An NFC-e of 20 copies on a working print service, stopped as its first copy goes out: the copies stop there, the
// command is refused and named with how many came out, and exactly that many receipts did (one the print service
// took whole but never confirmed may or may not have).
TEST_F(UmRegistroPorComando, AStopEndsTheCopiesAndTheLineCountsTheReceiptsThatCameOut)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    StartPrintingTo(QStringLiteral("VelnoriPDF"));
    if (HasFatalFailure())
        return;
    const qint64 desde = Agora();
    const std::unique_ptr<QNetworkReply> nfce = Enviar(ComandoNFCe(20));
    ASSERT_GT(VerNoLog(QStringLiteral("Imprimindo NFC-e ") + chave + QStringLiteral(": via 1 de 20"), 30000), 0);
    agent.terminate();
    ASSERT_TRUE(Terminou(agent, 30000));
    ASSERT_TRUE(Pump([&] { return nfce->isFinished(); }, 20000));
    EXPECT_EQ(nfce->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
    const QStringList nomeadas = Nomeadas();
    ASSERT_EQ(nomeadas.size(), 1) << LogLines().join('\n').toStdString();
    EXPECT_TRUE(nomeadas[0].startsWith(NomeNFCe())) << nomeadas[0].toStdString();
    const TContagem c = Contagem(nomeadas[0]);
    ASSERT_EQ(c.Total, 20) << nomeadas[0].toStdString();
    const int impressos = ReciboesImpressos(desde);
    EXPECT_LT(impressos, 20);
    EXPECT_GE(impressos, c.Feitas);
    EXPECT_LE(impressos, c.Feitas + c.Incertas) << nomeadas[0].toStdString();
}

// An NFC-e of 3 copies, the print service taking the first and holding the second's job: a stop refuses the command
// (the web application must not take it for printed, nor send it whole again blindly) and names it with the copy
// that came out.
TEST_F(UmRegistroPorComando, AReceiptStoppedAtItsSecondCopyIsNamedWithTheFirst)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    auto trabalhos = std::make_shared<std::atomic<int>>(0);
    RelayCups relay([trabalhos](const RelayCups::TPedido &p) {
        return (p.Operacao == kCreateJob || p.Operacao == kPrintJob) && ++*trabalhos > 1;
    });
    ASSERT_NE(relay.Port(), 0) << relay.Erro().toStdString();
    env.insert(QStringLiteral("CUPS_SERVER"), relay.Endereco());
    StartPrintingTo(QStringLiteral("VelnoriPDF"));
    if (HasFatalFailure())
        return;
    const qint64 desde = Agora();
    const std::unique_ptr<QNetworkReply> nfce = Enviar(ComandoNFCe(3));
    ASSERT_TRUE(Pump([&] { return relay.Segurados() > 0; }, 30000)) << "the second copy's job was not held";
    // Answered while the job's creation is still held (the relay never lets it go).
    EXPECT_LT(TempoDoGet(), 10000);
    agent.terminate();
    ASSERT_TRUE(Terminou(agent, 30000));
    ASSERT_TRUE(Pump([&] { return nfce->isFinished(); }, 20000));
    EXPECT_EQ(nfce->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
    EXPECT_EQ(Nomeadas(), QStringList{NomeNFCe() + QStringLiteral(" não executado: o agente está sendo fechado; 1 de 3 "
                                                                 "cópias impressas")})
        << LogLines().join('\n').toStdString();
    EXPECT_EQ(ReciboesImpressos(desde), 1);
}

// A label job by link on a CUPS queue whose print service takes the row's document whole and never answers: the
// row may have printed, so the job is not run again from its link (before, the same row reached CUPS again and again
// for two minutes). The attempts end with what went; the agent answered all along.
TEST_F(UmRegistroPorComando, ALabelRowThePrintServiceNeverConfirmedIsNotSentAgain)
{
    OuvinteTcp impressora;
    const FilaCupsRaw fila(QStringLiteral("VelnoriEtqIncerta"), impressora.Porta());
    ASSERT_FALSE(fila.Nome().isEmpty()) << "no raw queue could be added";
    RelayCups relay(RelayCups::DocumentoDoTrabalho);
    ASSERT_NE(relay.Port(), 0) << relay.Erro().toStdString();
    env.insert(QStringLiteral("CUPS_SERVER"), relay.Endereco());
    QJsonArray produtos;
    for (int i = 0; i < 6; ++i)
        produtos.append(QJsonObject{{"EmpresaNome", "Loja"}, {"ProdutoCodigo", "7891234567895"}, {"ProdutoDescricao", "Item"},
                                    {"ProdutoCodigoReferencia", "1"}, {"ProdutoTamanho", "P"}, {"ProdutoValor", "1,00"}});
    loja.Route("/etiquetas", HttpReply::Text(QJsonDocument(produtos).toJson(QJsonDocument::Compact), "application/json"));
    StartPrintingTo(QStringLiteral("VelnoriPDF"), QStringLiteral("RAW:") + fila.Nome());
    if (HasFatalFailure())
        return;
    const std::unique_ptr<QNetworkReply> etiquetas =
        Enviar("TipoImpressao=EtiquetaArgoxEan13&Link=" + QUrl::toPercentEncoding(loja.Url(QStringLiteral("/etiquetas"))));
    ASSERT_TRUE(Pump([&] { return relay.SeguradosInteiros() > 0; }, 30000)) << "the row's document did not come whole";
    const qint64 inicio = Agora();
    // While the row waits for its answer, and for some seconds after its attempts ended. The agent gives the answer
    // 3 s: a GET held by that wait would take most of them.
    while (Agora() - inicio < 8000)
        EXPECT_LT(TempoDoGet(), 2000) << Agora() - inicio << " ms after the row's document";
    ASSERT_TRUE(Pump([&] { return etiquetas->isFinished(); }, 20000));
    EXPECT_EQ(etiquetas->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(relay.SeguradosInteiros(), 1) << "the row reached the print service again";
    EXPECT_EQ(loja.RequestCount("/etiquetas"), 1) << "the link was fetched again";
    const QStringList log = LogLines();
    EXPECT_EQ(log.filter(QStringLiteral("Erro ao consultar: ")).filter(QStringLiteral("recebeu o documento inteiro, mas não "
                                                                                      "confirmou a impressão")).size(),
              1)
        << log.join('\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("Tentativas encerradas: ")),
              QStringList{QStringLiteral("Tentativas encerradas: parte do trabalho pode já ter sido impressa e ele não é "
                                         "repetido, para não sair duas vezes; 0 de 2 linhas enviadas à impressora e 1 sem "
                                         "confirmação")})
        << log.join('\n').toStdString();
}

// Two receipts answered 200, the print service holding the first one's job, and a second stop signal 5 ms after the
// first was taken (a double Ctrl+C): the process ends by force, and both are named, the one under way by what its record knew.
TEST_F(UmRegistroPorComando, AForcedEndNamesTheReceiptUnderWayAndTheOneKept)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    RelayCups relay(RelayCups::EnvioDoTrabalho);
    ASSERT_NE(relay.Port(), 0) << relay.Erro().toStdString();
    env.insert(QStringLiteral("CUPS_SERVER"), relay.Endereco());
    StartPrintingTo(QStringLiteral("VelnoriPDF"));
    if (HasFatalFailure())
        return;
    const QByteArray recibo = "TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(amostras::Recibo());
    EXPECT_EQ(Post(recibo), 200);
    ASSERT_TRUE(Pump([&] { return relay.Segurados() > 0; }, 30000)) << "the receipt's job was not held";
    EXPECT_EQ(Post(recibo), 200) << "the second receipt was not kept";
    Sinal(SIGTERM);
    SegundoSinal(5);
    ASSERT_TRUE(Terminou(agent, 30000));
    EXPECT_EQ(agent.exitStatus(), QProcess::CrashExit) << "not ended by force";
    QStringList nomeadas = Nomeadas();
    nomeadas.sort();
    EXPECT_EQ(nomeadas, (QStringList{QStringLiteral("Comando Recibo40 não executado: o agente está sendo fechado"),
                                     QStringLiteral("Documento Recibo do comando Recibo40 não impresso: o agente está "
                                                    "sendo fechado")}))
        << LogLines().join('\n').toStdString();
}

// Three receipts posted at once on a working print service, and a second stop signal 5, 50 or 500 ms after the first was taken
// while the first one prints: none answered 200 is lost without its name, none named as not printed comes out, and
// none refused comes out.
TEST_F(UmRegistroPorComando, AForcedEndDuringAPrintLosesNoReceipt)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    for (const int aposMs : {5, 50, 500}) {
        SCOPED_TRACE(aposMs);
        StartPrintingTo(QStringLiteral("VelnoriPDF"));
        if (HasFatalFailure())
            return;
        const int desde = int(LogLines().size());
        const qint64 inicio = Agora();
        QStringList clientes;
        std::vector<std::unique_ptr<QNetworkReply>> pedidos;
        for (int i = 0; i < 3; ++i) {
            clientes << QStringLiteral("Cliente %1-%2-%3").arg(inicio).arg(aposMs).arg(i);
            const QString dados = amostras::Recibo().replace(QStringLiteral("000123 - Pedro Alves"), clientes.last());
            pedidos.push_back(Enviar("TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(dados)));
        }
        ASSERT_GT(VerNoLog(QStringLiteral("Imprimindo Recibo"), 30000, desde), 0);
        Sinal(SIGTERM);
        SegundoSinal(aposMs);
        ASSERT_TRUE(Terminou(agent, 30000));
        // A receipt answered 200 printed, or is named; one whose request the stop refused before it was taken on (its
        // answer 503, no record) prints nowhere, and none named as not printed came out.
        int aceitosNaoImpressos = 0;
        int naoImpressos = 0;
        int recusadosImpressos = 0;
        for (size_t i = 0; i < pedidos.size(); ++i) {
            Pump([&] { return pedidos[i]->isFinished(); }, 20000);
            const bool impresso = PdfsCom(clientes[int(i)], inicio, 20000) > 0;
            const int status = pedidos[i]->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            aceitosNaoImpressos += status == 200 && !impresso ? 1 : 0;
            recusadosImpressos += status != 200 && impresso ? 1 : 0;
            naoImpressos += impresso ? 0 : 1;
        }
        const QStringList nomeadas = Nomeadas(desde);
        const int nomeadosNaoImpressos =
            int(nomeadas.filter(QRegularExpression(QStringLiteral("não (executado|impresso):"))).size());
        const int naoConfirmados = int(nomeadas.filter(QStringLiteral("não confirmado:")).size());
        const std::string log = LogLines().mid(desde).join('\n').toStdString();
        EXPECT_LE(aceitosNaoImpressos, nomeadosNaoImpressos + naoConfirmados) << "a receipt lost without its name\n" << log;
        EXPECT_LE(nomeadosNaoImpressos, naoImpressos) << "a receipt named as not printed came out\n" << log;
        EXPECT_LE(recusadosImpressos, naoConfirmados) << "a receipt refused came out\n" << log;
        agent.kill();
        Terminou(agent, 10000);
    }
}

// A label row the print service took whole and never answered, then a second stop signal 50 ms after the first was
// taken: whichever ends the job, its line says it may have printed ("não confirmado"), never "não executado": the
// print service read the row's document whole, or, when the forced end came before the agent saw it read, the agent
// was ended sending it.
TEST_F(UmRegistroPorComando, ASecondSignalKeepsAnUnconfirmedRowUnconfirmed)
{
    OuvinteTcp impressora;
    const FilaCupsRaw fila(QStringLiteral("VelnoriEtqDoisSinais"), impressora.Porta());
    ASSERT_FALSE(fila.Nome().isEmpty()) << "no raw queue could be added";
    RelayCups relay(RelayCups::DocumentoDoTrabalho);
    ASSERT_NE(relay.Port(), 0) << relay.Erro().toStdString();
    env.insert(QStringLiteral("CUPS_SERVER"), relay.Endereco());
    StartPrintingTo(QStringLiteral("VelnoriPDF"), QStringLiteral("RAW:") + fila.Nome());
    if (HasFatalFailure())
        return;
    const std::unique_ptr<QNetworkReply> etiquetas = Enviar(ComandoEtiquetasOS(6));
    ASSERT_TRUE(Pump([&] { return relay.SeguradosInteiros() > 0; }, 30000)) << "the row's document did not come whole";
    Sinal(SIGTERM);
    SegundoSinal(50);
    ASSERT_TRUE(Terminou(agent, 30000));
    const QString linha = QStringLiteral("Comando OSEtiquetaArgox não confirmado: o agente está sendo fechado; %1: ele pode "
                                         "ter sido impresso; 0 de 2 linhas enviadas à impressora e 1 sem confirmação");
    const QStringList nomeadas = Nomeadas();
    EXPECT_TRUE(nomeadas == QStringList{linha.arg(QStringLiteral("o serviço de impressão (CUPS) recebeu o documento "
                                                                 "inteiro, mas não confirmou a impressão"))} ||
                nomeadas == QStringList{linha.arg(QStringLiteral("o agente foi encerrado à força enquanto enviava o "
                                                                 "documento ao serviço de impressão (CUPS)"))})
        << LogLines().join('\n').toStdString();
}

// A copy of an NFC-e whose document the print service stopped reading (its first kilobyte read, the rest waiting in
// this machine's buffers), and a stop: the print is given up and its job's cancel goes out, but the print service
// holds that cancel too; a second stop signal then ends the process by force while the cancel waits. The job, which
// never got its whole document, is still cancelled (the forced end cancels it on a connection of its own, which the
// print service now answers), not left pending in the queue. Both when the print service's "100 Continue" came before
// the document (which then goes whole into the buffers, and the blank line after that interim answer is read only as
// the agent waits for the real one: no sign that the document was read) and when none came (libcups waits its second
// for it, the document not sent yet).
TEST_F(UmRegistroPorComando, AForcedEndCancelsAJobWhoseDocumentNeverWentWhole)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    for (const bool continueAntes : {true, false}) {
        SCOPED_TRACE(continueAntes ? "\"100 Continue\" before the document" : "no \"100 Continue\"");
        auto cancelamentos = std::make_shared<std::atomic<int>>(0);
        RelayCups relay([cancelamentos](const RelayCups::TPedido &p) {
            return RelayCups::DocumentoDoTrabalho(p) || (p.Operacao == kCancelJob && ++*cancelamentos == 1);
        });
        ASSERT_NE(relay.Port(), 0) << relay.Erro().toStdString();
        relay.SemLerSegurados(1024);
        if (continueAntes)
            relay.ContinueAoCabecalho();
        else
            relay.SemContinue();
        const TCopiaPeloRelay copia = ImprimirCopiaPeloRelay(relay);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(Pump([&] { return relay.Segurados() == 1; }, 30000)) << "the copy's document was not held";
        Sinal(SIGTERM);
        ASSERT_TRUE(Pump([&] { return relay.Segurados() == 2; }, 30000)) << "the job's cancel was not held";
        Sinal(SIGTERM);
        ASSERT_TRUE(Terminou(agent, 30000));
        const std::string log = LogLines().mid(copia.Desde).join('\n').toStdString();
        EXPECT_EQ(agent.exitStatus(), QProcess::CrashExit) << "not ended by force";
        EXPECT_GE(*cancelamentos, 2) << "the forced end sent no cancel\n" << log;
        EXPECT_EQ(TrabalhosDeixados(QStringLiteral("VelnoriPDF"), copia.Chave, copia.Inicio), 0) << log;
        // Nor does its line say the print service took the document whole: an interim answer tells nothing of that.
        const QStringList nomeadas = Nomeadas(copia.Desde);
        EXPECT_EQ(nomeadas.size(), 1) << log;
        EXPECT_FALSE(nomeadas.join('\n').contains(QStringLiteral("recebeu o documento inteiro"))) << log;
    }
}

// A copy of an NFC-e whose job the print service made but is slow to answer for (its number comes back 300 ms after
// the stop): a stop, or a forced end at once, does not give up the wait for that answer, for only it tells the job to
// cancel. The copy's document does not go, its job is cancelled, not left empty in the queue, and the command is
// named once.
TEST_F(UmRegistroPorComando, AStopWhileAJobIsBeingCreatedLeavesNoEmptyJob)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    struct Caso
    {
        const char *nome;
        int segundoSinalMs; // after the first was taken; -1: none
    };
    const Caso casos[] = {{"one stop signal", -1}, {"a forced end at once", 0}, {"a forced end 20 ms later", 20}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        RelayCups relay([](const RelayCups::TPedido &) { return false; });
        ASSERT_NE(relay.Port(), 0) << relay.Erro().toStdString();
        relay.ReterRespostas(kCreateJob);
        const TCopiaPeloRelay copia = ImprimirCopiaPeloRelay(relay);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(Pump([&] { return relay.RespostasRetidas() == 1; }, 30000)) << "the job's creation did not come";
        // The agent waits 4 s at most for the creation's answer from when it went: the answer must be let go well
        // within that, or the job is rightly left (a scheduler that silent is one the agent gives up).
        QElapsedTimer retida;
        retida.start();
        Sinal(SIGTERM);
        if (c.segundoSinalMs >= 0) {
            SegundoSinal(c.segundoSinalMs);
        } else {
            ASSERT_TRUE(Pump([&] { return Post({}, "GET") == 503; }, 30000)) << "the stop did not begin";
        }
        // Its number comes a while after the stop (or the forced end) began.
        Pump([] { return false; }, 300);
        relay.SoltarRespostas();
        ASSERT_LT(retida.elapsed(), 3000) << "the machine took too long to stop the agent: the test shows nothing";
        ASSERT_TRUE(Terminou(agent, 30000));
        Pump([&] { return copia.Pedido->isFinished(); }, 20000);
        const std::string log = LogLines().mid(copia.Desde).join('\n').toStdString();
        if (c.segundoSinalMs >= 0) {
            EXPECT_EQ(agent.exitStatus(), QProcess::CrashExit) << "not ended by force";
        }
        EXPECT_EQ(TrabalhosDeixados(QStringLiteral("VelnoriPDF"), copia.Chave, copia.Inicio), 0) << log;
        EXPECT_EQ(PdfsCom(AgruparChaveAcesso(copia.Chave), copia.Inicio, 30000), 0) << log;
        EXPECT_EQ(copia.Pedido->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503) << log;
        EXPECT_EQ(Nomeadas(copia.Desde).size(), 1) << log;
        agent.kill();
        Terminou(agent, 10000);
    }
}

// A kitchen order printed and its acknowledgement held by the webhook; SIGTERM, then a second one 3 s later, within
// the 5 s the acknowledgement is given: the forced end names the order as printed and perhaps printed again.
TEST_F(UmRegistroPorComando, AForcedEndDuringAKitchenAcknowledgementNamesTheOrder)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    const QString id = Unico("pedido");
    LocalHttpServer webhook;
    ServirComanda(webhook, id, HttpReply::Hanging());
    StartPrintingTo(QStringLiteral("VelnoriPDF"));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(Pump([&] { return webhook.RequestCount("/webhook/atualizadadosimpressao") > 0; }, 40000))
        << "no acknowledgement came\n" << LogLines().join('\n').toStdString();
    agent.terminate();
    Pump([] { return false; }, 3000);
    ASSERT_EQ(agent.state(), QProcess::Running) << "the acknowledgement was not given its seconds";
    Sinal(SIGTERM);
    ASSERT_TRUE(Terminou(agent, 10000));
    EXPECT_EQ(agent.exitStatus(), QProcess::CrashExit) << "not ended by force";
    EXPECT_EQ(LogLines().filter(QStringLiteral("Comanda ") + id),
              QStringList{QStringLiteral("Comanda %1 impressa, mas a confirmação da impressão ao webhook foi interrompida "
                                         "com o fechamento do agente: ela pode ser impressa de novo no próximo início")
                              .arg(id)})
        << LogLines().join('\n').toStdString();
}

namespace {

// The daily log's entries as written, each with its stamp ("dd/mm/yyyy hh:nn:ss" and a blank, then the text).
QStringList LinhasComCarimbo(const QString &pasta)
{
    QStringList linhas;
    QDirIterator it(pasta, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            linhas << CodePage::FromCp1252(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    return linhas;
}

} // namespace

// Two receipts kept behind a label job and a stop: each is named with the stamp of its own "Recebendo comando..."
// entry, and which of that second's entries it was, so the shop can tell which to send again (each entry is followed
// by the data the web application sent).
TEST_F(UmRegistroPorComando, ACommandIsNamedWithTheEntryItWasReceivedWith)
{
    StartPrintingTo(QString(), m_dir.filePath(QStringLiteral("etiquetas.prn")));
    if (HasFatalFailure())
        return;
    const std::unique_ptr<QNetworkReply> etiquetas = Enviar(ComandoEtiquetasOS(300));
    ASSERT_GT(VerNoLog(QStringLiteral("TipoImpressao: OSEtiquetaArgox"), 30000), 0);
    const QByteArray recibo = "TipoImpressao=Recibo40&DadosPrincipais=" + QUrl::toPercentEncoding(amostras::Recibo());
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(Post(recibo), 200);
    ASSERT_TRUE(PararETerminou(agent, 30000));

    // The "Recebendo comando..." entries: the label job's, then the two receipts', each as stamp and place in its
    // second.
    QStringList entradas;
    QHash<QString, int> noSegundo;
    for (const QString &linha : LinhasComCarimbo(LogDir())) {
        if (linha.mid(20) != QLatin1String("Recebendo comando..."))
            continue;
        const QString carimbo = linha.left(19);
        const int ordem = ++noSegundo[carimbo];
        entradas << carimbo + (ordem > 1 ? QStringLiteral(" (o %1º naquele segundo)").arg(ordem) : QString());
    }
    ASSERT_EQ(entradas.size(), 3) << LogLines().join('\n').toStdString();
    static const QRegularExpression nomeado(QStringLiteral("^Comando Recibo40 recebido em (.+) não executado: o agente "
                                                           "está sendo fechado$"));
    QStringList recebidos;
    for (const QString &linha : LogLines()) {
        if (const QRegularExpressionMatch m = nomeado.match(linha); m.hasMatch())
            recebidos << m.captured(1);
    }
    EXPECT_EQ(recebidos, entradas.mid(1)) << LogLines().join('\n').toStdString();
}

namespace {

// When the stop comes, after the job's start, and whether a second stop signal follows 20 ms after it was taken.
struct TParadaNaVarredura
{
    int AposMs;
    bool Segundo;
};

const TParadaNaVarredura kVarredura[] = {{150, false}, {150, true}, {650, false}, {650, true},
                                         {1150, false}, {1150, true}, {1700, false}, {1700, true}};

class VarreduraDeParadas : public UmRegistroPorComando
{
protected:
    // The stop of the case, `AposMs` after now.
    void Parar(const TParadaNaVarredura &p)
    {
        Pump([] { return false; }, p.AposMs);
        if (agent.state() != QProcess::Running)
            return;
        Sinal(SIGTERM);
        if (p.Segundo)
            SegundoSinal(20);
    }

    // A command answered 200 printed its `total` units; one refused (or ended by force before its answer) is named
    // once, and the units that came out are those its line counts, one unconfirmed having come out or not. A line
    // without a count (the stop came before the job's first unit) is right only when nothing came out.
    static void Conferir(int status, const QStringList &nomeadas, int saidas, int total, const QStringList &log)
    {
        if (status == 200) {
            EXPECT_TRUE(nomeadas.isEmpty()) << nomeadas.join('\n').toStdString();
            EXPECT_EQ(saidas, total);
            return;
        }
        ASSERT_EQ(nomeadas.size(), 1) << log.join('\n').toStdString();
        const TContagem c = Contagem(nomeadas[0]);
        // Named before the job laid out its units: nothing of it came out.
        if (c.Total < 0) {
            EXPECT_EQ(saidas, 0) << log.join('\n').toStdString();
            return;
        }
        ASSERT_EQ(c.Total, total) << nomeadas[0].toStdString();
        EXPECT_GE(saidas, c.Feitas) << log.join('\n').toStdString();
        EXPECT_LE(saidas, c.Feitas + c.Incertas) << log.join('\n').toStdString();
    }
};

} // namespace

// A sweep of stops over a label job of three rows on a CUPS queue (each row a raw job, half a second apart): whenever
// the stop comes, with or without a second signal, the command answered 200 printed every row, and one refused is
// named once with the rows it sent, which are the rows that came out (a row the print service never confirmed may
// have).
TEST_F(VarreduraDeParadas, AStopAnywhereInALabelJobOnACupsQueueLeavesOneRecordThatMatchesThePrinter)
{
    OuvinteTcp impressora;
    const FilaCupsRaw fila(QStringLiteral("VelnoriEtqVarredura"), impressora.Porta());
    ASSERT_FALSE(fila.Nome().isEmpty()) << "no raw queue could be added";
    for (const TParadaNaVarredura &p : kVarredura) {
        SCOPED_TRACE(QStringLiteral("%1 ms%2").arg(p.AposMs).arg(p.Segundo ? QStringLiteral(", second signal") : QString()).toStdString());
        impressora.recebidos.clear();
        StartPrintingTo(QStringLiteral("VelnoriPDF"), QStringLiteral("RAW:") + fila.Nome());
        if (HasFatalFailure())
            return;
        const int desde = int(LogLines().size());
        const qint64 inicio = Agora();
        const std::unique_ptr<QNetworkReply> etiquetas = Enviar(ComandoEtiquetasOS(9));
        ASSERT_GT(VerNoLog(QStringLiteral("TipoImpressao: OSEtiquetaArgox"), 30000, desde), 0);
        Parar(p);
        ASSERT_TRUE(Terminou(agent, 30000));
        Pump([&] { return etiquetas->isFinished(); }, 20000);
        // The rows CUPS took reach the printer by themselves: at least those the answer or the line counts, and
        // a moment more for one beyond them.
        EsperarFila(fila.Nome(), inicio, 30000);
        const int status = etiquetas->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QStringList nomeadas = Nomeadas(desde);
        const int contadas = status == 200 ? 3 : nomeadas.size() == 1 ? std::max(0, Contagem(nomeadas[0]).Feitas) : 0;
        impressora.Esperar(contadas, 30000);
        impressora.Esperar(3, 1000);
        Conferir(status, nomeadas, int(impressora.recebidos.size()), 3, LogLines().mid(desde));
        agent.kill();
        Terminou(agent, 10000);
    }
}

// The same sweep over an NFC-e of three copies on a working print service: the copies that came out are those the
// line counts, and no job of them is left in the queue (a forced end cancels one whose document had not gone whole).
TEST_F(VarreduraDeParadas, AStopAnywhereInAReceiptsCopiesLeavesOneRecordThatMatchesThePrinter)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    for (const TParadaNaVarredura &p : kVarredura) {
        SCOPED_TRACE(QStringLiteral("%1 ms%2").arg(p.AposMs).arg(p.Segundo ? QStringLiteral(", second signal") : QString()).toStdString());
        const QString chaveDoCaso = amostranfce::ChaveUnica();
        loja.Route("/nota.xml", HttpReply::Text(amostranfce::Xml(chaveDoCaso), "application/xml"));
        StartPrintingTo(QStringLiteral("VelnoriPDF"));
        if (HasFatalFailure())
            return;
        const int desde = int(LogLines().size());
        const qint64 inicio = Agora();
        const std::unique_ptr<QNetworkReply> nfce = Enviar(ComandoNFCe(3));
        // A copy takes about a third of a label row's time: the sweep's points scaled to it.
        ASSERT_GT(VerNoLog(QStringLiteral("QtdImpressao: 3"), 30000, desde), 0);
        Parar({p.AposMs / 3, p.Segundo});
        ASSERT_TRUE(Terminou(agent, 30000));
        Pump([&] { return nfce->isFinished(); }, 20000);
        Conferir(nfce->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), Nomeadas(desde),
                 PdfsCom(AgruparChaveAcesso(chaveDoCaso), inicio, 30000), 3, LogLines().mid(desde));
        // A copy whose document never went whole is cancelled, by the forced end too, and so is one whose job was
        // being created as the stop came: no job stays, with part of a document or none.
        EXPECT_EQ(TrabalhosDeixados(QStringLiteral("VelnoriPDF"), chaveDoCaso, inicio), 0);
        agent.kill();
        Terminou(agent, 10000);
    }
}

namespace {

// A busy loop on one core for as long as it lives, and the processes held to that core beside it: a slow machine.
class NucleoOcupado
{
public:
    explicit NucleoOcupado(int nucleo) : m_nucleo(nucleo)
    {
        m_laco = std::thread([this] {
            Prender(0);
            while (!m_fim.load(std::memory_order_relaxed)) {
            }
        });
    }
    ~NucleoOcupado()
    {
        m_fim = true;
        m_laco.join();
    }
    NucleoOcupado(const NucleoOcupado &) = delete;
    NucleoOcupado &operator=(const NucleoOcupado &) = delete;

    // Every thread of process `pid`, and those it starts from them, runs on the busy core only.
    void PrenderProcesso(qint64 pid) const
    {
        const QString tarefas = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString &tarefa : QDir(tarefas).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            Prender(pid_t(tarefa.toInt()));
    }

private:
    void Prender(pid_t tarefa) const
    {
        cpu_set_t nucleos;
        CPU_ZERO(&nucleos);
        CPU_SET(m_nucleo, &nucleos);
        ::sched_setaffinity(tarefa, sizeof nucleos, &nucleos);
    }

    int m_nucleo;
    std::atomic<bool> m_fim{false};
    std::thread m_laco;
};

} // namespace

// Two stop signals over an NFC-e of three copies, the agent held to one core that a busy loop shares with it: the
// second, 5 to 400 ms after the first was seen taken (the server refuses), ends the process by force wherever the
// copies are; what came out is what the line counts, a command answered 200 printed every copy, and no job of them is
// left in the queue.
TEST_F(VarreduraDeParadas, TwoSignalsOverAReceiptsCopiesOnABusyCoreLeaveOneRecordThatMatchesThePrinter)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    const NucleoOcupado ocupado(0);
    for (const int aposMs : {5, 20, 50, 100, 200, 400}) {
        SCOPED_TRACE(QStringLiteral("second signal %1 ms after the first").arg(aposMs).toStdString());
        const QString chaveDoCaso = amostranfce::ChaveUnica();
        loja.Route("/nota.xml", HttpReply::Text(amostranfce::Xml(chaveDoCaso), "application/xml"));
        StartPrintingTo(QStringLiteral("VelnoriPDF"));
        if (HasFatalFailure())
            return;
        ocupado.PrenderProcesso(agent.processId());
        const int desde = int(LogLines().size());
        const qint64 inicio = Agora();
        const std::unique_ptr<QNetworkReply> nfce = Enviar(ComandoNFCe(3));
        ASSERT_GT(VerNoLog(QStringLiteral("Imprimindo NFC-e ") + chaveDoCaso + QStringLiteral(": via 1 de 3"), 60000, desde), 0);
        Sinal(SIGTERM);
        SegundoSinal(aposMs);
        ASSERT_TRUE(Terminou(agent, 30000));
        Pump([&] { return nfce->isFinished(); }, 5000);
        Conferir(nfce->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), Nomeadas(desde),
                 PdfsCom(AgruparChaveAcesso(chaveDoCaso), inicio, 30000), 3, LogLines().mid(desde));
        EXPECT_EQ(TrabalhosDeixados(QStringLiteral("VelnoriPDF"), chaveDoCaso, inicio), 0)
            << LogLines().mid(desde).join(QLatin1Char('\n')).toStdString();
        agent.kill();
        Terminou(agent, 10000);
    }
}

// A kitchen order whose ticket the print service took whole and never confirmed may have printed (it stalled, or hung
// up after reading it): the poll does not print it again nor acknowledge it, and its line says the webhook will hand
// it out again (the kitchen would rather have it twice than not at all). One whose ticket the print service hung up
// on after its first bytes did not print: the poll's attempts fail on it, and it is not acknowledged either.
TEST_F(UmRegistroPorComando, AKitchenOrderThatMayHavePrintedIsLeftToTheNextPoll)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    struct Caso
    {
        const char *nome;
        qint64 desligarApos; // -1: after the whole ticket; 0: never, it stalls
        bool inteiro;        // the ticket came whole
    };
    const Caso casos[] = {
        {"whole ticket, unanswered", 0, true},
        {"whole ticket, then the connection closed", -1, true},
        {"3000 bytes, then the connection closed", 3000, false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        RelayCups relay(RelayCups::DocumentoDoTrabalho);
        ASSERT_NE(relay.Port(), 0) << relay.Erro().toStdString();
        if (c.desligarApos != 0)
            relay.Desligar(c.desligarApos);
        env.insert(QStringLiteral("CUPS_SERVER"), relay.Endereco());
        const QString id = Unico("pedido");
        LocalHttpServer webhook;
        ServirComanda(webhook, id, HttpReply::Text("{}", "application/json"));
        StartPrintingTo(QStringLiteral("VelnoriPDF"));
        if (HasFatalFailure())
            return;
        const int desde = int(LogLines().size());
        const QString linha =
            c.inteiro ? QStringLiteral("Tentativas encerradas: a comanda %1 pode já ter sido impressa e não é impressa de "
                                       "novo nesta consulta; sem a confirmação ao webhook, ela é entregue de novo numa "
                                       "próxima consulta")
                            .arg(id)
                      : QStringLiteral("Erro ao consultar: O serviço de impressão (CUPS) em %1 não leu o documento inteiro: ")
                            .arg(relay.Endereco());
        ASSERT_GT(VerNoLog(linha, 60000, desde), 0) << LogLines().mid(desde).join('\n').toStdString();
        // Not within this poll (the next one comes 10 s after it).
        Pump([] { return false; }, 3000);
        EXPECT_EQ(relay.SeguradosInteiros(), c.inteiro ? 1 : 0);
        EXPECT_EQ(webhook.RequestCount("/webhook/atualizadadosimpressao"), 0);
        if (c.inteiro) {
            EXPECT_EQ(webhook.RequestCount("/webhook/botvelnoriprintercozinha"), 1);
        }
        agent.kill();
        Terminou(agent, 10000);
    }
}
