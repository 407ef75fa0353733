/*
 * Tests the A4 NFC-e receipt printer end to end. Each test loads a sample NF-e XML into the NF-e
 * component, changes document fields or printer settings, and prints to a PDF, either in memory or
 * in a scratch folder. The pages are then checked as extracted text, as rendered pixels or as a
 * decoded QR code. Layout tests skip printing: they hand the document straight to the form through
 * a subclass and inspect the prepared page items for line positions, text widths and overlaps. The
 * component, the printer and the folder live for one whole test, so each loop resets whatever a
 * case changed before the next case runs.
 */
#include "danfce/PdvDANFCeBandFrA4.h"

#include "DanfceTeste.h"
#include "danfce/PdvDANFCeBandFr.h"
#include "nfe/PdvNFe.h"
#include "nfe/PdvNFeNotasFiscais.h"
#include "nfe/dfeNFe.h"
#include "platform/PdvException.h"
#include "platform/PdvUtil.h"
#include "support/ImagensTeste.h"
#include "support/ModalAnswer.h"
#include "support/PdfText.h"
#include "support/ScopedLocale.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

namespace {

using pdftest::InOrder;

// The A4 receipt component linked to an NF-e component, printing to PDF in a scratch folder; what the
// page shows is read back with pdftotext, its QR code with pdftoppm and zbarimg.
class A4Fixture : public ::testing::Test
{
protected:
    // Links the printer to the NF-e component and turns off the status and preview windows, so no
    // dialog stops an unattended run. The PDF folder is given with a trailing slash; the file-name
    // checks below expect the result to be Pasta() plus '/' plus the name.
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test writes PDFs into a
        // folder that does not exist.
        ASSERT_TRUE(m_dir.isValid());
        // VELNORI_KEEP_PDF=1 keeps the scratch folder, to look at the pages.
        if (qEnvironmentVariableIsSet("VELNORI_KEEP_PDF")) {
            // The folder is neither removed nor renamed, so the path printed on the next line
            // stays valid after the run.
            m_dir.setAutoRemove(false);
            std::cout << "PDFs in " << m_dir.path().toStdString() << std::endl;
        }
        // Every print reads its document through this link; RefusalsAndFailures shows that an
        // unlinked printer refuses to print.
        a4.setPdvNFe(&pdv);
        // Both flags are off so printing never opens a window. PreviewShowsTheA4Page turns the
        // preview back on and answers the dialog itself.
        a4.MostraStatus = false;
        a4.MostraPreview = false;
        // This text is the last needle several tests expect on the page;
        // VariantsOfTheDocumentAndTheSettings resets it after blanking it.
        a4.Sistema = S("Sistema de Teste");
        a4.setPathPDF(m_dir.path() + QLatin1Char('/'));
    }

    // The path is joined at compile time from the source-folder macro, so the tests find the file
    // from any working directory. It is the default argument of Carregar.
    static QString Fixture() { return QStringLiteral(VELNORI_SOURCE_DIR "/tests/danfce/data/nfce-a4.xml"); }

    // Clears the collection before loading, so Items(0) is always the file just read. It returns a
    // reference into the component, so a change made through it is what the next print shows.
    TNFe &Carregar(const QString &arquivo = Fixture())
    {
        pdv.NotasFiscais().Clear();
        pdv.NotasFiscais().LoadFromFile(arquivo);
        return pdv.NotasFiscais().Items(0)->NFe();
    }

    // Prints into a QBuffer, so nothing reaches the disk and ArquivoPDF is not involved. With
    // resumido the summary print is used instead of the full one.
    QByteArray Pdf(bool resumido = false)
    {
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        if (resumido)
            a4.ImprimirDANFEResumidoPDF(buf);
        else
            a4.ImprimirDANFEPDF(buf);
        return buf.data();
    }

    // The PDF is made in memory and turned into text by pdftotext; most tests compare against this
    // text after Compacto.
    QString Texto() { return pdftest::PdfToText(Pdf()); }

    // Writes the bytes as nome.pdf in the scratch folder, overwriting an earlier file of that
    // name. A failed open is only a non-fatal failure, and the path is still returned.
    QString Salvar(const QByteArray &pdf, const QString &nome)
    {
        const QString arquivo = m_dir.filePath(nome + QStringLiteral(".pdf"));
        QFile f(arquivo);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        return arquivo;
    }

    // The text of the QR code on page 1.
    QString LerQRCode(const QString &pdf)
    {
        // The PDF path without its extension, given to PdfToPng as the base name for the rendered
        // page.
        const QString base = QFileInfo(pdf).absolutePath() + QLatin1Char('/') + QFileInfo(pdf).completeBaseName();
        QProcess zbar;
        // Page 1 is rendered at 203 dpi, and zbarimg is asked quietly for raw text with every
        // symbology disabled except QR code, so only the QR payload is written out.
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sdisable"),
                                               QStringLiteral("-Sqrcode.enable"), pdftest::PdfToPng(pdf, base, 203)});
        // Waits up to 60 seconds. The output is trimmed so the trailing newline zbarimg writes is
        // not compared, and a page without a readable code gives an empty string.
        zbar.waitForFinished(60000);
        return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
    }

    // The QR-code text a document must show: its own, or the one the NF-e component builds.
    QString QRCodeEsperado(const TNFe &nfe)
    {
        // A text of blanks only counts as absent, the same rule
        // QRCodeIsTheDocumentsOwnTextElseTheBuiltOne checks on the page.
        if (!nfe.infNFeSupl->qrCode.trimmed().isEmpty())
            return nfe.infNFeSupl->qrCode;
        return QRCodeMontado(nfe);
    }
    QString QRCodeMontado(const TNFe &nfe)
    {
        // A foreign consumer ID takes the place of the CNPJ/CPF; otherwise the CNPJ/CPF goes
        // through ManterDigitos before being passed on.
        const QString dest = !nfe.Dest->idEstrangeiro.isEmpty() ? nfe.Dest->idEstrangeiro : ManterDigitos(nfe.Dest->CNPJCPF);
        // Builds the expected text from the same fields the page uses (state, environment, key,
        // consumer, emission, totals, digest and version), so the comparison follows the NF-e
        // component's own rules.
        return pdv.GetURLQRCode(nfe.Ide->cUF, nfe.Ide->tpAmb, ManterDigitos(nfe.infNFe->ID), dest, nfe.Ide->dEmi,
                                nfe.Total->ICMSTot->vNF, nfe.Total->ICMSTot->vICMS, nfe.signature->DigestValue,
                                nfe.infNFe->Versao());
    }

    QString Pasta() const { return m_dir.path(); }

    // Owns the loaded documents. The tests reach them through NotasFiscais(), and a4 reads them
    // through the link made in SetUp.
    TPdvNFe pdv;
    TPdvNFeDANFCeBandA4 a4;

private:
    // Removed with its PDFs when the fixture is destroyed, unless the keep variable switched
    // auto-removal off.
    QTemporaryDir m_dir;
};

// Texts in pdftotext -layout keep the words of one label together but may put other columns between
// labels; collapsing runs of blanks lets a needle span a label and its value.
QString Compacto(QString texto) { return texto.replace(QRegularExpression(QStringLiteral("[ ]{2,}")), QStringLiteral(" ")); }

// Every section of one page, checked as a single sequence: each needle must come after the
// previous one in the compacted text. falta, printed on failure together with the whole text,
// names the needle that broke the order.
TEST_F(A4Fixture, WholePageInPrintOrder)
{
    // Under pt_BR the thousands separator is a dot, giving "Nº 1.234". SameTextsUnderAnyLocale
    // shows the number following the locale while the other texts do not.
    ScopedLocale brasil("pt_BR");
    Carregar();
    // The single-line form, with federal 1,00, state 2,00 and municipal 3,00, so the tax line
    // lists all three parts.
    a4.ImprimeTributos = trbNormal;
    a4.vTribFed = Currency::FromDouble(1);
    a4.vTribEst = Currency::FromDouble(2);
    a4.vTribMun = Currency::FromDouble(3);
    // The source and its key print right after the total taxes value, which is why "R$ 10,50Fonte"
    // appears below with no blank between them.
    a4.FonteTributos = S("IBPT");
    a4.ChaveTributos = S("AB12CD");
    // Compacto collapses the column gaps of the layout text, so each needle can span a label and
    // its value.
    const QString t = Compacto(Texto());
    QString falta;
    EXPECT_TRUE(InOrder(t,
                        {
                            S("RECEBEMOS DE MERCEARIA BOA VISTA LTDA OS PRODUTOS / SERVIÇOS CONSTANTES DA NOTA FISCAL INDICADO AO LADO"),
                            S("EMISSÃO: 15/06/2024 - DEST. / REM.: MARIA DA SILVA - VALOR TOTAL: R$ 68,00"),
                            S("NFC-e"),
                            S("DATA DE RECEBIMENTO"),
                            S("IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"),
                            S("Nº 1.234"),
                            S("Série 002"),
                            S("MERCEARIA BOA VISTA LTDA"),
                            S("CNPJ: 12.345.678/0001-95"),
                            S("Inscrição Estadual: 111222333444"),
                            S("Inscrição Municipal: 98765"),
                            // A postal code starting with 0 keeps all of its 8 digits.
                            S("RUA DAS FLORES, 100 - LOJA 2 - CENTRO - SAO PAULO - SP - 01001-000 - TEL: (11)2345-6789"),
                            S("DANFE NFC-e - Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica"),
                            S("Não permite aproveitamento de crédito de ICMS"),
                            S("Produto Descrição do Produto Quantidade Vlr.Unitário Desconto Acrésc/Frete Valor Total"),
                            S("A100 ARROZ TIPO 1 5KG - LOTE 42 2,00 UN R$ 25,50 0,00 5,00 R$ 51,00"),
                            S("VALIDADE 12/2025"),
                            S("B200 FEIJAO PRETO 1KG 1,50 KG R$ 8,00 0,00 0,00 R$ 12,00"),
                            S("Quantidade Total de Itens: 2"),
                            S("Subtotal : R$ 63,00"),
                            // Freight only: the surcharge line shows R$ 0,00 above the freight.
                            S("Valor Acréscimo : R$ 0,00"),
                            S("Valor Frete : R$ 5,00"),
                            S("VALOR TOTAL : R$ 68,00"),
                            S("Forma de Pagamento Valor Pago"),
                            S("Dinheiro R$ 70,00"),
                            S("Troco : R$ 2,00"),
                            S("Tributos aproxidamente R$: 1,00 Federal, 2,00 Estadual e 3,00 municipal"),
                            S("Informação dos Tributos Totais (Lei Federal 12.741/2012 ) R$ 10,50Fonte : IBPT AB12CD"),
                            S("ÁREA DE MENSAGEM DE INTERESSE DO CONTRIBUINTE"),
                            S("Pedido: 123"),
                            S("OBRIGADO PELA PREFERENCIA"),
                            S("VOLTE SEMPRE"),
                            S("ÁREA DE MENSAGEM FISCAL"),
                            S("Número 1.234 Série 002 Emissão 15/06/2024 14:30:45"),
                            S("Consulte pela Chave de Acesso em http"),
                            S("CHAVE DE ACESSO"),
                            S("3524 0612 3456 7800 0195 6500 2000 0012 3410 0001 2345"),
                            S("CONSUMIDOR"),
                            S("CNPJ/CPF/ID Estrangeiro -123.456.789-09"),
                            S("MARIA DA SILVA"),
                            S("AVENIDA BRASIL 55 JARDIM SAO PAULO"),
                            S("Consulta via leitor de QR Code"),
                            S("Protocolo de Autorização: 135240000012345 15/06/2024"),
                            S("Sistema de Teste"),
                        },
                        &falta))
        << falta.toStdString() << "\n"
        << t.toStdString();
    // The fixture is not cancelled, carries no discount, and the trade name is off by default, so
    // none of these texts may appear.
    EXPECT_FALSE(t.contains(S("NF-e CANCELADA")));
    EXPECT_FALSE(t.contains(S("Valor Desconto")));
    EXPECT_FALSE(t.contains(S("BOA VISTA\n"))) << "trade name printed without ImprimeNomeFantasia";
    // The fixture fits on one page. The file is saved so it can be looked at when the keep
    // variable is set.
    EXPECT_EQ(pdftest::PdfPages(Salvar(Pdf(), S("pagina"))), 1);
}

// Variations of the fixture document and the settings, each with texts that must and must not show.
TEST_F(A4Fixture, VariantsOfTheDocumentAndTheSettings)
{
    // Each case says what to change before printing and which texts must and must not then appear
    // on the compacted page.
    const struct
    {
        const char *nome;
        // Gets both the loaded document and the printer, so a case can change document fields,
        // printer settings or both.
        std::function<void(TNFe &, TPdvNFeDANFCeBandA4 &)> preparar;
        QStringList tem;
        QStringList naoTem;
    } casos[] = {
        {"consumer without a name: no stub",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &) { n.Dest->xNome = S("  "); },
         {S("CNPJ/CPF/ID Estrangeiro -123.456.789-09")},
         {S("RECEBEMOS DE"), S("DATA DE RECEBIMENTO"), S("IDENTIFICAÇÃO E ASSINATURA")}},
        {"no consumer document",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &) {
             // With no document and no name the consumer block shows the unidentified text, and
             // the CNPJ/CPF label is left out.
             n.Dest->CNPJCPF.clear();
             n.Dest->xNome.clear();
         },
         {S("CONSUMIDOR NÃO IDENTIFICADO")},
         {S("CNPJ/CPF/ID Estrangeiro")}},
        {"foreign consumer on one line",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &) {
             n.Dest->CNPJCPF.clear();
             // A foreign ID is printed as it stands after the label's dash, with the name on the
             // same line.
             n.Dest->idEstrangeiro = S("X99887");
             n.Dest->xNome = S("JOHN SMITH");
         },
         {S("CNPJ/CPF/ID Estrangeiro -X99887 JOHN SMITH")},
         {}},
        {"consumer with a CNPJ",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &) { n.Dest->CNPJCPF = S("11222333000181"); },
         {S("CNPJ/CPF/ID Estrangeiro -11.222.333/0001-81")},
         {}},
        {"homologation in contingency",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &) {
             // Homologation combined with contingency gives one combined warning in place of the
             // fiscal message area.
             n.Ide->tpAmb = taHomologacao;
             n.Ide->tpEmis = teOffLine;
         },
         {S("EMITIDA EM CONTINGÊNCIA - AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL")},
         {S("ÁREA DE MENSAGEM FISCAL")}},
        {"homologation, normal emission",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &) { n.Ide->tpAmb = taHomologacao; },
         {S("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL")},
         {S("CONTINGÊNCIA")}},
        {"production in contingency, not yet sent: the key still prints",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &) {
             n.Ide->tpEmis = teOffLine;
             // With contingency the key still prints even though the document was not sent;
             // compare the next case, where normal emission shows the not-sent warning instead of
             // the key.
             n.procNFe->cStat = 0;
         },
         {S("EMITIDA EM CONTINGÊNCIA"), S("3524 0612 3456")},
         {S("HOMOLOGAÇÃO"), S("NÃO ENVIADA")}},
        {"normal emission not sent",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &) { n.procNFe->cStat = 0; },
         {S("CHAVE DE ACESSO"), S("NFC-E NÃO ENVIADA PARA SEFAZ")},
         {S("3524 0612 3456")}},
        {"cancelled",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &c) {
             // Cancellation is a printer setting, not a document field; the loop clears it before
             // and after each case.
             c.Cancelada = true;
             n.procNFe->xMsg = S("MENSAGEM DO FISCO");
         },
         {S("NF-e CANCELADA"), S("MENSAGEM DO FISCO")},
         {}},
        {"no item discount and surcharge columns",
         [](TNFe &, TPdvNFeDANFCeBandA4 &c) { c.ImprimeDescAcrescItem = false; },
         {S("Quantidade Vlr.Unitário Valor Total"), S("R$ 25,50 R$ 51,00")},
         {S("Desconto"), S("Acrésc/Frete")}},
        {"discount, insurance and other charges",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &) {
             // Worked numbers: surcharge 2,25 is insurance 2,00 plus other charges 0,25. Freight
             // is zeroed, so its line disappears, and the second item's discount of 1,50 shows in
             // its own row.
             n.Total->ICMSTot->vDesc = Currency::FromDouble(1.5);
             n.Total->ICMSTot->vSeg = Currency::FromDouble(2);
             n.Total->ICMSTot->vOutro = Currency::FromDouble(0.25);
             n.Total->ICMSTot->vFrete = Currency();
             n.Det->Items(1)->Prod->vDesc = Currency::FromDouble(1.5);
         },
         {S("Valor Desconto : R$ 1,50"), S("Valor Acréscimo : R$ 2,25"), S("R$ 8,00 1,50 0,00 R$ 12,00")},
         {S("Valor Frete")}},
        {"trade name, no registrations, no phone",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &c) {
             c.ImprimeNomeFantasia = true;
             // An IE of one blank counts as empty, just as a cleared IM does, so no registration
             // line prints.
             n.Emit->IE = S(" ");
             n.Emit->IM.clear();
             n.Emit->EnderEmit->fone.clear();
             n.Emit->EnderEmit->xCpl.clear();
         },
         // The trade name on a line of its own: the company name holds the same words.
         {S("BOA VISTA\n"), S("RUA DAS FLORES, 100 - CENTRO - SAO PAULO - SP - 01001-000\n")},
         {S("Inscrição"), S("TEL:")}},
        {"no contributor's text: no contributor's area",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &) { n.InfAdic->infCpl = S(" "); },
         {S("ÁREA DE MENSAGEM FISCAL")},
         {S("INTERESSE DO CONTRIBUINTE"), S("Pedido: 123")}},
        {"contributor's observations switched off",
         [](TNFe &, TPdvNFeDANFCeBandA4 &c) { c.ImprimeInfContr = false; },
         {S("INTERESSE DO CONTRIBUINTE"), S("OBRIGADO PELA PREFERENCIA")},
         {S("Pedido: 123")}},
        {"change from the component when the document has none",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &c) {
             // The printer's change value is used only when the document's own change is zero,
             // giving "Troco : R$ 5,00".
             n.pag->vTroco = Currency();
             c.vTroco = Currency::FromDouble(5);
         },
         {S("Troco : R$ 5,00")},
         {}},
        {"no change at all",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &) { n.pag->vTroco = Currency(); },
         {S("Dinheiro R$ 70,00")},
         {S("Troco")}},
        {"no system name: the design text",
         [](TNFe &, TPdvNFeDANFCeBandA4 &c) { c.Sistema = S(" "); },
         {S("Velnori Printer - velnori.com.br")},
         {}},
        {"protocol without its date",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &) { n.procNFe->dhRecbto = 0; },
         {S("Protocolo de Autorização: 135240000012345\n")},
         {}},
    };
    // Each case reloads the fixture, so document changes never carry into the next case; only the
    // printer object persists.
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        TNFe &nfe = Carregar();
        // Cleared before preparing, so each case starts uncancelled whatever ran earlier in this
        // test.
        a4.Cancelada = false;
        c.preparar(nfe, a4);
        // The whole page is printed and compacted once per case, and every needle is then looked
        // up in that one text.
        const QString t = Compacto(Texto());
        for (const QString &s : c.tem)
            EXPECT_TRUE(t.contains(s)) << s.toStdString() << "\n" << t.toStdString();
        for (const QString &s : c.naoTem)
            EXPECT_FALSE(t.contains(s)) << s.toStdString();
        // Restores every printer field that any case changes, because a4 persists across
        // iterations. A new case that changes another setting needs its reset here.
        a4.Cancelada = false;
        a4.ImprimeDescAcrescItem = true;
        a4.ImprimeNomeFantasia = false;
        a4.ImprimeInfContr = true;
        a4.vTroco = Currency();
        a4.Sistema = S("Sistema de Teste");
    }
}

// The approximate-tax block in each of its forms. The fixture is loaded once, since only printer
// fields change between cases.
TEST_F(A4Fixture, ApproximateTaxesInBothForms)
{
    Carregar();
    // Worked values for the separate form: 68,00 less 1+2+3 gives 62,00. Federal plus municipal
    // only gives 64,00 "pelos serviços", federal plus state only gives 65,00 "pelos produtos", and
    // federal alone gives 67,00 "pelos produtos/serviços".
    const struct
    {
        TdfeTributos forma;
        double fed, est, mun;
        QStringList tem;
        QStringList naoTem;
    } casos[] = {
        {trbNormal, 1, 2, 3, {S("Tributos aproxidamente R$: 1,00 Federal, 2,00 Estadual e 3,00 municipal")}, {S("Você pagou")}},
        {trbNormal, 1, 0, 0, {S("Tributos aproxidamente R$: 1,00 Federal e\n")}, {}},
        {trbNormal, 1, 2, 0, {S("Tributos aproxidamente R$: 1,00 Federal e 2,00 Estadual\n")}, {}},
        {trbNormal, 0, 0, 3, {S("Tributos aproxidamente R$: 3,00 municipal")}, {}},
        {trbNormal, 0, 0, 0, {}, {S("aproxidamente"), S("Tributos Federais")}},
        // The net value: 63,00 of products + 5,00 of freight less the taxes.
        {trbSeparadamente, 1, 2, 3,
         {S("Você pagou aproximadamente :"), S("Tributos Federais : R$ 1,00"), S("Tributos Estaduais : R$ 2,00"),
          S("Tributos Municipais : R$ 3,00"), S("pelos produtos/serviços : R$ 62,00")},
         {S("aproxidamente")}},
        {trbSeparadamente, 1, 0, 3, {S("pelos serviços : R$ 64,00")}, {}},
        {trbSeparadamente, 1, 2, 0, {S("pelos produtos : R$ 65,00")}, {}},
        {trbSeparadamente, 1, 0, 0, {S("pelos produtos/serviços : R$ 67,00")}, {}},
        {trbNenhum, 1, 2, 3, {}, {S("aproxidamente"), S("aproximadamente"), S("Tributos Federais")}},
    };
    for (const auto &c : casos) {
        // The form is traced as its enum number along with the three values, so a failure names
        // the case.
        SCOPED_TRACE(testing::Message() << int(c.forma) << " " << c.fed << " " << c.est << " " << c.mun);
        // Form and values are all set on each iteration, so no case depends on the one before it.
        a4.ImprimeTributos = c.forma;
        a4.vTribFed = Currency::FromDouble(c.fed);
        a4.vTribEst = Currency::FromDouble(c.est);
        a4.vTribMun = Currency::FromDouble(c.mun);
        const QString t = Compacto(Texto());
        for (const QString &s : c.tem)
            EXPECT_TRUE(t.contains(s)) << s.toStdString() << "\n" << t.toStdString();
        for (const QString &s : c.naoTem)
            EXPECT_FALSE(t.contains(s)) << s.toStdString();
        // The total taxes line prints whatever the form.
        EXPECT_TRUE(t.contains(S("Informação dos Tributos Totais (Lei Federal 12.741/2012 ) R$ 10,50")));
    }
}

// The total taxes line prints when the document's total is non-zero, and the source line prints
// when a source is set, with the key after it. When both are absent neither line prints.
TEST_F(A4Fixture, TaxSourceLine)
{
    // The same document is kept across the cases, and each case overwrites its total taxes value.
    TNFe &nfe = Carregar();
    const struct
    {
        double vTotTrib;
        const char *fonte;
        const char *esperado; // null: no such line
    } casos[] = {
        {10.5, "", "Informação dos Tributos Totais (Lei Federal 12.741/2012 ) R$ 10,50\n"},
        {0, "IBPT", "Fonte : IBPT CHAVE1\n"},
        {0, "", nullptr},
    };
    for (const auto &c : casos) {
        // With 10.5 the line reads "R$ 10,50"; with 0 only the source decides whether anything
        // prints.
        nfe.Total->ICMSTot->vTotTrib = Currency::FromDouble(c.vTotTrib);
        a4.FonteTributos = S(c.fonte);
        a4.ChaveTributos = S("CHAVE1");
        const QString t = Compacto(Texto());
        // A null expected text means neither the total taxes line nor the source line may appear.
        if (c.esperado)
            EXPECT_TRUE(t.contains(S(c.esperado))) << c.esperado << "\n" << t.toStdString();
        else
            EXPECT_FALSE(t.contains(S("Informação dos Tributos")) || t.contains(S("Fonte :")));
    }
}

// The pages of a receipt with many items: the items run on, the column titles open the item list on every
// page that has items, the stub stands on page 1 only, and a page holding only totals has no titles.
TEST_F(A4Fixture, ManyItemsOverSeveralPages)
{
    // 60 items break onto a second page and 130 onto more, so both a single break and several
    // breaks are checked.
    for (int itens : {60, 130}) {
        SCOPED_TRACE(itens);
        TNFe &nfe = Carregar();
        // Copies the second item until the count is reached. Each copy's code is C plus the count
        // after New, zero-padded to three digits: the first copy makes three items, so its code is
        // C003.
        while (nfe.Det->Count() < itens) {
            TDetCollectionItem *d = nfe.Det->New();
            *d = *nfe.Det->Items(1);
            d->Prod->cProd = QStringLiteral("C%1").arg(nfe.Det->Count(), 3, 10, QLatin1Char('0'));
        }
        const QString arquivo = Salvar(Pdf(), QStringLiteral("itens%1").arg(itens));
        // pdftotext separates pages with form feeds; empty parts are dropped, so the count must
        // match the page count PdfPages reports.
        const QStringList paginas = pdftest::PdfToText(arquivo).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        ASSERT_EQ(paginas.size(), pdftest::PdfPages(arquivo));
        ASSERT_GE(paginas.size(), 2);
        int codigos = 0;
        for (int p = 0; p < paginas.size(); ++p) {
            const QString &pg = paginas[p];
            // Only the copied codes match this pattern; the fixture's own two codes do not, which
            // is why the total below is itens - 2.
            const bool temItens = pg.contains(QRegularExpression(QStringLiteral("\\bC\\d{3}\\b")));
            // The column titles belong to page 1 always and to a later page only when it holds
            // items; a page of totals only has none.
            EXPECT_EQ(pg.contains(S("Descrição do Produto")), temItens || p == 0) << "page " << p + 1;
            EXPECT_EQ(pg.contains(S("RECEBEMOS DE")), p == 0) << "page " << p + 1;
            codigos += int(pg.count(QRegularExpression(QStringLiteral("\\bC\\d{3}\\b"))));
        }
        EXPECT_EQ(codigos, itens - 2);
        const QString tudo = paginas.join(QLatin1Char('\n'));
        // The items keep their order across the breaks and come before the totals and the QR
        // footer.
        EXPECT_TRUE(InOrder(tudo, {S("C003"), S("C030"), QStringLiteral("C%1").arg(itens, 3, 10, QLatin1Char('0')), S("Quantidade Total de Itens"),
                                   S("Consulta via leitor de QR Code")}));
        EXPECT_TRUE(Compacto(tudo).contains(QStringLiteral("Quantidade Total de Itens: %1").arg(itens)));
        // The QR footer prints once, on the last page, not once per page.
        EXPECT_EQ(pdftest::PdfToText(arquivo).count(S("Consulta via leitor de QR Code")), 1);
    }
}

// Gives the tests the document field the form reads, to lay the form out without printing it.
class A4Aberto : public TPdvNFeDANFCeBandA4
{
public:
    using TPdvNFeDANFCeBandA4::FpNFe;
};

// Wherever the pages break, the framed box (emitter to payments) is closed on every page: a line across
// its top and its bottom where its side lines start and end.
TEST_F(A4Fixture, FramedBoxIsClosedOnEveryPage)
{
    // A second printer object whose document pointer can be set directly, so the form is laid out
    // without printing.
    A4Aberto aberto;
    aberto.setPdvNFe(&pdv);
    // Loaded once; the loop below adds items to this same document.
    TNFe &nfe = Carregar();
    // Item counts from one page to three, so that breaks fall among the items, the totals and the payments.
    for (int itens = 2; itens <= 140; ++itens) {
        // Grows the document by one copied item per pass, so each count from 2 to 140 is laid out
        // once.
        while (nfe.Det->Count() < itens)
            *nfe.Det->New() = *nfe.Det->Items(1);
        // The form reads the document from this pointer, so it is set again before each new form
        // is built.
        aberto.FpNFe = &nfe;
        TfrmPdvDANFCeBandFrA4 form(aberto);
        // Prepare gives the laid-out pages with their items and boxes, without drawing anything.
        const QList<TRptPage> paginas = form.rlReportA4().Prepare();
        for (int p = 0; p < paginas.size(); ++p) {
            // Sentinels: a page with no side line keeps base below zero and is skipped below.
            double topo = 1e9, base = -1;
            QList<QRectF> horizontais;
            for (const TRptItem &it : paginas[p].Items) {
                if (it.Type != TRptItem::Line)
                    continue;
                // The left side lines carry the suffix _esq; their lowest top and highest bottom
                // give the box's extent on this page.
                if (it.ElementName.endsWith(QStringLiteral("_esq"))) {
                    topo = std::min(topo, it.Box.top());
                    base = std::max(base, it.Box.bottom());
                } else if (it.Box.height() == 0 && it.Box.width() > 180) {
                    horizontais << it.Box;
                }
            }
            // Pages that hold no part of the box have nothing to close.
            if (base < 0)
                continue;
            // Tolerance of 0.01 units between a line's height and the side lines' top or bottom.
            const auto temLinha = [&](double y) {
                return std::any_of(horizontais.begin(), horizontais.end(),
                                   [y](const QRectF &r) { return std::abs(r.top() - y) < 0.01; });
            };
            EXPECT_TRUE(temLinha(topo)) << itens << " items, page " << p + 1 << ": open at the top";
            EXPECT_TRUE(temLinha(base)) << itens << " items, page " << p + 1 << ": open at the bottom";
        }
        // Stops at the first failing item count, so one layout fault does not repeat its messages
        // for every larger count.
        if (HasFailure())
            break;
    }
}

// Texts without blanks wider than their place (a run of letters in a description, a long address word)
// break inside the word: no printed line is wider than its box, so nothing runs into the next column.
TEST_F(A4Fixture, LongWordsStayInsideTheirBoxes)
{
    A4Aberto aberto;
    aberto.setPdvNFe(&pdv);
    TNFe &nfe = Carregar();
    // 120 letters and 150 letters with no blanks, wider than the description column and the
    // address box.
    nfe.Det->Items(0)->Prod->xProd = QString(120, QLatin1Char('M'));
    nfe.Emit->EnderEmit->xLgr = QString(150, QLatin1Char('W'));
    aberto.FpNFe = &nfe;
    TfrmPdvDANFCeBandFrA4 form(aberto);
    bool viuDescricao = false;
    for (const TRptPage &pagina : form.rlReportA4().Prepare()) {
        for (const TRptItem &it : pagina.Items) {
            if (it.Type != TRptItem::Text)
                continue;
            for (const QString &linha : it.Lines) {
                // Proves the description was laid out at all, so the width check cannot pass
                // without any lines.
                viuDescricao = viuDescricao || linha.startsWith(QStringLiteral("MMMM"));
                // RptTextWidth measures the line in the item's font; 0.01 units of slack allow for
                // rounding.
                EXPECT_LE(RptTextWidth(it.Font, linha), it.Box.width() + 0.01)
                    << it.ElementName.toStdString() << ": " << linha.toStdString();
            }
        }
    }
    EXPECT_TRUE(viuDescricao);
}

// Whatever a document carries, no printed text runs over another: each stays inside its column, a cell
// that needs more lines makes its row (or the emitter block) taller, and every character still prints.
TEST_F(A4Fixture, NoTextPrintsOverAnother)
{
    // Each case changes one field that would overflow its column, then checks every text on every
    // page for width and for overlap.
    A4Aberto aberto;
    aberto.setPdvNFe(&pdv);
    const struct
    {
        const char *nome;
        std::function<void(TNFe &, TPdvNFeDANFCeBandA4 &)> preparar;
        const char *elemento; // the element whose lines, joined, give...
        QString texto;        // ...this text, blanks aside
    } casos[] = {
        {"description without blanks",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &) { n.Det->Items(0)->Prod->xProd = QString(120, QLatin1Char('M')); },
         "mDescricao", QString(120, QLatin1Char('M')) + S("-LOTE42VALIDADE12/2025")},
        {"address without blanks",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &) { n.Emit->EnderEmit->xLgr = QString(150, QLatin1Char('W')); },
         "RLMemo3", QString(150, QLatin1Char('W')) + S(",100-LOJA2-CENTRO-SAOPAULO-SP-01001-000-TEL:(11)2345-6789")},
        {"product code longer than its column",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &) { n.Det->Items(0)->Prod->cProd = S("CAMISETA-POLO-AZUL-GG-0001"); },
         "lItem0", S("CAMISETA-POLO-AZUL-GG-0001")},
        {"quantity and unit wider than their column",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &c) {
             // Four quantity decimals and a large value: the expected cell reads 12.345.678,1234
             // followed by the unit, once blanks are removed.
             c.CasasDecimais().setqCom(4);
             n.Det->Items(0)->Prod->qCom = Currency::FromDouble(12345678.1234);
             n.Det->Items(0)->Prod->uCom = S("CAIXA1");
         },
         "lItem2", S("12.345.678,1234CAIXA1")},
        {"unit price with ten decimals",
         [](TNFe &n, TPdvNFeDANFCeBandA4 &c) {
             // Ten decimals for the unit price give R$1.234.567,2500000000 in the cell, once
             // blanks are removed.
             c.CasasDecimais().setvUnCom(10);
             n.Det->Items(0)->Prod->vUnCom = 1234567.25;
         },
         "lItem3", S("R$1.234.567,2500000000")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        TNFe &nfe = Carregar();
        // Decimals are reset to 2 on every pass, since two cases change them on the shared aberto.
        aberto.CasasDecimais().setqCom(2);
        aberto.CasasDecimais().setvUnCom(2);
        c.preparar(nfe, aberto);
        aberto.FpNFe = &nfe;
        TfrmPdvDANFCeBandFrA4 form(aberto);
        QString impresso;
        for (const TRptPage &pagina : form.rlReportA4().Prepare()) {
            QList<QPair<QRectF, QString>> textos;
            for (const TRptItem &it : pagina.Items) {
                // Items whose lines are all blank cannot overlap anything visible and are left
                // out.
                if (it.Type != TRptItem::Text || it.Lines.join(QString()).trimmed().isEmpty())
                    continue;
                for (const QString &linha : it.Lines)
                    EXPECT_LE(RptTextWidth(it.Font, linha), it.Box.width() + 0.01)
                        << it.ElementName.toStdString() << ": " << linha.toStdString();
                // The first item's cell (or the emitter's address).
                if (it.ElementName == QLatin1String(c.elemento) && impresso.isNull())
                    impresso = it.Lines.join(QString());
                // The lines as printed: from the box's top, one line height each.
                const QRectF onde(it.Box.left(), it.Box.top(), it.Box.width(), it.Lines.size() * RptLineHeight(it.Font));
                // Each text is compared with every earlier text on the same page. The earlier box
                // shrinks by 0.05 units on each side, so boxes that only touch do not count as
                // overlapping.
                for (const auto &[outro, nome] : textos)
                    EXPECT_FALSE(onde.intersects(outro.adjusted(0.05, 0.05, -0.05, -0.05)))
                        << it.ElementName.toStdString() << " over " << nome.toStdString();
                // Added after the comparison, so a text is never compared with itself.
                textos.append({onde, it.ElementName});
            }
        }
        // Blanks are removed because wrapping may split words at spaces. If the element never
        // printed, impresso stays null and the comparison fails.
        EXPECT_EQ(impresso.remove(QLatin1Char(' ')), c.texto);
    }
}

// With AlterarEscalaPadrao the form drawn at 96 pixels per inch prints at NovaEscala (48: half the size);
// without it, NovaEscala changes nothing.
TEST_F(A4Fixture, RescaledForm)
{
    Carregar();
    // The width of the word "DANFE" in the saved PDF; -1 when the word is missing, which fails the
    // first assertion.
    const auto largura = [&](const QString &nome) {
        for (const pdftest::TPdfWord &w : pdftest::PdfWords(Salvar(Pdf(), nome)))
            if (w.Text == S("DANFE"))
                return w.Box.width();
        return -1.0;
    };
    const double normal = largura(S("normal"));
    ASSERT_GT(normal, 0);
    // NovaEscala alone must leave the width unchanged, within 0.01.
    a4.NovaEscala = 48;
    EXPECT_NEAR(largura(S("sem-alterar")), normal, 0.01);
    a4.AlterarEscalaPadrao = true;
    // With the flag set, 48 against the 96 the form is drawn at halves the width, within 5
    // percent.
    EXPECT_NEAR(largura(S("escalado")), normal / 2, normal * 0.05);
    // A rescaled page still prints its whole content, down to the system line at the end.
    const QString t = Compacto(Texto());
    EXPECT_TRUE(t.contains(S("VALOR TOTAL : R$ 68,00")) && t.contains(S("Sistema de Teste"))) << t.toStdString();
}

// A normal-emission document that never reached the authority says so in red where the key goes.
TEST_F(A4Fixture, NotSentInRedInsteadOfTheKey)
{
    TNFe &nfe = Carregar();
    // Renders at 100 dpi and converts each word box to pixels at 100/25.4 per unit, which is
    // millimetres. It counts clearly red pixels inside the box, and returns -1 when the word is
    // absent, so the zero check below fails on a missing word.
    const auto vermelhos = [&](const QString &nome, const QString &palavra) {
        const QString pdf = Salvar(Pdf(), nome);
        const QImage img(pdftest::PdfToPng(pdf, Pasta() + QLatin1Char('/') + nome, 100));
        int n = -1;
        for (const pdftest::TPdfWord &w : pdftest::PdfWords(pdf)) {
            if (w.Text != palavra)
                continue;
            const double px = 100 / 25.4;
            // Restarted for each occurrence, so when a word appears more than once the last one
            // decides.
            n = 0;
            for (int y = int(w.Box.top() * px); y <= int(w.Box.bottom() * px); ++y)
                for (int x = int(w.Box.left() * px); x <= int(w.Box.right() * px); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    n += c.red() > 150 && c.green() < 100 && c.blue() < 100;
                }
        }
        return n;
    };
    // The key's first group, in normal colours, has no red pixels.
    EXPECT_EQ(vermelhos(S("chave"), S("3524")), 0);
    // A status of zero gives the not-sent warning in place of the key, as
    // VariantsOfTheDocumentAndTheSettings also shows.
    nfe.procNFe->cStat = 0;
    EXPECT_GT(vermelhos(S("naoenviada"), S("SEFAZ")), 10);
}

// The mended QR code: a document carrying its authorised text prints that text, as on the roll; one
// without prints the text the NF-e component builds.
TEST_F(A4Fixture, QRCodeIsTheDocumentsOwnTextElseTheBuiltOne)
{
    TNFe &nfe = Carregar();
    // The fixture carries no QR text of its own, so the page must show the text built by the NF-e
    // component.
    const QString montado = QRCodeMontado(nfe);
    ASSERT_FALSE(montado.isEmpty());
    EXPECT_EQ(LerQRCode(Salvar(Pdf(), S("montado"))), montado);

    nfe.infNFeSupl->qrCode = S("https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=35240612345678000195650020000012341000012345|2|1|1|ABCDEF0123456789");
    // Guarantees the document's own text differs from the built one, so the test can tell which of
    // the two was printed.
    ASSERT_NE(nfe.infNFeSupl->qrCode, montado);
    EXPECT_EQ(LerQRCode(Salvar(Pdf(), S("proprio"))), nfe.infNFeSupl->qrCode);

    // Blanks only count as none.
    nfe.infNFeSupl->qrCode = S("   ");
    // Back to the built text, showing that a text of blanks is treated as absent.
    EXPECT_EQ(LerQRCode(Salvar(Pdf(), S("brancos"))), montado);
}

// The A4 page and the roll receipt of one document carry the same QR code, with or without the document's
// own text.
TEST_F(A4Fixture, SameQRCodeAsTheRollReceipt)
{
    // The roll printer prints the same loaded document, and the two QR codes are compared as
    // decoded text.
    TNFe &nfe = Carregar();
    TPdvNFeDANFCeBand rolo;
    rolo.MostraStatus = false;
    rolo.MostraPreview = false;
    // First with no text of the document's own, then with one, so both the built code and the
    // document's code are compared.
    for (const QString &proprio : {QString(), S("https://www.nfce.fazenda.sp.gov.br/qrcode?p=35240612345678000195650020000012341000012345|2|1|1|0123456789ABCDEF")}) {
        nfe.infNFeSupl->qrCode = proprio;
        const QString a4Lido = LerQRCode(Salvar(Pdf(), S("a4")));
        // Each printer is linked to the component just before it prints in this pass.
        rolo.setPdvNFe(&pdv);
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        rolo.ImprimirDANFEPDF(buf);
        a4.setPdvNFe(&pdv);
        // An empty reading would make the equality below hold when neither page has a code.
        EXPECT_FALSE(a4Lido.isEmpty());
        EXPECT_EQ(LerQRCode(Salvar(buf.data(), S("rolo"))), a4Lido);
    }
}

// Every NFC-e sample prints as an A4 page whose QR code reads back as the document's text.
TEST_F(A4Fixture, EveryNFCeSamplePrints)
{
    // Every XML in the samples folder is tried; the rest of the loop filters out what is not a
    // printable NFC-e.
    const QDir dir(QStringLiteral(VELNORI_SAMPLES_DIR "/nfe"));
    int impressos = 0;
    for (const QFileInfo &fi : dir.entryInfoList({S("*.xml")}, QDir::Files, QDir::Name)) {
        pdv.NotasFiscais().Clear();
        // Files the component cannot load are skipped, not failed.
        try {
            pdv.NotasFiscais().LoadFromFile(fi.absoluteFilePath());
        } catch (const std::exception &) {
            continue;
        }
        // Only model 65 documents are NFC-e; other models are skipped.
        if (pdv.NotasFiscais().Count() == 0 || pdv.NotasFiscais().Items(0)->NFe().Ide->modelo != 65)
            continue;
        SCOPED_TRACE(fi.fileName().toStdString());
        const TNFe &nfe = pdv.NotasFiscais().Items(0)->NFe();
        // The file name replaces the key-based default, so each sample gets its own PDF in the
        // folder.
        a4.setNomeDocumento(S("a4-") + fi.completeBaseName());
        // The overload without a device writes the file and records its path in ArquivoPDF.
        ASSERT_NO_THROW(a4.ImprimirDANFEPDF());
        const QString arquivo = Pasta() + S("/a4-") + fi.completeBaseName() + S(".pdf");
        EXPECT_EQ(a4.ArquivoPDF(), arquivo);
        const QString t = Compacto(pdftest::PdfToText(arquivo));
        EXPECT_TRUE(InOrder(t, {S("DANFE NFC-e - Documento Auxiliar"), S("Produto Descrição do Produto"),
                                S("VALOR TOTAL :"), S("Forma de Pagamento"), S("CHAVE DE ACESSO"), S("CONSUMIDOR"),
                                S("Consulta via leitor de QR Code"), S("Sistema de Teste")}))
            << t.toStdString();
        // The receipt stub prints exactly when the consumer's name is not blank.
        EXPECT_EQ(t.contains(S("RECEBEMOS DE")), !nfe.Dest->xNome.trimmed().isEmpty());
        EXPECT_EQ(LerQRCode(arquivo), QRCodeEsperado(nfe));
        ++impressos;
    }
    // At least 12 samples must print, so an empty or missing samples folder fails the test.
    EXPECT_GE(impressos, 12);
}

// The default name is the access key plus "-nfe.pdf"; the cancelled summary adds "-cancelado";
// setNomeDocumento replaces the whole name.
TEST_F(A4Fixture, PdfFileNamesAndTheSummaryPrint)
{
    TNFe &nfe = Carregar();
    a4.ImprimirDANFEPDF();
    const QString chave = S("35240612345678000195650020000012341000012345");
    EXPECT_EQ(a4.ArquivoPDF(), Pasta() + QLatin1Char('/') + chave + S("-nfe.pdf"));
    EXPECT_TRUE(QFile::exists(a4.ArquivoPDF()));

    a4.Cancelada = true;
    a4.ImprimirDANFEResumidoPDF();
    // Reset right away so the prints below are not cancelled.
    a4.Cancelada = false;
    EXPECT_EQ(a4.ArquivoPDF(), Pasta() + QLatin1Char('/') + chave + S("-cancelado-nfe.pdf"));
    EXPECT_TRUE(pdftest::PdfToText(a4.ArquivoPDF()).contains(S("NF-e CANCELADA")));

    a4.setNomeDocumento(S("recibo-a4"));
    // With a document given directly and a name set, the file is that name plus ".pdf" in the same
    // folder.
    a4.ImprimirDANFEResumidoPDF(&nfe);
    EXPECT_EQ(a4.ArquivoPDF(), Pasta() + S("/recibo-a4.pdf"));

    // The summary is the same page.
    EXPECT_EQ(pdftest::PdfToText(Pdf(true)), pdftest::PdfToText(Pdf(false)));
}

// Refusals without a linked component, refusals of unsupported operations, and failures from
// missing data or a bad logo.
TEST_F(A4Fixture, RefusalsAndFailures)
{
    // A printer never linked to a component; every print through it without a document must fail.
    TPdvNFeDANFCeBandA4 solto;
    solto.MostraPreview = false;
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    // The expected message contains a soft hyphen (U+00AD) inside a word and is compared exactly
    // as written.
    const QString semNFe = S("Componente PdvNFe não atribuí\u00ADdo");
    const std::function<void()> semDocumento[] = {
        [&] { solto.ImprimirDANFE(); },
        [&] { solto.ImprimirDANFEResumido(); },
        [&] { solto.ImprimirDANFEPDF(); },
        [&] { solto.ImprimirDANFEPDF(buf); },
        [&] { solto.ImprimirDANFEResumidoPDF(); },
        [&] { solto.ImprimirDANFEResumidoPDF(buf); },
    };
    for (const auto &f : semDocumento) {
        try {
            f();
            ADD_FAILURE() << "printed without a document";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), semNFe);
        }
    }
    // No refused call wrote any byte into the buffer.
    EXPECT_EQ(buf.size(), 0);

    const struct
    {
        const char *operacao;
        std::function<void()> chamar;
    } recusadas[] = {
        {"ImprimirEVENTO", [&] { a4.ImprimirEVENTO(); }},
        {"ImprimirEVENTOPDF", [&] { a4.ImprimirEVENTOPDF(); }},
        {"ImprimirEVENTOPDF", [&] { a4.ImprimirEVENTOPDF(buf); }},
        {"ImprimirINUTILIZACAO", [&] { a4.ImprimirINUTILIZACAO(); }},
        {"ImprimirINUTILIZACAOPDF", [&] { a4.ImprimirINUTILIZACAOPDF(); }},
        {"ImprimirINUTILIZACAOPDF", [&] { a4.ImprimirINUTILIZACAOPDF(buf); }},
    };
    // A document is loaded, so these refusals come from the operation itself and not from a
    // missing document.
    Carregar();
    for (const auto &r : recusadas) {
        try {
            r.chamar();
            ADD_FAILURE() << r.operacao;
        } catch (const EPdvNFeException &e) {
            // The message is the operation's name, then " não implementado em: ", then the class
            // name.
            EXPECT_EQ(e.Message(), QString::fromLatin1(r.operacao) + S(" não implementado em: TPdvNFeDANFCeBandA4"));
        }
    }

    // A document given directly needs the NF-e component only for what the document does not carry.
    TNFe &nfe = pdv.NotasFiscais().Items(0)->NFe();
    // With both the QR text and the lookup address in the document, the unlinked printer has all
    // it needs.
    nfe.infNFeSupl->qrCode = S("https://example.invalid/qr?chNFe=1");
    nfe.infNFeSupl->urlChave = S("https://example.invalid/consulta");
    EXPECT_NO_THROW(solto.ImprimirDANFEPDF(buf, &nfe));
    EXPECT_GT(buf.size(), 0);
    nfe.infNFeSupl->urlChave.clear();
    // Without the lookup address the unlinked printer has no component to take it from, and
    // printing fails.
    EXPECT_THROW(solto.ImprimirDANFEPDF(buf, &nfe), EPdvNFeException);

    // A logo that is neither a file nor a bitmap fails the print; nothing is written.
    a4.Logo = Pasta() + S("/nao-existe.png");
    EXPECT_THROW(a4.ImprimirDANFEPDF(), Exception);
    // The failure comes before the default file is written.
    EXPECT_FALSE(QFile::exists(Pasta() + S("/35240612345678000195650020000012341000012345-nfe.pdf")));
}

TEST_F(A4Fixture, LogoFromAFileOrFromBitmapBytes)
{
    Carregar();
    // A black 8 by 2 bitmap, given as its bytes in the text and as a file.
    const QByteArray bmp = MontarBmp1Bit(8, {QByteArray(1, '\0'), QByteArray(1, '\0')});
    QString bytes;
    // Each byte becomes one character with the same code, so Logo holds the bitmap bytes
    // themselves rather than a path.
    for (char c : bmp)
        bytes += QChar(uchar(c));
    const QString arquivo = Pasta() + S("/logo.bmp");
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bmp);
    }
    // The same bitmap is given once as a file path and once as bytes, and each must draw the same
    // dark box.
    for (const QString &logo : {arquivo, bytes}) {
        a4.Logo = logo;
        const QString pdf = Salvar(Pdf(), S("logo"));
        // The logo's dark box shows at the left of the emitter block (page 1, 50 dpi: about 12 by 11 pixels).
        const QImage img(pdftest::PdfToPng(pdf, Pasta() + S("/logo"), 50));
        ASSERT_FALSE(img.isNull());
        int escuros = 0;
        // Scans the top quarter and left eighth of the page, where the emitter block's logo sits,
        // counting pixels darker than gray 80.
        for (int y = 0; y < img.height() / 4; ++y)
            for (int x = 0; x < img.width() / 8; ++x)
                escuros += qGray(img.pixel(x, y)) < 80;
        EXPECT_GT(escuros, 40);
    }
    // A logo of blanks is no logo at all: the page prints without one.
    a4.Logo = S("   ");
    QByteArray pdf;
    EXPECT_NO_THROW(pdf = Pdf());
    EXPECT_TRUE(pdftest::PdfToText(pdf).contains(S("MERCEARIA BOA VISTA LTDA")));
}

// Texts that do not depend on the machine: only the counts with ",0" follow its locale.
TEST_F(A4Fixture, SameTextsUnderAnyLocale)
{
    // The separate tax form with a federal value of 1234.5 shows a money amount above one
    // thousand.
    Carregar();
    a4.ImprimeTributos = trbSeparadamente;
    // Money keeps the Brazilian notation under any locale: "R$ 1.234,50" under C as well.
    a4.vTribFed = Currency::FromDouble(1234.5);
    const auto ler = [&](const char *locale) {
        ScopedLocale l(locale);
        return Compacto(Texto());
    };
    const QString br = ler("pt_BR");
    const QString c = ler("C");
    EXPECT_TRUE(br.contains(S("Nº 1.234"))) << br.toStdString();
    EXPECT_TRUE(c.contains(S("Nº 1,234"))) << c.toStdString();
    EXPECT_TRUE(br.contains(S("Número 1.234 Série 002 Emissão 15/06/2024 14:30:45")));
    EXPECT_TRUE(c.contains(S("Número 1,234 Série 002 Emissão 15/06/2024 14:30:45")));
    // Drops the lines holding the document number, the only texts that follow the locale;
    // everything else must match exactly.
    const auto semLocal = [](QString t) {
        static const QRegularExpression linhas(QStringLiteral("^.*(Nº|Número).*$"),
                                               QRegularExpression::MultilineOption);
        return t.remove(linhas);
    };
    EXPECT_EQ(semLocal(br), semLocal(c));
    EXPECT_TRUE(c.contains(S("Tributos Federais : R$ 1.234,50")));
}

// A machine installed in English, or without regional settings, prints the dates as a Brazilian one does:
// dd/mm/yyyy hh:mm:ss, the emission always with its time, the authorisation without it at midnight. This
// document's number (7) needs no thousands separator, so the whole page is the same text under each.
TEST_F(A4Fixture, DateTimesInBrazilianNotationWhateverTheMachinesLocale)
{
    // Keeps the first locale's page text, and each later locale must give the same text.
    QString brasil;
    for (const char *local : {"pt_BR.UTF-8", "en_US.UTF-8", "C.UTF-8"}) {
        SCOPED_TRACE(local);
        ScopedLocale l(local);
        // A sample whose number is 7, so no thousands separator makes the texts differ between
        // locales.
        TNFe &nfe = Carregar(QStringLiteral(VELNORI_SAMPLES_DIR "/nfe/NFCeProd1_multipag_troco.xml"));
        QString texto = Texto();
        QString falta;
        EXPECT_TRUE(InOrder(Compacto(texto),
                            {S("Número 7 Série 001 Emissão 27/04/2017 13:25:44"),
                             S("Protocolo de Autorização: 141170488039743 27/04/2017 13:25:46")},
                            &falta))
            << falta.toStdString() << "\n" << texto.toStdString();
        // The first pass fills the reference; later passes compare the uncompacted text against
        // it.
        if (brasil.isNull())
            brasil = texto;
        else
            EXPECT_EQ(texto, brasil);
        // Dates without a time: the emission still prints 00:00:00, while the authorisation prints
        // its date alone.
        nfe.Ide->dEmi = PdvDateTime::FromQDate(QDate(2017, 4, 27));
        nfe.procNFe->dhRecbto = PdvDateTime::FromQDate(QDate(2017, 4, 28));
        texto = Compacto(Texto());
        EXPECT_TRUE(InOrder(texto, {S("Emissão 27/04/2017 00:00:00"), S("141170488039743 28/04/2017\n")}, &falta))
            << falta.toStdString() << "\n" << texto.toStdString();
    }
}

// With MostraPreview the page is shown in the modal preview, from which the user may print.
TEST_F(A4Fixture, PreviewShowsTheA4Page)
{
    // Checks the preview's page count and paper size, answering the modal dialog from the
    // callback.
    Carregar();
    a4.MostraPreview = true;
    int paginas = 0;
    QSizeF papel;
    // The callback runs when the modal dialog opens; rejecting it lets ImprimirDANFE return
    // without printing.
    AnswerModal([&](QWidget *w) {
        auto *dlg = qobject_cast<QPrintPreviewDialog *>(w);
        ASSERT_NE(dlg, nullptr);
        if (auto *view = dlg->findChild<QPrintPreviewWidget *>())
            paginas = view->pageCount();
        if (auto *printer = dlg->printer())
            papel = printer->pageLayout().fullRect(QPageLayout::Millimeter).size();
        dlg->reject();
    });
    a4.ImprimirDANFE();
    EXPECT_EQ(paginas, 1);
    // The paper is A4 in millimetres, 210 by 297, within 0.5.
    EXPECT_NEAR(papel.width(), 210, 0.5);
    EXPECT_NEAR(papel.height(), 297, 0.5);
}

// Printing (not PDF) goes to the shared printer: a real CUPS queue that writes PDF.
TEST_F(A4Fixture, PrintsOnTheSharedPrinter)
{
    // The test runs only where the PDF-writing print queue exists; elsewhere it is skipped.
    if (QPrinterInfo::printerInfo(S("VelnoriPDF")).isNull())
        GTEST_SKIP() << "queue VelnoriPDF not set up (scripts/test-services.sh)";
    TNFe &nfe = Carregar();
    // A marker unique to this run in the consumer's name, so the spooled file can be told apart
    // from others.
    const QString marca = QStringLiteral("CLIENTEA4%1").arg(QDateTime::currentMSecsSinceEpoch());
    nfe.Dest->xNome = marca;
    a4.Impressora = S("VelnoriPDF");
    a4.setNumCopias(1);
    // The global printer setting is saved before printing and restored after it, so later tests
    // are not affected.
    const TRptPrinter antes = RptPrinter();
    const qint64 desde = QDateTime::currentMSecsSinceEpoch();
    a4.ImprimirDANFE();
    EXPECT_EQ(RptPrinter().PrinterName, S("VelnoriPDF"));
    RptPrinter() = antes;
    // Waits for a PDF in the spool folder newer than the start time that contains the marker;
    // empty if none appears.
    const QString pdf = pdftest::WaitForSpooledPdf(S("/var/spool/cups-pdf/VELNORI"), desde, marca);
    ASSERT_FALSE(pdf.isEmpty());
    const QList<QSizeF> tamanhos = pdftest::PdfPageSizes(pdf);
    ASSERT_EQ(tamanhos.size(), 1);
    EXPECT_NEAR(tamanhos.first().width(), 210, 1);
    EXPECT_NEAR(tamanhos.first().height(), 297, 1);
    // The fixture has no QR text of its own, so the printed code must be the built one.
    EXPECT_EQ(LerQRCode(pdf), QRCodeMontado(nfe));
}

} // namespace
