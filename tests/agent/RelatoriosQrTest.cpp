// The documents with a QR picture (service-order receipt, warranty term, sales quote), the picture
// download, and the kitchen order against a local webhook server.

#include "AmostrasRelatorios.h"
#include "RelatoriosFixture.h"
#include "support/Esperar.h"
#include "support/ImagensTeste.h"

#include "platform/PdvException.h"
#include "support/LocalHttpServer.h"
#include "support/TesteNoFilho.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

using namespace amostras;

namespace {

const QString kNomeQr = QStringLiteral("qrcode_0123456789abcdef0123456789abcdef.png");

class RelatoriosQr : public RelatoriosFixture
{
protected:
    void SetUp() override
    {
        RelatoriosFixture::SetUp();
        servidor.Route("/uploads/" + kNomeQr.toUtf8(), HttpReply::Text(PngQrTeste(), "image/png"));
        base = servidor.Url("/uploads/");
    }

    LocalHttpServer servidor;
    QString base;
};

} // namespace

TEST_F(RelatoriosQr, ServiceOrderReceiptPrintsEveryValueAndTheAccessories)
{
    w->OSComprovante(OSComprovante(base, kNomeQr), OSAcessorios);
    EXPECT_EQ(w->TipoImpressao, "OSComprovante");
    EXPECT_TRUE(QFile::exists(Pasta() + "/" + kNomeQr)) << "the picture is saved in the current folder";
    EXPECT_EQ(w->ppComprovanteOS_40().Element("ppImageQrCode")->Picture.size(), QSize(21, 21));
    const QString t = Texto(w->ppComprovanteOS_40(), "os");
    EXPECT_IN_ORDER(t, "Assistência Técnica Alfa", "Alfa Serviços de Informática Ltda", "Rua das Palmeiras, 100 - Centro",
                    "Campinas - SP", "COMPROVANTE DE", "ORDEM DE SERVIÇO", "Número", "987654654", "Acompanhe On-Line",
                    "FAVOR GUARDAR EM UM LOCAL SEGURO", "root", "Emissão:", "15/01/2020", "Cliente:",
                    "Maria Aparecida Souza", "Telefone:", "(19) 3232-4545", "Aparelho:", "Notebook", "Modelo:",
                    "Inspira 15", "Marca:", "Dellta", "Número de Série:", "SN-778899", "Atendente:", "Carlos Lima",
                    "Situação do Aparelho:", "Tela riscada", "Defeito Reclamado", "não funciona", "Valor 0",
                    "Previsão do Orçamento: 15/01/2012 às 15:00 horas", "Técnico: João Pereira",
                    "Aparelhos não retirados em 90 dias serão descartados", "Cliente pediu urgência",
                    "Acessórios que acompanha o", "aparelho:", "3 Baterias", "1 Bolsa");
    EXPECT_TRUE(TemCarimbo(t));
    // Arial, Arial Narrow and Courier New of the layout are drawn with their metric-compatible faces.
    const QString fontes = pdftest::PdfFonts(Pasta() + "/os.pdf");
    for (const char *face : {"LiberationSans-Bold", "LiberationSans", "LiberationSansNarrow", "LiberationMono"})
        EXPECT_TRUE(fontes.contains(QString::fromLatin1(face))) << face << "\n" << fontes.toStdString();

    // The next receipt shows only its own accessories; "[]" means none; an empty value has its sentence.
    w->OSComprovante(OSComprovante(base, kNomeQr, QString()), "[]");
    const QString t2 = Texto(w->ppComprovanteOS_40(), "os2");
    EXPECT_TRUE(t2.contains("O valor do orçamento ainda não foi definido."));
    EXPECT_TRUE(t2.simplified().contains("Obs.: Este aparelho não acompanha acessórios."));
    EXPECT_FALSE(t2.contains("Baterias"));
    EXPECT_FALSE(t2.contains("Acessórios que acompanha"));
}

TEST_F(RelatoriosQr, WarrantyTermValueRulesSentencesAndServicesList)
{
    struct Caso
    {
        QString valor, garantia, servicos;
        const char *textoValor;
        const char *frase;
        int linhas;
    } casos[] = {
        {"321,45", "18/01/2020", OSServicos, "O Valor de 321,45",
         "O Aparelho descrito acima tem garantia até 18/01/2020 do serviço prestado.", 3},
        {"0,00", "", R"([{"Servico_Descricao":"Troca de tela"}])", "Valor não informado.",
         "O Aparelho descrito acima não possui garantia do serviço prestado", 1},
        {"", "18/01/2020", "", "Valor não informado.", "tem garantia até 18/01/2020", 0},
        {"0", "18/01/2020", "[]", "O Valor de 0", "tem garantia até 18/01/2020", 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.textoValor);
        w->OSTermoGarantia(OSTermoGarantia(base, kNomeQr, c.valor, c.garantia), c.servicos);
        EXPECT_EQ(w->TipoImpressao, "OSTermoGarantia");
        TRptReport &r = w->ppTermoGarantiaOS_40();
        // The band and the list grow by 2.54 mm per service, from the template's heights every time.
        EXPECT_NEAR(r.BandByName("ppTgRelatorio")->Height, 66.41 + 2.54 * c.linhas, 1e-9);
        EXPECT_NEAR(r.Element("ppTgServicoExecutado")->Height, 4.05 + 2.54 * c.linhas, 1e-9);
        const QString t = Texto(r, "termo");
        EXPECT_IN_ORDER(t, "TERMO DE GARANTIA", "Número", "987654654", "Emissão:", "15/01/2020", "Conserto:",
                        "16/01/2020", "Entrega:", "17/01/2020", "Garantia:", "Cliente:", "Maria Aparecida Souza",
                        "Aparelho:", "Notebook", "Modelo:", "Inspira 15", "Marca:", "Dellta", "Número de Série:",
                        "SN-778899", "Tec. Resp.:", "João Pereira", c.textoValor, "SERVIÇO EXECUTADO");
        EXPECT_TRUE(t.simplified().contains(QString::fromUtf8(c.frase)));
        EXPECT_TRUE(t.simplified().contains("A violação da etiqueta no aparelho implicará na perda da Garantia."));
        if (c.linhas == 3) {
            EXPECT_IN_ORDER(t, "SERVIÇO EXECUTADO", "Formatação", "Limpeza interna", "Instalação do sistema operacional",
                            "O Aparelho descrito");
        }
        if (c.linhas == 0) {
            EXPECT_EQ(r.Element("ppTgServicoExecutado")->Lines(), QStringList{" ..."});
        }
        if (QString(c.frase).endsWith("prestado")) {
            EXPECT_FALSE(t.contains("serviço prestado.")) << "the no-warranty sentence has no full stop";
        }
    }
}

TEST_F(RelatoriosQr, ALongServicesListPushesTheWarrantyConditionsDown)
{
    // Each service grows the list by a tenth of an inch, less than a printed line of Arial 8, and a long
    // description takes two lines: the list must still end above the warranty sentence, not run into it.
    for (int n : {3, 12}) {
        SCOPED_TRACE(n);
        QStringList linhas;
        for (int i = 1; i <= n; ++i)
            linhas << QStringLiteral(R"({"Servico_Descricao":"Serviço %1: troca do teclado, limpeza interna completa e atualização do sistema"})")
                          .arg(i);
        w->OSTermoGarantia(OSTermoGarantia(base, kNomeQr), QLatin1Char('[') + linhas.join(QLatin1Char(',')) + QLatin1Char(']'));
        const QList<TRptPage> paginas = w->ppTermoGarantiaOS_40().Prepare();
        const TRptItem *lista = ItemDe(paginas, "ppTgServicoExecutado");
        const TRptItem *obs = ItemDe(paginas, "ppTgObs");
        ASSERT_TRUE(lista && obs);
        EXPECT_GE(lista->Lines.size(), n);
        EXPECT_LE(lista->Box.top() + lista->Lines.size() * RptLineHeight(lista->Font), obs->Box.top())
            << "the services list runs into the warranty sentence";
        // The template's heights still grow by a tenth of an inch per service.
        EXPECT_NEAR(w->ppTermoGarantiaOS_40().BandByName("ppTgRelatorio")->Height, 66.41 + 2.54 * n, 1e-9);
    }
}

TEST_F(RelatoriosQr, SalesQuoteWithZeroOneAndFortyItems)
{
    struct Caso
    {
        int itens;
        QString vencimento;
        QString negociacao;
        const char *textoVencimento;
    } casos[] = {
        {0, "30/12/1899", "[]", nullptr},
        {1, "20/01/2020", Negociacao, "Data de Vencimento 20/01/2020"},
        {40, "16/01/2021", Negociacao, "Data de Vencimento 16/01/2021"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.itens);
        w->VendaOrcamento(VendaOrcamento(base, kNomeQr, c.vencimento), ProdutosN(c.itens), c.negociacao);
        EXPECT_EQ(w->TipoImpressao, "VendaOrcamento");
        int paginas = 0;
        const QString t = Texto(w->ppOrcamentoVenda40(), QStringLiteral("orcamento%1").arg(c.itens), &paginas);
        EXPECT_IN_ORDER(t, "ORÇAMENTO", "DE", "VENDA", "Acompanhe On-Line", "Beta Comércio de Periféricos Ltda",
                        "CNPJ: 11.222.333/0001-81", "VENDA", "987654654", "15/01/2020", "root", "Cliente:", "José da Silva",
                        "Vendedor(a):", "Ana Paula", "NEGOCIAÇÃO");
        if (c.itens == 0) {
            EXPECT_EQ(paginas, 1);
            EXPECT_FALSE(t.contains("PRODUTO"));
            EXPECT_FALSE(t.contains("Cartão de Crédito"));
        } else {
            EXPECT_IN_ORDER(t, "NEGOCIAÇÃO", "Cartão de Crédito", "750,49", "Cartão de Débito", "751,97",
                            "Boleto Bancário", "51,98", "Descrição do Produto", "Qtd", "Vlr Unitário", "Total",
                            "PRODUTO 1", "01", "1,00", "1,50", "1,50");
        }
        if (c.itens == 40) {
            EXPECT_GE(paginas, 2) << "forty items run over the 297 mm page";
            EXPECT_IN_ORDER(t, "PRODUTO 1\n", "PRODUTO 2\n", "\f", "PRODUTO 39", "PRODUTO 40", "Total Bruto");
        }
        EXPECT_IN_ORDER(t, "Total Bruto", "10989,65", "Total Descontos:", "2,05%", "9,65", "Total Liquido:", "99,65",
                        "Total de Itens 3", "NÃO É DOCUMENTO FISCAL", "Lorem ipsum", "Assinatura");
        if (c.textoVencimento)
            EXPECT_IN_ORDER(t, "Assinatura", c.textoVencimento, "Endereço:", "Avenida Brasil", "1500", "Bairro:",
                            "Jardim América", "(19) 99876-5432", "Bloco B, apto 12", "NÃO É VALIDO COMO RECIBO",
                            "NÃO COMPROVA PAGAMENTO");
        else
            EXPECT_FALSE(t.contains("Data de Vencimento"));
    }
}

TEST_F(RelatoriosQr, EveryFilledDocumentPrintsOnceInTheOrderFilled)
{
    ASSERT_TRUE(w->timOS && w->timVenda) << "the window creates both print timers";
    // The window's own timers run: a receipt filled, then a quote filled before the receipt's timer fired.
    // (Their interval is lengthened so that both fills surely end before the first one fires; the fills
    // let the message loop run, and a 10 ms timer could fire inside the second fill on a slow machine.)
    for (QTimer *t : {w->timOS, w->timVenda}) {
        t->blockSignals(false);
        t->setInterval(1000);
    }
    QStringList abertas;
    QTimer responder;
    QObject::connect(&responder, &QTimer::timeout, [&] {
        if (auto *dlg = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget())) {
            abertas << dlg->windowTitle();
            dlg->reject();
        }
    });
    responder.start(100);
    QElapsedTimer relogio;
    relogio.start();
    w->OSComprovante(OSComprovante(base, kNomeQr), OSAcessorios);
    w->VendaOrcamento(VendaOrcamento(base, kNomeQr), Produtos, Negociacao);
    RodarPor(int(2500 - relogio.elapsed()));
    EXPECT_EQ(abertas, (QStringList{"Relatorio", "Relatório"})) << "the receipt's preview, then the quote's, once each";
    EXPECT_EQ(w->ImpressoesPendentes(), 0);
    EXPECT_FALSE(w->timOS->isActive());
    EXPECT_FALSE(w->timVenda->isActive());
}

// The picture is fetched with the picture client's own accept header and user agent, and no header that only a
// form post carries.
TEST_F(RelatoriosQr, PictureDownloadSendsOnlyThePictureClientsHeaders)
{
    w->SalvarImagem(base, kNomeQr);
    ASSERT_EQ(servidor.RequestCount(), 1);
    const HttpRequestRecord r = servidor.Requests().at(0);
    EXPECT_EQ(r.Method, "GET");
    EXPECT_EQ(r.Header("Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    EXPECT_EQ(r.Header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    for (const char *ausente : {"Content-Type", "Cache-Control", "Expect"})
        EXPECT_FALSE(r.HasHeader(ausente)) << ausente;
}

TEST_F(RelatoriosQr, PictureNamesThatReachOtherFoldersAreRefused)
{
    // Only a plain picture file name is written: no folder, no hidden file (".bashrc" in the user's folder),
    // no file that is not a picture, no control characters.
    for (const char *nome : {"../fora.png", "sub/qr.png", "sub\\qr.png", "..", "/tmp/qr.png", ".bashrc", ".qr.png",
                             "cfg.dat", "qrcode", "qr.png.sh", "qr\n.png", "qr.png\r"}) {
        SCOPED_TRACE(nome);
        try {
            w->SalvarImagem(base, QString::fromLatin1(nome));
            ADD_FAILURE() << "accepted";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains("Nome de imagem inválido")) << e.Message().toStdString();
        }
    }
    EXPECT_EQ(servidor.RequestCount(), 0) << "nothing is fetched for a refused name";
    EXPECT_FALSE(QFile::exists(Pasta() + "/../fora.png"));
    EXPECT_EQ(QDir(Pasta()).entryList(QDir::Files | QDir::Hidden).size(), 0) << "nothing is written for a refused name";
    // Picture names of any letter case are taken (here answered 404: an empty file).
    for (const char *nome : {"QRCODE.PNG", "qr.Jpeg", "qr.jpg", "qr.bmp", "qr.gif", "qr code.png"}) {
        SCOPED_TRACE(nome);
        EXPECT_NO_THROW(w->SalvarImagem(base, QString::fromLatin1(nome)));
        EXPECT_TRUE(QFile::exists(Pasta() + "/" + nome));
    }

    // The same check holds inside a fill: the receipt ends with the error and does not wait to print.
    w->TipoImpressao.clear();
    EXPECT_THROW(w->OSComprovante(OSComprovante(base, "../../qr.png"), "[]"), Exception);
    if (w->timOS) {
        EXPECT_FALSE(w->timOS->isActive());
    }
}

TEST_F(RelatoriosQr, AnErrorAnswerLeavesAnEmptyFileAndTheDocumentIsNotPrinted)
{
    w->SalvarImagem(base, "naoexiste.png");
    QFile f(Pasta() + "/naoexiste.png");
    ASSERT_TRUE(f.exists());
    EXPECT_EQ(f.size(), 0);
    EXPECT_THROW(w->OSComprovante(OSComprovante(base, "naoexiste.png"), "[]"), Exception);
    // A server that cannot be reached is an error of the download itself.
    EXPECT_THROW(w->SalvarImagem(QStringLiteral("http://127.0.0.1:%1/").arg(LocalHttpServer::UnusedPort()), "x.png"),
                 Exception);
}

TEST_F(RelatoriosQr, APictureServerThatNeverAnswersEndsTheFillWithAnError)
{
    servidor.Route("/lento/" + kNomeQr.toUtf8(), HttpReply::Hanging());
    EXPECT_EQ(w->TempoLeituraImagemMs, 20000) << "the agent's usual read time-out";
    w->TempoLeituraImagemMs = 300;
    QElapsedTimer relogio;
    relogio.start();
    w->TipoImpressao.clear();
    EXPECT_THROW(w->OSComprovante(OSComprovante(servidor.Url("/lento/"), kNomeQr), "[]"), Exception);
    EXPECT_LT(relogio.elapsed(), 10000) << "the window is not held by a silent server";
    if (w->timOS) {
        EXPECT_FALSE(w->timOS->isActive());
    }
}

TEST_F(RelatoriosQr, APictureThatTricklesInEndsAtTheDownloadsTimeLimit)
{
    // A byte every 300 ms never trips the silence rule; the whole download still has its limit.
    HttpReply gotejando = HttpReply::Text(QByteArray(200, 'x'), "image/png");
    gotejando.TrickleMs = 300;
    servidor.Route("/gotas/" + kNomeQr.toUtf8(), gotejando);
    EXPECT_EQ(w->TempoTotalImagemMs, 10000) << "the agent's usual limit";
    w->TempoTotalImagemMs = 1000;
    QElapsedTimer relogio;
    relogio.start();
    try {
        w->SalvarImagem(servidor.Url("/gotas/"), kNomeQr);
        ADD_FAILURE() << "the trickle was waited for";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains("1000 ms")) << e.Message().toStdString();
    }
    EXPECT_GE(relogio.elapsed(), 950);
    EXPECT_LT(relogio.elapsed(), 10000) << "the window is not held by a trickling server";
}

TEST_F(RelatoriosQr, MissingKeyOfAServiceDocumentNamesTheKey)
{
    try {
        w->OSTermoGarantia(OSTermoGarantia(base, kNomeQr).replace("\"TecnicoResponsavel_Nome\"", "\"Tecnico\""), OSServicos);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains("TecnicoResponsavel_Nome")) << e.Message().toStdString();
    }
    if (w->timOS) {
        EXPECT_FALSE(w->timOS->isActive());
    }
    // The expected-quote time that the regional format cannot read ends the receipt too.
    EXPECT_THROW(w->OSComprovante(OSComprovante(base, kNomeQr).replace("\"15:00\"", "\"\""), "[]"), Exception);
}

// The web applications write Brazilian dates and times whatever language the machine runs in: the machine's own
// locale (English in the child run below), English and German all print the documents with their dates.
TEST_F(RelatoriosQr, CommandDatesAreReadTheBrazilianWayOnAnyMachine)
{
    for (const QLocale &maquina : {QLocale::system(), QLocale(QLocale::English, QLocale::UnitedStates),
                                   QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(maquina.name().toStdString());
        QLocale::setDefault(maquina);
        w->OSComprovante(OSComprovante(base, kNomeQr), OSAcessorios);
        EXPECT_EQ(w->TipoImpressao, "OSComprovante");
        EXPECT_IN_ORDER(Texto(w->ppComprovanteOS_40(), "os"), "Emissão:", "15/01/2020",
                        "Previsão do Orçamento: 15/01/2012 às 15:00 horas");
        w->VendaOrcamento(VendaOrcamento(base, kNomeQr, "20/01/2021"), Produtos, Negociacao);
        EXPECT_EQ(w->ppOrcamentoVenda40().Element("ppOvDataEmissao")->Text, "15/01/2020");
        EXPECT_EQ(w->ppOrcamentoVenda40().Element("ppOvVencimentoOrcamento")->Text, "Data de Vencimento 20/01/2021");
        w->EspelhoFaturamento(Condicional(), Produtos, false);
        EXPECT_EQ(w->TipoImpressao, "EspelhoFaturamento");
        EXPECT_EQ(w->ppEF().Element("ppEF_Emissao")->Text, "15/01/2020");
    }
}

// The expected-quote date and time are date-time texts: each may carry a date and a time and shows its own part.
TEST_F(RelatoriosQr, ExpectedQuoteDateAndTimeAreDateTimeTexts)
{
    const struct {
        const char *data, *hora, *texto;
    } casos[] = {
        {"15/01/2012", "15:00", "Previsão do Orçamento: 15/01/2012 às 15:00 horas"},
        {"15/01/2012 10:30", "15/01/2012 15:00:59", "Previsão do Orçamento: 15/01/2012 às 15:00 horas"},
        {"15/01/12", "9", "Previsão do Orçamento: 15/01/2012 às 09:00 horas"},
    };
    for (const auto &c : casos) {
        w->OSComprovante(OSComprovante(base, kNomeQr)
                             .replace("\"15/01/2012\"", QStringLiteral("\"%1\"").arg(c.data))
                             .replace("\"15:00\"", QStringLiteral("\"%1\"").arg(c.hora)),
                         "[]");
        EXPECT_EQ(w->ppComprovanteOS_40().Element("ppPrevisaoOrcamento")->Text, QString::fromUtf8(c.texto)) << c.data;
    }
    // American order, an ISO date or an empty text is no Brazilian date-time: the receipt is not filled.
    for (const char *data : {"01/15/2012", "2012-01-15", ""}) {
        if (w->timOS)
            w->timOS->stop();
        try {
            w->OSComprovante(OSComprovante(base, kNomeQr).replace("\"15/01/2012\"", QStringLiteral("\"%1\"").arg(data)),
                             "[]");
            ADD_FAILURE() << "accepted " << data;
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid date and time").arg(data));
        }
        if (w->timOS) {
            EXPECT_FALSE(w->timOS->isActive()) << data;
        }
    }
}

// The same documents in a child run of this program on a machine installed in English.
TEST(RelatoriosMaquinaInglesa, ServiceOrderReceiptPrintsWithItsDates)
{
    QProcess filho;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *v : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LANGUAGE"})
        env.remove(QString::fromLatin1(v));
    env.insert("LANG", "en_US.UTF-8");
    filho.setProcessEnvironment(env);
    filho.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=RelatoriosQr.CommandDatesAreReadTheBrazilianWayOnAnyMachine"});
    ASSERT_TRUE(filho.waitForFinished(120000));
    const QByteArray saida = filho.readAllStandardOutput();
    EXPECT_EQ(filho.exitCode(), 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains("[  PASSED  ] 1 test")) << saida.toStdString();
}

// ---------------------------------------------------------------- kitchen orders

namespace {

class Comanda : public RelatoriosFixture
{
protected:
    void SetUp() override
    {
        RelatoriosFixture::SetUp();
        if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
            GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
        // The kitchen order goes to the default printer: make it the cups-pdf queue for this process.
        m_printer = qgetenv("PRINTER");
        qputenv("PRINTER", "VelnoriPDF");
        QString host = servidor.Url("/");
        host.chop(1);
        w->Opcoes.WebhookHost = host;
    }
    void TearDown() override
    {
        if (m_printer.isEmpty())
            qunsetenv("PRINTER");
        else
            qputenv("PRINTER", m_printer);
        RelatoriosFixture::TearDown();
    }

    LocalHttpServer servidor;
    QByteArray m_printer;
};

// The webhook calls end as events: the message loop runs until the poll (or the acknowledgements) have ended.
bool EsperarFimDaComanda(TWqPrincipal &w, int ms = 30000)
{
    return EsperarAte([&w] { return !w.ConsultaComandaEmAndamento() && w.ConfirmacoesComandaEmAndamento() == 0; }, ms);
}

QString Valor(const QList<QPair<QString, QString>> &campos, const QString &nome)
{
    for (const auto &c : campos)
        if (c.first == nome)
            return c.second;
    return QStringLiteral("<ausente>");
}

} // namespace

TEST_F(Comanda, PendingOrderPrintsOnceAndIsAcknowledged)
{
    const QString id = QStringLiteral("notion-%1").arg(QDateTime::currentMSecsSinceEpoch());
    servidor.Route("/webhook/botvelnoriprintercozinha",
                   HttpReply::Text(QStringLiteral(R"({"Comanda":"12","Data":"2022-09-01T14:05:00.000Z","WqProduto_Id":"33",)"
                                                  R"("WqProduto_Descricao":"BATATA FRITA M","Obs":"","TelefoneGarcom":"(11) 91234-5678",)"
                                                  R"("Notion_Id":"%1"})")
                                       .arg(id)
                                       .toUtf8(),
                                   "application/json"));
    servidor.Route("/webhook/atualizadadosimpressao", HttpReply::Text("ok"));
    const qint64 desde = QDateTime::currentMSecsSinceEpoch();
    w->TesteWebHook();
    ASSERT_TRUE(EsperarFimDaComanda(*w));

    const QList<HttpRequestRecord> pedidos = servidor.Requests();
    ASSERT_EQ(pedidos.size(), 2);
    EXPECT_EQ(pedidos[0].Path(), "/webhook/botvelnoriprintercozinha");
    EXPECT_EQ(pedidos[0].Method, "POST");
    EXPECT_EQ(Valor(pedidos[0].FormFields(), "wook"), "VelnoriObserver");
    const QString cnpj = Valor(pedidos[0].FormFields(), "cnpj");
    EXPECT_EQ(cnpj.size(), 14);
    EXPECT_TRUE(std::all_of(cnpj.begin(), cnpj.end(), [](QChar ch) { return ch.isDigit(); }));
    EXPECT_EQ(pedidos[1].Path(), "/webhook/atualizadadosimpressao");
    EXPECT_EQ(Valor(pedidos[1].FormFields(), "wook"), "VelnoriObserver");
    EXPECT_EQ(Valor(pedidos[1].FormFields(), "notion_id"), id);
    EXPECT_TRUE(pedidos[1].Body.contains("notion_id="));

    const QString pdf = pdftest::WaitForSpooledPdf("/var/spool/cups-pdf/VELNORI", desde, id);
    ASSERT_FALSE(pdf.isEmpty()) << "the kitchen order did not reach the default printer";
    const QString t = pdftest::PdfToText(pdf);
    EXPECT_IN_ORDER(t, "Velnori Restaurante", "PEDIDO PARA COZINHA", "20220901140500000", "(11) 91234-5678", "Comanda:",
                    "12", "Produto:", "33", "Nome:", "BATATA FRITA M", "Obs.:", "via Pratilo", id);
    EXPECT_TRUE(TemCarimbo(t));
}

TEST_F(Comanda, NoPendingOrderFailsThreeTimesAndPrintsNothing)
{
    struct Caso
    {
        const char *nome;
        HttpReply resposta;
        const char *erro; // in the log line of each failed attempt
    } casos[] = {
        {"objeto vazio", HttpReply::Text("{}", "application/json"), "Comanda"},
        {"texto vazio", HttpReply::Text(""), "Comanda"},
        {"erro do servidor", HttpReply::WithStatus(500), "500"},
    };
    auto falhasNoLog = [this](const char *erro) {
        QFile log(TWqPrincipal::CaminhoLogDoDia(w->Opcoes.PastaBaseLog, QDateTime::currentDateTime()));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        int n = 0;
        for (const QByteArray &linha : log.readAll().split('\n'))
            n += linha.contains("Erro ao consultar: ") && linha.contains(erro);
        return n;
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        servidor.ClearRequests();
        servidor.Route("/webhook/botvelnoriprintercozinha", c.resposta);
        const int antes = falhasNoLog(c.erro);
        QElapsedTimer relogio;
        relogio.start();
        w->TesteWebHook();
        ASSERT_TRUE(EsperarFimDaComanda(*w));
        EXPECT_EQ(servidor.RequestCount("/webhook/botvelnoriprintercozinha"), 3);
        EXPECT_EQ(servidor.RequestCount("/webhook/atualizadadosimpressao"), 0);
        EXPECT_GE(relogio.elapsed(), 1400) << "500 ms after each failed attempt";
        EXPECT_EQ(falhasNoLog(c.erro) - antes, 3) << "three failures logged per poll";
    }
}

TEST_F(Comanda, APollWhoseLogCannotBeWrittenGoesOnAndSchedulesTheNextOne)
{
    ASSERT_TRUE(w->TimerComanda);
    // The daily log cannot be written (a folder stands where the file goes): the poll without a pending
    // order still makes its three attempts, raises nothing and leaves the next poll due.
    QTemporaryDir logs;
    ASSERT_TRUE(QDir().mkpath(TWqPrincipal::CaminhoLogDoDia(logs.path() + "/", QDateTime::currentDateTime())));
    w->Opcoes.PastaBaseLog = logs.path() + "/";
    servidor.Route("/webhook/botvelnoriprintercozinha", HttpReply::Text("{}", "application/json"));
    w->TimerComanda->stop();
    EXPECT_NO_THROW(w->TimerComandaTimer());
    EXPECT_FALSE(w->TimerComanda->isActive()) << "the next poll counts from the end of this one";
    ASSERT_TRUE(EsperarFimDaComanda(*w));
    EXPECT_EQ(servidor.RequestCount("/webhook/botvelnoriprintercozinha"), 3);
    EXPECT_TRUE(w->TimerComanda->isActive()) << "polling goes on after the failed poll";
}

// The timer comes due while a poll that its test button started is under way: no second poll starts, and
// the timer's polls go on after it (the timer was stopped and nothing would ever start it again).
TEST_F(Comanda, ATimerDueDuringAButtonsPollKeepsPollingAfterIt)
{
    ASSERT_TRUE(w->TimerComanda);
    HttpReply semComanda = HttpReply::Text("{}", "application/json");
    semComanda.DelayMs = 300;
    servidor.Route("/webhook/botvelnoriprintercozinha", semComanda);
    w->Button5Click();
    ASSERT_TRUE(w->ConsultaComandaEmAndamento());
    w->TimerComandaTimer();
    ASSERT_TRUE(EsperarFimDaComanda(*w));
    EXPECT_EQ(servidor.RequestCount("/webhook/botvelnoriprintercozinha"), 3) << "one poll at a time";
    EXPECT_TRUE(w->TimerComanda->isActive()) << "no kitchen order would print again until the agent restarts";
}

TEST_F(Comanda, AcknowledgementFailuresAreOnlyRetried)
{
    servidor.Route("/webhook/atualizadadosimpressao", HttpReply::WithStatus(404));
    w->AtualizaImpressaoWebHook("abc");
    ASSERT_TRUE(EsperarFimDaComanda(*w));
    EXPECT_EQ(servidor.RequestCount("/webhook/atualizadadosimpressao"), 3);
    // The sample order of the test button: printed, then acknowledged (here refused three times).
    servidor.ClearRequests();
    const qint64 desde = QDateTime::currentMSecsSinceEpoch();
    w->btnImprimeComandaCozinhaClick();
    ASSERT_TRUE(EsperarFimDaComanda(*w));
    EXPECT_EQ(servidor.RequestCount("/webhook/atualizadadosimpressao"), 3);
    EXPECT_FALSE(pdftest::WaitForSpooledPdf("/var/spool/cups-pdf/VELNORI", desde, "BATATA FRITA M").isEmpty());
    // An array without an order raises at once.
    EXPECT_THROW(w->ComandaCozinha("[]"), Exception);
}

// Closing the agent while an order's acknowledgement is under way: it gets a few seconds, not its time-outs;
// one cut short leaves a line saying that its order printed and may print again.
TEST_F(Comanda, ClosingDuringAnAcknowledgementWaitsSecondsAtMost)
{
    const QString amostra = QStringLiteral("a1b2c3d4-0000-4000-8000-000000000033");
    HttpReply rapida = HttpReply::Text("ok");
    rapida.DelayMs = 300;
    struct Caso
    {
        const char *nome;
        HttpReply confirmacao;
        int esperaMs;
        bool cortada;
        int maxMs;
    } casos[] = {
        {"acknowledgement that never ends", HttpReply::Hanging(), 1000, true, 2500},
        {"acknowledgement that ends within the wait", rapida, 5000, false, 2500},
    };
    auto linhasDeCorte = [this, &amostra] {
        QFile log(TWqPrincipal::CaminhoLogDoDia(w->Opcoes.PastaBaseLog, QDateTime::currentDateTime()));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return int(QString::fromLatin1(log.readAll()).count(QStringLiteral("Comanda ") + amostra + QStringLiteral(" impressa")));
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        servidor.ClearRequests();
        servidor.Route("/webhook/atualizadadosimpressao", c.confirmacao);
        const int antes = linhasDeCorte();
        w->btnImprimeComandaCozinhaClick();
        ASSERT_EQ(w->ConfirmacoesComandaEmAndamento(), 1);
        ASSERT_TRUE(servidor.WaitForRequests(1));
        QElapsedTimer relogio;
        relogio.start();
        w->EncerrarComandas(c.esperaMs);
        EXPECT_LT(relogio.elapsed(), c.maxMs);
        EXPECT_EQ(w->ConfirmacoesComandaEmAndamento(), 0);
        EXPECT_EQ(linhasDeCorte() - antes, c.cortada ? 1 : 0);
        EXPECT_EQ(servidor.RequestCount("/webhook/atualizadadosimpressao"), 1);
    }
}

// An acknowledgement whose every attempt failed leaves one line saying so (its order may print again), as its attempts
// end, whether the agent goes on or closes after; closing in the pause after the last failed attempt cut nothing,
// so that line is the same, never one saying that the closing interrupted it.
TEST_F(Comanda, AnAcknowledgementWhoseEveryAttemptFailedSaysSoOnce)
{
    servidor.Route("/webhook/atualizadadosimpressao", HttpReply::WithStatus(404));
    auto linhas = [this] {
        QFile log(TWqPrincipal::CaminhoLogDoDia(w->Opcoes.PastaBaseLog, QDateTime::currentDateTime()));
        return log.open(QIODevice::ReadOnly) ? QString::fromLatin1(log.readAll()).split(QStringLiteral("\r\n"))
                                             : QStringList();
    };
    const struct
    {
        const char *nome;
        bool fecharNaPausa; // else the attempts end first
    } casos[] = {{"closing in the pause after the last failure", true}, {"closing once the attempts have ended", false}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        servidor.ClearRequests();
        const QString id = QStringLiteral("falhou-%1").arg(QDateTime::currentMSecsSinceEpoch());
        const int falhasAntes = int(linhas().filter(QStringLiteral("Erro ao consultar: ")).size());
        w->AtualizaImpressaoWebHook(id);
        // The third failure is logged, and the pause after it (500 ms) begins.
        EsperarAte([&] { return linhas().filter(QStringLiteral("Erro ao consultar: ")).size() >= falhasAntes + 3; }, 20000);
        ASSERT_EQ(servidor.RequestCount("/webhook/atualizadadosimpressao"), 3);
        if (c.fecharNaPausa) {
            ASSERT_EQ(w->ConfirmacoesComandaEmAndamento(), 1) << "the pause after the last failure was over already";
        } else {
            ASSERT_TRUE(EsperarFimDaComanda(*w));
            EXPECT_EQ(linhas().filter(QStringLiteral("Comanda ") + id).size(), 1) << "not said as the attempts ended";
        }
        w->EncerrarComandas(5000);
        EXPECT_EQ(w->ConfirmacoesComandaEmAndamento(), 0);
        const QStringList sobre = linhas().filter(QStringLiteral("Comanda ") + id);
        ASSERT_EQ(sobre.size(), 1) << linhas().join('\n').toStdString();
        EXPECT_TRUE(sobre[0].endsWith(QStringLiteral("Comanda %1 impressa, mas a confirmação da impressão ao webhook "
                                                     "falhou: ela pode ser impressa de novo")
                                          .arg(id)))
            << sobre[0].toStdString();
        EXPECT_TRUE(linhas().filter(QStringLiteral("Tentativas encerradas")).isEmpty());
        EXPECT_EQ(servidor.RequestCount("/webhook/atualizadadosimpressao"), 3);
    }
}

// The same when the application quits: its end waits for the acknowledgement a few seconds at most.
TEST_F(Comanda, QuittingTheApplicationEndsTheAcknowledgementsUnderWay)
{
    if (qEnvironmentVariableIsSet("VELNORI_TESTE_FECHAMENTO_COMANDA")) {
        servidor.Route("/webhook/atualizadadosimpressao", HttpReply::Hanging());
        w->btnImprimeComandaCozinhaClick();
        ASSERT_EQ(w->ConfirmacoesComandaEmAndamento(), 1);
        QTimer::singleShot(300, [] { QCoreApplication::quit(); });
        QElapsedTimer relogio;
        relogio.start();
        QCoreApplication::exec();
        EXPECT_LT(relogio.elapsed(), 8000) << "never the acknowledgement's own time-outs";
        EXPECT_EQ(w->ConfirmacoesComandaEmAndamento(), 0);
        QFile log(TWqPrincipal::CaminhoLogDoDia(w->Opcoes.PastaBaseLog, QDateTime::currentDateTime()));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString texto = QString::fromLatin1(log.readAll());
        EXPECT_TRUE(texto.contains(QStringLiteral("Comanda a1b2c3d4-0000-4000-8000-000000000033 impressa"))) << texto.toStdString();
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELNORI_TESTE_FECHAMENTO_COMANDA"), QStringLiteral("1"));
    const TTesteNoFilho filho = RodarNoFilho(env);
    EXPECT_TRUE(filho.Passou) << filho.Saida.toStdString();
}
