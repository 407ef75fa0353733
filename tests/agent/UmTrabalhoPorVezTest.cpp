// One job at a time, against the real agent: the kitchen-order poll and its acknowledgement hold no job and are
// held by none, and the pauses between label rows leave the agent answering. Real local servers stand in for
// the invoice's host, the kitchen-order webhook and a network label printer; receipts and kitchen orders print
// on the cups-pdf queue.
#include "AgentProcessFixture.h"
#include "AmostraNFCe.h"
#include "AmostrasRelatorios.h"
#include "support/LocalHttpServer.h"
#include "support/OuvinteTcp.h"
#include "support/PdfText.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

const QString kSpool = QStringLiteral("/var/spool/cups-pdf/VELNORI");

// A pending kitchen order as the webhook hands it out.
QByteArray Comanda(const QString &notionId)
{
    return QStringLiteral(R"({"Comanda":"7","Data":"2022-09-01T14:05:00.000Z","WqProduto_Id":"33",)"
                          R"("WqProduto_Descricao":"BATATA FRITA M","Obs":"","TelefoneGarcom":"(11) 91234-5678",)"
                          R"("Notion_Id":"%1"})")
        .arg(notionId)
        .toUtf8();
}

// A receipt for a customer named after `marca`.
QByteArray Recibo40(const QString &marca)
{
    return "TipoImpressao=Recibo40&DadosPrincipais=" +
           QUrl::toPercentEncoding(amostras::Recibo().replace(QStringLiteral("000123 - Pedro Alves"), marca));
}

// An answer that takes `ms` to come, a byte at a time: it is never silent for long.
HttpReply Lenta(const QByteArray &corpo, int ms)
{
    HttpReply r = HttpReply::Text(corpo, "application/json");
    r.TrickleMs = ms / int(corpo.size());
    return r;
}

// An answer that comes after `ms` of silence.
HttpReply Atrasada(HttpReply r, int ms)
{
    r.DelayMs = ms;
    return r;
}

// The number of the cups-pdf job in a spooled file's name.
int Job(const QString &pdf)
{
    static const QRegularExpression re(QStringLiteral("job_(\\d+)"));
    return re.match(pdf).captured(1).toInt();
}

// The agent with the webhook host at a local server and the cups-pdf queue as its printer and as the default
// printer (where kitchen orders go).
class UmTrabalhoPorVez : public AgentProcessFixture
{
protected:
    void SetUp() override
    {
        AgentProcessFixture::SetUp();
        if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
            GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
        QString host = webhook.Url(QStringLiteral("/"));
        host.chop(1);
        env.insert(QStringLiteral("VELNORI_WEBHOOK_HOST"), host);
        env.insert(QStringLiteral("PRINTER"), QStringLiteral("VelnoriPDF"));
    }

    // The spooled receipt of the invoice with that access key (cups-pdf names it after the key), once it is
    // written whole; empty when none.
    static QString ReciboDaNota(const QString &chave, int ms = 90000)
    {
        const QStringList filtro{QStringLiteral("*") + chave + QStringLiteral("*.pdf")};
        QString achado;
        Pump([&] {
            for (const QString &nome : QDir(kSpool).entryList(filtro, QDir::Files)) {
                achado = kSpool + QLatin1Char('/') + nome;
                if (pdftest::PdfToText(achado).simplified().contains(amostranfce::Item))
                    return true;
            }
            achado.clear();
            return false;
        }, ms);
        return achado;
    }

    // Every spooled file since `desde` whose text holds `texto`.
    static QStringList PdfsCom(const QString &texto, qint64 desde)
    {
        QStringList achados;
        for (const QFileInfo &fi : QDir(kSpool).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files)) {
            if (fi.lastModified().toMSecsSinceEpoch() + 1000 >= desde && pdftest::PdfToText(fi.absoluteFilePath(), false).contains(texto))
                achados << fi.absoluteFilePath();
        }
        return achados;
    }

    LocalHttpServer webhook;
};

// ---------------------------------------------------------------- a receipt's link and the poll

// The invoice can be had from the link this long after the link was first asked.
constexpr int kNotaMs = 14000;

// The invoice link's host: what it answers to a request that came `ms` after its first one.
using Loja = std::function<HttpReply(qint64 ms, const QByteArray &xml)>;

struct CasoLink
{
    const char *nome;
    Loja loja;
    HttpReply consulta;     // the webhook's answer to the poll
    HttpReply confirmacao;  // and to the acknowledgement
};

void PrintTo(const CasoLink &caso, std::ostream *os) { *os << caso.nome; }

// Printed within a few seconds of the invoice's arrival. The margin leaves room for a loaded machine; a receipt
// held by the poll came about a minute late.
constexpr int kMargemMs = 8000;

class ReciboDuranteAConsulta : public UmTrabalhoPorVez, public ::testing::WithParamInterface<CasoLink>
{
};

// The poll comes due 10 s after the start, while the receipt's link is still under way; whatever the webhook
// does, the receipt prints as soon as its invoice is in, and the link's two minutes are its own.
TEST_P(ReciboDuranteAConsulta, TheReceiptPrintsOnceItsInvoiceIsIn)
{
    const CasoLink &caso = GetParam();
    const QString chave = amostranfce::ChaveUnica();
    const QByteArray xml = amostranfce::Xml(chave);
    ASSERT_FALSE(xml.isEmpty());
    LocalHttpServer loja;
    // Written on the server's thread: when the link was first asked.
    auto primeiro = std::make_shared<std::atomic<qint64>>(0);
    loja.SetHandler([primeiro, xml, fazer = caso.loja](const HttpRequestRecord &r) {
        qint64 nenhum = 0;
        primeiro->compare_exchange_strong(nenhum, r.ArrivedMs);
        return fazer(r.ArrivedMs - primeiro->load(), xml);
    });
    webhook.Route("/webhook/botvelnoriprintercozinha", caso.consulta);
    webhook.Route("/webhook/atualizadadosimpressao", caso.confirmacao);
    StartPrintingTo(QStringLiteral("VelnoriPDF"));
    if (HasFatalFailure())
        return;

    const std::unique_ptr<QNetworkReply> trabalho = Enviar(
        "XML=" + QUrl::toPercentEncoding(loja.Url(QStringLiteral("/nota.xml"))) + "&SistemaVersao=Loja+Velnori+1.0&QtdImpressao=1");
    // The first print line comes once the invoice is read; a receipt held by the poll comes much later, if ever.
    const qint64 impresso = VerNoLog(QStringLiteral("QtdImpressao: 1"), 180000);
    ASSERT_GT(impresso, 0) << "no receipt printed\n" << LogLines().join('\n').toStdString();
    ASSERT_GT(primeiro->load(), 0);
    const qint64 pronta = primeiro->load() + kNotaMs;
    EXPECT_LT(impresso - pronta, kMargemMs) << "the receipt printed " << (impresso - pronta) << " ms after its invoice was in\n"
                                            << LogLines().join('\n').toStdString();
    const QList<HttpRequestRecord> consultas = webhook.Requests();
    ASSERT_FALSE(consultas.isEmpty()) << "no poll came";
    EXPECT_GT(consultas.first().ArrivedMs, primeiro->load()) << "the poll came before the link was asked";
    EXPECT_LT(consultas.first().ArrivedMs, pronta) << "the poll came after the invoice was in";
    const QString pdf = ReciboDaNota(chave);
    EXPECT_FALSE(pdf.isEmpty()) << "no receipt reached the printer";
    EXPECT_TRUE(LogLines().filter(QStringLiteral("Tentativas encerradas: limite de 120 s")).isEmpty())
        << LogLines().join('\n').toStdString();
    EXPECT_TRUE(Pump([&] { return trabalho->isFinished(); }, 30000));
    EXPECT_EQ(trabalho->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
}

const CasoLink kCasosLink[] = {
    {"SilentWebhookWhileTheInvoiceTakes14s",
     [](qint64, const QByteArray &xml) { return Atrasada(HttpReply::Text(xml, "application/xml"), kNotaMs); },
     HttpReply::Hanging(), HttpReply::Hanging()},
    {"SlowWebhookAndHangingAcknowledgementWhileTheLinkFailsFor14s",
     [](qint64 ms, const QByteArray &xml) {
         return ms < kNotaMs ? HttpReply::WithStatus(500) : HttpReply::Text(xml, "application/xml");
     },
     // 28 s, and never silent for the webhook's 20 s.
     Lenta(Comanda(Unico("notion")), 28000), HttpReply::Hanging()},
};

INSTANTIATE_TEST_SUITE_P(UmTrabalhoPorVez, ReciboDuranteAConsulta, ::testing::ValuesIn(kCasosLink),
                         [](const ::testing::TestParamInfo<CasoLink> &i) { return std::string(i.param.nome); });

// ---------------------------------------------------------------- a kitchen order

// One pending order, handed out once and slowly: it prints once and is acknowledged once. A receipt posted while
// the poll waits is a job of its own, carried out at once; an NFC-e posted next is still waiting for its invoice
// when the order comes, and the order prints after it, in its turn.
TEST_F(UmTrabalhoPorVez, AKitchenOrderPrintsOnceInItsTurnAndCommandsPostedDuringThePollRunAtOnce)
{
    constexpr int kRespostaMs = 10000;
    constexpr int kDemoraNotaMs = 12000;
    const QString id = Unico("notion");
    webhook.RouteSequence("/webhook/botvelnoriprintercozinha",
                          {Atrasada(HttpReply::Text(Comanda(id), "application/json"), kRespostaMs),
                           HttpReply::Text("{}", "application/json")});
    webhook.Route("/webhook/atualizadadosimpressao", HttpReply::Text("ok"));
    const QString chave = amostranfce::ChaveUnica();
    LocalHttpServer loja;
    loja.Route("/nota.xml", Atrasada(HttpReply::Text(amostranfce::Xml(chave), "application/xml"), kDemoraNotaMs));
    const qint64 desde = Agora();
    StartPrintingTo(QStringLiteral("VelnoriPDF"));
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(Pump([&] { return webhook.RequestCount("/webhook/botvelnoriprintercozinha") == 1; }, 60000));
    const qint64 resposta = webhook.Requests().first().ArrivedMs + kRespostaMs;
    const QString cliente = Unico("Cliente");
    EXPECT_EQ(Post(Recibo40(cliente)), 200);
    const qint64 impresso = VerNoLog(QStringLiteral("Imprimindo Recibo"), kRespostaMs);
    ASSERT_GT(impresso, 0) << LogLines().join('\n').toStdString();
    EXPECT_LT(impresso, resposta) << "the receipt waited for the poll's answer";
    // Posted once the receipt has printed: one posted while it prints waits for it, as for any job.
    const QString recibo = pdftest::WaitForSpooledPdf(kSpool, desde, cliente);
    ASSERT_FALSE(recibo.isEmpty()) << "no receipt reached the printer";
    const std::unique_ptr<QNetworkReply> nfce = Enviar(
        "XML=" + QUrl::toPercentEncoding(loja.Url(QStringLiteral("/nota.xml"))) + "&SistemaVersao=Loja+Velnori+1.0&QtdImpressao=1");
    ASSERT_TRUE(Pump([&] { return loja.RequestCount() == 1; }, 30000));
    EXPECT_GT(loja.Requests().first().ArrivedMs + kDemoraNotaMs, resposta) << "the invoice came before the order";

    // The cycle ends with the acknowledgement; the next poll, 10 s later, finds nothing pending.
    ASSERT_TRUE(Pump([&] { return webhook.RequestCount("/webhook/botvelnoriprintercozinha") >= 2; }, 90000))
        << LogLines().join('\n').toStdString();
    const QString nota = ReciboDaNota(chave);
    ASSERT_FALSE(nota.isEmpty()) << "no NFC-e receipt reached the printer";
    const QString comanda = pdftest::WaitForSpooledPdf(kSpool, desde, id);
    ASSERT_FALSE(comanda.isEmpty()) << "the kitchen order did not reach the default printer";
    EXPECT_LT(Job(recibo), Job(nota));
    EXPECT_GT(Job(comanda), Job(nota)) << "the order printed inside the NFC-e's wait";
    EXPECT_EQ(PdfsCom(id, desde).size(), 1) << "the kitchen order printed more than once";

    QStringList confirmados;
    for (const HttpRequestRecord &r : webhook.Requests())
        if (r.Path() == "/webhook/atualizadadosimpressao")
            for (const auto &campo : r.FormFields())
                if (campo.first == QLatin1String("notion_id"))
                    confirmados << campo.second;
    EXPECT_EQ(confirmados, QStringList{id});
    // Neither command waited: nothing else ran when they came.
    EXPECT_TRUE(LogLines().filter(QStringLiteral("Impressão em andamento")).isEmpty()) << LogLines().join('\n').toStdString();
    EXPECT_TRUE(Pump([&] { return nfce->isFinished(); }, 30000));
    EXPECT_EQ(nfce->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
}

// ---------------------------------------------------------------- a report document's place in the line

// The command a web page sends right after a receipt, on the same kept-alive connection, and whose data comes
// from a slow link.
struct CasoSeguinte
{
    const char *nome;
    const char *caminho;     // on the link's host
    int demoraMs;            // before the link answers
    QByteArray (*resposta)(const QString &chave);
    QByteArray (*corpo)(const QString &link);
};

void PrintTo(const CasoSeguinte &caso, std::ostream *os) { *os << caso.nome; }

class DocumentoNaSuaVez : public UmTrabalhoPorVez, public ::testing::WithParamInterface<CasoSeguinte>
{
};

// A "Recibo40" and the next command sent back to back on one connection, as a page's keep-alive sends them: the
// receipt's print comes right after its own command, not after the next command's download (nor its rows). The link
// holds its answer for many seconds (within the agent's own bound on it), so the receipt printed while it still
// holds is told from one that waited for it however slow the machine.
TEST_P(DocumentoNaSuaVez, AReceiptPrintsBeforeTheNextCommandsSlowLink)
{
    const CasoSeguinte &caso = GetParam();
    const QString chave = amostranfce::ChaveUnica();
    LocalHttpServer loja;
    loja.Route(caso.caminho,
               Atrasada(HttpReply::Text(caso.resposta(chave), "application/octet-stream"), caso.demoraMs));
    OuvinteTcp etiquetas;
    StartPrintingTo(QStringLiteral("VelnoriPDF"), QStringLiteral("TCP:127.0.0.1:%1").arg(etiquetas.Porta()));
    if (HasFatalFailure())
        return;

    const QString cliente = Unico("Cliente");
    QByteArray pedidos;
    for (const QByteArray &corpo : {Recibo40(cliente), caso.corpo(loja.Url(QString::fromLatin1(caso.caminho)))})
        pedidos += "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                   "Content-Length: " + QByteArray::number(corpo.size()) + "\r\n\r\n" + corpo;
    QTcpSocket conexao;
    conexao.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(conexao.waitForConnected(5000));
    const qint64 enviado = Agora();
    conexao.write(pedidos);
    QByteArray respostas;
    Pump([&] {
        respostas += conexao.readAll();
        return respostas.count("HTTP/1.1 200") == 2;
    }, 120000);
    EXPECT_EQ(respostas.count("HTTP/1.1 200"), 2) << respostas.toStdString();

    const QString recibo = pdftest::WaitForSpooledPdf(kSpool, enviado, cliente, 60000);
    ASSERT_FALSE(recibo.isEmpty()) << "no receipt reached the printer\n" << LogLines().join('\n').toStdString();
    const qint64 impresso = QFileInfo(recibo).lastModified().toMSecsSinceEpoch();
    ASSERT_TRUE(Pump([&] { return loja.RequestCount() > 0; }, 30000));
    EXPECT_LT(impresso, loja.Requests().first().ArrivedMs + caso.demoraMs)
        << "the receipt waited for the next link: printed " << impresso - enviado << " ms after it was posted\n"
        << LogLines().join('\n').toStdString();
    // The next command runs after it, whole.
    ASSERT_GT(VerNoLog(QStringLiteral("Obtendo resposta link"), 30000), 0);
    QString falta;
    EXPECT_TRUE(pdftest::InOrder(LogLines().join('\n'),
                                 {"TipoImpressao: Recibo40", "Imprimindo Recibo", "Obtendo resposta link"}, &falta))
        << falta.toStdString() << "\n" << LogLines().join('\n').toStdString();
    if (QByteArray(caso.nome).startsWith("NFCe"))
        EXPECT_FALSE(ReciboDaNota(chave).isEmpty()) << "no NFC-e receipt reached the printer";
    else
        EXPECT_TRUE(etiquetas.Esperar(1, 60000)) << "no label job reached the printer";
}

const CasoSeguinte kCasosSeguinte[] = {
    {"NFCeWhoseInvoiceTakes15s", "/nota.xml", 15000, [](const QString &chave) { return amostranfce::Xml(chave); },
     [](const QString &link) {
         return "XML=" + QUrl::toPercentEncoding(link) + "&SistemaVersao=Loja+Velnori+1.0&QtdImpressao=1";
     }},
    // The agent gives a label link 20 s.
    {"LabelJobWhoseLinkTakes15s", "/etiquetas", 15000,
     [](const QString &) { return TWqPrincipal::AmostraEtiquetaArgoxEan13().toUtf8(); },
     [](const QString &link) { return "TipoImpressao=EtiquetaArgoxEan13&Link=" + QUrl::toPercentEncoding(link); }},
};

INSTANTIATE_TEST_SUITE_P(UmTrabalhoPorVez, DocumentoNaSuaVez, ::testing::ValuesIn(kCasosSeguinte),
                         [](const ::testing::TestParamInfo<CasoSeguinte> &i) { return std::string(i.param.nome); });

// ---------------------------------------------------------------- a label job's pauses

// The marks that open and close each PPLA row of labels.
const QByteArray kInicioLinha = "\x02L\r";
const QByteArray kFimLinha = "\rE\r\x02" "f820\r\x02Q\r";

// Sixty service-order labels, three to a row, with the agent's 500 ms pause before each of the 20 rows: a page
// that asks or posts meanwhile is answered at once, the receipt it posted waits for the last row, and every row
// reaches the printer whole and in its place.
TEST_F(UmTrabalhoPorVez, DuringALabelJobTheAgentAnswersAtOnceAndTheReceiptWaitsForTheLastRow)
{
    constexpr int kLinhas = 20;
    // Before the listener: a connection it closes as it goes still tells of its last bytes.
    QByteArray fluxo;
    std::vector<qint64> linhasChegadas;
    OuvinteTcp impressora;
    impressora.aoReceber = [&](const QByteArray &pedaco) {
        fluxo += pedaco;
        while (int(linhasChegadas.size()) < fluxo.count(kFimLinha))
            linhasChegadas.push_back(Agora());
    };
    StartPrintingTo(QStringLiteral("VelnoriPDF"), QStringLiteral("TCP:127.0.0.1:%1").arg(impressora.Porta()));
    if (HasFatalFailure())
        return;

    const QByteArray os = R"([{"Empresa_NomeFantasia":"Oficina Velnori","ColunaNaBobina":"1","QuantidadeEtiquetas":"60",)"
                          R"("Id":"4321","Cliente_Nome":"Maria","Cliente_Telefone":"(11) 5555-0000"}])";
    const qint64 desde = Agora();
    const std::unique_ptr<QNetworkReply> trabalho =
        Enviar("TipoImpressao=OSEtiquetaArgox&DadosPrincipais=" + QUrl::toPercentEncoding(QString::fromUtf8(os)));
    ASSERT_TRUE(Pump([&] { return linhasChegadas.size() >= 2; }, 30000)) << "the label job did not start";

    const QString cliente = Unico("Cliente");
    struct Pedido
    {
        const char *nome;
        QByteArray verbo;
        QByteArray corpo;
    };
    const Pedido pedidos[] = {{"GET", "GET", {}}, {"Recibo40", "POST", Recibo40(cliente)}};
    for (const Pedido &p : pedidos) {
        SCOPED_TRACE(p.nome);
        QElapsedTimer idaEVolta;
        idaEVolta.start();
        EXPECT_EQ(Post(p.corpo, p.verbo), 200);
        // While rows are still to come: the job has seconds of them left.
        EXPECT_LT(int(linhasChegadas.size()), kLinhas) << "answered after the label job, in " << idaEVolta.elapsed() << " ms";
    }

    ASSERT_TRUE(impressora.Esperar(1, 60000)) << "the label job did not end";
    EXPECT_TRUE(Pump([&] { return trabalho->isFinished(); }, 30000));
    EXPECT_EQ(trabalho->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    ASSERT_EQ(impressora.recebidos.size(), 1);
    const QByteArray enviado = impressora.recebidos.first();
    ASSERT_EQ(enviado.count(kFimLinha), kLinhas);
    ASSERT_TRUE(enviado.endsWith(kFimLinha));
    // Each row as it was sent: opened and closed by its marks, its three labels left to right, all alike.
    qsizetype inicio = 0;
    QByteArray primeira;
    for (int i = 0; i < kLinhas; ++i) {
        SCOPED_TRACE(i);
        const qsizetype fim = enviado.indexOf(kFimLinha, inicio) + kFimLinha.size();
        const QByteArray linha = enviado.mid(inicio, fim - inicio);
        inicio = fim;
        EXPECT_TRUE(linha.startsWith(kInicioLinha)) << linha.left(40).toStdString();
        EXPECT_EQ(linha.count(kInicioLinha), 1);
        QString falta;
        EXPECT_TRUE(pdftest::InOrder(QString::fromLatin1(linha),
                                     {"0045OS Interna\r", "0405OS Interna\r", "0745OS Interna\r"}, &falta))
            << falta.toStdString();
        if (i == 0)
            primeira = linha;
        else
            EXPECT_EQ(linha, primeira);
    }

    const QString recibo = pdftest::WaitForSpooledPdf(kSpool, desde, cliente);
    ASSERT_FALSE(recibo.isEmpty()) << "no receipt reached the printer";
    ASSERT_EQ(int(linhasChegadas.size()), kLinhas);
    // Each row came after its pause: 19 of them lie between the first row and the last (less a little for
    // when the first row's bytes were seen).
    EXPECT_GE(linhasChegadas.back() - linhasChegadas.front(), 19 * 500 - 1000);
    // Seen here a little after the bytes came in; a receipt printed during the job would come seconds earlier.
    EXPECT_GE(QFileInfo(recibo).lastModified().toMSecsSinceEpoch(), linhasChegadas.back() - 250)
        << "the receipt printed before the last row of labels";
    // The intake's lines from the label job on: the GET and the receipt kept while it ran (the receipt's data written
    // as it is kept), the receipt after it.
    QStringList intake = LogLines();
    intake.removeIf([](const QString &l) {
        return !l.startsWith(QStringLiteral("Recebendo comando")) && !l.startsWith(QStringLiteral("Impressão em andamento")) &&
               !l.startsWith(QStringLiteral("TipoImpressao")) && !l.startsWith(QStringLiteral("Imprimindo"));
    });
    const QStringList esperado{QStringLiteral("TipoImpressao: OSEtiquetaArgox"),
                               QStringLiteral("Recebendo comando..."),     QStringLiteral("Impressão em andamento..."),
                               QStringLiteral("Recebendo comando..."),     QStringLiteral("Impressão em andamento..."),
                               QStringLiteral("TipoImpressao: Recibo40"),
                               QStringLiteral("Recebendo comando (POST)"), QStringLiteral("TipoImpressao: Recibo40"),
                               QStringLiteral("Imprimindo Recibo")};
    EXPECT_EQ(intake.mid(intake.indexOf(esperado.first())).join('\n').toStdString(), esperado.join('\n').toStdString())
        << LogLines().join('\n').toStdString();
}

// Pages that ask every 10 ms (four of them) while label jobs by link are posted one after the other: a job that comes
// while a GET is answered is no command kept behind another. Each prints before it is answered: its row is at the
// port when its answer comes. The link answers after a second, so a job answered as it was kept would be answered that
// long before its row. (A command that comes while a GET is answered: CommandIntakeTest, every time; here one job in
// ten or so meets a GET.)
TEST_F(UmTrabalhoPorVez, ALabelJobPostedWhileGetsAreAnsweredIsAnsweredAfterItsRows)
{
    QJsonArray produtos;
    for (int i = 0; i < 3; ++i)
        produtos.append(QJsonObject{{"EmpresaNome", "Loja"}, {"ProdutoCodigo", "7891234567895"},
                                    {"ProdutoDescricao", "Item"}, {"ProdutoCodigoReferencia", "1"},
                                    {"ProdutoTamanho", "P"}, {"ProdutoValor", "1,00"}});
    LocalHttpServer loja;
    loja.Route("/etiquetas", Atrasada(HttpReply::Text(QJsonDocument(produtos).toJson(QJsonDocument::Compact),
                                                      "application/json"),
                                      1000));
    const QString porta = m_dir.filePath(QStringLiteral("etiquetas.prn"));
    StartPrintingTo(QStringLiteral("VelnoriPDF"), porta);
    if (HasFatalFailure())
        return;

    std::atomic<bool> parar{false};
    std::atomic<int> gets{0};
    std::vector<std::thread> paginas;
    const quint16 agente = port;
    for (int i = 0; i < 4; ++i) {
        paginas.emplace_back([&parar, &gets, agente] {
            while (!parar) {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, agente);
                if (s.waitForConnected(5000)) {
                    s.write("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
                    QByteArray resposta;
                    while (!resposta.contains("\r\n\r\n") && s.waitForReadyRead(5000))
                        resposta += s.readAll();
                    if (resposta.startsWith("HTTP/1.1 200"))
                        ++gets;
                }
                QThread::msleep(10);
            }
        });
    }
    const auto fim = qScopeGuard([&] {
        parar = true;
        for (std::thread &t : paginas)
            t.join();
    });

    const QByteArray comando = "TipoImpressao=EtiquetaArgoxEan13&Link=" + QUrl::toPercentEncoding(loja.Url("/etiquetas"));
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const qint64 antes = QFileInfo(porta).size();
        qint64 aoResponder = -1;
        const std::unique_ptr<QNetworkReply> trabalho = Enviar(comando);
        QObject::connect(trabalho.get(), &QNetworkReply::finished, [&] { aoResponder = QFileInfo(porta).size(); });
        ASSERT_TRUE(Pump([&] { return trabalho->isFinished(); }, 60000));
        EXPECT_EQ(trabalho->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        EXPECT_GT(aoResponder, antes) << "answered before its row";
        // The next job only once this one's row is there, answered early or not.
        ASSERT_TRUE(Pump([&] { return QFileInfo(porta).size() > antes; }, 30000));
    }
    EXPECT_GT(gets.load(), 0);
}

} // namespace
