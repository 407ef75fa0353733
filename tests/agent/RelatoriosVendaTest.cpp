// The documents filled without a QR picture: payment booklet, billing mirror / conditional sale, receipt;
// the hand-over to the sales print timer and its printing.

#include "AgentFixture.h"
#include "AmostrasRelatorios.h"
#include "RelatoriosFixture.h"

#include "platform/PdvException.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>
#include <QTimer>

using namespace amostras;

namespace {

const QString kDeclaracao = QStringLiteral(
    "Declaro para os devidos fins que as mercadorias que estou recebendo em condicional estão em perfeito estado, "
    "pois as conferi em conjunto com a vendedora e se qualquer delas apresentar danos quando da devolução esses "
    "serão de minha e única inteira responsabilidade. Por isso, obrigo-me desde já a adquiri-la. As referidas "
    "mercadorias serão devolvidas no prazo máximo de 24 horas ou será formalizada a venda passando este documento "
    "de autorização de condicional por mim assinado a ter valor de título extrajudicial. ");

QString Simplificar(const QString &s) { return s.simplified(); }

// The daily log's lines, read as the agent's process tests read them.
struct DiarioDeLog : AgentFixture {
    using AgentFixture::ReadLogLines;
};

} // namespace

using RelatoriosVenda = RelatoriosFixture;

TEST_F(RelatoriosVenda, PaymentBookletPrintsHeaderItemsTotalsAndInstalments)
{
    w->Carne(Carne, CarneProdutos, CarneReceber);
    EXPECT_EQ(w->TipoImpressao, "Carne");
    const QString t = Texto(w->ppCarnetPagamentos40());
    EXPECT_IN_ORDER(t, "CARNÊ DE PAGAMENTOS", "Beta Comércio de Periféricos Ltda", "CNPJ: 11.222.333/0001-81", "VENDA",
                    "987654654", "15/01/2020", "root", "Cliente:", "José da Silva", "Vendedor:", "Ana Paula",
                    "Descrição do Produto", "Qtd", "Vlr Unitário", "Total", "MOUSE OPTICO USB", "ID:", "01", "2", "25,00",
                    "50,00", "MOUSE SEM FIO", "TECLADO ABNT2", "14,65", "Total Bruto", "10989,65", "Total Descontos:",
                    "2,05%", "9,65", "Total Liquido:", "99,65", "Total de Itens 3", "NÃO É DOCUMENTO FISCAL",
                    "PARCELAMENTOS", "Id", "Etapa", "Cobrança", "Vencimento", "Valor", "101", "01/03", "Dinheiro",
                    "15/08/2021", "33,22", "__________", "102", "02/03", "Duplicata", "17/08/2021", "103", "03/03",
                    "Cartão", "19/08/2021", "33,21", "__________");
    EXPECT_EQ(t.count("__________"), 3);
    EXPECT_TRUE(TemCarimbo(t));
}

TEST_F(RelatoriosVenda, BillingMirrorAndConditionalSale)
{
    struct Caso
    {
        const char *nome;
        QString obs;
        bool condicional;
        QString cabecalho;
        bool declaracao;
    } casos[] = {
        {"espelho", QStringLiteral("Entregar pela manhã"), false, QStringLiteral("Retirada de estoque"), false},
        {"condicional", QStringLiteral("Entregar pela manhã"), true, QStringLiteral("CONDICIONAL"), true},
        {"condicional sem obs", QString(), true, QStringLiteral("CONDICIONAL"), true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        w->EspelhoFaturamento(Condicional(c.obs), Produtos, c.condicional);
        EXPECT_EQ(w->TipoImpressao, "EspelhoFaturamento");
        const QString obsMemo = w->ppEF().Element("ppEF_Obs")->Text;
        if (c.condicional && !c.obs.isEmpty())
            EXPECT_TRUE(obsMemo.startsWith(c.obs + "\n\n Declaro")) << obsMemo.toStdString();
        else if (c.condicional)
            EXPECT_TRUE(obsMemo.startsWith(" Declaro")) << obsMemo.toStdString();
        else
            EXPECT_EQ(obsMemo, c.obs);
        const QString t = Texto(w->ppEF());
        EXPECT_IN_ORDER(t, "Delta Modas", "Delta Confecções Ltda", "CNPJ: 11.222.333/0001-81", c.cabecalho, "Nº",
                        "987654654", "15/01/2020", "Admin", "Cliente:", "Luiza Mendes", "MOUSE OPTICO USB", "01",
                        "989,00", "9.128,00", "TECLADO ABNT2", "871,65", "Total Bruto", "10.989,65", "12,05%",
                        "1.239,65", "1.299,65", "Total de Itens 3", "NÃO É DOCUMENTO FISCAL", "Assinatura", "Endereço:",
                        "Rua XV de Novembro", "45", "Bairro:", "Centro", "(19) 3030-4040", "Loja 2",
                        "NÃO É VALIDO COMO RECIBO", "NÃO COMPROVA PAGAMENTO");
        EXPECT_EQ(t.contains("Retirada de estoque"), !c.condicional);
        if (c.declaracao) {
            // The declaration ends with a blank: its last printed line is the memo's last and ends the
            // paragraph (left as it is, not spread over the width), with no empty line after it.
            const QList<TRptPage> paginas = w->ppEF().Prepare();
            const TRptItem *obs = ItemDe(paginas, "ppEF_Obs");
            ASSERT_TRUE(obs);
            EXPECT_TRUE(obs->Lines.last().trimmed().endsWith("extrajudicial.")) << obs->Lines.join('|').toStdString();
            EXPECT_TRUE(obs->ParagraphEnds.last());
        }
        EXPECT_EQ(Simplificar(t).contains(Simplificar(kDeclaracao)), c.declaracao);
        if (!c.obs.isEmpty())
            EXPECT_IN_ORDER(t, c.obs, c.declaracao ? QStringLiteral("Declaro") : QStringLiteral("Assinatura"));
    }
}

TEST_F(RelatoriosVenda, ReceiptKeepsMarksAndPushesTheReferenceBelowALongAmountInWords)
{
    w->ImprimirRecibo(Recibo());
    EXPECT_EQ(w->TipoImpressao, "Recibo");
    const QString t = Texto(w->ppRecibo());
    EXPECT_IN_ORDER(t, "Gama Materiais", "Gama Materiais de Construção Ltda", "11.222.333/0001-81", "RECIBO",
                    "01/01/2021 15:35:21", "Admin", "#####500,25##", "Recebi de", "000123 - Pedro Alves",
                    "123.456.789-09", "A supra", "Referente", "Campinas, 01 de janeiro de 2021", "Assinatura",
                    "Obrigado e volte sempre!");
    // The amount in words is justified to the full width, its last line too.
    EXPECT_TRUE(Simplificar(t).contains("A supra quantia de #Quinhentos e vinte e cinco reais#"));
    EXPECT_FALSE(t.contains("CNPJ:")) << "the company tax number has no prefix on the receipt";

    // A long amount in words takes several lines and the reference moves down below it.
    const QString longa = QStringLiteral("A supra quantia de #Quinhentos mil duzentos e trinta e quatro reais e "
                                         "noventa e nove centavos pagos em moeda corrente do país e em cheques#");
    w->ImprimirRecibo(Recibo(longa));
    const QList<TRptPage> paginas = w->ppRecibo().Prepare();
    const TRptItem *quantia = ItemDe(paginas, "ppRecibo_QuantiaExtenso");
    const TRptItem *referente = ItemDe(paginas, "ppRecibo_Referente");
    ASSERT_TRUE(quantia && referente);
    EXPECT_GE(quantia->Lines.size(), 2);
    // (The layout overlaps the two boxes by 0.05 mm by design.)
    EXPECT_GE(referente->Box.top(), quantia->Box.top() + quantia->Lines.size() * RptLineHeight(quantia->Font) - 0.1);
}

TEST_F(RelatoriosVenda, MissingKeyEndsTheFillNamingTheKeyAndNothingWaits)
{
    struct Caso
    {
        const char *nome;
        std::function<void()> fill;
        const char *chave;
    } casos[] = {
        {"carnê", [&] { w->Carne(QString(Carne).replace("\"Vendedor_Nome\"", "\"Vendedor\""), CarneProdutos, CarneReceber); },
         "Vendedor_Nome"},
        {"espelho", [&] { w->EspelhoFaturamento(Condicional().replace("\"NumeroPedido\"", "\"Numero\""), Produtos, false); },
         "NumeroPedido"},
        {"recibo", [&] { w->ImprimirRecibo(Recibo().replace("\"QuantiaExtenso\"", "\"Quantia\"")); }, "QuantiaExtenso"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        w->TipoImpressao = "PedidoVendaDraft";
        try {
            c.fill();
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.chave))) << e.Message().toStdString();
        }
        EXPECT_EQ(w->TipoImpressao, "PedidoVendaDraft") << "the document must not wait for printing";
        if (w->timVenda) {
            EXPECT_FALSE(w->timVenda->isActive());
        }
        EXPECT_EQ(w->TrabalhosEmEspera(), 0) << "a print waits in the line";
    }
    // A date that the regional format cannot read also ends the fill.
    EXPECT_THROW(w->Carne(QString(Carne).replace("15/01/2020", ""), CarneProdutos, CarneReceber), Exception);
}

TEST_F(RelatoriosVenda, LogoComesFromTheSettingsWhenAPathIsGiven)
{
    QImage logo(40, 10, QImage::Format_RGB32);
    logo.fill(Qt::black);
    const QString arquivo = Pasta() + "/logo.png";
    ASSERT_TRUE(logo.save(arquivo));
    w->Carne(Carne, CarneProdutos, CarneReceber);
    EXPECT_TRUE(w->ppCarnetPagamentos40().Element("ppCarnetImagemLogo")->Picture.isNull());
    DefinirLogotipo(arquivo);
    w->Carne(Carne, CarneProdutos, CarneReceber);
    EXPECT_EQ(w->ppCarnetPagamentos40().Element("ppCarnetImagemLogo")->Picture.size(), QSize(40, 10));
    // An empty path leaves the picture as it was.
    DefinirLogotipo(QString());
    w->EspelhoFaturamento(Condicional(), Produtos, false);
    EXPECT_TRUE(w->ppEF().Element("ppEF_Logotipo")->Picture.isNull());
}

TEST_F(RelatoriosVenda, WaitingDocumentsShareOneLogoReadAgainWhenItsFileChanges)
{
    // Each waiting document holds its own copy of its template: a shop's logo of some megapixels decoded
    // into every one of them took gigabytes for a hundred documents waiting behind an open preview.
    const QString arquivo = Pasta() + "/logo.png";
    const auto gravarLogo = [&](QSize tamanho, Qt::GlobalColor cor) {
        QImage logo(tamanho, QImage::Format_RGB32);
        logo.fill(cor);
        ASSERT_TRUE(logo.save(arquivo));
    };
    gravarLogo({400, 100}, Qt::black);
    DefinirLogotipo(arquivo);
    const auto logoDe = [&](TRptReport &r, const char *elemento) -> const QImage & {
        return r.Element(QString::fromLatin1(elemento))->Picture;
    };
    w->Carne(Carne, CarneProdutos, CarneReceber);
    TRptReport *primeiro = &w->ppCarnetPagamentos40();
    w->Carne(Carne, CarneProdutos, CarneReceber);
    w->EspelhoFaturamento(Condicional(), Produtos, false);
    ASSERT_EQ(w->ImpressoesPendentes(), 3);
    ASSERT_NE(&w->ppCarnetPagamentos40(), primeiro);
    const uchar *pixels = logoDe(*primeiro, "ppCarnetImagemLogo").constBits();
    EXPECT_EQ(logoDe(w->ppCarnetPagamentos40(), "ppCarnetImagemLogo").constBits(), pixels);
    EXPECT_EQ(logoDe(w->ppEF(), "ppEF_Logotipo").constBits(), pixels);
    // A logo file replaced (another size) is what the next document shows; the waiting ones keep theirs.
    gravarLogo({300, 60}, Qt::red);
    w->Carne(Carne, CarneProdutos, CarneReceber);
    EXPECT_EQ(logoDe(w->ppCarnetPagamentos40(), "ppCarnetImagemLogo").size(), QSize(300, 60));
    EXPECT_EQ(logoDe(w->ppCarnetPagamentos40(), "ppCarnetImagemLogo").pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(logoDe(*primeiro, "ppCarnetImagemLogo").size(), QSize(400, 100));
    // A logo path that cannot be read still ends the fill with the picture's error.
    DefinirLogotipo(Pasta() + "/nao-existe.png");
    EXPECT_THROW(w->Carne(Carne, CarneProdutos, CarneReceber), Exception);
}

TEST_F(RelatoriosVenda, WithAPrinterConfiguredTheDocumentGoesToTheQueue)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    DefinirImpressora("VelnoriPDF");
    const QString marca = QStringLiteral("Cliente %1").arg(QDateTime::currentMSecsSinceEpoch());
    const qint64 desde = QDateTime::currentMSecsSinceEpoch();
    w->Carne(QString(Carne).replace("José da Silva", marca), CarneProdutos, CarneReceber);
    w->timVendaTimer();
    const QString pdf = pdftest::WaitForSpooledPdf("/var/spool/cups-pdf/VELNORI", desde, marca);
    ASSERT_FALSE(pdf.isEmpty()) << "no PDF with the document in the cups-pdf folder";
    EXPECT_TRUE(pdftest::PdfToText(pdf).contains("PARCELAMENTOS"));
}

TEST_F(RelatoriosVenda, WithoutAPrinterEachFilledDocumentOpensItsPreviewInTurn)
{
    DefinirImpressora(QString());
    w->Carne(Carne, CarneProdutos, CarneReceber);
    w->ImprimirRecibo(Recibo());
    QStringList titulos;
    int maximizadas = 0;
    QTimer responder;
    QObject::connect(&responder, &QTimer::timeout, [&] {
        if (auto *dlg = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget())) {
            titulos << dlg->windowTitle();
            maximizadas += dlg->isMaximized();
            dlg->reject();
        }
    });
    responder.start(300);
    w->timVendaTimer();
    responder.stop();
    // The booklet waited and the receipt did not take its place: both previews, one after the other.
    EXPECT_EQ(titulos, (QStringList{"Relatório", "Relatório"}));
    EXPECT_EQ(maximizadas, 2);
    EXPECT_EQ(w->ImpressoesPendentes(), 0);
    // Nothing waits any more; a timer run shows nothing. The check belongs to this test: should it not have
    // fired by the end, it goes with its context instead of writing into a later test's stack.
    bool outra = false;
    QObject contexto;
    QTimer::singleShot(300, &contexto, [&] {
        if (auto *dlg = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget())) {
            outra = true;
            dlg->reject();
        }
    });
    w->TipoImpressao = "PedidoVendaDraft";
    w->timVendaTimer();
    w->timOSTimer();
    QApplication::processEvents();
    EXPECT_FALSE(outra);
}

TEST_F(RelatoriosVenda, PerPrintListsAreFreedOnceAndTemplatesDoNotKeepThem)
{
    DefinirImpressora(QString());
    auto fecharPreview = [] {
        QTimer::singleShot(200, [] {
            if (auto *dlg = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget()))
                dlg->reject();
        });
    };
    // Booklet printed, then a billing mirror printed: each run frees only its own lists; then a booklet
    // without rows must not read the freed lists of the first one (ASan checks this).
    w->Carne(Carne, CarneProdutos, CarneReceber);
    fecharPreview();
    w->timVendaTimer();
    EXPECT_EQ(w->ppCarnetPagamentos40().DataPipeline, nullptr);
    EXPECT_EQ(w->ppCarnetPagamentos40().Element("ppCarnetProduto_Nome")->DataPipeline, nullptr);
    w->EspelhoFaturamento(Condicional(), Produtos, true);
    fecharPreview();
    w->timVendaTimer();
    w->Carne(Carne, "[]", "[]");
    const QString t = Texto(w->ppCarnetPagamentos40());
    EXPECT_FALSE(t.contains("MOUSE"));
    EXPECT_FALSE(t.contains("__________"));
    EXPECT_TRUE(t.contains("PARCELAMENTOS"));
}

TEST_F(RelatoriosVenda, TheSalesTimerPrintsByItselfOnceEnabled)
{
    if (!w->timVenda)
        GTEST_SKIP() << "the window creates no print timers yet";
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    DefinirImpressora("VelnoriPDF");
    w->timVenda->blockSignals(false);
    const QString marca = QStringLiteral("Recibo %1").arg(QDateTime::currentMSecsSinceEpoch());
    const qint64 desde = QDateTime::currentMSecsSinceEpoch();
    w->ImprimirRecibo(Recibo().replace("000123 - Pedro Alves", marca));
    EXPECT_TRUE(w->timVenda->isActive());
    const QString pdf = pdftest::WaitForSpooledPdf("/var/spool/cups-pdf/VELNORI", desde, marca);
    EXPECT_FALSE(pdf.isEmpty());
    EXPECT_FALSE(w->timVenda->isActive()) << "one enabling prints once";
}

TEST_F(RelatoriosVenda, AnOpenPreviewKeepsItsItemsWhileAnotherSaleIsFilled)
{
    // No printer: the first sale waits in its preview while a second one is filled (a command arriving
    // meanwhile). The first one's pages must still hold its own items, and both must print.
    DefinirImpressora(QString());
    w->EspelhoFaturamento(Condicional(), Produtos, false);
    TRptReport *primeiro = &w->ppEF();
    QStringList titulos;
    QString textoPrimeiro;
    QTimer responder;
    QObject::connect(&responder, &QTimer::timeout, [&] {
        auto *dlg = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        titulos << dlg->windowTitle();
        if (titulos.size() == 1) {
            w->EspelhoFaturamento(Condicional(), QString(Produtos).replace("MOUSE", "CADEIRA"), true);
            w->Carne(Carne, CarneProdutos, "[]");
            textoPrimeiro = Texto(*primeiro, "primeiro");
        }
        dlg->reject();
    });
    responder.start(200);
    w->timVendaTimer();
    responder.stop();
    EXPECT_IN_ORDER(textoPrimeiro, "Retirada de estoque", "MOUSE OPTICO USB", "MOUSE SEM FIO", "TECLADO ABNT2");
    EXPECT_FALSE(textoPrimeiro.contains("CADEIRA"));
    EXPECT_EQ(titulos.size(), 3) << "the first sale, then the two filled while it was on screen";
    EXPECT_EQ(w->ImpressoesPendentes(), 0);
    // The last filled copy of the template is the one shown now, its lists gone with its print.
    EXPECT_NE(&w->ppEF(), primeiro);
    EXPECT_EQ(w->ppEF().DataPipeline, nullptr);
}

TEST_F(RelatoriosVenda, ACommandReadWhileAnotherIsBeingFilledPrintsAfterIt)
{
    // A fill lets the message loop run near its end, where the next command may be read and filled, and where
    // the print timer may fire and open a preview. Either way the documents print in the order their
    // commands came in.
    DefinirImpressora(QString());
    // Run once inside the next preview, before it is closed.
    std::function<void()> naPrevia;
    QTimer responder;
    QObject::connect(&responder, &QTimer::timeout, [&] {
        if (auto *dlg = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget())) {
            if (const auto f = std::exchange(naPrevia, nullptr))
                f();
            dlg->reject();
        }
    });
    responder.start(50);
    struct Caso {
        const char *nome;
        std::function<void()> enviar;
        QStringList impressos;
    } casos[] = {
        {"a command read inside the receipt's fill",
         [&] {
             QTimer::singleShot(0, [&] { w->Carne(Carne, CarneProdutos, CarneReceber); });
             w->ImprimirRecibo(Recibo());
         },
         {"Imprimindo Recibo", "Imprimindo Carne"}},
        {"the timer firing inside the receipt's fill, a command read while the mirror's preview is open",
         [&] {
             w->EspelhoFaturamento(Condicional(), Produtos, false);
             naPrevia = [&] { w->Carne(Carne, CarneProdutos, CarneReceber); };
             QTimer::singleShot(0, [&] { w->timVendaTimer(); });
             w->ImprimirRecibo(Recibo());
         },
         {"Imprimindo EspelhoFaturamento", "Imprimindo Recibo", "Imprimindo Carne"}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const qsizetype antes = DiarioDeLog::ReadLogLines(Pasta() + "/log").filter("Imprimindo").size();
        c.enviar();
        w->timVendaTimer();
        EXPECT_EQ(DiarioDeLog::ReadLogLines(Pasta() + "/log").filter("Imprimindo").mid(antes), c.impressos);
        EXPECT_EQ(w->ImpressoesPendentes(), 0);
    }
    responder.stop();
}
