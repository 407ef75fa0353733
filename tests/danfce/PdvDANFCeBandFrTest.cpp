/*
 * Tests the roll-paper NFC-e receipt by loading documents through the shared fixture, rendering
 * the receipt as PDF and inspecting the output with PDF helpers: text, word boxes, page sizes,
 * embedded images, rendered pixels and the decoded QR code. Two parameterised suites run every
 * model-65 sample through the four forms, and run a table of cases that each change one fixture
 * document and list texts that must appear in order or must be absent. Other tests cover fonts in
 * the laid-out report, dates and numbers under several locales, PDF file names, roll and page
 * sizes, logo placement, errors, and printing and preview. Each test first calls Carregar, whose
 * document the later Pdf and Texto calls render, so changes made to that document between calls
 * show up in the next render.
 */
#include "BobinaFixture.h"

#include "danfce/PdvFormatadores.h"
#include "platform/PdvException.h"
#include "support/ModalAnswer.h"
#include "support/ScopedLocale.h"

#include <QDateTime>
#include <QDirIterator>
#include <QImage>
#include <QMap>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinterInfo>
#include <QThread>
#include <QRegularExpression>

#include <functional>

namespace {

// Every model-65 sample of the shared folder (the derived ones included).
QStringList AmostrasNFCe()
{
    // Walks the samples folder and its subfolders, reads each XML file whole, and keeps only those
    // whose bytes contain the model tag with value 65. A file that cannot be opened is skipped
    // without an error.
    QStringList out;
    QDirIterator it(QStringLiteral(VELNORI_SAMPLES_DIR "/nfe"), {QStringLiteral("*.xml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        QFile file(f);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains("<mod>65<"))
            out << f;
    }
    // Sorting gives the suite the same parameter order, and so the same test names, on every run
    // whatever order the directory walk returns.
    out.sort();
    return out;
}

// pdftotext puts a line's pieces apart by runs of blanks, and a text may wrap anywhere on the narrow roll:
// a check reads the receipt as words separated by one blank.
QString Compacto(QString texto) { return texto.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")); }

// The receipt's lines, without the blanks around them.
QStringList Linhas(const QString &texto)
{
    // Empty lines are kept as empty strings, and each kept line is trimmed, so a later contains()
    // on the list matches a whole printed line exactly rather than part of one.
    QStringList out;
    for (const QString &l : texto.split(QLatin1Char('\n')))
        out << l.trimmed();
    return out;
}

} // namespace

// ---------------------------------------------------------------- every sample in the four forms

class AmostraBobina : public BobinaFixture, public ::testing::WithParamInterface<QString>
{
};

// For each sample and each form, the receipt must render as a PDF, show the access key or the
// not-sent notice, carry the expected QR code, and keep every word inside the page width.
TEST_P(AmostraBobina, PrintsInTheFourFormsWithItsKeyAndAReadableQRCode)
{
    TNFe &nfe = Carregar(GetParam());
    // The expected QR content is taken from the loaded document before any render, so the
    // comparison below does not depend on what the renderer produced.
    const QString esperado = QRCodeEsperado(nfe);
    // ManterDigitos keeps only the digits of the ID, which drops any letter prefix. The grouped
    // result has the blank-separated four-digit form that kChave shows for the fixture.
    const QString chave = AgruparChaveAcesso(ManterDigitos(nfe.infNFe->ID));
    for (TForma forma : {fDetalhado, fResumido, fQRLateral, fCancelado}) {
        SCOPED_TRACE(int(forma));
        QByteArray pdf;
        // ASSERT inside the loop ends the whole test at the first form that throws, because the
        // checks that follow all need a PDF.
        ASSERT_NO_THROW(pdf = Pdf(forma));
        ASSERT_TRUE(pdf.startsWith("%PDF"));
        const QString texto = pdftest::PdfToText(pdf);
        // The cancelled receipt shows a document never sent whatever its emission type.
        const bool naoEnviada = nfe.procNFe->cStat == 0 && (forma == fCancelado || nfe.Ide->tpEmis == teNormal);
        if (naoEnviada)
            EXPECT_TRUE(texto.contains(QStringLiteral("NFC-E NÃO ENVIADA PARA SEFAZ"))) << texto.toStdString();
        else
            EXPECT_TRUE(texto.contains(chave)) << texto.toStdString();
        // Each form reads its QR code under a name of its own, so the four reads in one test do
        // not share an image.
        EXPECT_EQ(LerQRCode(pdf, QStringLiteral("qr%1").arg(int(forma))), esperado);
        // Long words (a description without blanks, an address) stay on the paper.
        const QString arquivo = Salvar(pdf, QStringLiteral("amostra%1").arg(int(forma)));
        // If the PDF reported no page, value(0) returns an empty size of width 0, and every word
        // below then fails the bounds check.
        const double largura = pdftest::PdfPageSizes(arquivo).value(0).width();
        for (const pdftest::TPdfWord &p : pdftest::PdfWords(arquivo))
            EXPECT_TRUE(p.Box.left() >= 0 && p.Box.right() <= largura + 0.01) << p.Text.toStdString();
    }
}

// Each sample becomes its own test, named after its file's base name.
INSTANTIATE_TEST_SUITE_P(Amostras, AmostraBobina, ::testing::ValuesIn(AmostrasNFCe()),
                         [](const ::testing::TestParamInfo<QString> &info) {
                             // Test names may contain only letters, digits and underscores, so
                             // every other character of the base name becomes an underscore.
                             return QFileInfo(info.param).completeBaseName().replace(QRegularExpression("[^A-Za-z0-9]"), "_").toStdString();
                         });

// ---------------------------------------------------------------- what each case of a document prints

namespace {

// Describes one case of what a receipt prints: a name for the test, an optional change to the
// fixture document and component, the texts required in order, and the texts forbidden anywhere.
struct TCaso
{
    // Used as the generated test name, so it must be a valid identifier and unique in the table.
    const char *nome;
    // Null leaves the fixture document and the component as loaded. The test sets the consumer
    // copy before calling it, so a case can override that setting.
    std::function<void(TNFe &, TPdvNFeDANFCeBand &)> preparar;
    // Checked in sequence by pdftest::InOrder against the compacted text, so a phrase may span a
    // line break but the order of the listed phrases matters. The same phrase listed twice must
    // appear twice.
    QStringList presentes; // in this order, blanks compacted
    // Each of these must not occur anywhere in the compacted text, not even as part of a longer
    // word.
    QStringList ausentes;
};

// googletest calls this to show a failing parameter, so a failure names its case rather than
// dumping the struct's bytes.
void PrintTo(const TCaso &caso, std::ostream *os) { *os << caso.nome; }

// The fixture's access key grouped in fours, as the receipt prints it. The same digits appear
// ungrouped in the PdfFileNames test.
const QString kChave = QStringLiteral("3520 1212 3456 7800 0195 6500 1000 0012 3410 0001 2345");

} // namespace

class CasoBobina : public BobinaFixture, public ::testing::WithParamInterface<TCaso>
{
};

// Loads the one fixture document, applies the case's change, renders once and checks the presence
// list in order and the absence list.
TEST_P(CasoBobina, PrintsWhatTheCaseAsksFor)
{
    const TCaso &caso = GetParam();
    TNFe &nfe = Carregar(Fixture("nfce-bobina.xml"));
    // The consumer copy is set before preparar, so cases such as ContingenciaViaEmpresa can turn
    // it off again.
    danfce.ViaConsumidor = true;
    if (caso.preparar)
        caso.preparar(nfe, danfce);
    // The form is chosen after preparar, so cases that set ImprimeQRCodeLateral are rendered in
    // the side-QR layout and all others in the detailed one.
    const QString texto = Compacto(pdftest::PdfToText(Pdf(danfce.ImprimeQRCodeLateral ? fQRLateral : fDetalhado)));
    QString falta;
    // InOrder fills falta with the first expected text it could not find, and the failure message
    // shows it next to the whole text.
    EXPECT_TRUE(pdftest::InOrder(texto, caso.presentes, &falta)) << "missing: " << falta.toStdString() << "\n"
                                                                  << texto.toStdString();
    for (const QString &a : caso.ausentes)
        EXPECT_FALSE(texto.contains(a)) << a.toStdString() << "\n" << texto.toStdString();
}

// In the unchanged fixture the figures add up: items 19,35 + 70,00 + 5,50 = 94,85; payments 50,00
// + 54,85 = 104,85, less 10,00 change, also gives 94,85. The item discounts 1,00 + 1,50 give the
// -2,50 total, and the third item gives the +0,50 surcharge.
INSTANTIATE_TEST_SUITE_P(
    Casos, CasoBobina,
    ::testing::Values(
        TCaso{"ProducaoComProtocolo", nullptr,
              {"CNPJ: 12.345.678/0001-95 Padaria Pão Quente Ltda",
               "Rua das Flores, 100 Loja 2 Centro - São Paulo - SP 01001-000 Fone: (11)2345-6789 I.E.: 110.042.490.114",
               "DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA", "QTD. TOTAL DE ITENS 003",
               "VALOR TOTAL R$ 94,85", "Descontos R$ -2,50", "Frete R$ +2,00", "Acréscimos R$ +0,50",
               "VALOR A PAGAR R$ 94,85", "FORMA DE PAGAMENTO Valor Pago", "Dinheiro 50,00",
               "Cartão de Crédito Visa 54,85", "Troco R$ 10,00", "Consulte pela Chave de Acesso em",
               "https://www.nfce.fazenda.sp.gov.br/consulta", kChave, "CONSUMIDOR CPF: 123.456.789-09",
               "Maria da Silva", "Av. Brasil 50 Jardim São Paulo", "NFC-e nº 000001234 Série 001",
               "Protocolo de Autorização: 135200001234567", "Data de Autorização",
               "Pedido: 4567", "Obrigado pela preferência", "Volte sempre",
               "Tributos Totais Incidentes(Lei Federal 12.741/12): R$ 11,00", "Sistema de Teste"},
              {"CONTINGÊNCIA", "HOMOLOGAÇÃO", "Via Consumidor", "Via Empresa", "NÃO ENVIADA", "CANCELADA"}},
        TCaso{"ContingenciaSemProtocolo",
              [](TNFe &n, TPdvNFeDANFCeBand &) {
                  // Offline emission with no protocol and a zero status makes the receipt show
                  // both contingency notices instead of the authorisation lines. The notice pair
                  // is listed twice because it prints twice.
                  n.Ide->tpEmis = teOffLine;
                  // With the protocol number cleared, the authorisation lines must disappear.
                  // Unlike the not-sent case, the key still prints.
                  n.procNFe->nProt.clear();
                  n.procNFe->cStat = 0;
              },
              {"EMITIDA EM CONTINGÊNCIA", "Pendente de Autorização", kChave, "Via Consumidor",
               "EMITIDA EM CONTINGÊNCIA", "Pendente de Autorização"},
              {"Protocolo de Autorização", "Data de Autorização", "NÃO ENVIADA"}},
        TCaso{"ContingenciaViaEmpresa",
              [](TNFe &n, TPdvNFeDANFCeBand &d) {
                  // The status code is left as loaded here, so only the copy line is checked: the
                  // company copy replaces the consumer one.
                  n.Ide->tpEmis = teOffLine;
                  n.procNFe->nProt.clear();
                  d.ViaConsumidor = false;
              },
              {"Via Empresa"},
              {"Via Consumidor"}},
        TCaso{"Homologacao", [](TNFe &n, TPdvNFeDANFCeBand &) { n.Ide->tpAmb = taHomologacao; },
              {"EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO", "SEM VALOR FISCAL", "VALOR TOTAL R$",
               "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO", "SEM VALOR FISCAL"},
              {"CONTINGÊNCIA"}},
        TCaso{"NaoEnviadaComCStatZero", [](TNFe &n, TPdvNFeDANFCeBand &) { n.procNFe->cStat = 0; },
              {"Consulte pela Chave de Acesso em", "NFC-E NÃO ENVIADA PARA SEFAZ"},
              {kChave}},
        TCaso{"ConsumidorCNPJ", [](TNFe &n, TPdvNFeDANFCeBand &) { n.Dest->CNPJCPF = QStringLiteral("11222333000181"); },
              {"CONSUMIDOR CNPJ: 11.222.333/0001-81", "Maria da Silva"},
              {"CPF:"}},
        TCaso{"ConsumidorEstrangeiro",
              [](TNFe &n, TPdvNFeDANFCeBand &) {
                  // With no CPF or CNPJ, the foreign ID is the one that labels the consumer.
                  n.Dest->CNPJCPF.clear();
                  n.Dest->idEstrangeiro = QStringLiteral("AB123456");
              },
              {"CONSUMIDOR Id. Estrangeiro: AB123456", "Maria da Silva"},
              {"CONSUMIDOR CPF", "CONSUMIDOR CNPJ"}},
        TCaso{"ConsumidorNaoIdentificado",
              [](TNFe &n, TPdvNFeDANFCeBand &) {
                  // Clearing the document number and emptying the address leaves nothing to
                  // identify, so the name and address from the fixture must vanish as well.
                  n.Dest->CNPJCPF.clear();
                  *n.Dest->EnderDest = TenderDest();
              },
              {"CONSUMIDOR NÃO IDENTIFICADO", "NFC-e nº 000001234"},
              {"Maria da Silva", "Av. Brasil", "CONSUMIDOR CPF"}},
        TCaso{"TributosSeparadosComValores",
              [](TNFe &, TPdvNFeDANFCeBand &d) {
                  // Separate taxes add up to the total line: 1,00 + 2,00 + 3,50 = 6,50. The single
                  // total line, "Tributos Totais", must then be absent.
                  d.ImprimeTributos = trbSeparadamente;
                  d.vTribFed = Currency::FromDouble(1);
                  d.vTribEst = Currency::FromDouble(2);
                  d.vTribMun = Currency::FromDouble(3.5);
              },
              {"Tributos Incidentes Lei Federal 12.741/12 - Total R$ 6,50", "Federal R$ 1,00", "Estadual R$ 2,00",
               "Municipal R$ 3,50"},
              {"Tributos Totais"}},
        TCaso{"TributosSeparadosZeradosVoltamAoTotal",
              [](TNFe &, TPdvNFeDANFCeBand &d) { d.ImprimeTributos = trbSeparadamente; },
              {"Tributos Totais Incidentes(Lei Federal 12.741/12): R$ 11,00"},
              {"Federal R$"}},
        TCaso{"TributosSeparadosZeradosSemTotal",
              [](TNFe &n, TPdvNFeDANFCeBand &d) {
                  // With separate amounts all zero and the document's tax total also zeroed, no
                  // tax line prints at all. "Troco R$" is required to show that rendering still
                  // went past that point.
                  d.ImprimeTributos = trbSeparadamente;
                  n.Total->ICMSTot->vTotTrib = Currency();
              },
              {"Troco R$"},
              {"Tributos"}},
        TCaso{"SemTributos", [](TNFe &, TPdvNFeDANFCeBand &d) { d.ImprimeTributos = trbNenhum; }, {"Troco R$"}, {"Tributos"}},
        TCaso{"ObservacoesSemContribuinte",
              [](TNFe &n, TPdvNFeDANFCeBand &d) {
                  // Turning off the contributor's observations drops "Pedido: 4567". The
                  // complementary text prints with each semicolon starting a new line, so after
                  // compaction the pieces read as words separated by blanks.
                  d.ImprimeInfContr = false;
                  n.InfAdic->infCpl = QStringLiteral("Linha um;Linha dois;Linha três");
              },
              {"Linha um Linha dois Linha três"},
              {"Pedido: 4567", "Linha um;"}},
        TCaso{"SistemaVazioMostraOTextoDoDesenho", [](TNFe &, TPdvNFeDANFCeBand &d) { d.Sistema.clear(); },
              {"Velnori Printer"},
              {"Sistema de Teste"}},
        TCaso{"LinhaPadraoComInformacaoAdicional", nullptr,
              {"#", "Cód", "Descrição", "Qtd", "Un", "Vl Unit.", "Vl Total", "001 001 Pão francês",
               "1,50 KG X 12,90", "19,35", "Desconto -1,00", "Valor Líquido 18,35",
               "002 002 Bolo de chocolate com cobertura de brigadeiro e granulado", "Validade 3 dias",
               "Manter refrigerado", "2 UN X 35,00", "70,00", "Desconto -1,50", "Frete +2,00", "Valor Líquido 70,50",
               "003 003 Café", "1 UN X 5,50", "5,50", "Acréscimo +0,50", "Valor Líquido 6,00"},
              {}},
        TCaso{"LinhaUnica", [](TNFe &, TPdvNFeDANFCeBand &d) { d.setImprimeEmUmaLinha(true); },
              // With the default margins ten characters of a description already fill the line.
              {"001 001 Pão francê 1,50 KG X 12,90 19,35", "002 002 Bolo de ch 2 UN X 35,00 70,00",
               "003 003 Café 1 UN X 5,50 5,50"},
              {"Validade 3 dias", "brigadeiro"}},
        TCaso{"DuasLinhas", [](TNFe &, TPdvNFeDANFCeBand &d) { d.setImprimeEmDuasLinhas(true); },
              {"001 001 Pão francês", "1,50", "KG X 12,90", "19,35", "002 002 Bolo de choc", "2", "UN X 35,00",
               "70,00"},
              {"Validade 3 dias", "granulado"}},
        TCaso{"CodigoEan", [](TNFe &, TPdvNFeDANFCeBand &d) { d.ImprimeCodigoEan = true; },
              {"001 7891234567895 Pão francês", "002 002 Bolo"},
              {"001 001", "SEM GTIN"}},
        TCaso{"SemLinhasDeAjuste", [](TNFe &, TPdvNFeDANFCeBand &d) { d.ImprimeDescAcrescItem = false; },
              {"003 003 Café", "Descontos R$ -2,50"},
              {"Desconto -", "Valor Líquido", "Acréscimo +"}},
        TCaso{"SoDescontoSemValorAPagarDeFrete",
              [](TNFe &n, TPdvNFeDANFCeBand &) {
                  // Removes freight and other charges from every item and from the totals but
                  // keeps the discounts. The second item's net value then becomes 70,00 - 1,50 =
                  // 68,50, and the amount-to-pay line still prints because a discount remains.
                  for (auto &det : *n.Det) {
                      det.Prod->vFrete = Currency();
                      det.Prod->vOutro = Currency();
                  }
                  n.Total->ICMSTot->vFrete = Currency();
                  n.Total->ICMSTot->vOutro = Currency();
              },
              {"Desconto -1,50", "Valor Líquido 68,50", "Descontos R$ -2,50", "VALOR A PAGAR R$"},
              {"Frete", "Acréscimo"}},
        TCaso{"SemAjustesSemValorAPagar",
              [](TNFe &n, TPdvNFeDANFCeBand &) {
                  // Clears every per-item adjustment and resets the totals block to its defaults.
                  for (auto &det : *n.Det) {
                      det.Prod->vFrete = Currency();
                      det.Prod->vOutro = Currency();
                      det.Prod->vDesc = Currency();
                  }
                  *n.Total->ICMSTot = TICMSTot();
                  // Only the products total is restored to the sum of the items, so VALOR TOTAL
                  // prints and, with no adjustment at all, VALOR A PAGAR does not.
                  n.Total->ICMSTot->vProd = Currency::FromDouble(94.85);
              },
              {"VALOR TOTAL R$ 94,85", "FORMA DE PAGAMENTO"},
              {"Desconto", "Frete", "Acréscimo", "VALOR A PAGAR"}},
        TCaso{"TrocoDoComponente",
              [](TNFe &n, TPdvNFeDANFCeBand &d) {
                  // The document's change is zeroed and the component's own vTroco of 5 is set.
                  // The receipt then prints 5,00, and the fixture's 10,00 must not appear.
                  n.pag->vTroco = Currency();
                  d.vTroco = Currency::FromDouble(5);
              },
              {"Troco R$ 5,00"},
              {"10,00"}},
        TCaso{"SemTroco", [](TNFe &n, TPdvNFeDANFCeBand &) { n.pag->vTroco = Currency(); }, {"Cartão de Crédito"}, {"Troco"}},
        TCaso{"NomeFantasia", [](TNFe &, TPdvNFeDANFCeBand &d) { d.ImprimeNomeFantasia = true; },
              {"Pão Quente", "CNPJ: 12.345.678/0001-95 Padaria Pão Quente Ltda"},
              {}},
        TCaso{"QRCodeAoLado", [](TNFe &, TPdvNFeDANFCeBand &d) { d.ImprimeQRCodeLateral = true; },
              {kChave, "CONSUMIDOR CPF: 123.456.789-09", "Maria da Silva", "NFC-e nº 000001234", "Série 001",
               "Protocolo de Autorização: 135200001234567", "Data de Autorização"},
              {"Via "}},
        TCaso{"QRCodeAoLadoEmContingencia",
              [](TNFe &n, TPdvNFeDANFCeBand &d) {
                  // Side layout combined with homologation and contingency: both notices print
                  // before the key and again in their full form after the copy line. The
                  // authorisation lines must not print.
                  d.ImprimeQRCodeLateral = true;
                  n.Ide->tpEmis = teOffLine;
                  n.Ide->tpAmb = taHomologacao;
                  n.procNFe->nProt.clear();
              },
              {"EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO", "EMITIDA EM CONTINGÊNCIA", kChave, "Via Consumidor",
               "EMITIDA EM CONTINGÊNCIA Pendente de Autorização", "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO SEM VALOR FISCAL"},
              {"Protocolo de Autorização"}},
        TCaso{"Cancelada", [](TNFe &, TPdvNFeDANFCeBand &d) { d.Cancelada = true; }, {kChave, "NFC-e CANCELADA"}, {}},
        // The detailed receipt with the settings the NFC-e job gives it.
        TCaso{"ComoOAgenteImprime",
              [](TNFe &, TPdvNFeDANFCeBand &d) {
                  // The component's logo size is set, but Logo is not, so no picture is expected.
                  // Only the texts and the absence of the adjustment lines are checked.
                  d.MargemEsquerda = d.MargemDireita = 2;
                  d.ImprimeQRCodeLateral = true;
                  d.ImprimeDescAcrescItem = false;
                  d.ImprimeCodigoEan = true;
                  d.ImprimeNomeFantasia = true;
                  d.TamanhoLogoHeight = 100;
                  d.TamanhoLogoWidth = 506;
              },
              {"Pão Quente", "CNPJ: 12.345.678/0001-95", "001 7891234567895 Pão francês", "1,50 KG X 12,90 19,35",
               "QTD. TOTAL DE ITENS 003", "Troco R$ 10,00", kChave, "CONSUMIDOR CPF: 123.456.789-09", "Maria da Silva",
               "Protocolo de Autorização: 135200001234567"},
              {"Desconto -", "Valor Líquido"}},
        TCaso{"NumeroDeItemLongo", [](TNFe &n, TPdvNFeDANFCeBand &) { n.Det->Items(0)->Prod->nItem = 1234; },
              {"123 001 Pão francês", "002 002 Bolo"},
              {"1234 001"}},
        TCaso{"SemItens", [](TNFe &n, TPdvNFeDANFCeBand &) { n.Det->Clear(); },
              {"QTD. TOTAL DE ITENS 000", "Dinheiro 50,00", kChave},
              {"Pão francês"}},
        TCaso{"SemPagamentos", [](TNFe &n, TPdvNFeDANFCeBand &) { n.pag->Clear(); },
              {"003 003 Café", kChave},
              {"Dinheiro", "Cartão"}}),
    [](const ::testing::TestParamInfo<TCaso> &info) { return std::string(info.param.nome); });

// Checks how the one-line form fits a description to the line: with default margins it is cut or
// padded to ten characters, and with 2 mm margins it keeps more of a long description but not all
// of it.
TEST_F(BobinaFixture, OneLineFormFitsTheDescriptionToTheLine)
{
    Carregar(Fixture("nfce-bobina.xml"));
    danfce.setImprimeEmUmaLinha(true);
    // Default margins: ten characters already reach the line's width less 40 pixels, so a long description
    // is cut to ten and a short one padded to ten.
    QString texto = Texto();
    EXPECT_TRUE(texto.contains(QRegularExpression(QStringLiteral("001 001 Pão francê 1,50 KG X 12,90 19,35")))) << texto.toStdString();
    // "Café" has four characters, so padding it to ten adds six blanks. The regex asks for at
    // least six because the text extraction may add more spacing between columns.
    EXPECT_TRUE(texto.contains(QRegularExpression(QStringLiteral("003 003 Café {6,}1 UN X 5,50 5,50")))) << texto.toStdString();

    // The agent's 2 mm margins leave room for more of a long description, never all of this one.
    danfce.MargemEsquerda = danfce.MargemDireita = 2;
    texto = Texto();
    // The greedy capture takes everything between the codes and the quantity. If extraction added
    // blanks there, the captured size below would grow by them.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("002 002 (.*) 2 UN X 35,00 70,00")).match(texto);
    ASSERT_TRUE(m.hasMatch()) << texto.toStdString();
    const QString descricao = m.captured(1);
    // The full description has 57 characters. More than 10 shows the narrow margins gained room,
    // fewer than 50 shows it was still cut, and the prefix check below shows the cut kept its
    // start.
    EXPECT_GT(descricao.size(), 10);
    EXPECT_LT(descricao.size(), 50);
    EXPECT_TRUE(QStringLiteral("Bolo de chocolate com cobertura de brigadeiro e granulado").startsWith(descricao));
}

TEST_F(BobinaFixture, NotSentInRedAndTheEnvironmentBandInGrey)
{
    TNFe &nfe = Carregar(Fixture("nfce-bobina.xml"));
    // Pixels of the first page that are plainly red, and rows that are mostly the band's grey.
    auto cores = [&](TForma forma) {
        // Renders the form, saves it, turns the first page into a PNG in the test folder, and
        // counts two things: strongly red pixels, and rows in which more than half the pixels are
        // a neutral grey near 192.
        const QImage img(pdftest::PdfToPng(Salvar(Pdf(forma), QStringLiteral("cores")), Pasta() + QStringLiteral("/cores"), 100));
        int vermelhos = 0, cinzas = 0;
        for (int y = 0; y < img.height(); ++y) {
            int cinzaNaLinha = 0;
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // A pixel counts as red when its red channel is above 200 and its green and blue
                // channels are both below 90.
                vermelhos += c.red() > 200 && c.green() < 90 && c.blue() < 90;
                // A pixel counts as grey only when all three channels are equal and red is within
                // 3 of 192, so text anti-aliasing rarely counts.
                cinzaNaLinha += std::abs(c.red() - 192) < 4 && c.red() == c.green() && c.green() == c.blue();
            }
            cinzas += cinzaNaLinha > img.width() / 2;
        }
        return std::pair{vermelhos, cinzas};
    };
    // An authorised production receipt in the detailed form has neither red text nor a grey band.
    // Its cancelled form has no red either.
    EXPECT_EQ(cores(fDetalhado), (std::pair{0, 0}));
    EXPECT_EQ(cores(fCancelado).first, 0);

    // Issued in contingency and authorised since (it has its protocol), in production: the band has no
    // line to show, so no empty grey bar is printed.
    nfe.Ide->tpEmis = teOffLine;
    // Checked first because the no-band claim holds only for a contingency document that already
    // has its protocol.
    ASSERT_FALSE(nfe.procNFe->nProt.isEmpty());
    // An environment band with nothing to say must not leave an empty grey bar behind.
    EXPECT_EQ(cores(fDetalhado).second, 0) << "an empty grey band";
    nfe.Ide->tpEmis = teNormal;

    // A zero status alone brings the red not-sent text into both forms, with more than 20 red
    // pixels each. That status stays zero for the homologation check below.
    nfe.procNFe->cStat = 0;
    EXPECT_GT(cores(fDetalhado).first, 20);
    EXPECT_GT(cores(fCancelado).first, 20);
    nfe.Ide->tpAmb = taHomologacao;
    EXPECT_GT(cores(fDetalhado).second, 10) << "the homologation band is grey";
}

// The summary form drops the item lines but keeps the item count, the discount total, the payments
// and the key, in that order.
TEST_F(BobinaFixture, SummaryLeavesTheItemsOutButKeepsTotalsAndPayments)
{
    Carregar(Fixture("nfce-bobina.xml"));
    const QString resumido = Compacto(Texto(fResumido));
    for (const char *ausente : {"Pão francês", "Vl Unit.", "Desconto -", "Valor Líquido"})
        EXPECT_FALSE(resumido.contains(QString::fromUtf8(ausente))) << ausente;
    EXPECT_TRUE(pdftest::InOrder(resumido, {"QTD. TOTAL DE ITENS 003", "Descontos R$ -2,50", "Dinheiro 50,00", kChave}))
        << resumido.toStdString();

    // ImprimeItens False turns the detailed operation into the summary.
    danfce.ImprimeItens = false;
    // The compacted texts must be identical, so clearing ImprimeItens makes the detailed form
    // print exactly the summary.
    EXPECT_EQ(Compacto(Texto(fDetalhado)), resumido);
}

TEST_F(BobinaFixture, ObservationsStartANewLineAtEachSemicolon)
{
    TNFe &nfe = Carregar(Fixture("nfce-bobina.xml"));
    // The semicolon splits the observation. Only the first piece carries the "Pedido:" label, and
    // "Mesa 5" must be a line of its own.
    nfe.InfAdic->obsCont->Items(0)->xTexto = QStringLiteral("4567;Mesa 5");
    nfe.InfAdic->infCpl = QStringLiteral("Linha um;Linha dois");
    // Linhas compares whole trimmed lines, so each piece must be alone on its line, not merely
    // present somewhere in the text.
    const QStringList linhas = Linhas(Texto());
    for (const char *l : {"Pedido: 4567", "Mesa 5", "Linha um", "Linha dois"})
        EXPECT_TRUE(linhas.contains(QString::fromUtf8(l))) << l << "\n" << linhas.join('\n').toStdString();
    // The contributor's observation pieces come before the complementary ones.
    EXPECT_TRUE(pdftest::InOrder(linhas.join('\n'), {"Pedido: 4567", "Mesa 5", "Linha um", "Linha dois"}));

    // Without the contributor's observations only the complementary information prints.
    danfce.ImprimeInfContr = false;
    const QString texto = Texto();
    EXPECT_FALSE(texto.contains(QStringLiteral("Pedido"))) << texto.toStdString();
    EXPECT_TRUE(Linhas(texto).contains(QStringLiteral("Linha dois")));
}

namespace {

// Gives the tests the document field the form reads, to lay the form out without printing it.
class BobinaAberta : public TPdvNFeDANFCeBand
{
public:
    using TPdvNFeDANFCeBand::FpNFe;
};

} // namespace

// Builds the report forms directly from an open component and lays them out without printing, then
// checks the font of the first text item that starts with each listed text.
TEST_F(BobinaFixture, EachTextInItsFont)
{
    TNFe &nfe = Carregar(Fixture("nfce-bobina.xml"));
    BobinaAberta aberta;
    aberta.setPdvNFe(&pdv);
    // The document is set through the exposed protected field, because this test does not go
    // through a print call that would load it.
    aberta.FpNFe = &nfe;
    // Cancelada is set once for every case, so both the sale report and the cancellation report
    // print the "NFC-e CANCELADA" line that the table looks for.
    aberta.Cancelada = true;
    aberta.Sistema = QStringLiteral("Sistema de Teste");
    enum TRelatorio { rVenda, rLateral, rCancelamento };
    struct
    {
        TRelatorio relatorio;
        const char *texto; // the start of the printed text
        // Pixels relate to the point size as pixels = points × 96 / 72. For example, 9 pixels is
        // 6.75 points.
        double pixels;     // Arial, pixels at 96 per inch
        bool negrito;
    } casos[] = {
        {rVenda, "DOCUMENTO AUXILIAR DA NOTA FISCAL", 7, true},
        {rVenda, "QTD. TOTAL DE ITENS", 9, true},
        {rVenda, "FORMA DE PAGAMENTO", 9, false},
        {rVenda, "Consulte pela Chave de Acesso em", 9, true},
        {rVenda, "CONSUMIDOR CPF:", 9, true},
        {rVenda, "Maria da Silva", 9, false},
        {rVenda, "NFC-e nº", 9, true},
        {rVenda, "Protocolo de Autorização:", 9, false},
        {rVenda, "NFC-e CANCELADA", 9, true},
        {rVenda, "Sistema de Teste", 8, true},
        {rLateral, "CONSUMIDOR CPF:", 8, true},
        {rLateral, "Maria da Silva", 8, true},
        {rLateral, "Av. Brasil", 8, false},
        {rLateral, "Protocolo de Autorização:", 8, true},
        {rCancelamento, "Pão Quente", 15, true},
        {rCancelamento, "Padaria Pão Quente Ltda", 9, false},
        {rCancelamento, "DOCUMENTO CANCELADO", 11, true},
        {rCancelamento, "AREA DE MENSAGEM DE INTERESSE", 8, true},
        {rCancelamento, "CONSUMIDOR CPF:", 9, false},
        {rCancelamento, "Número 000001234", 9, false},
        {rCancelamento, "CHAVE DE ACESSO", 9, false},
        {rCancelamento, "NFC-e CANCELADA", 9, false},
        {rCancelamento, "Consulta via leitor de QR Code", 9, false},
        {rCancelamento, "Protocolo de Autorização:", 8, true},
    };
    for (const auto &caso : casos) {
        const QString texto = QString::fromUtf8(caso.texto);
        SCOPED_TRACE(texto.toStdString() + " in report " + std::to_string(int(caso.relatorio)));
        // The side-QR flag is set before the form is built, and a new form is built in each
        // iteration, so every case gets the layout its report calls for.
        aberta.ImprimeQRCodeLateral = caso.relatorio == rLateral;
        TPdvNFeDANFCeBandFr form(aberta);
        // The side-QR cases use the sale report too, so its layout depends on the flag set above.
        TRptReport &r = caso.relatorio == rCancelamento ? form.rlCancelamento() : form.rlVenda();
        // Every case lays out on an 80-wide roll with 2 margins on both sides, whatever the
        // component's own settings are.
        r.PaperWidth = 80;
        r.MarginLeft = r.MarginRight = 2;
        const TRptItem *achado = nullptr;
        const QList<TRptPage> paginas = r.Prepare();
        // Only the first page is searched, and the first match wins. The item's lines are joined
        // with blanks and trimmed, so a text that wrapped inside one item still matches by its
        // start.
        for (const TRptItem &it : paginas.first().Items)
            if (!achado && it.Type == TRptItem::Text && it.Lines.join(QLatin1Char(' ')).trimmed().startsWith(texto))
                achado = &it;
        ASSERT_TRUE(achado);
        EXPECT_EQ(achado->Font.Name, QStringLiteral("Arial"));
        // The item stores its size in points, converted here to pixels for comparison with the
        // table.
        EXPECT_NEAR(achado->Font.Size * 96 / 72, caso.pixels, 0.01);
        EXPECT_EQ(achado->Font.Bold, caso.negrito);
    }
}

// Lays out the cancelled form twice: first for an authorised company copy, then for a consumer
// copy in homologation with a zero status and a foreign consumer ID.
TEST_F(BobinaFixture, CancelledReceipt)
{
    TNFe &nfe = Carregar(Fixture("nfce-bobina.xml"));
    // With the consumer copy off, the cancelled form prints "Via Estabelecimento".
    danfce.ViaConsumidor = false;
    QString texto = Compacto(Texto(fCancelado));
    EXPECT_TRUE(pdftest::InOrder(
        texto, {"Pão Quente", "Padaria Pão Quente Ltda", "CNPJ:12345678000195 IE:110042490114",
                "Rua das Flores, 100 Loja 2 Centro - São Paulo - SP 01001-000", "DANFE NFC-e - Documento Auxiliar",
                "da Nota Fiscal Eletrônica para Consumidor Final", "DOCUMENTO CANCELADO",
                "AREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE", "Obrigado pela preferência", "Volte sempre", "CONSUMIDOR",
                "CONSUMIDOR CPF: 123.456.789-09", "Maria da Silva", "Av. Brasil 50 Jardim São Paulo",
                "Número 000001234 - Série 001", "Emissão", "Via Estabelecimento",
                "Consulte pela Chave de Acesso em", "CHAVE DE ACESSO", kChave,
                "Consulta via leitor de QR Code", "Protocolo de Autorização: 135200001234567", "Sistema de Teste"}))
        << texto.toStdString();
    // The address shrinks with its title; beyond the smallest size it may wrap, so it is read without blanks.
    EXPECT_TRUE(QString(texto).remove(QLatin1Char(' ')).contains(QStringLiteral("https://www.nfce.fazenda.sp.gov.br/consulta")));
    EXPECT_FALSE(texto.contains(QStringLiteral("NFC-e CANCELADA"))) << "only when the caller sets Cancelada";
    EXPECT_FALSE(texto.contains(QStringLiteral("Pão francês")));

    // These changes pile on top of the first render's state. The consumer copy, homologation
    // notice, not-sent notice and cancelled line must follow one another in that order.
    danfce.Cancelada = true;
    danfce.ViaConsumidor = true;
    nfe.Ide->tpAmb = taHomologacao;
    nfe.procNFe->cStat = 0;
    nfe.Dest->CNPJCPF.clear();
    nfe.Dest->idEstrangeiro = QStringLiteral("X99");
    // With the complementary information cleared, the contributor message area disappears as a
    // whole, and with a zero status the key is replaced by the not-sent notice.
    nfe.InfAdic->infCpl.clear();
    texto = Compacto(Texto(fCancelado));
    EXPECT_TRUE(pdftest::InOrder(texto, {"CONSUMIDOR ID Estrangeiro: X99 Maria da Silva",
                                         "EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL", "Via Consumidor",
                                         "NFC-E NÃO ENVIADA PARA SEFAZ", "NFC-e CANCELADA"}))
        << texto.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("AREA DE MENSAGEM")));
    EXPECT_FALSE(texto.contains(kChave));
}

// A long consultation address must still print whole in the detailed form. Extraction must find it
// as one unbroken string.
TEST_F(BobinaFixture, LongConsultationAddressShrinksToOneLine)
{
    TNFe &nfe = Carregar(Fixture("nfce-bobina.xml"));
    nfe.infNFeSupl->urlChave = QStringLiteral("https://www.consulta-nfce.fazenda.exemplo.gov.br/portal/servicos/consultarNFCe");
    const QString texto = pdftest::PdfToText(Pdf());
    EXPECT_TRUE(texto.contains(nfe.infNFeSupl->urlChave)) << texto.toStdString();

    // Beyond what 5 points can hold, the address wraps instead of running off the paper.
    nfe.infNFeSupl->urlChave = QStringLiteral("https://") + QString(60, QLatin1Char('x')) + QStringLiteral(".gov.br/") +
                               QString(60, QLatin1Char('y'));
    EXPECT_NO_THROW(Pdf());
}

// In the cancelled form, the "Consulte" title and the address must share one line at both the wide
// and the narrow margin.
TEST_F(BobinaFixture, CancelledConsultationAddressShrinksOntoTheTitleLine)
{
    TNFe &nfe = Carregar(Fixture("nfce-bobina.xml"));
    // The title and the address share one line, shrunk to the roll's width, whatever its margins.
    for (double margem : {6.0, 2.0}) {
        SCOPED_TRACE(margem);
        danfce.MargemEsquerda = danfce.MargemDireita = margem;
        const QString pdf = Salvar(Pdf(fCancelado), QStringLiteral("consulta"));
        QRectF titulo, endereco;
        for (const pdftest::TPdfWord &p : pdftest::PdfWords(pdf)) {
            if (p.Text == QLatin1String("Consulte"))
                titulo = p.Box;
            if (p.Text == nfe.infNFeSupl->urlChave)
                endereco = p.Box;
        }
        ASSERT_FALSE(titulo.isNull());
        ASSERT_FALSE(endereco.isNull()) << "the address is cut across lines";
        // Two tops within 0.2 of each other mean the title and the address sit on the same line.
        EXPECT_NEAR(endereco.top(), titulo.top(), 0.2);
    }
}

TEST_F(BobinaFixture, DocumentWithoutQRCodeAsksTheNFeComponent)
{
    TNFe &nfe = Carregar(Fixture("nfce-bobina.xml"));
    // With the QR text and the consultation address both cleared, the linked NF-e component must
    // supply them. The decoded code must match the expected one, and the text must carry the
    // component's consultation address.
    nfe.infNFeSupl->qrCode.clear();
    nfe.infNFeSupl->urlChave.clear();
    const QByteArray pdf = Pdf();
    const QString esperado = QRCodeEsperado(nfe);
    EXPECT_EQ(LerQRCode(pdf), esperado);
    EXPECT_TRUE(pdftest::PdfToText(pdf).contains(pdv.GetURLConsultaNFCe(35, taProducao, 4.0)));

    // Printed without an NF-e component, such a document has nobody to build its QR code.
    TPdvNFeDANFCeBand solto;
    solto.MostraStatus = false;
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    try {
        solto.ImprimirDANFEPDF(buf, &nfe);
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Componente PdvNFe não atribuído"));
    }
}

// In the side layout, checks that the line after the date follows at the normal line pitch, with
// no blank line between them.
TEST_F(BobinaFixture, SideNumberLinesEndWithTheCopyTextOrWithTheDate)
{
    TNFe &nfe = Carregar(Fixture("nfce-bobina.xml"));
    danfce.ViaConsumidor = true;
    struct
    {
        const char *nome;
        bool protocolo;
        const char *seguinte; // first word after the line of the date
    } casos[] = {{"com protocolo", true, "Protocolo"}, {"em contingencia", false, "Via"}};
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Changes to nfe carry over between cases, so the protocol case must run first, before the
        // protocol is cleared.
        if (!caso.protocolo) {
            nfe.Ide->tpEmis = teOffLine;
            nfe.procNFe->nProt.clear();
        }
        double numero = -1, serie = -1, seguinte = -1;
        for (const pdftest::TPdfWord &p : pdftest::PdfWords(Salvar(Pdf(fQRLateral), QStringLiteral("lateral")))) {
            if (p.Text == QLatin1String("000001234"))
                numero = p.Box.top();
            else if (p.Text == QStringLiteral("Série"))
                serie = p.Box.top();
            else if (p.Text == QString::fromLatin1(caso.seguinte) && seguinte < 0)
                seguinte = p.Box.top();
        }
        ASSERT_GE(numero, 0);
        ASSERT_GT(serie, numero);
        // Number, series and date on three lines; what follows comes right under the date, no blank line.
        EXPECT_NEAR(seguinte - serie, 2 * (serie - numero), 0.3);
    }
}

TEST_F(BobinaFixture, SameTextsUnderBrazilianAndPlainLocale)
{
    TNFe &nfe = Carregar(Fixture("nfce-bobina.xml"));
    // A unit price of 1234.5 and an item total of 2 × 1234,50 = 2469 make thousands separators
    // appear in the item line.
    nfe.Det->Items(1)->Prod->vUnCom = 1234.5;
    nfe.Det->Items(1)->Prod->vProd = Currency::FromDouble(2469);
    nfe.Total->ICMSTot->vNF = Currency::FromDouble(12345.67);
    QString brasil, c;
    {
        // Each locale applies only inside its own block, so both renders see the same document and
        // differ only in locale.
        ScopedLocale l("pt_BR");
        brasil = Texto();
    }
    {
        ScopedLocale l("C");
        c = Texto();
    }
    // Whole texts must match, and each must use Brazilian separators, as in 1.234,50 and
    // 12.345,67.
    EXPECT_EQ(brasil, c);
    EXPECT_TRUE(brasil.contains(QStringLiteral("1.234,50"))) << brasil.toStdString();
    EXPECT_TRUE(brasil.contains(QStringLiteral("12.345,67"))) << brasil.toStdString();
}

// A machine installed in English, or without regional settings, prints the receipts' dates as a Brazilian one
// does: dd/mm/yyyy hh:mm:ss, never "4/27/17 1:25:44 PM" or "27 Apr 2017"; a date-time at midnight shows the
// date alone. The whole receipt is the same text under each of them.
TEST_F(BobinaFixture, DateTimesInBrazilianNotationWhateverTheMachinesLocale)
{
    const QString amostra = QStringLiteral(VELNORI_SAMPLES_DIR "/nfe/NFCeProd1_multipag_troco.xml");
    const struct
    {
        TForma forma;
        QStringList datas;
    } formas[] = {
        {fDetalhado, {"NFC-e nº 000000007 Série 001 27/04/2017 13:25:44", "Data de Autorização 27/04/2017 13:25:46"}},
        {fResumido, {"NFC-e nº 000000007 Série 001 27/04/2017 13:25:44", "Data de Autorização 27/04/2017 13:25:46"}},
        {fQRLateral, {"Série 001 27/04/2017 13:25:44", "Data de Autorização 27/04/2017 13:25:46"}},
        {fCancelado, {"Emissão 27/04/2017 13:25:44 - Via", "Protocolo de Autorização: 141170488039743 27/04/2017 13:25:46"}},
    };
    // Holds each form's text from the first locale, pt_BR. Every later locale must render that
    // form to exactly the same text.
    QMap<int, QString> brasil;
    for (const char *local : {"pt_BR.UTF-8", "en_US.UTF-8", "C.UTF-8"}) {
        SCOPED_TRACE(local);
        ScopedLocale l(local);
        // The machine's own short date is another: the test shows what it claims.
        if (QByteArray(local) != "pt_BR.UTF-8") {
            // Under a non-Brazilian locale, this guard checks that the machine's own short date
            // really differs, so the checks below prove the receipt does not depend on it.
            ASSERT_NE(QLocale().toString(QDate(2017, 4, 27), QLocale::ShortFormat), QStringLiteral("27/04/2017"));
        }
        // The sample is reloaded under each locale, so its dates are parsed anew while that locale
        // is active.
        Carregar(amostra);
        for (const auto &f : formas) {
            SCOPED_TRACE(int(f.forma));
            const QString texto = Texto(f.forma);
            QString falta;
            EXPECT_TRUE(pdftest::InOrder(Compacto(texto), f.datas, &falta)) << falta.toStdString() << "\n" << texto.toStdString();
            if (brasil.contains(f.forma))
                EXPECT_EQ(texto, brasil[f.forma]);
            else
                brasil[f.forma] = texto;
        }
        // Loading the fixture replaces the sample, and it is loaded again in the next iteration,
        // so the date changes below do not leak into later locales.
        TNFe &nfe = Carregar(Fixture("nfce-bobina.xml"));
        QString texto = Compacto(Texto());
        EXPECT_TRUE(texto.contains(QStringLiteral("Data de Autorização 10/12/2020 14:30:20"))) << texto.toStdString();
        EXPECT_TRUE(texto.contains(QStringLiteral("Série 001 10/12/2020 14:30:15"))) << texto.toStdString();
        // Both dates are set at midnight, so the receipt prints the dates alone. The next word
        // then follows the date directly, with no time between them.
        nfe.Ide->dEmi = PdvDateTime::FromQDate(QDate(2020, 12, 10));
        nfe.procNFe->dhRecbto = PdvDateTime::FromQDate(QDate(2020, 12, 11));
        texto = Compacto(Texto());
        EXPECT_TRUE(texto.contains(QStringLiteral("Data de Autorização 11/12/2020 Pedido:"))) << texto.toStdString();
        EXPECT_TRUE(texto.contains(QStringLiteral("Série 001 10/12/2020 Protocolo"))) << texto.toStdString();
    }
}

// ---------------------------------------------------------------- errors and file names

TEST_F(BobinaFixture, RefusesWithoutADocument)
{
    // A band with no NF-e component must refuse all four print calls with the same message.
    TPdvNFeDANFCeBand solto;
    solto.MostraStatus = false;
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    const std::vector<std::pair<const char *, std::function<void()>>> chamadas = {
        {"ImprimirDANFEPDF", [&] { solto.ImprimirDANFEPDF(buf); }},
        {"ImprimirDANFEResumidoPDF", [&] { solto.ImprimirDANFEResumidoPDF(); }},
        {"ImprimirEVENTOPDF", [&] { solto.ImprimirEVENTOPDF(buf); }},
        {"ImprimirDANFE", [&] { solto.ImprimirDANFE(); }},
    };
    for (const auto &[nome, chamar] : chamadas) {
        try {
            chamar();
            ADD_FAILURE() << nome << ": no error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Componente PdvNFe não atribuído")) << nome;
        }
    }
    // An empty buffer shows that the refused call wrote no partial PDF.
    EXPECT_EQ(buf.size(), 0);

    // A linked NF-e component without documents: the collection's own index error.
    EXPECT_THROW(danfce.ImprimirDANFEPDF(buf), Exception);

    Carregar(Fixture("nfce-bobina.xml"));
    try {
        // After loading a document, the call that prints number voiding must throw the
        // not-implemented error of the NF-e exception type.
        danfce.ImprimirINUTILIZACAO();
        ADD_FAILURE() << "no error";
    } catch (const EPdvNFeException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ImprimirINUTILIZACAO não implementado em: TPdvNFeDANFCeBand"));
    }
}

// Each print call stores its PDF under PathPDF and reports the name through ArquivoPDF. By default
// the name is the key plus a suffix, with "-cancelado" added for the event.
TEST_F(BobinaFixture, PdfFileNames)
{
    Carregar(Fixture("nfce-bobina.xml"));
    const QString chave = QStringLiteral("35201212345678000195650010000012341000012345");
    struct
    {
        const char *nomeDocumento;
        std::function<void()> imprimir;
        QString arquivo;
    } casos[] = {
        {"", [&] { danfce.ImprimirDANFEPDF(); }, chave + QStringLiteral("-nfe.pdf")},
        {"", [&] { danfce.ImprimirDANFEResumidoPDF(); }, chave + QStringLiteral("-nfe.pdf")},
        {"", [&] { danfce.ImprimirEVENTOPDF(); }, chave + QStringLiteral("-cancelado-nfe.pdf")},
        {"recibo-balcao", [&] { danfce.ImprimirDANFEPDF(); }, QStringLiteral("recibo-balcao.pdf")},
        {"cupom.txt", [&] { danfce.ImprimirEVENTOPDF(); }, QStringLiteral("cupom.pdf")},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.arquivo.toStdString());
        // Cases with an empty name leave the current name as it is. The name set later is never
        // cleared, so the three default-name cases must come first.
        if (*caso.nomeDocumento)
            danfce.setNomeDocumento(QString::fromUtf8(caso.nomeDocumento));
        // The cupom.txt case expects the extension to become .pdf in the resulting file name.
        caso.imprimir();
        const QString esperado = danfce.PathPDF() + caso.arquivo;
        EXPECT_EQ(danfce.ArquivoPDF(), esperado);
        EXPECT_TRUE(QFileInfo::exists(esperado));
        // Each generated file must be a single page.
        EXPECT_EQ(pdftest::PdfPages(esperado), 1);
    }
}

// ---------------------------------------------------------------- paper

namespace {

// Adds copies of the document's items until it has `itens`.
void Itens(TNFe &nfe, int itens)
{
    // Copies cycle through the original items: with 3 items, new item index 3 copies item 0 and
    // index 4 copies item 1. Each copy is numbered i + 1. When the document already has enough
    // items, nothing is added.
    const int base = nfe.Det->Count();
    for (int i = base; i < itens; ++i) {
        TDetCollectionItem *det = nfe.Det->New();
        det->Assign(*nfe.Det->Items(i % base));
        det->Prod->nItem = i + 1;
    }
}

// The pairs of words that cover each other ("a over b"); words side by side may touch.
QStringList Sobrepostas(const QList<pdftest::TPdfWord> &palavras)
{
    QStringList out;
    for (int i = 0; i < palavras.size(); ++i)
        for (int j = i + 1; j < palavras.size(); ++j) {
            // Every pair of words is compared once. A shared area counts only when it is wider
            // than 0.2 and taller than 0.5, so words that merely touch or sit side by side are not
            // reported.
            const QRectF comum = palavras[i].Box.intersected(palavras[j].Box);
            if (comum.width() > 0.2 && comum.height() > 0.5)
                out << palavras[i].Text + QStringLiteral(" over ") + palavras[j].Text;
        }
    return out;
}

} // namespace

// Continuous-roll mode renders each layout as one page. The page width follows LarguraBobina, the
// page height grows with the item count, and no word leaves the paper or covers another.
TEST_F(BobinaFixture, RollWidthGivesThePaperAndAContinuousRollGrowsWithTheItems)
{
    struct
    {
        int largura;
        double mm;
        double margem;
        TForma forma;
        bool umaLinha;
    } casos[] = {
        {302, 80, 2, fDetalhado, false}, {300, 79, 2, fQRLateral, false}, {302, 80, 6, fDetalhado, true},
        {302, 80, 0, fCancelado, false}, {250, 66, 1, fDetalhado, false},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.largura);
        SCOPED_TRACE(caso.margem);
        danfce.LarguraBobina = caso.largura;
        danfce.MargemEsquerda = danfce.MargemDireita = caso.margem;
        danfce.FormularioContinuo = true;
        danfce.setImprimeEmUmaLinha(caso.umaLinha);
        danfce.Logo = Logo();
        double alturaAntes = 0;
        // Each pass reloads the fixture and pads it to 3, then to 40 items. From 3 to 40, the page
        // must grow by more than 37 × 3 = 111 beyond the previous height.
        for (int itens : {3, 40}) {
            TNFe &nfe = Carregar(Fixture("nfce-bobina.xml"));
            Itens(nfe, itens);
            const QString pdf = Salvar(Pdf(caso.forma), QStringLiteral("rolo%1").arg(itens));
            const QList<QSizeF> paginas = pdftest::PdfPageSizes(pdf);
            ASSERT_EQ(paginas.size(), 1) << "a continuous roll is one page";
            const QSizeF papel = paginas.first();
            EXPECT_NEAR(papel.width(), caso.mm, 0.1);
            // The cancelled form prints no items, so only its width, bounds and overlaps are
            // checked, not its growth.
            if (caso.forma != fCancelado) {
                EXPECT_GT(papel.height(), alturaAntes + (itens - 3) * 3) << "each item line takes room";
            }
            alturaAntes = papel.height();
            // Every word lies on the paper, and no two words cover each other.
            const QList<pdftest::TPdfWord> palavras = pdftest::PdfWords(pdf);
            ASSERT_FALSE(palavras.isEmpty());
            for (const pdftest::TPdfWord &p : palavras) {
                const QRectF &b = p.Box;
                // Small tolerances at the left and right edges allow for rounding. The top and
                // bottom edges must stay strictly inside the page.
                EXPECT_TRUE(b.left() >= -0.01 && b.right() <= papel.width() + 0.01 && b.top() >= 0 && b.bottom() <= papel.height())
                    << p.Text.toStdString() << " at " << b.left() << ".." << b.right();
            }
            EXPECT_EQ(Sobrepostas(palavras), QStringList());
        }
    }
}

// However large an item's amounts, its line stays readable: quantity, unit price and total each print whole and
// none runs over another, in each of the three forms, on the agent's narrow margins and the default wide ones.
TEST_F(BobinaFixture, LargeItemAmountsPrintWithoutOverlapping)
{
    const struct
    {
        const char *nome;
        // Each case runs in 3 layouts × 2 margins, giving six renders. Every amount must appear as
        // one whole extracted word, with Brazilian separators.
        double quantidade, unitario, total;
        QStringList textos; // as printed, each a word of its own
    } casos[] = {
        {"ordinary", 1.5, 12.9, 19.35, {"1,50", "12,90", "19,35"}},
        {"large", 12345.5, 98765.43, 1219286761.07, {"12.345,50", "98.765,43", "1.219.286.761,07"}},
        {"extreme", 12345678901.12, 12345678901.12, 9999999999999.99,
         {"12.345.678.901,12", "12.345.678.901,12", "9.999.999.999.999,99"}},
    };
    for (const auto &caso : casos)
        for (const char *forma : {"default", "two-line", "one-line"})
            for (double margem : {2.0, 6.0}) {
                SCOPED_TRACE(caso.nome);
                SCOPED_TRACE(forma);
                SCOPED_TRACE(margem);
                danfce.setImprimeEmDuasLinhas(QByteArray(forma) == "two-line");
                // Both flags are set on every pass, so a layout left by the previous iteration
                // does not carry over. The "default" layout turns both off.
                danfce.setImprimeEmUmaLinha(QByteArray(forma) == "one-line");
                danfce.MargemEsquerda = danfce.MargemDireita = margem;
                TNFe &nfe = Carregar(Fixture("nfce-bobina.xml"));
                // Only the first item is changed. Its quantity and total go through Currency, and
                // the unit price is assigned as a plain double.
                TProd &p = *nfe.Det->Items(0)->Prod;
                p.qCom = Currency::FromDouble(caso.quantidade);
                p.vUnCom = caso.unitario;
                p.vProd = Currency::FromDouble(caso.total);
                const QList<pdftest::TPdfWord> palavras = pdftest::PdfWords(Salvar(Pdf(), QStringLiteral("valores")));
                EXPECT_EQ(Sobrepostas(palavras), QStringList());
                QStringList impressos;
                for (const pdftest::TPdfWord &w : palavras)
                    impressos << w.Text;
                for (const QString &t : caso.textos)
                    EXPECT_TRUE(impressos.contains(t)) << t.toStdString() << " in " << impressos.join(' ').toStdString();
            }
}

TEST_F(BobinaFixture, NewScaleResizesTheLayout)
{
    Carregar(Fixture("nfce-bobina.xml"));
    danfce.FormularioContinuo = true;
    // Measures the height of the first word "TOTAL" in a fresh render, and returns 0 when that
    // word is absent.
    auto alturaDe = [&](const char *palavra) {
        for (const pdftest::TPdfWord &p : pdftest::PdfWords(Salvar(Pdf(), QStringLiteral("escala"))))
            if (p.Text == QString::fromUtf8(palavra))
                return p.Box.height();
        return 0.0;
    };
    const double normal = alturaDe("TOTAL");
    ASSERT_GT(normal, 0);
    danfce.NovaEscala = 120;
    // Setting NovaEscala alone leaves the size unchanged. Once AlterarEscalaPadrao is on, a scale
    // of 120 is expected to make the word about 1.25 times as tall.
    EXPECT_NEAR(alturaDe("TOTAL"), normal, 0.01) << "only with AlterarEscalaPadrao";
    danfce.AlterarEscalaPadrao = true;
    EXPECT_NEAR(alturaDe("TOTAL") / normal, 1.25, 0.05);
    danfce.NovaEscala = 0; // no scale at all is no scale, not a receipt of zero size
    EXPECT_NEAR(alturaDe("TOTAL"), normal, 0.01);
}

// Without continuous form, each page is 400 tall. A short receipt fits on one page, and 80 items
// need more than one page.
TEST_F(BobinaFixture, PagesOf400MillimetresWithoutContinuousForm)
{
    TNFe &nfe = Carregar(Fixture("nfce-bobina.xml"));
    // The fixture already has 3 items, so this call adds none. The later call adds 77 copies of
    // those three.
    Itens(nfe, 3);
    QList<QSizeF> paginas = pdftest::PdfPageSizes(Salvar(Pdf(), QStringLiteral("curto")));
    ASSERT_EQ(paginas.size(), 1);
    EXPECT_NEAR(paginas.first().height(), 400, 0.5);
    Itens(nfe, 80);
    paginas = pdftest::PdfPageSizes(Salvar(Pdf(), QStringLiteral("longo")));
    EXPECT_GT(paginas.size(), 1);
}

TEST_F(BobinaFixture, LogoAboveOrBesideTheEmitterAndNoneWhenItCannotBeRead)
{
    Carregar(Fixture("nfce-bobina.xml"));
    // Kept as the description of the QR image alone, to compare against the image list once a logo
    // is added.
    const QString qr = Imagens(Pdf()).join(' ');
    EXPECT_EQ(Imagens(Pdf()).size(), 1) << "the QR code only";

    danfce.Logo = Logo();
    auto caixaCnpj = [&](const QByteArray &pdf) {
        for (const pdftest::TPdfWord &p : pdftest::PdfWords(Salvar(pdf, QStringLiteral("logo"))))
            if (p.Text == QLatin1String("CNPJ:"))
                return p.Box;
        return QRectF();
    };
    // The reference point is the top margin and the left margin plus 2. The logo's footprint is
    // converted to PDF units with RptPx.
    const double topo = danfce.MargemSuperior, esquerda = danfce.MargemEsquerda + 2;
    for (bool lateral : {false, true}) {
        SCOPED_TRACE(lateral);
        danfce.ImprimeLogoLateral = lateral;
        const QByteArray pdf = Pdf();
        // The 200×100 logo must come first and the QR code second, whether the logo sits above or
        // beside the emitter.
        EXPECT_EQ(Imagens(pdf), (QStringList{QStringLiteral("200x100"), qr}));
        const QString texto = Compacto(pdftest::PdfToText(pdf));
        EXPECT_TRUE(texto.contains(QStringLiteral("CNPJ: 12.345.678/0001-95 Padaria Pão Quente Ltda"))) << texto.toStdString();
        // Above: the texts start under the logo's 50 pixels; beside: right of its 77 pixels, at its top.
        const QRectF cnpj = caixaCnpj(pdf);
        if (lateral) {
            // Beside: the CNPJ label starts right of the logo's 77 pixels, and it starts above the
            // bottom of the logo's 50-pixel height. Above: the label starts below those 50 pixels.
            EXPECT_GE(cnpj.left(), esquerda + RptPx(77) - 0.1);
            EXPECT_LT(cnpj.top(), topo + RptPx(50));
        } else {
            EXPECT_GE(cnpj.top(), topo + RptPx(50) - 0.1);
        }
    }

    // A text that is neither a file nor picture data leaves the logo out.
    danfce.Logo = QStringLiteral("/nao/existe/logo.bmp");
    EXPECT_EQ(Imagens(Pdf()).size(), 1);
}

// ---------------------------------------------------------------- printer and preview

namespace {

// The shared printer is the program's one printer: a test that changes it puts it back.
struct ImpressoraDeVolta
{
    // Copies the program's shared printer settings on construction and writes them back on
    // destruction, so even a failed assertion or a skip restores them for later tests.
    TRptPrinter antes = RptPrinter();
    ~ImpressoraDeVolta() { RptPrinter() = antes; }
};

} // namespace

// Needs the PDF print queue. It prints two copies, checks that the shared printer took the name
// and the copy count, then finds the two spooled PDFs by the access key in their file names.
TEST_F(BobinaFixture, PrintsOneCupsJobPerCopyTitledByTheAccessKey)
{
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    ImpressoraDeVolta volta;
    TNFe &nfe = Carregar(Fixture("nfce-bobina.xml"));
    // A key of its own, so this test finds its files among those of tests running beside it.
    const QString numero = QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000).rightJustified(8, QLatin1Char('0'));
    const QString chave = QStringLiteral("352012123456780001956500100000123410") + numero;
    nfe.infNFe->ID = QStringLiteral("NFe") + chave;
    danfce.Impressora = QStringLiteral("VelnoriPDF");
    danfce.setNumCopias(2);
    const qint64 desde = QDateTime::currentMSecsSinceEpoch();
    danfce.ImprimirDANFE();
    EXPECT_EQ(RptPrinter().PrinterName, QStringLiteral("VelnoriPDF"));
    EXPECT_EQ(RptPrinter().Copies, 2);

    // cups-pdf names each file after its job's title: the key's digits and "-nfe.xml".
    const QString pasta = QStringLiteral("/var/spool/cups-pdf/VELNORI");
    QStringList arquivos;
    // Polls for up to 90 seconds, processing events and pausing 200 ms between looks, until two
    // matching files exist.
    const qint64 limite = QDateTime::currentMSecsSinceEpoch() + 90000;
    while (QDateTime::currentMSecsSinceEpoch() < limite) {
        arquivos = QDir(pasta).entryList({QStringLiteral("*") + chave + QStringLiteral("*")}, QDir::Files);
        if (arquivos.size() >= 2)
            break;
        QCoreApplication::processEvents();
        QThread::msleep(200);
    }
    // After two files are found, a further wait and a fresh listing must still show exactly two,
    // ruling out an extra job.
    QThread::msleep(500); // a third job would show up by now
    arquivos = QDir(pasta).entryList({QStringLiteral("*") + chave + QStringLiteral("*")}, QDir::Files);
    ASSERT_EQ(arquivos.size(), 2) << arquivos.join(' ').toStdString();
    for (const QString &a : arquivos) {
        EXPECT_TRUE(a.contains(chave + QStringLiteral("-nfe"))) << a.toStdString();
        // One second of slack allows for the file clock's resolution. A file modified before the
        // test began belongs to an earlier run.
        EXPECT_GE(QFileInfo(pasta + QLatin1Char('/') + a).lastModified().toMSecsSinceEpoch() + 1000, desde);
        // Each spooled PDF must contain the grouped form of this run's key.
        EXPECT_TRUE(Compacto(pdftest::PdfToText(pasta + QLatin1Char('/') + a)).contains(AgruparChaveAcesso(chave)));
    }

    // No copies asked for: the shared printer keeps its count.
    danfce.setNumCopias(0);
    danfce.Impressora.clear();
    danfce.MostraPreview = true;
    AnswerModal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    danfce.ImprimirDANFE();
    EXPECT_EQ(RptPrinter().Copies, 2);
}

TEST_F(BobinaFixture, PreviewOrPrintDialogByTheSettings)
{
    ImpressoraDeVolta volta;
    Carregar(Fixture("nfce-bobina.xml"));

    // With MostraPreview the modal preview opens; closing it prints nothing.
    danfce.MostraPreview = true;
    QString titulo;
    bool previa = false;
    AnswerModal([&](QWidget *w) {
        previa = qobject_cast<QPrintPreviewDialog *>(w) != nullptr;
        titulo = w->windowTitle();
        static_cast<QDialog *>(w)->reject();
    });
    danfce.ImprimirDANFE();
    EXPECT_TRUE(previa);
    EXPECT_EQ(titulo, QStringLiteral("35201212345678000195650010000012341000012345-nfe.xml"));

    // Without preview and without a printer name the print dialog asks first (on the shared printer, the
    // one chosen last); cancelled, nothing prints.
    danfce.MostraPreview = false;
    // Only on a machine with no default printer: clearing the shared printer's name makes the
    // print call throw this message instead of printing.
    if (QPrinterInfo::defaultPrinter().isNull()) {
        RptPrinter().PrinterName.clear();
        try {
            danfce.ImprimirDANFE();
            ADD_FAILURE() << "no error without any printer";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("There is no default printer currently selected"));
        }
    }
    if (QPrinterInfo::printerInfo("VelnoriPDF").isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    // With a queue named on the shared printer but no preview and no printer name on the
    // component, the summary print must first open the print dialog. Rejecting it prints nothing.
    RptPrinter().PrinterName = QStringLiteral("VelnoriPDF");
    bool dialogo = false;
    AnswerModal([&](QWidget *w) {
        dialogo = qobject_cast<QPrintDialog *>(w) != nullptr;
        static_cast<QDialog *>(w)->reject();
    });
    danfce.ImprimirDANFEResumido();
    EXPECT_TRUE(dialogo);
}
