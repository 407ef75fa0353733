// Ordinary, valid invoices that a plain tag search reads wrongly: comments, escaped markup, encodings,
// quotes, namespace prefixes and payment codes. Each small document is loaded as the agent loads a fetched
// answer (its bytes), and the value read is the one an XML parser gives; where the parser can read the
// document, the test asks it too.
#include "nfe/PdvNFe.h"
#include "nfe/PdvNFeNotasFiscais.h"
#include "support/ScopedLocale.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Turns a UTF-8 source literal into a QString, so that accented expected values such as "AÇÃO"
// compare as Unicode text and not as bytes.
QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Only some cases put this declaration in front of the document; the others check that a document
// with no declaration is still read as UTF-8.
const QByteArray kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// One NF-e with the given groups inside infNFe; the item and the total are there unless given.
QByteArray Nota(const QByteArray &emit, const QByteArray &itens, const QByteArray &total, const QByteArray &resto = {})
{
    // The caller's emit content, items and ICMSTot content are spliced in as raw bytes, so a case
    // can put comments, CDATA, references or stray markup exactly where it wants them. The Id and
    // ide group are fixed. The text in resto goes after total and before the closing infNFe, which
    // is where the payment and infNFeSupl groups sit.
    return "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" "
           "Id=\"NFe41200323285089000185650010000013051817822496\"><ide><cUF>41</cUF><mod>65</mod></ide><emit>"
           + emit + "</emit>" + itens + "<total><ICMSTot>" + total + "</ICMSTot></total>" + resto + "</infNFe></NFe>";
}

QByteArray Item(int n, const QByteArray &xProd)
{
    // Builds a det element whose nItem attribute is in double quotes and whose vProd is fixed.
    // Item(2, "Cha") gives <det nItem="2"><prod><xProd>Cha</xProd>... The mixed-quotes case turns
    // these double quotes into single quotes afterwards.
    return "<det nItem=\"" + QByteArray::number(n) + "\"><prod><xProd>" + xProd + "</xProd><vProd>1.00</vProd></prod></det>";
}

QByteArray Pagamento(const QByteArray &tPag, const QByteArray &card = {})
{
    // Both tPag and card are spliced in unescaped. The unknown-form case passes
    // "06</tPag><xPag>Vale da casa</xPag><tPag>", which yields tPag 06, then an xPag, then a
    // second, empty tPag in the same detPag.
    return "<pag><detPag><tPag>" + tPag + "</tPag><vPag>5.00</vPag>" + card + "</detPag></pag>";
}

QByteArray Utf16(const QString &texto, bool littleEndian)
{
    // Starts with the byte order mark: FF FE for little-endian, FE FF for big-endian.
    QByteArray b = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : texto) {
        // Writes each UTF-16 code unit as two bytes in the chosen order. For 'Ç' (U+00C7),
        // little-endian gives C7 00. A character above U+FFFF is already two surrogate units
        // inside QString, so it comes out as four bytes.
        const char alto = char(c.unicode() >> 8), baixo = char(c.unicode() & 0xFF);
        b.append(littleEndian ? baixo : alto).append(littleEndian ? alto : baixo);
    }
    return b;
}

// The text of the n-th element (0 first) with this local name, by an XML parser; a null text when the
// parser cannot read the document.
QString PeloParser(const QByteArray &xml, const char *nome, int n)
{
    // QXmlStreamReader::name() is the local name, so a prefixed element such as nfe:vNF or
    // ds:DigestValue matches a plain "vNF" or "DigestValue".
    QXmlStreamReader r(xml);
    int vistos = 0;
    QString achado;
    bool temAchado = false;
    while (!r.atEnd()) {
        // Because of short-circuiting, vistos only counts start tags with the asked name, and only
        // until one is taken. With n = 1 the first xProd raises vistos to 1 and the second xProd
        // is taken.
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String(nome) && !temAchado
            && vistos++ == n) {
            // IncludeChildElements joins the text of any children. CDATA and character references
            // arrive already resolved, and trimming drops the blanks around the value.
            achado = r.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            // The loop keeps reading after a match, so an error further on in the document still
            // shows up in hasError().
            temAchado = true;
        }
    }
    // Returns a null string both on a parse error and when no such element exists, so the
    // ASSERT_FALSE(isNull) in the test fails in either case.
    return r.hasError() ? QString() : achado;
}

// One reading case. The test loads xml, applies campo to the loaded note and compares the result
// with esperado. When tag is set, it also asks PeloParser for occurrence ocorrencia of that
// element.
struct Caso
{
    const char *nome;
    QByteArray xml;
    std::function<QString(const TNFe &)> campo;
    QString esperado;
    // Besides documents the parser rejects, tag is also null when the value is not the text of one
    // element, as with the item count or the payment form and brand.
    const char *tag; // the element the parser is asked for; nullptr when it cannot read the document
    // A zero-based index among the elements with that local name, passed as n to PeloParser.
    int ocorrencia;
    bool valor; // an amount: the parser's text is compared as money
};

// Each of these extractors reads one value from the loaded note. They are shared by the cases.
QString Xnome(const TNFe &n) { return n.Emit->xNome; }
// Currency::ToString gives four decimal places, so "10.00" in the document is expected as
// "10.0000".
QString Vnf(const TNFe &n) { return n.Total->ICMSTot->vNF.ToString(); }
std::function<QString(const TNFe &)> Xprod(int i)
{
    // Guards the index, so that a document read with too few items fails the comparison with "<sem
    // item>" instead of reaching past the end of Det.
    return [i](const TNFe &n) { return i < n.Det->Count() ? n.Det->Items(i)->Prod->xProd : S("<sem item>"); };
}
// Returns the count as text, so that it fits the QString comparison like the other fields.
QString Itens(const TNFe &n) { return QString::number(n.Det->Count()); }
QString Digest(const TNFe &n) { return n.signature->DigestValue; }
QString FormaPaga(const TNFe &n)
{
    // Reads only the first payment entry; every payment case builds exactly one detPag.
    const TpagCollectionItem &p = *n.pag->Items(0);
    // The code and the description are joined by one space. The expected value "99 Outro" shows
    // that an unknown code 06 is written as 99, and "99 Vale da casa" shows that a given xPag
    // replaces the default description.
    return CodigoFormaPagamento(p.tPag) + u' ' + DescricaoFormaPagamento(p.tPag, p.xPag);
}
QString Bandeira(const TNFe &n)
{
    // With no tBand in card, the expected name is a null QString, while an unknown tBand 30 gives
    // "Outros".
    return NomeBandeiraCartao(n.pag->Items(0)->tBand);
}

TEST(LeituraCuidadosa, ValoresComoUmParserXmlLe)
{
    const QByteArray nomeReal = "<xNome>Loja Real</xNome>";
    const QByteArray item1 = Item(1, "Cafe");
    const QByteArray total = "<vNF>10.00</vNF>";
    const QByteArray assinatura =
        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"#NFe41\">"
        "<DigestValue>oVf5bq0Pjp5mFz3mQ6Ohv3Cx1Eo=</DigestValue></Reference></SignedInfo></Signature>";
    // The same signature with every element under a ds prefix. The digest must still be found when
    // the ds: prefix is present.
    const QByteArray assinaturaPrefixada =
        "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo><ds:Reference URI=\"#NFe41\">"
        "<ds:DigestValue>oVf5bq0Pjp5mFz3mQ6Ohv3Cx1Eo=</ds:DigestValue></ds:Reference></ds:SignedInfo></ds:Signature>";

    // Several cases share one document but ask different questions. For example, "total escapado"
    // and "depois do total escapado" check that the escaped "<total>" text in an item neither ends
    // the items block nor hides the second item. The "linhas em branco" cases put blank lines
    // before the declaration, which a strict XML parser rejects, so they give no tag. For a lone
    // byte that is not UTF-8, the expected value reads that byte as é while the rest of the text
    // stays UTF-8.
    const Caso casos[] = {
        // Comments and processing instructions are no data.
        {"total comentado", kDeclaracao + Nota(nomeReal, item1, "<!-- <vNF>0.01</vNF> -->" + total), Vnf, S("10.0000"), "vNF", 0, true},
        {"nome comentado", Nota("<!--<xNome>Falso</xNome>-->" + nomeReal, item1, total), Xnome, S("Loja Real"), "xNome", 0, false},
        {"fim comentado", Nota(nomeReal, item1, total) + "<!-- </NFe> -->", Xnome, S("Loja Real"), "xNome", 0, false},
        {"instrução", Nota("<?app <xNome>Falso</xNome>?>" + nomeReal, item1, total), Xnome, S("Loja Real"), "xNome", 0, false},
        {"comentado no item", Nota(nomeReal, Item(1, "<!-- Errado -->Certo"), total), Xprod(0), S("Certo"), "xProd", 0, false},
        // A document type declaration is no data either: markup inside it is not read, and its entities are
        // never expanded.
        {"marcação na declaração de tipo",
         "<?xml version=\"1.0\"?><!DOCTYPE NFe [<!ENTITY e \"<emit><xNome>Falso</xNome></emit>\">]>" + Nota(nomeReal, item1, total),
         Xnome, S("Loja Real"), "xNome", 0, false},
        {"fim na declaração de tipo", "<!DOCTYPE NFe [<!-- ] --><!ENTITY e '</NFe>'>]>" + Nota(nomeReal, item1, total), Xnome,
         S("Loja Real"), "xNome", 0, false},
        {"entidade não expandida",
         "<!DOCTYPE NFe [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
             + Nota("<xNome>&b;</xNome>", item1, total),
         Xnome, S("&b;"), nullptr, 0, false},
        // Escaped markup stays text; references become their characters, once.
        {"fim escapado", Nota(nomeReal, Item(1, "Caixa &lt;/xProd&gt; grande"), total), Xprod(0),
         S("Caixa </xProd> grande"), "xProd", 0, false},
        {"total escapado", Nota(nomeReal, Item(1, "Kit &lt;total&gt;") + Item(2, "Cha"), total), Itens, S("2"), nullptr, 0, false},
        {"depois do total escapado", Nota(nomeReal, Item(1, "Kit &lt;total&gt;") + Item(2, "Cha"), total), Xprod(1), S("Cha"),
         "xProd", 1, false},
        {"referência escapada", Nota("<xNome>A &amp;lt; B</xNome>", item1, total), Xnome, S("A &lt; B"), "xNome", 0, false},
        {"referências numéricas", Nota("<xNome>Caf&#233; &#x2013; &#x20AC;1 &#937;</xNome>", item1, total), Xnome,
         S("Café – €1 Ω"), "xNome", 0, false},
        {"CDATA", Nota("<xNome><![CDATA[A &amp; B <C>]]></xNome>", item1, total), Xnome, S("A &amp; B <C>"), "xNome", 0, false},
        {"fim dentro de CDATA", Nota(nomeReal, Item(1, "<![CDATA[Caixa </xProd> & <!-- cia -->]]>") + Item(2, "Cha"), total),
         Xprod(0), S("Caixa </xProd> & <!-- cia -->"), "xProd", 0, false},
        {"instrução em CDATA sem declaração", Nota("<xNome><![CDATA[a <? b ?> c]]></xNome>", item1, total), Xnome,
         S("a <? b ?> c"), "xNome", 0, false},
        {"total em CDATA", Nota(nomeReal, item1, "<vNF><![CDATA[10.50]]></vNF>"), Vnf, S("10.5000"), "vNF", 0, true},
        {"total com referência", Nota(nomeReal, item1, "<vNF>10&#46;50</vNF>"), Vnf, S("10.5000"), "vNF", 0, true},
        {"QR em CDATA", Nota(nomeReal, item1, total, "<infNFeSupl><qrCode><![CDATA[http://a/qr?p=1&amp;b=2]]></qrCode></infNFeSupl>"),
         [](const TNFe &n) { return n.infNFeSupl->qrCode; }, S("http://a/qr?p=1&amp;b=2"), "qrCode", 0, false},
        // Encodings.
        {"UTF-8 sem declaração", Nota("<xNome>A\xC3\x87\xC3\x83O</xNome>", item1, total), Xnome, S("AÇÃO"), "xNome", 0, false},
        {"UTF-8 depois de linhas em branco",
         "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + kDeclaracao
             + Nota("<xNome>A\xC3\x87\xC3\x83O</xNome>", item1, total),
         Xnome, S("AÇÃO"), nullptr, 0, false},
        {"byte inválido", kDeclaracao + Nota("<xNome>A\xC3\x87\xC3\x83O \xE9</xNome>", item1, total), Xnome, S("AÇÃO é"), nullptr, 0, false},
        {"byte inválido depois de linhas em branco",
         "\xEF\xBB\xBF\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + kDeclaracao
             + Nota("<xNome>A\xC3\x87\xC3\x83O \xE9</xNome>", item1, total),
         Xnome, S("AÇÃO é"), nullptr, 0, false},
        {"fora do Windows-1252", kDeclaracao + Nota("<xNome>\xCE\xA9 \xE2\x82\xAC \xE2\x80\x93 \xF0\x9F\x8D\x95</xNome>", item1, total),
         Xnome, S("Ω € – 🍕"), "xNome", 0, false},
        {"UTF-16", Utf16(S("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + QString::fromUtf8(Nota("<xNome>Ação Ω</xNome>", item1, total)), true),
         Xnome, S("Ação Ω"), "xNome", 0, false},
        // Quotes: each attribute by its own.
        {"aspas misturadas",
         "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe versao='4.00' "
         "Id='NFe41200323285089000185650010000013051817822496'><emit>" + nomeReal + "</emit>" + Item(1, "Um").replace('"', '\'')
             + Item(2, "Dois").replace('"', '\'') + "<total><ICMSTot>" + total + "</ICMSTot></total></infNFe></NFe></nfeProc>",
         Xprod(1), S("Dois"), "xProd", 1, false},
        // Blanks that XML allows inside tags.
        {"item em etiqueta quebrada", Nota(nomeReal, "<det\r\n  nItem = \"1\" ><prod><xProd>Cafe</xProd></prod></det\n>", total),
         Xprod(0), S("Cafe"), "xProd", 0, false},
        {"grupo com tabulação", Nota(nomeReal, item1, total).replace("<emit>", "<emit\t>"), Xnome, S("Loja Real"), "xNome", 0, false},
        {"fim com branco", Nota("<xNome >Loja Real</xNome >", item1, total), Xnome, S("Loja Real"), "xNome", 0, false},
        // Namespace prefixes.
        {"NF-e prefixada",
         "<nfe:NFe xmlns:nfe=\"http://www.portalfiscal.inf.br/nfe\"><nfe:infNFe versao=\"4.00\" "
         "Id=\"NFe41200323285089000185650010000013051817822496\"><nfe:emit><nfe:xNome>Loja Real</nfe:xNome></nfe:emit>"
         "<nfe:det nItem=\"1\"><nfe:prod><nfe:xProd>Cafe</nfe:xProd></nfe:prod></nfe:det><nfe:total><nfe:ICMSTot>"
         "<nfe:vNF>10.00</nfe:vNF></nfe:ICMSTot></nfe:total></nfe:infNFe></nfe:NFe>",
         Vnf, S("10.0000"), "vNF", 0, true},
        {"assinatura prefixada", Nota(nomeReal, item1, total).replace("</NFe>", assinaturaPrefixada + "</NFe>"), Digest,
         S("oVf5bq0Pjp5mFz3mQ6Ohv3Cx1Eo="), "DigestValue", 0, false},
        {"prefixo de outro espaço fica", Nota("<x:xNome xmlns:x=\"urn:outro\">Falso</x:xNome>" + nomeReal, item1, total), Xnome,
         S("Loja Real"), nullptr, 0, false},
        // Codes that the tables do not know read as another form or brand.
        {"PIX estático", Nota(nomeReal, item1, total, Pagamento("20")), FormaPaga, S("20 Pagamento Instantâneo (PIX) - Estático"), nullptr, 0, false},
        {"crédito em loja", Nota(nomeReal, item1, total, Pagamento("21")), FormaPaga, S("21 Crédito em Loja"), nullptr, 0, false},
        {"falha de hardware", Nota(nomeReal, item1, total, Pagamento("22")), FormaPaga,
         S("22 Pagamento Eletrônico não Informado - falha de hardware do sistema emissor"), nullptr, 0, false},
        {"forma desconhecida", Nota(nomeReal, item1, total, Pagamento("06")), FormaPaga, S("99 Outro"), nullptr, 0, false},
        {"forma desconhecida com descrição", Nota(nomeReal, item1, total, Pagamento("06</tPag><xPag>Vale da casa</xPag><tPag>")),
         FormaPaga, S("99 Vale da casa"), nullptr, 0, false},
        {"bandeira desconhecida", Nota(nomeReal, item1, total, Pagamento("03", "<card><tBand>30</tBand></card>")), Bandeira,
         S("Outros"), nullptr, 0, false},
        {"bandeira ausente", Nota(nomeReal, item1, total, Pagamento("03", "<card><tpIntegra>2</tpIntegra></card>")), Bandeira,
         QString(), nullptr, 0, false},
    };
    // Every case runs under two locales. The pt_BR locale uses a comma as the decimal separator,
    // so amounts such as vNF must read the same whatever the process locale is.
    for (const char *locale : {"C.UTF-8", "pt_BR.UTF-8"}) {
        // The locale holds only for this loop iteration. The ScopedLocale object is destroyed at
        // the end of each pass.
        ScopedLocale local(locale);
        for (const Caso &c : casos) {
            // Puts the case name and the locale into any failure message, because the same case
            // runs twice.
            SCOPED_TRACE(std::string(c.nome) + " " + locale);
            TPdvNFe pdv;
            // QBuffer takes a pointer to a non-const QByteArray, and the case is const, so the
            // bytes are copied first. The agent loads a fetched answer in the same way, as a
            // read-only stream over its bytes.
            QByteArray copia = c.xml;
            QBuffer buffer(&copia);
            buffer.open(QIODevice::ReadOnly);
            // Each case's document must load without throwing and give exactly one note. Otherwise
            // the field reads below would have no Items(0).
            ASSERT_NO_THROW(pdv.NotasFiscais().LoadFromStream(buffer));
            ASSERT_EQ(pdv.NotasFiscais().Count(), 1);
            EXPECT_EQ(c.campo(pdv.NotasFiscais().Items(0)->NFe()), c.esperado);
            if (c.tag) {
                const QString doParser = PeloParser(c.xml, c.tag, c.ocorrencia);
                ASSERT_FALSE(doParser.isNull());
                // An amount is compared as money. The parser's "10.00" goes through
                // Currency::Parse and ToString and becomes "10.0000", which matches esperado.
                // Other text is compared as the parser gives it.
                EXPECT_EQ(c.valor ? Currency::Parse(doParser).ToString() : doParser, c.esperado);
            }
        }
    }
}

// The QR-code text built for a document whose signature is prefixed is the one built for the same
// document without the prefix: its digest value is in it.
TEST(LeituraCuidadosa, CodigoQrComAssinaturaPrefixada)
{
    // Leaves out the closing </NFe>, so that either signature can be appended before it. There is
    // no dest group, so the Dest->CNPJCPF passed to the QR builder is whatever an absent recipient
    // reads as.
    const QByteArray nota = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" "
                            "Id=\"NFe41200323285089000185650010000013051817822496\"><ide><cUF>41</cUF><tpAmb>2</tpAmb>"
                            "<dhEmi>2020-03-10T10:20:30-03:00</dhEmi></ide><det nItem=\"1\"><prod><xProd>A</xProd></prod>"
                            "</det><total><ICMSTot><vNF>10.00</vNF></ICMSTot></total></infNFe>";
    const QByteArray assinatura = "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"#NFe41\">"
                                  "<DigestValue>oVf5bq0Pjp5mFz3mQ6Ohv3Cx1Eo=</DigestValue></Reference></SignedInfo></Signature>";
    QByteArray prefixada = assinatura;
    // Trace for the closing tag: "</Signature>" first becomes "<ns1:/Signature>" and then
    // "</ns1:Signature>". The opening tag becomes "<ns1:Signature xmlns:ns1=...". The first
    // replace must run before the second, or closing tags would not be prefixed.
    prefixada.replace("<", "<ns1:").replace("<ns1:/", "</ns1:").replace("xmlns=", "xmlns:ns1=");
    auto qr = [](const QByteArray &xml) {
        TPdvNFe pdv;
        // Sets the NFC-e model and a CSC id and token, so that GetURLQRCode has what it needs to
        // build a code.
        pdv.Configuracoes().Geral.ModeloDF = moNFCe;
        pdv.Configuracoes().Geral.IdCSC = QStringLiteral("1");
        pdv.Configuracoes().Geral.CSC = QStringLiteral("CSC");
        // The note is pure ASCII, so reading it as Latin-1 gives the same characters as UTF-8
        // would.
        EXPECT_TRUE(pdv.NotasFiscais().LoadFromString(QString::fromLatin1(xml)));
        const TNFe &n = pdv.NotasFiscais().Items(0)->NFe();
        // Checks the digest inside the lambda. A prefixed signature that loses its digest then
        // fails here, not only through a different QR text.
        EXPECT_EQ(n.signature->DigestValue, S("oVf5bq0Pjp5mFz3mQ6Ohv3Cx1Eo="));
        return pdv.GetURLQRCode(n.Ide->cUF, n.Ide->tpAmb, n.infNFe->ID, n.Dest->CNPJCPF, n.Ide->dEmi,
                                n.Total->ICMSTot->vNF, n.Total->ICMSTot->vICMS, n.signature->DigestValue, n.infNFe->Versao());
    };
    const QString semPrefixo = qr(nota + assinatura + "</NFe>");
    // Guards the comparison below, so that two empty results cannot count as equal.
    EXPECT_FALSE(semPrefixo.isEmpty());
    EXPECT_EQ(qr(nota + prefixada + "</NFe>"), semPrefixo);
}

} // namespace
