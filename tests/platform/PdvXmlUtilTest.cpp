#include "platform/PdvXmlUtil.h"

#include "platform/CodePage.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using namespace PdvXmlUtil;

QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(PdvXmlUtil, DeclaracaoUtf8SoNos50PrimeirosCaracteres)
{
    struct Caso
    {
        const char *texto;
        bool esperado;
    } casos[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe/>", true},
        {"<?xml version='1.0' ENCODING='utf-8'?><NFe/>", true},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><NFe/>", false},
        {"<?xml version=\"1.0\"?><NFe/>", false},
        {"<NFe>utf-8 encoding</NFe>", false}, // "utf-8" before "encoding" does not count
    };
    for (const auto &c : casos)
        EXPECT_EQ(XmlDeclaraUtf8(S(c.texto)), c.esperado) << c.texto;

    // "UTF-8" must end within the first 50 characters: ending at the 50th counts, one later does not.
    const QString antes = QStringLiteral("<?xml encoding=\"");
    const QString dentro = antes + QString(45 - antes.size(), u' ') + QStringLiteral("UTF-8\"?><a/>");
    const QString fora = antes + QString(46 - antes.size(), u' ') + QStringLiteral("UTF-8\"?><a/>");
    ASSERT_EQ(dentro.indexOf(QStringLiteral("UTF-8")) + 5, 50);
    EXPECT_TRUE(XmlDeclaraUtf8(dentro));
    EXPECT_FALSE(XmlDeclaraUtf8(fora));
}

TEST(PdvXmlUtil, GarantirXmlUtf8)
{
    const QString declarado = S("<?xml version=\"1.0\" encoding=\"utf-8\"?><a>ç</a>");
    EXPECT_EQ(GarantirXmlUtf8(declarado), declarado);
    // Another text: its UTF-8 bytes, one per character, behind the declaration.
    EXPECT_EQ(GarantirXmlUtf8(S("<a>ç</a>")),
              S("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>") + QChar(0xC3) + QChar(0xA7) + S("</a>"));
}

TEST(PdvXmlUtil, XmlUtf8ParaNativo)
{
    // UTF-8 bytes held one per character (as read in the code page) become the text, without declaration.
    const QByteArray utf8 = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>S\xC3\xA3o Jo\xC3\xA3o \xC3\x81</a>");
    EXPECT_EQ(XmlUtf8ParaNativo(CodePage::FromCp1252(utf8)), S("\r\n<a>São João Á</a>"));
    // Bytes that are no UTF-8 are read in the code page.
    const QByteArray latin = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>Jo\xE3o</a>");
    EXPECT_EQ(XmlUtf8ParaNativo(CodePage::FromCp1252(latin)), S("<a>João</a>"));
    // Without the declaration nothing changes.
    const QString semDeclaracao = CodePage::FromCp1252("<a>Jo\xC3\xA3o</a>");
    EXPECT_EQ(XmlUtf8ParaNativo(semDeclaracao), semDeclaracao);
}

TEST(PdvXmlUtil, ConverterEntidades)
{
    EXPECT_EQ(ConverterEntidadesXml("a &amp;lt; b &lt;c&gt; &quot;d&quot; &#39;e&apos; &amp;amp;", false),
              S("a < b <c> \"d\" 'e' &amp;"));
    EXPECT_EQ(ConverterEntidadesXml("&aacute;&Aacute;&acirc;&Acirc;&atilde;&Atilde;&agrave;&Agrave;&eacute;&Eacute;&ecirc;&Ecirc;"
                                    "&iacute;&Iacute;&oacute;&Oacute;&otilde;&Otilde;&ocirc;&Ocirc;&uacute;&Uacute;&uuml;&Uuml;"
                                    "&ccedil;&Ccedil;",
                                    false),
              S("áÁâÂãÃàÀéÉêÊíÍóÓõÕôÔúÚüÜçÇ"));
    // Case-sensitive, unknown entities and lone ampersands stay.
    EXPECT_EQ(ConverterEntidadesXml("&AMP; &nbsp; & ; &", false), S("&AMP; &nbsp; & ; &"));
    // The bytes are UTF-8 only when so declared and valid.
    EXPECT_EQ(ConverterEntidadesXml("Jo\xC3\xA3o", true), S("João"));
    EXPECT_EQ(ConverterEntidadesXml("Jo\xC3\xA3o", false), S("JoÃ£o"));
    EXPECT_EQ(ConverterEntidadesXml("Jo\xE3o", true), S("João"));
}

// The one-pass decoding gives what replacing "&amp;" everywhere and then each entity everywhere in turn
// gives, on texts dense with ampersands, entity names and pieces of them ("&amp;lt;", "&amp;amp;", "&l&lt;").
TEST(PdvXmlUtil, ConverterEntidadesComoSubstituicoesEmSequencia)
{
    const QStringList entidades = {QStringLiteral("&lt;"),     QStringLiteral("&gt;"),     QStringLiteral("&quot;"),   QStringLiteral("&#39;"),    QStringLiteral("&aacute;"),
                                   QStringLiteral("&Aacute;"), QStringLiteral("&acirc;"),  QStringLiteral("&Acirc;"),  QStringLiteral("&atilde;"), QStringLiteral("&Atilde;"),
                                   QStringLiteral("&agrave;"), QStringLiteral("&Agrave;"), QStringLiteral("&eacute;"), QStringLiteral("&Eacute;"), QStringLiteral("&ecirc;"),
                                   QStringLiteral("&Ecirc;"),  QStringLiteral("&iacute;"), QStringLiteral("&Iacute;"), QStringLiteral("&oacute;"), QStringLiteral("&Oacute;"),
                                   QStringLiteral("&otilde;"), QStringLiteral("&Otilde;"), QStringLiteral("&ocirc;"),  QStringLiteral("&Ocirc;"),  QStringLiteral("&uacute;"),
                                   QStringLiteral("&Uacute;"), QStringLiteral("&uuml;"),   QStringLiteral("&Uuml;"),   QStringLiteral("&ccedil;"), QStringLiteral("&Ccedil;"),
                                   QStringLiteral("&apos;")};
    const QString caracteres = S("<>\"'áÁâÂãÃàÀéÉêÊíÍóÓõÕôÔúÚüÜçÇ'");
    auto modelo = [&](QString t) {
        t.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        for (qsizetype k = 0; k < entidades.size(); ++k)
            t.replace(entidades[k], QString(caracteres[k]));
        return t;
    };
    const QStringList pecas = {QStringLiteral("&"), QStringLiteral("&amp;"), QStringLiteral("amp;"), QStringLiteral("lt;"), QStringLiteral("&l"), QStringLiteral(";"), QStringLiteral("a"), QStringLiteral("#39;"),
                               QStringLiteral("&AMP;"), QStringLiteral("x"), QStringLiteral("uml;"), QStringLiteral("acute;")};
    uint32_t semente = 12345;
    auto sorteio = [&](uint32_t n) {
        semente = semente * 1103515245u + 12345u;
        return (semente >> 16) % n;
    };
    for (int caso = 0; caso < 3000; ++caso) {
        QString texto;
        const uint32_t partes = sorteio(12);
        for (uint32_t i = 0; i < partes; ++i)
            texto += sorteio(3) == 0 ? entidades[sorteio(uint32_t(entidades.size()))] : pecas[sorteio(uint32_t(pecas.size()))];
        ASSERT_EQ(ConverterEntidadesXml(texto), modelo(texto)) << texto.toStdString();
    }
}

// Bytes brought to the code page directly read as the same text as going through one character per byte:
// declared UTF-8 (valid, invalid, with characters the page lacks, behind a byte order mark), not declared
// (with the bytes the page leaves undefined), and the declaration just beyond the first 50 bytes.
TEST(PdvXmlUtil, XmlBytesParaNativoComoPeloTextoDeUmCaracterPorByte)
{
    const QByteArray longo(40, 'x');
    const QByteArray casos[] = {
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe>Informa\xC3\xA7\xC3\xA3o \xC3\x81\xC3\x8D\xC3\x9D</NFe>"),
        QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><NFe>Informa\xE7\xE3o \x81\x8D</NFe>"),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe>seta \xE2\x86\x92 euro \xE2\x82\xAC</NFe>"),
        QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><NFe>\xC3\xA9</NFe>"),
        QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><NFe>\xE9 \x80 \x81\x8D\x8F\x90\x9D \x9F</NFe>"),
        QByteArray("<NFe>sem declara\xE7\xE3o</NFe>"),
        QByteArray("<!--") + longo + QByteArray("--><?xml encoding=\"UTF-8\"?><NFe>\xC3\xA9</NFe>"),
        QByteArray(),
    };
    for (const QByteArray &bytes : casos)
        EXPECT_EQ(XmlBytesParaNativo(bytes), NoCodigoDoSistema(XmlUtf8ParaNativo(CodePage::FromCp1252(bytes))))
            << bytes.toStdString();
}

// A character the code page lacks is found wherever it stands: in a run of 16, in the tail, alone.
TEST(PdvXmlUtil, NoCodigoDoSistemaEmQualquerPosicao)
{
    const QString base(37, u'a');
    for (const char16_t c : {u'\u0081', u'\u2192', u'\u20AC', u'\u00E9'})
        for (qsizetype pos : {0, 5, 15, 16, 31, 32, 36}) {
            QString texto = base;
            texto[pos] = QChar(c);
            QString esperado = base;
            esperado[pos] = c == u'\u2192' ? QChar(u'?') : QChar(c);
            EXPECT_EQ(NoCodigoDoSistema(texto), esperado) << int(c) << " em " << pos;
        }
}

TEST(PdvXmlUtil, ContemAssinaturaEmQualquerCaixa)
{
    struct Caso
    {
        const char *texto;
        bool esperado;
    } casos[] = {
        {"<NFe/><Signature xmlns=\"x\">", true},
        {"<signature", true},
        {"<<SIGNATURE>", true},
        {"<signatur", false},
        {"signature", false},
        {"<ds:Signature>", false},
        {"", false},
    };
    for (const auto &c : casos)
        EXPECT_EQ(ContemAssinatura(S(c.texto)), c.esperado) << c.texto;
}

} // namespace
