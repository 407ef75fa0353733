/*
 * Tests TLeitor against small texts, one fresh reader per test from the LeitorTest fixture. Text
 * goes in through setArquivo, for the whole text, or setGrupo, for a group whose fields are read
 * directly. rExtrai then narrows the text level by level and item by item, and rCampo reads the
 * current group. The expectations fix how each TdfeTipoCampo converts field text, which inputs
 * raise errors, and how attributes, the CNPJ/CPF choice, the group stack and loading from a file
 * or device behave.
 */
#include "nfe/dfeLeitor.h"

#include "platform/PdvDateTime.h"
#include "platform/PdvException.h"

#include <QBuffer>
#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <clocale>
#include <cmath>
#include <string>

namespace {

// Turns UTF-8 literals into QString, so accented expectations such as "João" compare as text.
QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds expected values through the same PdvDateTime conversion from a local QDateTime. The
// defaults make a date-only call mean midnight.
double DataHora(int a, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return PdvDateTime::FromQDateTime(QDateTime(QDate(a, m, d), QTime(h, n, s)));
}

class LeitorTest : public ::testing::Test
{
protected:
    TLeitor leitor;
    void Texto(const char *utf8) { leitor.setArquivo(S(utf8)); }
};

TEST_F(LeitorTest, ExtraiGrupoPeloNomeExatoIncluindoTagComAtributos)
{
    Texto("<NFe><infNFe versao=\"4.00\"><ide><cUF>35</cUF></ide>\r\n  </infNFe></NFe>");
    EXPECT_EQ(leitor.rExtrai(1, S("ide")), S("<ide><cUF>35</cUF></ide>"));
    EXPECT_EQ(leitor.Grupo(), S("<ide><cUF>35</cUF></ide>"));
    // An opening tag with attributes; trailing blanks and line breaks are cut.
    EXPECT_EQ(leitor.rExtrai(1, S("infNFe")),
              S("<infNFe versao=\"4.00\"><ide><cUF>35</cUF></ide>\r\n  </infNFe>"));
    // Group names are case-sensitive.
    EXPECT_EQ(leitor.rExtrai(1, S("IDE")), QString());
    // The failed search also empties the current group that rCampo reads.
    EXPECT_EQ(leitor.Grupo(), QString());
}

TEST_F(LeitorTest, NiveisProcuramDentroDoGrupoAnterior)
{
    Texto("<a><x>fora</x></a><b><c><x>dentro</x></c></b>");
    ASSERT_FALSE(leitor.rExtrai(1, S("b")).isEmpty());
    // Level 2 searches only inside the level-1 b group, so the x inside a is out of reach.
    EXPECT_EQ(leitor.rExtrai(2, S("c")), S("<c><x>dentro</x></c>"));
    EXPECT_EQ(leitor.rCampo(tcStr, S("x")).toString(), S("dentro"));
    // A group that lies outside the level-1 group is not found at level 2.
    EXPECT_EQ(leitor.rExtrai(2, S("a")), QString());
}

TEST_F(LeitorTest, ItensDeUmaListaEGrupoQueFalhaMantemONivel)
{
    Texto("<ide><NFref><refNFe>1</refNFe></NFref><NFref><refNFe>2</refNFe></NFref></ide>");
    ASSERT_FALSE(leitor.rExtrai(1, S("ide")).isEmpty());
    EXPECT_EQ(leitor.rExtrai(2, S("NFref"), QString(), 1), S("<NFref><refNFe>1</refNFe></NFref>"));
    EXPECT_EQ(leitor.rExtrai(2, S("NFref"), QString(), 2), S("<NFref><refNFe>2</refNFe></NFref>"));
    EXPECT_EQ(leitor.rExtrai(2, S("NFref"), QString(), 3), QString());
    EXPECT_EQ(leitor.Grupo(), QString());
    // The failed extraction left level 2 with the second group: level 3 searches inside it.
    EXPECT_EQ(leitor.rExtrai(3, S("refNFe")), S("<refNFe>2</refNFe>"));
    // Asking again out of order gives the same groups (the walk does not depend on the previous call).
    EXPECT_EQ(leitor.rExtrai(2, S("NFref"), QString(), 1), S("<NFref><refNFe>1</refNFe></NFref>"));
    EXPECT_EQ(leitor.rExtrai(2, S("NFref"), QString(), 2), S("<NFref><refNFe>2</refNFe></NFref>"));
}

TEST_F(LeitorTest, ListaLongaLidaItemAItem)
{
    QString texto = S("<r>");
    for (int i = 1; i <= 500; ++i)
        texto += QStringLiteral("<d><n>%1</n></d>").arg(i);
    leitor.setArquivo(texto + S("</r>"));
    for (int i = 1; i <= 500; ++i) {
        // Items are asked in rising order, so each call can go on from the previous item. rCampo
        // reads the group that call left.
        ASSERT_FALSE(leitor.rExtrai(1, S("d"), QString(), i).isEmpty()) << i;
        ASSERT_EQ(leitor.rCampo(tcInt, S("n")).toInt(), i);
    }
    EXPECT_TRUE(leitor.rExtrai(1, S("d"), QString(), 501).isEmpty());
    // A new text restarts the walk.
    leitor.setArquivo(S("<d><n>7</n></d><d><n>8</n></d>"));
    ASSERT_FALSE(leitor.rExtrai(1, S("d"), QString(), 2).isEmpty());
    EXPECT_EQ(leitor.rCampo(tcInt, S("n")).toInt(), 8);
}

TEST_F(LeitorTest, GrupoSemFechamento)
{
    // Without any closing tag only the opening tag at the very start is found, alone.
    Texto("<ide><cUF>35");
    EXPECT_EQ(leitor.rExtrai(1, S("ide")), S("<ide>"));
    Texto("xx<ide><cUF>35");
    // An offset of 2 is enough to lose the lone opening tag.
    EXPECT_EQ(leitor.rExtrai(1, S("ide")), QString());
}

TEST_F(LeitorTest, NiveisForaDe1A10)
{
    Texto("<a>1</a>");
    // Only levels 1 to 10 are accepted: 0 and 11 throw EListError, and 10 does not.
    EXPECT_THROW(leitor.rExtrai(0, S("a")), EListError);
    EXPECT_THROW(leitor.rExtrai(11, S("a")), EListError);
    EXPECT_NO_THROW(leitor.rExtrai(10, S("a")));
}

TEST_F(LeitorTest, CamposEmQualquerCaixaEPrimeiraOcorrencia)
{
    leitor.setGrupo(S("<ide><cUF>35</cUF><vICMSDeson>1.00</vICMSDeson><g><vICMS>2.50</vICMS></g>"
                      "<vICMS>9.00</vICMS><xTexto xCampo=\"a\">abc</xTexto><natOp> Venda &amp; cia </natOp></ide>"));
    // Field names match in any case, with surrounding blanks trimmed.
    EXPECT_EQ(leitor.rCampo(tcInt, S("CUF")).toInt(), 35);
    EXPECT_EQ(leitor.rCampo(tcInt, S(" cuf ")).toInt(), 35);
    // vICMSDeson does not match vICMS. The first vICMS in text order, the one inside g, wins over
    // the later 9.00.
    EXPECT_DOUBLE_EQ(leitor.rCampo(tcDe2, S("vICMS")).toDouble(), 2.5);
    EXPECT_EQ(leitor.rCampo(tcStr, S("xTexto")).toString(), S("abc"));
    // tcStr decodes &amp; and trims blanks, while tcEsp trims but keeps the entity.
    EXPECT_EQ(leitor.rCampo(tcStr, S("natOp")).toString(), S("Venda & cia"));
    EXPECT_EQ(leitor.rCampo(tcEsp, S("natOp")).toString(), S("Venda &amp; cia"));
    EXPECT_EQ(leitor.rCampo(tcStr, S("ausente")).toString(), QString());
    // A missing field gives an empty string or 0 rather than an error.
    EXPECT_EQ(leitor.rCampo(tcInt, S("ausente")).toInt(), 0);
    EXPECT_EQ(leitor.rCampo(tcDatHor, S("ausente")).toDouble(), 0.0);
}

TEST_F(LeitorTest, ValorMantemACaixaOriginal)
{
    leitor.setGrupo(S("<emit><xNome>Padaria São João Ltda</xNome></emit>"));
    EXPECT_EQ(leitor.rCampo(tcStr, S("XNOME")).toString(), S("Padaria São João Ltda"));
}

TEST_F(LeitorTest, TagDeParada)
{
    leitor.setGrupo(S("<a><CNPJ>1</CNPJ><stop>x</stop><CPF>2</CPF></a>"));
    EXPECT_EQ(leitor.rCampo(tcStr, S("CNPJ"), S("stop")).toString(), S("1"));
    // A field that begins after the stop tag is not read.
    EXPECT_EQ(leitor.rCampo(tcStr, S("CPF"), S("stop")).toString(), QString());
}

TEST_F(LeitorTest, Inteiros)
{
    struct Caso
    {
        const char *conteudo;
        int esperado;
    } casos[] = {{"-12", 12}, {"", 0}, {"99999999999", 0}, {"12.5", 125}, {"2147483647", 2147483647}, {"007", 7}};
    for (const auto &c : casos) {
        leitor.setGrupo(S("<a><n>") + S(c.conteudo) + S("</n></a>"));
        EXPECT_EQ(leitor.rCampo(tcInt, S("n")).toInt(), c.esperado) << c.conteudo;
    }
    leitor.setGrupo(S("<a><n>99999999999</n></a>"));
    EXPECT_EQ(leitor.rCampo(tcInt64, S("n")).toLongLong(), 99999999999LL);
}

TEST_F(LeitorTest, DatasEHoras)
{
    struct Caso
    {
        TdfeTipoCampo tipo;
        const char *conteudo;
        double esperado;
    } casos[] = {
        {tcDatHor, "2020-01-15T10:20:30-03:00", DataHora(2020, 1, 15, 10, 20, 30)},
        {tcDatHor, "15/01/2020 10:20", DataHora(2020, 1, 15, 10, 20, 0)},
        {tcDatHor, "15/01/2020T10:20:30", DataHora(2020, 1, 15, 10, 20, 30)},
        {tcDatHor, "15/01/202010:20:30", DataHora(2020, 1, 15, 10, 20, 30)},
        {tcDatHor, "2020-01-15T10:20:xx", DataHora(2020, 1, 15, 10, 20, 0)},
        {tcDat, "2020-01-15", DataHora(2020, 1, 15)},
        {tcDat, "2020/01/15 e mais", DataHora(2020, 1, 15)},
        {tcHor, "10:20:30", DataHora(1899, 12, 30, 10, 20, 30)},
        {tcDatCFe, "20200115", DataHora(2020, 1, 15)},
        {tcHorCFe, "102030", DataHora(1899, 12, 30, 10, 20, 30)},
        {tcDatVcto, "15/01/2020", DataHora(2020, 1, 15)},
        {tcDatHorCFe, "20200115102030", DataHora(2020, 1, 15, 10, 20, 30)},
        {tcDat, "", 0},
        {tcDatHor, "", 0},
    };
    // The accepted forms: ISO or day-first dates, with a T, a space or nothing before the time.
    // The ISO offset is ignored, unreadable seconds count as 0, text after a date is ignored, CFe
    // forms are digits only, and empty gives 0.
    for (const auto &c : casos) {
        leitor.setGrupo(S("<a><d>") + S(c.conteudo) + S("</d></a>"));
        EXPECT_NEAR(leitor.rCampo(c.tipo, S("d")).toDouble(), c.esperado, 1e-8) << c.conteudo;
    }
}

TEST_F(LeitorTest, DatasInvalidas)
{
    struct Caso
    {
        TdfeTipoCampo tipo;
        const char *conteudo;
    } casos[] = {
        {tcDatHor, "2020-01-15"},          // no time: the hour is no number
        {tcDat, "20x0-01-15"},             // year is no number
        {tcDat, "2020-13-15"},             // month out of range
        {tcDat, "2019-02-29"},             // no such day
        {tcDatHor, "2020-01-15T24:00:00"}, // hour out of range
        {tcHor, "10:2"},
    };
    for (const auto &c : casos) {
        leitor.setGrupo(S("<a><d>") + S(c.conteudo) + S("</d></a>"));
        // Each malformed value raises EConvertError instead of giving 0 as empty text does.
        EXPECT_THROW(leitor.rCampo(c.tipo, S("d")), EConvertError) << c.conteudo;
    }
}

TEST_F(LeitorTest, Decimais)
{
    struct Caso
    {
        const char *conteudo;
        double esperado;
    } casos[] = {{"1.234,56", 1234.56}, {"1234.56", 1234.56}, {"1234,56", 1234.56}, {"abc", 0}, {"", 0}, {"-0.5", -0.5}};
    // Dot and comma both work as the decimal mark. In "1.234,56" the dot groups thousands, and
    // unreadable text gives 0.
    for (const auto &c : casos) {
        leitor.setGrupo(S("<a><v>") + S(c.conteudo) + S("</v></a>"));
        EXPECT_DOUBLE_EQ(leitor.rCampo(tcDe2, S("v")).toDouble(), c.esperado) << c.conteudo;
    }
    // The machine's locale (a comma as decimal mark under pt_BR) changes nothing.
    const std::string antes = setlocale(LC_NUMERIC, nullptr);
    if (setlocale(LC_NUMERIC, "pt_BR.UTF-8") != nullptr) {
        for (const char *c : {"1.5", "1,5", "1.234,5", "+1.5"}) {
            leitor.setGrupo(S("<a><v>") + S(c) + S("</v></a>"));
            // Inputs holding a 4 are the grouped-thousands case and expect 1234.5; the others
            // expect 1.5.
            EXPECT_DOUBLE_EQ(std::fabs(leitor.rCampo(tcDe2, S("v")).toDouble()), std::string(c).find('4') != std::string::npos ? 1234.5 : 1.5) << c;
        }
        setlocale(LC_NUMERIC, antes.c_str());
    }
    // With FloatIsIntString the digits carry implied decimals by type: 123456 reads 1234.56 as
    // tcDe2 and 12.3456 as tcDe4.
    leitor.FloatIsIntString = true;
    leitor.setGrupo(S("<a><v>123456</v></a>"));
    EXPECT_DOUBLE_EQ(leitor.rCampo(tcDe2, S("v")).toDouble(), 1234.56);
    EXPECT_DOUBLE_EQ(leitor.rCampo(tcDe4, S("v")).toDouble(), 12.3456);
}

TEST_F(LeitorTest, TiposSemSuporteLevantamErro)
{
    leitor.setGrupo(S("<a><ok>S</ok><nada></nada></a>"));
    for (TdfeTipoCampo t : {tcBoolStr, tcStrOrig, tcNumStr}) {
        try {
            leitor.rCampo(t, S("ok"));
            ADD_FAILURE() << "no exception";
        } catch (const Exception &e) {
            // The message names the tag in upper case and appends the raw content, so empty
            // content leaves it ending in a space.
            EXPECT_EQ(e.Message(), S("Tag <OK> com conteúdo inválido. S"));
        }
    }
    try {
        leitor.rCampo(tcBoolStr, S("nada"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), S("Tag <NADA> com conteúdo inválido. "));
    }
}

TEST_F(LeitorTest, CNPJOuCPF)
{
    leitor.setGrupo(S("<dest><CNPJ> </CNPJ><CPF>12345678909</CPF></dest>"));
    // A CNPJ holding only blanks counts as absent and the CPF is returned; a filled CNPJ wins over
    // the CPF.
    EXPECT_EQ(leitor.rCampoCNPJCPF(), S("12345678909"));
    leitor.setGrupo(S("<dest><CNPJ>11222333000181</CNPJ><CPF>12345678909</CPF></dest>"));
    EXPECT_EQ(leitor.rCampoCNPJCPF(), S("11222333000181"));
}

TEST_F(LeitorTest, Atributos)
{
    leitor.setGrupo(S("<nfeProc versao=\"3.10\"><NFe><infNFe versao=\"4.00\" Id=\"NFe35&amp;1\">"));
    // The name works with or without its "=", and the second argument picks the tag. Without a
    // tag, the first tag holding the attribute, nfeProc, answers. Entities are decoded.
    EXPECT_EQ(leitor.rAtributo(S("versao="), S("infNFe")).toString(), S("4.00"));
    EXPECT_EQ(leitor.rAtributo(S("versao")).toString(), S("3.10"));
    EXPECT_EQ(leitor.rAtributo(S("Id"), S("infNFe")).toString(), S("NFe35&1"));
    EXPECT_EQ(leitor.rAtributo(S("ausente"), S("infNFe")).toString(), QString());
    EXPECT_EQ(leitor.rAtributo(S("  ")).toString(), QString());

    leitor.setGrupo(S("<obsCont xCampo='Lote'><xTexto>A1</xTexto></obsCont>"));
    // Single quotes work like double ones. An empty value gives empty, and blanks around "=" and
    // inside the quotes are dropped.
    EXPECT_EQ(leitor.rAtributo(S("xCampo")).toString(), S("Lote"));
    leitor.setGrupo(S("<obsCont xCampo=\"\"><xTexto>A1</xTexto></obsCont>"));
    EXPECT_EQ(leitor.rAtributo(S("xCampo")).toString(), QString());
    leitor.setGrupo(S("<forDia dia = \" 12\">"));
    EXPECT_EQ(leitor.rAtributo(S("dia")).toString(), S("12"));
    // No quote at all, or no closing quote.
    leitor.setGrupo(S("<a b=c>"));
    EXPECT_EQ(leitor.rAtributo(S("b")).toString(), QString());
    leitor.setGrupo(S("<a b=\"c>"));
    EXPECT_EQ(leitor.rAtributo(S("b")).toString(), QString());
}

TEST_F(LeitorTest, PosLast)
{
    // Returns the 1-based start of the last match, or 0 when there is none. "aa" in "aaa" gives 2,
    // so matches may overlap.
    EXPECT_EQ(TLeitor::PosLast(S("ab"), S("abcab")), 4);
    EXPECT_EQ(TLeitor::PosLast(S("aa"), S("aaa")), 2);
    EXPECT_EQ(TLeitor::PosLast(S("x"), S("abc")), 0);
}

TEST_F(LeitorTest, PilhaDeGrupos)
{
    Texto("<doc/>");
    leitor.setGrupo(S("g1"));
    // GroupStore pushes the current group. GroupRestore(false) puts back the top without removing
    // it, and GroupRestore(true) also removes it.
    leitor.GroupStore();
    leitor.setGrupo(S("g2"));
    leitor.GroupStore();
    leitor.setGrupo(S("x"));
    leitor.GroupRestore(false);
    EXPECT_EQ(leitor.Grupo(), S("g2"));
    leitor.GroupRestore(true);
    EXPECT_EQ(leitor.Grupo(), S("g2"));
    leitor.GroupRestore(true);
    EXPECT_EQ(leitor.Grupo(), S("g1"));
    leitor.GroupRestore(true);
    // With the stack empty, restoring falls back to the whole text set by setArquivo.
    EXPECT_EQ(leitor.Grupo(), S("<doc/>"));
}

TEST_F(LeitorTest, CarregarArquivo)
{
    QTemporaryDir dir;
    const QString caminho = dir.filePath(S("a.xml"));
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The single byte that is not UTF-8 must still come out as the "ã" in the expected text.
    f.write("<a>\n<b>Jo\xE3o</b>\r\n</a>");
    f.close();
    EXPECT_TRUE(leitor.CarregarArquivo(caminho));
    // Loading from a path turns each line break into \r\n and adds one at the end.
    EXPECT_EQ(leitor.Arquivo(), S("<a>\r\n<b>João</b>\r\n</a>\r\n"));
    // A missing file throws rather than returning false.
    EXPECT_THROW(leitor.CarregarArquivo(dir.filePath(S("nao-existe.xml"))), Exception);

    QByteArray bytes("<a>Jos\xC3\xA9</a>");
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // From a device the UTF-8 bytes are decoded and no trailing line break is added.
    EXPECT_TRUE(leitor.CarregarArquivo(buffer));
    EXPECT_EQ(leitor.Arquivo(), S("<a>José</a>"));
}

} // namespace
