// Malformed, truncated and huge inputs: the collection reads what it can or raises an error of the
// program's own hierarchy; it never crashes, hangs or reads out of bounds (the sanitizer build runs these).
#include "nfe/PdvNFe.h"
#include "nfe/PdvNFeNotasFiscais.h"
#include "platform/CodePage.h"
#include "platform/PdvException.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

QString Amostra(const char *nome)
{
    QFile f(QStringLiteral(VELNORI_SAMPLES_DIR "/nfe/") + QString::fromLatin1(nome));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return CodePage::FromCp1252(f.readAll());
}

// Loads the text; true when it ended with documents or with the program's own error.
bool Carregar(TPdvNFe &pdv, const QString &texto)
{
    pdv.NotasFiscais().Clear();
    try {
        pdv.NotasFiscais().LoadFromString(texto);
    } catch (const Exception &) {
    }
    return true;
}

const char *const kAmostras[] = {"35180834128745000152550010000476861118934859-nfe.xml", "NFCeProd1_multipag_troco.xml",
                                  "nfe_v4.00_PL_009q.xml", "41180526972743000117550010001220221814026295-procNFe.xml",
                                  "nfce_com_qrcode.xml"};

TEST(RobustezLeitura, TextosCortados)
{
    TPdvNFe pdv;
    for (const char *nome : kAmostras) {
        const QString texto = Amostra(nome);
        ASSERT_FALSE(texto.isEmpty()) << nome;
        const qsizetype passo = std::max<qsizetype>(1, texto.size() / 150);
        for (qsizetype n = 0; n <= texto.size(); n += passo)
            ASSERT_TRUE(Carregar(pdv, texto.left(n))) << nome << " " << n;
        // A cut document reads no further than what it holds.
        ASSERT_TRUE(Carregar(pdv, texto.left(texto.size() / 2)));
    }
}

TEST(RobustezLeitura, TextosAlterados)
{
    TPdvNFe pdv;
    QRandomGenerator gerador(20240601);
    const QString simbolos = QStringLiteral("<>/=\"' &;:![]CDATA\r\n\x00é");
    for (const char *nome : kAmostras) {
        const QString original = Amostra(nome);
        // Without its sample (shared/ not beside the checkout) the random positions below would divide by zero.
        ASSERT_FALSE(original.isEmpty()) << nome;
        for (int variante = 0; variante < 60; ++variante) {
            QString texto = original;
            const int trocas = 1 + int(gerador.bounded(40));
            for (int t = 0; t < trocas; ++t) {
                const qsizetype pos = gerador.bounded(int(texto.size()));
                switch (gerador.bounded(3)) {
                case 0: texto[pos] = simbolos[gerador.bounded(int(simbolos.size()))]; break;
                case 1: texto.remove(pos, gerador.bounded(200)); break;
                default: texto.insert(pos, texto.mid(gerador.bounded(int(texto.size())), gerador.bounded(300))); break;
                }
            }
            ASSERT_TRUE(Carregar(pdv, texto)) << nome << " " << variante;
        }
    }
}

TEST(RobustezLeitura, TextosEnormes)
{
    TPdvNFe pdv;
    // Twenty thousand documents in one text: each is split off once, never by copying the rest.
    const QString doc = QStringLiteral("<NFe><infNFe versao=\"4.00\" Id=\"NFe1\"><ide><nNF>1</nNF></ide></infNFe></NFe>\n");
    pdv.NotasFiscais().LoadFromString(doc.repeated(20000));
    EXPECT_EQ(pdv.NotasFiscais().Count(), 20000);

    // Five thousand items in one document, read one by one without copying the block each time.
    QString itens;
    for (int i = 1; i <= 5000; ++i)
        itens += QStringLiteral("<det nItem=\"%1\"><prod><cProd>%1</cProd><vProd>1.00</vProd></prod></det>\r\n").arg(i);
    pdv.NotasFiscais().Clear();
    pdv.NotasFiscais().LoadFromString(QStringLiteral("<NFe><infNFe versao=\"4.00\" Id=\"NFe1\">") + itens
                                      + QStringLiteral("<total/><pag>") + QStringLiteral("<detPag><vPag>1</vPag></detPag>").repeated(3000)
                                      + QStringLiteral("</pag></infNFe></NFe>"));
    const TNFe &nfe = pdv.NotasFiscais().Items(0)->NFe();
    ASSERT_EQ(nfe.Det->Count(), 5000);
    EXPECT_EQ(nfe.Det->Items(4999)->Prod->cProd, QStringLiteral("5000"));
    EXPECT_EQ(nfe.pag->Count(), 3000);

    // Megabytes of tag fragments that never close.
    EXPECT_TRUE(Carregar(pdv, QStringLiteral("<NFe><infNFe versao=\"4.00\" Id=\"NFe1\">") + QStringLiteral("<det nItem=\"1\">").repeated(200000)
                                  + QStringLiteral("<total</NFe>")));
    EXPECT_TRUE(Carregar(pdv, QStringLiteral("<").repeated(1000000) + QStringLiteral("</NFe>")));
    EXPECT_TRUE(Carregar(pdv, QStringLiteral("</NFe>").repeated(200000)));
    // Tens of thousands of prefixes bound to the invoice's namespace, each tag looked up once.
    QString prefixos;
    for (int i = 0; i < 100000; ++i)
        prefixos += QStringLiteral("<p%1:a xmlns:p%1=\"http://www.portalfiscal.inf.br/nfe\">").arg(i);
    EXPECT_TRUE(Carregar(pdv, prefixos + QStringLiteral("</NFe>")));
    // CDATA sections and document type declarations that never end: each is looked at once.
    EXPECT_TRUE(Carregar(pdv, QStringLiteral("<![CDATA[").repeated(200000) + QStringLiteral("</NFe>")));
    EXPECT_TRUE(Carregar(pdv, QStringLiteral("<!DOCTYPE NFe [").repeated(200000) + QStringLiteral("</NFe>")));
}

} // namespace
