// The document collection and the NF-e component: splitting texts into documents, their preparation,
// the sample invoices, the two-way link with a receipt component and printing through it.
#include "nfe/PdvNFe.h"
#include "nfe/PdvNFeNotasFiscais.h"
#include "platform/CodePage.h"
#include "platform/PdvException.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <vector>

namespace {

// Turns a UTF-8 C string into a QString, so the accented literals in this file reach the code
// under test as the intended characters.
QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QString Amostras()
{
    // Builds the samples folder from the compile-time macro by joining string literals, so the
    // macro must itself be a string literal; the trailing slash lets callers append a bare file
    // name.
    return S(VELNORI_SAMPLES_DIR "/nfe/");
}

QString Doc(const char *id, const QString &corpo = QString())
{
    // Builds a minimal bare document: the namespace declaration is in double quotes and the given
    // Id goes on infNFe. The optional body sits inside infNFe, so the default gives an empty
    // infNFe. The tests rely on its closing "</NFe>" to split texts and on the double-quoted xmlns
    // to check that it is removed.
    return S("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"") + S(id) + S("\">") + corpo
           + S("</infNFe></NFe>");
}

// A receipt component that records what it is asked, with the receipt side of the link as the receipt
// base does it.
class TDANFeTeste : public TPdvNFeDANFeLink
{
public:
    // Sends opRemove to the linked NF-e component on destruction so it drops its pointer;
    // AvisosDeRemocao checks this when the unique_ptr is reset.
    ~TDANFeTeste() override
    {
        if (FPdvNFe != nullptr)
            FPdvNFe->Notification(this, opRemove);
    }

    TPdvNFe *PdvNFe() const override { return FPdvNFe; }
    // Counts every call, including ones that change nothing, so LigacaoNosDoisSentidos can show
    // that relinking the same component never calls back here.
    void setPdvNFe(TPdvNFe *value) override
    {
        ++escritasPdvNFe;
        // Stops the mutual recursion: value->setDANFE(this) below calls back into this method with
        // the same value, and returns here.
        if (value == FPdvNFe)
            return;
        TPdvNFe *anterior = FPdvNFe;
        // The new pointer is stored before either other side is called, so any re-entrant call
        // already sees the equal value and returns.
        FPdvNFe = value;
        if (anterior != nullptr && anterior->DANFE() != nullptr)
            anterior->setDANFE(nullptr);
        if (value != nullptr)
            value->setDANFE(this);
    }
    void Notification(TPdvNFe *AComponent, TOperation Operation) override
    {
        // Clears this side on any opRemove with a non-null component, whichever component it
        // names; other operations are ignored.
        if (Operation == opRemove && FPdvNFe != nullptr && AComponent != nullptr)
            FPdvNFe = nullptr;
    }
    // Registrations the NF-e component asks for.
    void FreeNotification(TPdvNFe *) override { ++avisos; }
    void RemoveFreeNotification(TPdvNFe *) override { --avisos; }
    // A new document takes this print type as its tpImp once this component is linked, as
    // PadroesDeUmDocumentoNovo checks.
    TdfeTipoImpressao TipoDANFE() const override { return tiNFCe; }

    void ImprimirDANFE(TNFe *ANFe) override { Registrar("ImprimirDANFE", ANFe); }
    void ImprimirDANFECancelado(TNFe *ANFe) override { Registrar("ImprimirDANFECancelado", ANFe); }
    void ImprimirDANFEResumido(TNFe *ANFe) override { Registrar("ImprimirDANFEResumido", ANFe); }
    void ImprimirDANFEPDF(TNFe *ANFe) override { Registrar("ImprimirDANFEPDF", ANFe); }
    // Records the stream's size on entry, then writes four bytes, so a test can tell whether the
    // caller emptied the stream and whether a later call sees those four bytes.
    void ImprimirDANFEPDF(QIODevice &AStream, TNFe *ANFe) override
    {
        Registrar("ImprimirDANFEPDF(stream)", ANFe);
        tamanhoRecebido = AStream.size();
        AStream.write("%PDF");
    }
    void ImprimirDANFEResumidoPDF(TNFe *ANFe) override { Registrar("ImprimirDANFEResumidoPDF", ANFe); }
    // Records the size on entry but writes nothing.
    void ImprimirDANFEResumidoPDF(QIODevice &AStream, TNFe *ANFe) override
    {
        Registrar("ImprimirDANFEResumidoPDF(stream)", ANFe);
        tamanhoRecebido = AStream.size();
    }

    // One record per print request; per ImprimirPeloComponenteLigado, calls made through the
    // collection arrive with a null document and calls made through one document carry that
    // document's model.
    struct Chamada
    {
        QString operacao;
        TNFe *nfe;
    };
    std::vector<Chamada> chamadas;
    int escritasPdvNFe = 0;
    int avisos = 0;
    // -1 until a stream variant is called.
    qint64 tamanhoRecebido = -1;

private:
    void Registrar(const char *operacao, TNFe *nfe) { chamadas.push_back({S(operacao), nfe}); }
    TPdvNFe *FPdvNFe = nullptr;
};

// ---------------------------------------------------------------------------------------------------------
// Samples

// Every sample loads without a crash; the texts that hold no "</NFe>" (events, replies) give no document.
// The layout's prefixed template ("nfe:NFe") is read like an unprefixed document and stops at its Id,
// which holds no digits.
TEST(Amostras, TodasCarregamComContagemSensata)
{
    // Samples expected to yield no document; the names must match the directory entries exactly,
    // because contains() compares whole strings.
    const QStringList semDocumento = {
        S("110110-53181011028793000173550010000066701204276800-1-procEventoNfe.xml"), S("exemplo_xml_sefazCancela.xml"),
        S("retConsSitNFe2.xml"), S("retConsSitNFe3.xml"), S("retConsSitNFe_v4.00.xsd.xml")};
    const QString modeloComPrefixo = S("nfe_v4.00_PL_009q.xml");
    // Name order keeps failures stable across runs. QDir::Files does not descend into subfolders,
    // so the derived ISO-8859-1 sample is appended by its relative path.
    QStringList arquivos = QDir(Amostras()).entryList({S("*.xml")}, QDir::Files, QDir::Name);
    arquivos << S("derived/nfce112_2_iso-8859-1.xml");
    // Guards against a wrong or empty samples folder, which would otherwise let the loop pass with
    // nothing checked.
    ASSERT_GE(arquivos.size(), 35);
    for (const QString &arquivo : arquivos) {
        // A fresh component per file, because loading appends and counts would otherwise pile up.
        TPdvNFe pdv;
        // The prefixed template throws on its Id, yet still leaves one document, holding the
        // template's literal Id text; the document that failed stays in the collection.
        if (arquivo == modeloComPrefixo) {
            try {
                pdv.NotasFiscais().LoadFromFile(Amostras() + arquivo);
                ADD_FAILURE() << "sem erro";
            } catch (const Exception &e) {
                EXPECT_EQ(e.Message(), S("Não encontrei o atributo: Id"));
            }
            ASSERT_EQ(pdv.NotasFiscais().Count(), 1);
            EXPECT_EQ(pdv.NotasFiscais().Items(0)->NFe().infNFe->ID, S("string"));
            continue;
        }
        // LoadFromFile returns true exactly when the collection ends with a document, so here it
        // matches whether the file holds one.
        EXPECT_EQ(pdv.NotasFiscais().LoadFromFile(Amostras() + arquivo), !semDocumento.contains(arquivo)) << arquivo.toStdString();
        EXPECT_EQ(pdv.NotasFiscais().Count(), semDocumento.contains(arquivo) ? 0 : 1) << arquivo.toStdString();
        for (int i = 0; i < pdv.NotasFiscais().Count(); ++i) {
            const NotaFiscal &nota = *pdv.NotasFiscais().Items(i);
            // Every loaded key is 44 characters long, and NomeArq is the full path as passed to
            // LoadFromFile.
            EXPECT_EQ(nota.NumID().size(), 44) << arquivo.toStdString();
            EXPECT_EQ(nota.NomeArq, Amostras() + arquivo);
            EXPECT_GT(nota.NFe().Det->Count(), 0) << arquivo.toStdString();
        }
    }
}

TEST(Amostras, CamposLidosDeVolta)
{
    // One row per sample. An empty qrCodeInicio requires an empty QR code, urlChave is compared
    // exactly, and a null campo skips the extra accented-text check.
    struct Caso
    {
        const char *arquivo;
        const char *chave;
        int cStat;
        const char *emitente;
        int itens;
        const char *vNF;
        int pagamentos;
        const char *vTroco;
        const char *qrCodeInicio;
        const char *urlChave;
        // One more text with accents, where the document has one.
        std::function<QString(const TNFe &)> campo;
        const char *esperado;
    } casos[] = {
        // 2.00, model 55, bare, UTF-8, medicine item
        {"000000000000004-env-lot.xml", "31080676472349000430550010000001041000000018", 0,
         "DIMEBRAS DISTRIBUIDORA DE MEDICAMENTOS BRASIL LTDA", 1, "25.00", 0, "0", "", "", nullptr, nullptr},
        // 2.00, nfeProc, no XML declaration
        {"43141087235172000122550010008660511960855863.xml", "43141084564563456345645610008660511960855863", 100,
         "Square Enix Ltd", 3, "117.87", 0, "0", "", "", nullptr, nullptr},
        // 2.00 with a service item
        {"11101284613439000180550010000004881093997017-nfe.xml", "11101284613439000180550010000004881093997017", 100,
         "MicroLine Software", 2, "540.00", 0, "0", "", "", nullptr, nullptr},
        // 3.10, nfeProc, UTF-8 with byte-order mark
        {"01333652000100100000001062_nfeproc_bom.xml", "42150101333652000100551000000010621264603500", 100,
         "MARCON  E STRADIOTTO COM.DE TINTAS LTDA-EPP", 1, "110.00", 0, "0", "", "", nullptr, nullptr},
        // 3.00 NFC-e with a card payment of layout 3.x
        {"exemploNFCe.xml", "13130604501136000136650020000973882010222458", 100, "L J GUERRA E CIA LTDA", 2, "282.80", 2,
         "0", "", "", [](const TNFe &n) { return n.Dest->xNome; }, "GUSTAVO SILVA OLIVEIRA"},
        // 3.10 NFC-e, QR version 1 in CDATA, accents in the emitter's name
        {"NFCeHom2.xml", "41170410422724000187650010000005101000010235", 100, "Lumer Informática LTDA", 1, "1500.00", 1, "0",
         "http://www.dfeportal.fazenda.pr.gov.br/dfe-portal/rest/servico/consultaNFCe?chNFe=41170410422724000187650010000005101000010235&nVersao=100",
         "", nullptr, nullptr},
        // 3.10 NFC-e, bare
        {"xml-problema-qrcode.xml", "41160817713114000181650020000009441274392057", 0,
         "HESTILO MODA E ACESSóRIOS MASCULINOS LTDA", 1, "2.90", 1, "0",
         "http://www.dfeportal.fazenda.pr.gov.br/dfe-portal/rest/servico/consultaNFCe?chNFe=41160817713114000181650020000009441274392057",
         "", nullptr, nullptr},
        // 4.00, 41 items, accents in the operation and the town
        {"35180834128745000152550010000476861118934859-nfe.xml", "35180834128745000152550010000476861118934859", 100,
         "Alimentos Ltda.", 41, "3251.92", 1, "0", "", "",
         [](const TNFe &n) { return n.Ide->natOp; }, "Venda de Mercadoria Sujeita a Substituição Tributária"},
        // 4.00 NFC-e, four payments and change
        {"NFCeProd1_multipag_troco.xml", "41170410422724000187650010000000071000012588", 100,
         "Lumer Informática Serviços Digitais LTDA", 3, "9.90", 4, "0.06",
         "http://www.dfeportal.fazenda.pr.gov.br/dfe-portal/rest/servico/consultaNFCe?chNFe=41170410422724000187650010000000071000012588",
         "www.notamspremiada.ms.gov.br/consulta", [](const TNFe &n) { return n.Emit->EnderEmit->xMun; },
         "Santa Gertrudes do Assaí de Baixo"},
        // 4.00 NFC-e, QR version 2, offline contingency
        {"nfce111.xml", "41200323285089000185650010000013051817822496", 100, "ANA F. ZCHROTKE MARTIN SORVETERIA", 4, "30.00", 1,
         "0", "http://www.fazenda.pr.gov.br/nfce/qrcode?p=41200323285089000185650010000013051817822496|2|2|1|",
         "http://www.fazenda.pr.gov.br/nfce/consulta", nullptr, nullptr},
        // The same document in ISO-8859-1
        {"derived/nfce112_2_iso-8859-1.xml", "41200323285089000185650010000013051817822496", 150,
         "ANA F. ZCHROTKE MARTIN SORVETERIA", 4, "30.00", 1, "0",
         "http://www.fazenda.pr.gov.br/nfce/qrcode?p=41200323285089000185650010000013051817822496|2|2|1|",
         "http://www.fazenda.pr.gov.br/nfce/consulta", [](const TNFe &n) { return n.Dest->xNome; },
         "Lumer Informática Serviços Digitais LTDA"},
        // 4.00 NF-e, nfeProc without XML declaration, followed by a cancellation event
        {"cancelada_55_new.xml", "35210258716523000119550000000573661346317847", 100, "FIMATEC TEXTIL LTDA", 2, "581.55", 1,
         "0", "", "", nullptr, nullptr},
        // 4.00 NFC-e, bare, QR version 2 offline format in the document
        {"nfce_com_qrcode.xml", "29181033657677000156650010001654399001654399", 0, "PMZ CENTRO NORTE S/A", 2, "150.00", 1, "0",
         "http://hnfe.sefaz.ba.gov.br/servicos/nfce/modulos/geral/NFCEC_consulta_chave_acesso.aspx?p=29181033657677000156650010001654399001654399|2|2|01|150.00|",
         "http://hinternet.sefaz.ba.gov.br/nfce/consulta", nullptr, nullptr},
    };
    // SCOPED_TRACE tags every failure in this loop with the sample's name.
    for (const auto &c : casos) {
        SCOPED_TRACE(c.arquivo);
        TPdvNFe pdv;
        ASSERT_TRUE(pdv.NotasFiscais().LoadFromFile(Amostras() + S(c.arquivo)));
        ASSERT_EQ(pdv.NotasFiscais().Count(), 1);
        const NotaFiscal &nota = *pdv.NotasFiscais().Items(0);
        const TNFe &n = nota.NFe();
        EXPECT_EQ(nota.NumID(), S(c.chave));
        EXPECT_EQ(nota.cStat(), c.cStat);
        EXPECT_EQ(n.Emit->xNome, S(c.emitente));
        EXPECT_EQ(n.Det->Count(), c.itens);
        // Money is compared as Currency parsed from text, so "25.00" must equal the stored total
        // exactly, without floating-point tolerance.
        EXPECT_EQ(n.Total->ICMSTot->vNF, Currency::Parse(QString::fromLatin1(c.vNF)));
        EXPECT_EQ(n.pag->Count(), c.pagamentos);
        EXPECT_EQ(n.pag->vTroco, Currency::Parse(QString::fromLatin1(c.vTroco)));
        // Tests for an empty C string by looking at its first byte.
        if (*c.qrCodeInicio == 0)
            EXPECT_TRUE(n.infNFeSupl->qrCode.isEmpty()) << n.infNFeSupl->qrCode.toStdString();
        else
            EXPECT_TRUE(n.infNFeSupl->qrCode.startsWith(S(c.qrCodeInicio))) << n.infNFeSupl->qrCode.toStdString();
        EXPECT_EQ(n.infNFeSupl->urlChave, S(c.urlChave));
        if (c.campo) {
            EXPECT_EQ(c.campo(n), S(c.esperado));
        }
    }
}

TEST(Amostras, PagamentosETrocoDaNFCe)
{
    TPdvNFe pdv;
    ASSERT_TRUE(pdv.NotasFiscais().LoadFromFile(Amostras() + S("NFCeProd1_multipag_troco.xml")));
    const TNFe &n = pdv.NotasFiscais().Items(0)->NFe();
    // Payments keep the order they have in the file: cash, cheque, credit card, then debit card.
    const TdfeFormaPagamento formas[] = {fpDinheiro, fpCheque, fpCartaoCredito, fpCartaoDebito};
    const char *valores[] = {"0.94", "10.94", "20.94", "20.94"};
    ASSERT_EQ(n.pag->Count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(n.pag->Items(i)->tPag, formas[i]);
        EXPECT_EQ(n.pag->Items(i)->vPag, Currency::Parse(QString::fromLatin1(valores[i])));
    }
    // Item numbers come from the document: index 2 holds nItem 3.
    EXPECT_EQ(n.Det->Items(2)->Prod->nItem, 3);
}

// ---------------------------------------------------------------------------------------------------------
// Splitting and preparing

class ColecaoTest : public ::testing::Test
{
protected:
    TPdvNFe pdv;
    // Bound to pdv's collection; pdv is declared first, so it is built before this reference is
    // taken.
    TNotasFiscais &notas = pdv.NotasFiscais();
};

TEST_F(ColecaoTest, DivisaoEmDocumentos)
{
    // An nfeProc whose protNFe holds cStat 100, which counts as confirmed and processed but not
    // cancelled.
    const QString proc = S("<nfeProc versao=\"4.00\">") + Doc("NFe1") + S("<protNFe><infProt><cStat>100</cStat></infProt></protNFe></nfeProc>");
    ASSERT_TRUE(notas.LoadFromString(proc));
    ASSERT_EQ(notas.Count(), 1);
    EXPECT_EQ(notas.Items(0)->cStat(), 100);
    EXPECT_TRUE(notas.Items(0)->Confirmada());
    EXPECT_TRUE(notas.Items(0)->Processada());
    EXPECT_FALSE(notas.Items(0)->Cancelada());

    // Two bare documents: the second text starts at its own "<NFe".
    notas.Clear();
    // The whitespace between and after the documents is dropped. The second document's text begins
    // at its own "<NFe", directly after the added XML declaration.
    ASSERT_TRUE(notas.LoadFromString(Doc("NFe1") + S("\r\n  ") + Doc("NFe2") + S(" \r\n")));
    ASSERT_EQ(notas.Count(), 2);
    EXPECT_TRUE(notas.Items(1)->XMLOriginal().contains(S("?><NFe xmlns")));
    EXPECT_EQ(notas.Items(1)->NFe().infNFe->ID, S("NFe2"));

    // A bare document followed by an nfeProc: one document running up to "</nfeProc>".
    notas.Clear();
    // A bare document followed by an nfeProc gives one text, running to "</nfeProc>", and the
    // first Id found, NFe1, is the one read.
    ASSERT_TRUE(notas.LoadFromString(Doc("NFe1") + proc));
    ASSERT_EQ(notas.Count(), 1);
    EXPECT_TRUE(notas.Items(0)->XMLOriginal().endsWith(S("</nfeProc>")));
    EXPECT_EQ(notas.Items(0)->NFe().infNFe->ID, S("NFe1"));

    // procNFe is an end tag too; loading appends.
    ASSERT_TRUE(notas.LoadFromString(S("<procNFe>") + Doc("NFe3") + S("</procNFe>")));
    EXPECT_EQ(notas.Count(), 2);
}

TEST_F(ColecaoTest, TextoSemDocumento)
{
    // An empty text, non-XML, and a text with no "</NFe>" all return false and add nothing.
    EXPECT_FALSE(notas.LoadFromString(QString()));
    EXPECT_FALSE(notas.LoadFromString(S("isto não é XML")));
    EXPECT_FALSE(notas.LoadFromString(S("<NFe><infNFe versao=\"4.00\" Id=\"NFe1\">")));
    EXPECT_EQ(notas.Count(), 0);
    ASSERT_TRUE(notas.LoadFromString(Doc("NFe1")));
    // Nothing new, but the collection holds a document.
    EXPECT_TRUE(notas.LoadFromString(S("nada")));
    EXPECT_EQ(notas.Count(), 1);
}

TEST_F(ColecaoTest, FalhaNoMeioDoTexto)
{
    // The middle document's Id has no digits, so loading throws partway through the text.
    EXPECT_THROW(notas.LoadFromString(Doc("NFe1") + Doc("sem digitos") + Doc("NFe3")), Exception);
    // The document that failed stays; the one after it is not read.
    ASSERT_EQ(notas.Count(), 2);
    EXPECT_EQ(notas.Items(1)->NFe().infNFe->ID, S("sem digitos"));
}

TEST_F(ColecaoTest, Utf8DeclaradoOuNao)
{
    // The name holds é as two UTF-8 bytes plus an escaped ampersand, so each case checks both the
    // decoding and the entity.
    const QByteArray corpo = "<NFe><infNFe versao=\"4.00\" Id=\"NFe1\"><emit><xNome>Jos\xC3\xA9 &amp; Filhos</xNome></emit>"
                             "</infNFe></NFe>";
    // Clears the collection, loads from a buffer placed at offset 5, and returns the first
    // document's emitter name. The bare-body case still loads although offset 5 lies past "<NFe>",
    // which shows that LoadFromStream reads from the start whatever the position.
    auto carregar = [&](const QByteArray &bytes) {
        notas.Clear();
        QByteArray copia = bytes;
        QBuffer buffer(&copia);
        buffer.open(QIODevice::ReadOnly);
        buffer.seek(5);
        EXPECT_TRUE(notas.LoadFromStream(buffer));
        return notas.Items(0)->NFe().Emit->xNome;
    };
    EXPECT_EQ(carregar("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + corpo), S("José & Filhos"));
    EXPECT_EQ(carregar("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + corpo), S("José & Filhos"));
    // Valid UTF-8 without the declaration, or with it after blank lines, is UTF-8 as the layout requires.
    EXPECT_EQ(carregar(corpo), S("José & Filhos"));
    // Extra spaces inside the declaration still leave it read as UTF-8.
    EXPECT_EQ(carregar("<?xml version=\"1.0\"                        encoding=\"UTF-8\"?>" + corpo), S("José & Filhos"));
    // A declaration without an encoding, placed after blank lines, falls back to UTF-8.
    EXPECT_EQ(carregar("\r\n\r\n                                              <?xml version=\"1.0\"?>" + corpo), S("José & Filhos"));
    // A byte that is no UTF-8 in a UTF-8 text is read on its own; the rest stays UTF-8.
    EXPECT_EQ(carregar("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe><infNFe versao=\"4.00\" Id=\"NFe1\"><emit><xNome>"
                       "Jos\xC3\xA9 \xE9 A\xC3\x87\xC3\x83O</xNome></emit></infNFe></NFe>"),
              S("José é AÇÃO"));
    // Bytes that are no UTF-8 and declare nothing are read in the code page.
    EXPECT_EQ(carregar("<NFe><infNFe versao=\"4.00\" Id=\"NFe1\"><emit><xNome>Jos\xE9</xNome></emit></infNFe></NFe>"),
              S("José"));
    // Characters that Windows-1252 lacks reach the model as they are.
    EXPECT_EQ(carregar("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe><infNFe versao=\"4.00\" Id=\"NFe1\"><emit><xNome>"
                       "\xCE\xA9 \xE2\x82\xAC \xE2\x80\x93 \xF0\x9F\x8D\x95</xNome></emit></infNFe></NFe>"),
              S("Ω € – 🍕"));
    // UTF-16 with its byte-order mark, in either byte order.
    const QString utf16 = S("<?xml version=\"1.0\" encoding=\"UTF-16\"?><NFe><infNFe versao=\"4.00\" Id=\"NFe1\"><emit>"
                            "<xNome>Ação Ω</xNome></emit></infNFe></NFe>");
    // UTF-16 built by hand: the byte-order mark FF FE means low byte first and FE FF means high
    // byte first. Every character used fits in one UTF-16 unit, so there are no surrogate pairs to
    // handle.
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (const QChar c : utf16) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    EXPECT_EQ(carregar(le), S("Ação Ω"));
    EXPECT_EQ(carregar(be), S("Ação Ω"));
    // ISO-8859-1 is read in the code page.
    EXPECT_EQ(carregar("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><NFe><infNFe versao=\"4.00\" Id=\"NFe1\"><emit><xNome>"
                       "Jos\xE9</xNome></emit></infNFe></NFe>"),
              S("José"));
}

TEST_F(ColecaoTest, PreparacaoDoTexto)
{
    // "&amp;lt;" decodes one level, to "&lt;", while "&eacute;" becomes é. The empty Signature
    // element makes XMLAssinado equal the original text.
    ASSERT_TRUE(notas.LoadFromString(Doc("NFe1", S("<emit><xNome>A &amp;lt; B &eacute;</xNome></emit><Signature/>"))));
    const NotaFiscal &nota = *notas.Items(0);
    // Entities are decoded once, inside the value: an escaped reference stays a reference.
    EXPECT_EQ(nota.NFe().Emit->xNome, S("A &lt; B é"));
    // The namespace declaration in double quotes is removed before reading.
    EXPECT_FALSE(nota.NFeR().Leitor.Arquivo().contains(S("xmlns")));
    // The original text gets a UTF-8 declaration in front and keeps its namespace declaration;
    // only the text handed to the reader loses it.
    EXPECT_TRUE(nota.XMLOriginal().startsWith(S("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=")));
    EXPECT_EQ(nota.XMLAssinado(), nota.XMLOriginal());

    notas.Clear();
    ASSERT_TRUE(notas.LoadFromString(S("<NFe xmlns='http://www.portalfiscal.inf.br/nfe'><infNFe versao=\"4.00\" Id=\"NFe1\">"
                                       "</infNFe></NFe>")));
    // A namespace declaration in single quotes is not removed.
    EXPECT_TRUE(notas.Items(0)->NFeR().Leitor.Arquivo().contains(S("xmlns='http://www.portalfiscal.inf.br/nfe'")));
    // Without a Signature element, XMLAssinado is empty.
    EXPECT_EQ(notas.Items(0)->XMLAssinado(), QString());
}

TEST_F(ColecaoTest, PadroesDeUmDocumentoNovo)
{
    // The defaults come from the configuration at the moment Add runs, so these settings must be
    // made first.
    pdv.Configuracoes().Geral.ModeloDF = moNFCe;
    pdv.Configuracoes().WebServices.Ambiente = taProducao;
    pdv.Configuracoes().Geral.FormaEmissao = teOffLine;
    const TNFe &n = notas.Add()->NFe();
    EXPECT_EQ(n.Ide->modelo, 65);
    EXPECT_DOUBLE_EQ(n.infNFe->Versao(), 4.0);
    EXPECT_EQ(n.Ide->tpNF, tnSaida);
    EXPECT_EQ(n.Ide->indPag, ipVista);
    EXPECT_EQ(n.Ide->verProc, S("PdvNFe"));
    EXPECT_EQ(n.Ide->tpAmb, taProducao);
    EXPECT_EQ(n.Ide->tpEmis, teOffLine);
    EXPECT_EQ(n.Ide->tpImp, tiSemGeracao);
    EXPECT_EQ(n.Emit->EnderEmit->nro, S("SEM NUMERO"));
    EXPECT_EQ(n.Emit->EnderEmit->cPais, 1058);
    EXPECT_EQ(n.Dest->EnderDest->xPais, S("BRASIL"));

    TDANFeTeste danfe;
    pdv.setDANFE(&danfe);
    pdv.Configuracoes().Geral.ModeloDF = moNFe;
    pdv.Configuracoes().Geral.VersaoDF = ve310;
    // Insert(0) puts the new document in front, so Items(0) and m are the same document.
    const TNFe &m = notas.Insert(0)->NFe();
    EXPECT_EQ(notas.Items(0)->NFe().Ide->tpImp, tiNFCe);
    EXPECT_EQ(m.Ide->modelo, 55);
    EXPECT_DOUBLE_EQ(m.infNFe->Versao(), 3.1);
    // Two documents, so index 2 is out of range and throws EListError; inserting at 5, past the
    // end, throws too.
    EXPECT_THROW(notas.Items(2), EListError);
    EXPECT_THROW(notas.Insert(5), EListError);
}

TEST_F(ColecaoTest, CarregarArquivo)
{
    QTemporaryDir dir;
    const QString caminho = dir.filePath(S("duas.xml"));
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((Doc("NFe1") + S("\n") + Doc("NFe2")).toUtf8());
    f.close();

    // A document loaded from a string has an empty NomeArq, while each document read from the file
    // gets the file's path.
    ASSERT_TRUE(notas.LoadFromString(Doc("NFe0")));
    ASSERT_TRUE(notas.LoadFromFile(caminho));
    ASSERT_EQ(notas.Count(), 3);
    EXPECT_EQ(notas.Items(0)->NomeArq, QString());
    EXPECT_EQ(notas.Items(1)->NomeArq, caminho);
    EXPECT_EQ(notas.Items(2)->NomeArq, caminho);

    // A missing file throws and leaves the count as it was.
    EXPECT_THROW(notas.LoadFromFile(dir.filePath(S("nao-existe.xml"))), Exception);
    EXPECT_EQ(notas.Count(), 3);
    // With the second argument true, a text that otherwise loads throws EPdvNFeException.
    EXPECT_THROW(notas.LoadFromString(Doc("NFe1"), true), EPdvNFeException);
}

// ---------------------------------------------------------------------------------------------------------
// Printing through the linked receipt component

TEST_F(ColecaoTest, ImprimirSemComponenteDeImpressao)
{
    ASSERT_TRUE(notas.LoadFromString(Doc("NFe1")));
    // Returns the EPdvNFeException message, or "(sem erro)" when nothing is thrown; other
    // exception types pass through.
    auto mensagem = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const EPdvNFeException &e) {
            return e.Message();
        }
        return S("(sem erro)");
    };
    EXPECT_EQ(mensagem([&] { notas.Imprimir(); }), S("Componente DANFE não associado."));
    EXPECT_EQ(mensagem([&] { notas.ImprimirResumidoPDF(); }), S("Componente DANFE não associado."));
    // Calls on a single document name the print type by model, DANFe for NF-e and DANFCe for
    // NFC-e, while the collection's calls always say DANFE.
    EXPECT_EQ(mensagem([&] { notas.Items(0)->Imprimir(); }), S("Componente DANFe não associado."));
    pdv.Configuracoes().Geral.ModeloDF = moNFCe;
    EXPECT_EQ(mensagem([&] { notas.Items(0)->ImprimirPDF(); }), S("Componente DANFCe não associado."));
}

TEST_F(ColecaoTest, ImprimirPeloComponenteLigado)
{
    ASSERT_TRUE(notas.LoadFromString(Doc("NFe1") + Doc("NFe2")));
    TDANFeTeste danfe;
    pdv.setDANFE(&danfe);

    notas.Imprimir();
    notas.ImprimirCancelado();
    notas.ImprimirResumido();
    notas.ImprimirPDF();
    notas.ImprimirResumidoPDF();
    notas.Items(1)->Imprimir();
    notas.Items(1)->ImprimirPDF();
    // Collection calls reach the receipt component once each with a null document; document calls
    // pass that document's model.
    const std::vector<std::pair<const char *, TNFe *>> esperado = {
        {"ImprimirDANFE", nullptr},         {"ImprimirDANFECancelado", nullptr},
        {"ImprimirDANFEResumido", nullptr}, {"ImprimirDANFEPDF", nullptr},
        {"ImprimirDANFEResumidoPDF", nullptr}, {"ImprimirDANFE", &notas.Items(1)->NFe()},
        {"ImprimirDANFEPDF", &notas.Items(1)->NFe()}};
    ASSERT_EQ(danfe.chamadas.size(), esperado.size());
    for (size_t i = 0; i < esperado.size(); ++i) {
        EXPECT_EQ(danfe.chamadas[i].operacao, S(esperado[i].first)) << i;
        EXPECT_EQ(danfe.chamadas[i].nfe, esperado[i].second) << i;
    }

    // A document's PDF to a stream empties the stream first; the collection's does not.
    QByteArray dados("antigo");
    QBuffer buffer(&dados);
    buffer.open(QIODevice::ReadWrite);
    buffer.seek(buffer.size());
    // Document-level PDF to a stream returns true, the receipt component sees size 0, and the
    // buffer ends up holding exactly "%PDF", so the old content was emptied first.
    EXPECT_TRUE(notas.Items(0)->ImprimirPDF(buffer));
    EXPECT_EQ(danfe.tamanhoRecebido, 0);
    EXPECT_EQ(dados, QByteArray("%PDF"));
    notas.ImprimirPDF(buffer);
    // The collection-level call sees the four bytes written before, so it does not empty the
    // stream.
    EXPECT_EQ(danfe.tamanhoRecebido, 4);
    notas.ImprimirResumidoPDF(buffer);
    EXPECT_EQ(danfe.chamadas.back().operacao, S("ImprimirDANFEResumidoPDF(stream)"));
}

// ---------------------------------------------------------------------------------------------------------
// The NF-e component

TEST(ComponenteNFe, LigacaoNosDoisSentidos)
{
    TPdvNFe pdv;
    TDANFeTeste rolo, a4;

    // Linking sets both sides and registers exactly one free notification on the receipt
    // component.
    pdv.setDANFE(&rolo);
    EXPECT_EQ(pdv.DANFE(), &rolo);
    EXPECT_EQ(rolo.PdvNFe(), &pdv);
    EXPECT_EQ(rolo.avisos, 1);

    // The same component again: nothing happens.
    const int escritas = rolo.escritasPdvNFe;
    pdv.setDANFE(&rolo);
    EXPECT_EQ(rolo.escritasPdvNFe, escritas);

    // Another receipt component: the first is left without an NF-e component.
    pdv.setDANFE(&a4);
    EXPECT_EQ(pdv.DANFE(), &a4);
    EXPECT_EQ(a4.PdvNFe(), &pdv);
    EXPECT_EQ(rolo.PdvNFe(), nullptr);
    EXPECT_EQ(rolo.avisos, 0);

    // Linking from the receipt side gives the same.
    rolo.setPdvNFe(&pdv);
    EXPECT_EQ(pdv.DANFE(), &rolo);
    EXPECT_EQ(a4.PdvNFe(), nullptr);

    // Unlinking with nothing unlinks both sides.
    pdv.setDANFE(nullptr);
    EXPECT_EQ(rolo.PdvNFe(), nullptr);
    EXPECT_EQ(pdv.DANFE(), nullptr);
}

TEST(ComponenteNFe, AvisosDeRemocao)
{
    TPdvNFe pdv;
    TDANFeTeste rolo, outro;
    pdv.setDANFE(&rolo);
    // The removal of any receipt component clears the link on this side only.
    pdv.Notification(&outro, opRemove);
    EXPECT_EQ(pdv.DANFE(), nullptr);
    EXPECT_EQ(rolo.PdvNFe(), &pdv);
    pdv.Notification(&outro, opInsert);

    auto a4 = std::make_unique<TDANFeTeste>();
    pdv.setDANFE(a4.get());
    // The destructor's opRemove clears the link.
    a4.reset();
    EXPECT_EQ(pdv.DANFE(), nullptr);

    // The NF-e component going away leaves the receipt component without it.
    TDANFeTeste ultimo;
    {
        // When the NF-e component is destroyed at the end of this block, the receipt side's
        // pointer is cleared.
        TPdvNFe temporario;
        temporario.setDANFE(&ultimo);
    }
    EXPECT_EQ(ultimo.PdvNFe(), nullptr);
}

TEST(ComponenteNFe, CodigosDeSituacaoEVersoes)
{
    // Codes that count as confirmed and processed, never as cancelled.
    for (int c : {100, 110, 150, 301, 302, 303}) {
        EXPECT_TRUE(TPdvNFe::CstatConfirmada(c)) << c;
        EXPECT_TRUE(TPdvNFe::CstatProcessado(c)) << c;
        EXPECT_FALSE(TPdvNFe::CstatCancelada(c)) << c;
    }
    for (int c : {101, 135, 151, 155}) {
        EXPECT_TRUE(TPdvNFe::CstatCancelada(c)) << c;
        EXPECT_FALSE(TPdvNFe::CstatConfirmada(c)) << c;
    }
    // Zero, negative and unrelated codes fall into none of the three groups.
    for (int c : {0, 204, 999, -100})
        EXPECT_FALSE(TPdvNFe::CstatConfirmada(c) || TPdvNFe::CstatProcessado(c) || TPdvNFe::CstatCancelada(c)) << c;

    // Below layout 4.00 the QR version drops to veqr000; at 4.00, veqr000 rises to veqr100 and
    // veqr200 is kept.
    EXPECT_EQ(TPdvNFe::AjustarVersaoQRCode(veqr200, ve310), veqr000);
    EXPECT_EQ(TPdvNFe::AjustarVersaoQRCode(veqr100, ve200), veqr000);
    EXPECT_EQ(TPdvNFe::AjustarVersaoQRCode(veqr000, ve400), veqr100);
    EXPECT_EQ(TPdvNFe::AjustarVersaoQRCode(veqr200, ve400), veqr200);

    TPdvNFe pdv;
    // Defaults of a new component: model NF-e, QR version veqr200, test environment.
    EXPECT_EQ(pdv.GetNomeModeloDFe(), S("NFe"));
    pdv.Configuracoes().Geral.ModeloDF = moNFCe;
    EXPECT_EQ(pdv.GetNomeModeloDFe(), S("NFCe"));
    EXPECT_EQ(pdv.GetNameSpaceURI(), S("http://www.portalfiscal.inf.br/nfe"));
    EXPECT_EQ(pdv.Configuracoes().WebServices.ResourceName, S("PdvNFeServicos"));
    EXPECT_EQ(pdv.Configuracoes().NomeSecaoIni(), S("NFe"));
    EXPECT_EQ(pdv.Configuracoes().Geral.VersaoQRCode, veqr200);
    EXPECT_EQ(pdv.Configuracoes().WebServices.Ambiente, taHomologacao);
}

} // namespace
