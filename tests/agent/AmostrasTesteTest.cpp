// The test tab's sample buttons, clicked on the real window: report documents printed on the cups-pdf queue,
// labels delivered to a TCP listener standing in for the label printer, the draft order in its preview.

#include "AgentFixture.h"

#include "platform/RDprintPreview.h"
#include "support/Esperar.h"
#include "support/ImagensTeste.h"
#include "support/LocalHttpServer.h"
#include "support/ModalAnswer.h"
#include "support/OuvinteTcp.h"
#include "support/PdfText.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QString kSpoolPdf = QStringLiteral("/var/spool/cups-pdf/VELNORI");


class AmostrasTeste : public AgentFixture
{
protected:
    void SetUp() override
    {
        AgentFixture::SetUp();
        m_locale = QLocale();
        m_pasta = QDir::currentPath();
        ASSERT_TRUE(m_dir.isValid());
        QDir::setCurrent(m_dir.path()); // the QR pictures are saved in the current folder
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        w = std::make_unique<TWqPrincipal>(Opcoes());
        QuietTimers(*w);
        w->PausaLinhaArgoxMs = 0;
        w->PausaEtiquetaElginMs = 0;
        w->PausaEtiquetaDinamicaMs = 0;
        w->Configuracoes.ImpressoraPadrao = QStringLiteral("VelnoriPDF");
        w->Configuracoes.CaminhoLogotipo.clear();
        w->Configuracoes.CaminhoLPT = QStringLiteral("TCP:127.0.0.1:%1").arg(ouvinte.Porta());
        servidor.SetHandler([](const HttpRequestRecord &r) {
            return r.Path().startsWith("/uploads/qrcode/qrcode_") ? HttpReply::Text(PngQrTeste(), "image/png")
                                                                  : HttpReply::WithStatus(404);
        });
        w->EnderecoQrCodeAmostras = servidor.Url(QStringLiteral("/uploads/qrcode/"));
    }
    void TearDown() override
    {
        w.reset();
        QDir::setCurrent(m_pasta);
        QLocale::setDefault(m_locale);
        AgentFixture::TearDown();
    }

    // The bytes of the next label job the listener got (whose connection may have closed before this is asked: a job
    // ends once the printer took its last row).
    QByteArray ProximoJob()
    {
        const int n = ++m_jobs;
        if (!ouvinte.Esperar(n, 10000))
            return {};
        return ouvinte.recebidos.value(n - 1);
    }
    int m_jobs = 0;

    QTemporaryDir m_dir;
    QString m_pasta;
    QLocale m_locale;
    LocalHttpServer servidor;
    OuvinteTcp ouvinte;
    std::unique_ptr<TWqPrincipal> w;
};

// Clicks a button, lets what waits its turn run (a report document's print comes right after its fill) and
// answers what its handler shows with the window's own error box: none expected.
void Clicar(TWqPrincipal &w, QPushButton *b)
{
    b->click();
    EsperarAte([&w] { return w.TrabalhosEmEspera() == 0 && !w.TrabalhoEmAndamento(); }, 60000);
    for (QMessageBox *caixa : w.findChildren<QMessageBox *>()) {
        ADD_FAILURE() << b->objectName().toStdString() << ": " << caixa->text().toStdString();
        caixa->close();
        caixa->deleteLater();
    }
}

} // namespace

// Each report button fills its document with the sample; each prints right after its fill, on the cups-pdf queue,
// where each PDF holds the sample's values. The conditional-sale button prints the conditional-sale form.
TEST_F(AmostrasTeste, ReportButtonsPrintTheirSamplesOnTheQueue)
{
    if (QPrinterInfo::printerInfo(QStringLiteral("VelnoriPDF")).isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    struct Caso
    {
        QPushButton *botao;
        QString marca; // a text only this document holds
        QStringList valores;
    };
    const Caso casos[] = {
        {w->btnImprimir, QStringLiteral("Rafael Teixeira"),
         {QStringLiteral("987654654"), QStringLiteral("15/01/2020"), QStringLiteral("não funciona"),
          QStringLiteral("15/01/2012"), QStringLiteral("3 Baterias"), QStringLiteral("1 Bolsa"), QStringLiteral("root")}},
        {w->Button1, QStringLiteral("Instalação do sistema operacional"),
         {QStringLiteral("15/01/2020"), QStringLiteral("16/01/2020"), QStringLiteral("17/01/2020"),
          QStringLiteral("18/01/2020"), QStringLiteral("321,45"), QStringLiteral("Formatação"), QStringLiteral("Limpeza")}},
        {w->btnOv, QStringLiteral("Avenida Sete de Setembro"),
         {QStringLiteral("987654654"), QStringLiteral("16/01/2021"), QStringLiteral("10989,65"), QStringLiteral("2,05"),
          QStringLiteral("99,65"), QStringLiteral("750,49"), QStringLiteral("751,97"), QStringLiteral("51,98"),
          QStringLiteral("MOUSE OPTICO USB"), QStringLiteral("9.128,00"), QStringLiteral("TECLADO ABNT2")}},
        {w->btnCarnet, QStringLiteral("19/08/2021"),
         {QStringLiteral("01/03"), QStringLiteral("03/03"), QStringLiteral("15/08/2021"), QStringLiteral("17/08/2021"),
          QStringLiteral("Dinheiro"), QStringLiteral("Duplicata"), QStringLiteral("MOUSE SEM FIO")}},
        {w->Button2, QStringLiteral("Lucas Fernandes Velnori"),
         {QStringLiteral("Admin"), QStringLiteral("01/01/2021 15:35:21"), QStringLiteral("###500,25#"),
          QStringLiteral("Quinhentos e vinte e cinco reais")}},
        {w->btnEspelhoFaturamento, QStringLiteral("Beatriz Lopes Velnori"),
         {QStringLiteral("CONDICIONAL"), QStringLiteral("Declaro para os devidos fins"), QStringLiteral("10.989,65"),
          QStringLiteral("1.239,65"), QStringLiteral("12,05"), QStringLiteral("1.299,65"), QStringLiteral("TECLADO ABNT2")}},
    };
    const qint64 desde = QDateTime::currentMSecsSinceEpoch();
    for (const Caso &c : casos) {
        Clicar(*w, c.botao);
        EXPECT_EQ(w->ImpressoesPendentes(), 0) << c.botao->objectName().toStdString() << ": printed in its turn";
    }
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.botao->objectName().toStdString());
        const QString pdf = pdftest::WaitForSpooledPdf(kSpoolPdf, desde, c.marca, 60000);
        ASSERT_FALSE(pdf.isEmpty()) << "no PDF holding " << c.marca.toStdString();
        const QString texto = pdftest::PdfToText(pdf).simplified();
        for (const QString &v : c.valores)
            EXPECT_TRUE(texto.contains(v)) << v.toStdString() << "\n" << texto.toStdString();
    }
    // The plain billing mirror's heading is not what the conditional-sale button prints.
    const QString condicional = pdftest::WaitForSpooledPdf(kSpoolPdf, desde, QStringLiteral("Beatriz Lopes Velnori"), 1000);
    EXPECT_FALSE(pdftest::PdfToText(condicional).contains(QStringLiteral("Retirada de estoque")));
}

// The label buttons send their samples to the label port, one job each.
TEST_F(AmostrasTeste, LabelButtonsDeliverTheirSamplesToThePrinter)
{
    struct Caso
    {
        QPushButton *botao;
        QList<QPair<QByteArray, int>> trechos; // text and how often it occurs in the job
    };
    const Caso casos[] = {
        {w->btnEtiquetaArgoxEan13, {{"EMPRESA XXX", 6}, {"R$ 51,22", 3}, {"R$ 60,22", 3}}},
        // The two service-order labels, printed once: columns 2 and 3 of one row.
        {w->btnOsEtiquetaArgox, {{"Cliente de Teste", 2}}},
        {w->Button4, {{"PP 21312", 1}, {"velnori.example", 1}}},
        {w->btnImpEtiqElginL42DT, {{"BANQUETA 17 BAR ENC", 1}, {"CHAPA LISA ALTA PES", 1}, {"0223 123", 1}, {"51,22", 1}}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.botao->objectName().toStdString());
        Clicar(*w, c.botao);
        const QByteArray job = ProximoJob();
        ASSERT_FALSE(job.isEmpty()) << LogLines().join('\n').toStdString();
        for (const auto &[texto, vezes] : c.trechos)
            EXPECT_EQ(job.count(texto), vezes) << texto.toStdString() << "\n" << job.toStdString();
    }
    EXPECT_EQ(ouvinte.recebidos.size(), 4);
}

// The dynamic-label button offers the five layouts in order; items 1 and 2 are announced first; each sample
// prints in normal orientation ("Normal" is no accepted orientation text); a cancelled choice prints nothing.
TEST_F(AmostrasTeste, DynamicLabelButtonRunsTheChosenSample)
{
    const QStringList captions = {QStringLiteral("PPLB - Elgin L42 térmica 1 coluna sem código de barras"),
                                  QStringLiteral("PPLA - Argox 3 colunas com código de barras"),
                                  QStringLiteral("PPLA - Argox 3 colunas com QRCode"),
                                  QStringLiteral("PPLB - Zebra 3 colunas com preço cortante"),
                                  QStringLiteral("PPLB - Elgin L42 térmica 1 coluna com QRCode LVT")};
    struct Caso
    {
        int item;
        QString aviso;
        QList<QPair<QByteArray, int>> trechos;
    };
    const Caso casos[] = {
        // PPLB text records "A<h>,<v>,<rotation>,...": rotation 0 everywhere.
        {0, QString(), {{"A304,1,0,2,1,2,N,\"EMPRESA DE TESTE\"", 1}, {",0,2,1,", 6}, {"R$ 51,22", 1}}},
        // Two labels on one row, although the notice speaks of three; PPLA records start with rotation 1.
        {1, QStringLiteral("O sistema vai testar a impressão com 3 etiquetas."),
         {{"7896545654111", 2}, {"12110000170", 2}, {"  R$ 51,22", 2}}},
        {2, QStringLiteral("O sistema vai testar a impressão com 1 etiqueta com QRCode."), {{"velnori.example", 1}}},
        {3, QString(), {{"66259\"", 1}, {"66259987", 2}, {"TAM: P", 3}}},
        {4, QString(), {{"PP 21312", 1}, {"https://velnori.example/p/21312", 1}}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.item);
        QStringList oferecidos;
        QString titulo, avisoMostrado;
        AnswerModal([&](QWidget *dlg) {
            titulo = dlg->windowTitle();
            const auto radios = dlg->findChildren<QRadioButton *>();
            for (QRadioButton *r : radios)
                oferecidos << r->text();
            radios.value(c.item)->setChecked(true);
            if (!c.aviso.isEmpty())
                AnswerModal([&](QWidget *aviso) {
                    if (auto *caixa = qobject_cast<QMessageBox *>(aviso))
                        avisoMostrado = caixa->text();
                    aviso->close();
                });
            for (QPushButton *b : dlg->findChildren<QPushButton *>())
                if (b->text().remove(QLatin1Char('&')) == QLatin1String("OK"))
                    b->click();
        });
        Clicar(*w, w->btnEtiquetaDinamica);
        EXPECT_EQ(oferecidos, captions);
        EXPECT_EQ(avisoMostrado, c.aviso);
        const QByteArray job = ProximoJob();
        ASSERT_FALSE(job.isEmpty()) << LogLines().join('\n').toStdString();
        for (const auto &[texto, vezes] : c.trechos)
            EXPECT_EQ(job.count(texto), vezes) << texto.toStdString() << "\n" << job.toStdString();
    }

    const int antes = int(ouvinte.recebidos.size());
    AnswerModal([](QWidget *dlg) {
        for (QPushButton *b : dlg->findChildren<QPushButton *>())
            if (b->text().remove(QLatin1Char('&')) != QLatin1String("OK"))
                b->click();
    });
    Clicar(*w, w->btnEtiquetaDinamica);
    EXPECT_FALSE(ouvinte.Esperar(antes + 1, 500));
}

// The draft-order button shows the text-mode sample: three items (two with complements), two payment terms,
// five instalments (the last line with the left column only), one delivery and the observations.
TEST_F(AmostrasTeste, DraftOrderButtonShowsTheTextModeSample)
{
    QStringList g;
    int paginas = 0;
    AnswerModal([&](QWidget *modal) {
        auto *dlg = qobject_cast<TRDprintPreview *>(modal);
        if (!dlg) {
            ADD_FAILURE() << "not the text-mode preview";
            modal->close();
            return;
        }
        paginas = dlg->Documento().PaginaAtual();
        g = dlg->Documento().TextoPagina(1);
        dlg->accept();
    });
    Clicar(*w, w->Button3);
    ASSERT_EQ(paginas, 1);
    const QString t = g.join(QLatin1Char('\n'));
    EXPECT_TRUE(pdftest::InOrder(t, {QStringLiteral("Loja Modelo Velnori"), QStringLiteral("Pagina: 1"),
                                     QStringLiteral("Velnori Comércio de Móveis Ltda"), QStringLiteral("Número 20451"),
                                     QStringLiteral("Fernanda Castro Velnori(Fernanda)"), QStringLiteral("BANQUETA 17 BAR ENC"),
                                     QStringLiteral("Assento estofado na cor preta"), QStringLiteral("CHAPA LISA ALTA PES"),
                                     QStringLiteral("CADEIRA FIXA EMPILHAVEL"), QStringLiteral("Referência 0223 123"),
                                     QStringLiteral("Total Bruto --> "), QStringLiteral("659,80"), QStringLiteral("NEGOCIAÇÃO"),
                                     QStringLiteral("Dinheiro (À vista)"), QStringLiteral("5x sem juros"), QStringLiteral("20451-1"),
                                     QStringLiteral("20451-5"), QStringLiteral("DADOS DA ENTREGA"), QStringLiteral("Rua Joaquim Nabuco"),
                                     QStringLiteral("OBSERVAÇÕES"), QStringLiteral("Entregar no período da tarde.")}))
        << t.toStdString();
    const int ultimaParcela = int(g.indexOf(QRegularExpression(QStringLiteral(".*20451-5.*"))));
    ASSERT_GE(ultimaParcela, 0);
    EXPECT_EQ(g[ultimaParcela].count(QStringLiteral("20451-")), 1);
    EXPECT_EQ(g[ultimaParcela - 1].count(QStringLiteral("20451-")), 2);
    EXPECT_EQ(w->TipoImpressao, QStringLiteral("PedidoVendaDraft"));
}
