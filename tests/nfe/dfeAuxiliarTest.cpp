/*
 * Checks the helpers for NF-e access keys, state codes, dates, time-zone offsets, XML field text
 * and small search utilities. The key tests take real sample keys, derive their check digits and
 * read fields at fixed positions, also from keys printed in groups of four. Offset results depend
 * on the shared global setting from FusoHorarioGlobal. The dfeAuxiliarFuso fixture saves that
 * setting, switches to tzDFe and restores it afterwards. SystemOffsetFollowsTheMachine changes the
 * TZ variable and puts it back, so no test leaks its settings into the next.
 */
#include "nfe/dfeAuxiliar.h"
#include "platform/PdvException.h"

#include <QRegularExpression>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Builds a local date-time in the program's numeric form. Time and milliseconds default to zero,
// so plain dates compare directly with what the holiday helpers return.
TDateTime Em(int ano, int mes, int dia, int hora = 0, int minuto = 0, int segundo = 0, int ms = 0)
{
    return PdvDateTime::FromQDateTime(QDateTime(QDate(ano, mes, dia), QTime(hora, minuto, segundo, ms)));
}

// Keys of the sample invoices (their file names carry them).
const char *const kChavesReais[] = {
    "11101284613439000180550010000004881093997017", "35101158716523000119550010000000011003000000",
    "35180834128745000152550010000476861118934859", "41180526972743000117550010001220221814026295",
    "41180526972743000117650010001220251914636324", "42220575277525000178550030000292481295366801",
    "43141087235172000122550010008660511960855863", "53181011028793000173550010000066701204276800",
};

// Prints a key the way invoices show it: a 44-digit key becomes 11 groups of four joined by single
// spaces, such as "1110 1284 6134 ...".
QString EmGruposDeQuatro(const QString &chave)
{
    QString out;
    for (int i = 0; i < chave.size(); i += 4)
        out += (i ? QStringLiteral(" ") : QString()) + chave.mid(i, 4);
    return out;
}

} // namespace

TEST(dfeAuxiliar, StateCodes)
{
    EXPECT_EQ(UFDoCodigo(35), "SP");
    EXPECT_EQ(UFDoCodigo(11), "RO");
    // Codes 90 and 91 read as DF, as 53 does.
    for (int df : {53, 90, 91})
        EXPECT_EQ(UFDoCodigo(df), "DF") << df;
    for (int invalido : {0, 10, 99, -35}) {
        EXPECT_EQ(UFDoCodigo(invalido), "") << invalido;
        EXPECT_FALSE(CodigoUFValido(invalido)) << invalido;
    }
    int validos = 0;
    // Exactly 29 codes in 0..99 pass, so adding or dropping a code changes this count.
    for (int c = 0; c < 100; ++c)
        validos += CodigoUFValido(c);
    EXPECT_EQ(validos, 29);
}

TEST(dfeAuxiliar, CheckDigitOfRealKeys)
{
    for (const char *chave : kChavesReais) {
        const QString k = QString::fromLatin1(chave);
        int digito = -1;
        // The digit computed from the first 43 digits must equal the key's last one.
        EXPECT_TRUE(CalcularDigitoChave(k.left(43), digito)) << chave;
        EXPECT_EQ(digito, k.right(1).toInt()) << chave;
        EXPECT_EQ(DigitoDaChave(k), digito);
        EXPECT_TRUE(ChaveAcessoValida(k)) << chave;
        // The spaced form must validate too, so the blanks between groups are ignored.
        EXPECT_TRUE(ChaveAcessoValida(EmGruposDeQuatro(k))) << chave;
    }
    int digito = -1;
    // With 42 digits the call fails and sets the out digit to 0 rather than leaving it at -1.
    EXPECT_FALSE(CalcularDigitoChave(QString(42, QLatin1Char('1')), digito));
    EXPECT_EQ(digito, 0);
    // Forty-three zeros are a complete input, and their digit is 0.
    EXPECT_TRUE(CalcularDigitoChave(QString(43, QLatin1Char('0')), digito));
    EXPECT_EQ(digito, 0);
    // More than 43 digits: the digit of the first 43, but no success.
    EXPECT_FALSE(CalcularDigitoChave(QString::fromLatin1(kChavesReais[2]), digito));
    // kChavesReais[2] ends in 9, so the digit of its first 43 digits is still reported even though
    // the call fails.
    EXPECT_EQ(digito, 9);
}

TEST(dfeAuxiliar, KeyValidationFailures)
{
    const QString boa = QString::fromLatin1(kChavesReais[2]); // 3518 0834128745000152 55 001 000047686 1 11893485 9
    // Rewrites the 44th digit to match the first 43, so each case below fails only for the change
    // it names. The key passed in must already have 44 characters.
    auto comDigito = [](QString k) {
        int d = 0;
        CalcularDigitoChave(k.left(43), d);
        k[43] = QChar('0' + d);
        return k;
    };
    // "state 00" replaces the first two digits and "month 13" the two after the year. "bad CNPJ"
    // changes the CNPJ's last check digit from 2 to 3.
    struct Caso { const char *motivo; QString chave; } casos[] = {
        {"43 digits", boa.left(43)},
        {"45 digits", boa + QLatin1Char('0')},
        {"wrong check digit", boa.left(43) + QLatin1Char('8')},
        {"state 00", comDigito(QStringLiteral("00") + boa.mid(2))},
        {"month 13", comDigito(boa.left(4) + QStringLiteral("13") + boa.mid(6))},
        {"bad CNPJ", comDigito(boa.left(19) + QStringLiteral("3") + boa.mid(20))},
        {"empty", QString()},
    };
    for (const auto &c : casos)
        EXPECT_FALSE(ChaveAcessoValida(c.chave)) << c.motivo;

    // Year and month are four digits: month 00, three characters and a letter are each rejected.
    EXPECT_TRUE(AnoMesValido("1812"));
    EXPECT_FALSE(AnoMesValido("1800"));
    EXPECT_FALSE(AnoMesValido("181"));
    EXPECT_FALSE(AnoMesValido("18a2"));
}

TEST(dfeAuxiliar, KeyFields)
{
    const QString nfce = QString::fromLatin1(kChavesReais[4]); // 41 1805 26972743000117 65 001 000122025 1 91463632 4
    // Fields read at fixed positions: state 41, model 65, CNPJ 26972743000117, series 001, numeric
    // code 91463632, emission type 1 and check digit 4.
    EXPECT_EQ(UFDaChave(nfce), 41);
    EXPECT_EQ(ModeloDaChave(nfce), "65");
    EXPECT_EQ(DocumentoEmitenteDaChave(nfce), "26972743000117");
    EXPECT_EQ(SerieDaChave(nfce), 1);
    EXPECT_EQ(CodigoNumericoDaChave(nfce), 91463632);
    EXPECT_EQ(TipoEmissaoDaChave(nfce), 1);
    EXPECT_EQ(DigitoDaChave(nfce), 4);
    // Printed in groups of four, the digits read the same.
    const QString impressa = EmGruposDeQuatro(nfce);
    EXPECT_EQ(UFDaChave(impressa), 41);
    EXPECT_EQ(SerieDaChave(impressa), 1);
    EXPECT_EQ(CodigoNumericoDaChave(impressa), 91463632);
    EXPECT_EQ(DigitoDaChave(impressa), 4);

    // An offline-contingency NFC-e of a sample: emission type 9.
    EXPECT_EQ(TipoEmissaoDaChave("29181033657677000156650010001654399001654399"), 9);
    // kChavesReais[5] carries series 003.
    EXPECT_EQ(SerieDaChave(kChavesReais[5]), 3);

    // Model 59: series in 23-31, numeric code in 38-43, no emission type.
    const QString cfe = "35180111111111000111" "59" "000123456" "000789" "654321" "0";
    // The key is built from 20 + 2 + 9 + 6 + 6 + 1 characters, 44 in all, so "000123456" and
    // "654321" land where model 59 reads its series and code.
    EXPECT_EQ(SerieDaChave(cfe), 123456);
    EXPECT_EQ(CodigoNumericoDaChave(cfe), 654321);
    EXPECT_EQ(TipoEmissaoDaChave(cfe), 0);

    // An issuer with a CPF: models 55/65 with series 910-969, model 58 with series 920-969.
    const QString cpf55 = "3518080005299822472555" "920" "000000001" "1" "00000001" "0";
    // The key is "35", "1808", 14 digits ending in the CPF, model "55" and then series "920".
    // Series 920 lies in the CPF range, so only the last 11 digits are returned.
    EXPECT_EQ(DocumentoEmitenteDaChave(cpf55), "52998224725");
    const QString cnpj55 = QString(cpf55).replace(22, 3, "970");
    // Series 970 is outside the range, so all 14 digits come back.
    EXPECT_EQ(DocumentoEmitenteDaChave(cnpj55), "00052998224725");
    const QString cpf58 = QString(cpf55).replace(20, 2, "58");
    EXPECT_EQ(DocumentoEmitenteDaChave(cpf58), "52998224725");
    // For model 58, series 915 is below 920, so the full 14 digits are returned.
    EXPECT_EQ(DocumentoEmitenteDaChave(QString(cpf58).replace(22, 3, "915")), "00052998224725");
    // Model 57 gets no CPF reading for the same series.
    EXPECT_EQ(DocumentoEmitenteDaChave(QString(cpf55).replace(20, 2, "57")), "00052998224725");
    // A CPF issuer's key validates against the CPF.
    int d = 0;
    CalcularDigitoChave(cpf55.left(43), d);
    EXPECT_TRUE(ChaveAcessoValida(cpf55.left(43) + QString::number(d)));

    // Missing digits read as 0.
    EXPECT_EQ(SerieDaChave("4118"), 0);
    EXPECT_EQ(DigitoDaChave("41180526972743000117650010001220251914636"), 0);
    EXPECT_EQ(UFDaChave(""), 0);
}

TEST(dfeAuxiliar, DateTimeTexts)
{
    // Milliseconds are dropped, not rounded: 23:59:59.999 on the last day of 2019 stays in 2019.
    EXPECT_EQ(DataHoraISO(Em(2021, 3, 5, 7, 8, 9, 999)), "2021-03-05T07:08:09");
    EXPECT_EQ(DataHoraISO(Em(2019, 12, 31, 23, 59, 59, 999)), "2019-12-31T23:59:59");
    EXPECT_EQ(NumeroComZeros(7, 6), "000007");
    // A number longer than the width keeps its last digits, and a width of 0 gives an empty text.
    EXPECT_EQ(NumeroComZeros(1234567, 6), "234567");
    EXPECT_EQ(NumeroComZeros(5, 0), "");
    // The system offset is always a sign, two hour digits, a colon and two minute digits, such as
    // "-03:00".
    EXPECT_TRUE(QRegularExpression("^[+-]\\d\\d:\\d\\d$").match(DeslocamentoDoSistema()).hasMatch())
        << DeslocamentoDoSistema().toStdString();
}

TEST(dfeAuxiliar, EasterCarnivalAndSundays)
{
    EXPECT_EQ(DomingoDePascoa(2018), Em(2018, 4, 1));
    EXPECT_EQ(DomingoDePascoa(2019), Em(2019, 4, 21));
    EXPECT_EQ(DomingoDePascoa(2012), Em(2012, 4, 8));
    // Carnival Tuesday 2012, Feb 21, falls 47 days before that year's Easter, Apr 8.
    EXPECT_EQ(TercaDeCarnaval(2012), Em(2012, 2, 21));
    EXPECT_EQ(PrimeiroDomingo(2018, 11), Em(2018, 11, 4));
    EXPECT_EQ(PrimeiroDomingo(2017, 10), Em(2017, 10, 1)); // the 1st itself is a Sunday
    EXPECT_EQ(TerceiroDomingo(2017, 10), Em(2017, 10, 15));
    // Summer time began on the first Sunday of November in 2018 and on the third Sunday of October
    // in 2017. 2019 has no start, given as 0.
    EXPECT_EQ(InicioDoVerao(2018), Em(2018, 11, 4));
    EXPECT_EQ(InicioDoVerao(2017), Em(2017, 10, 15));
    EXPECT_EQ(InicioDoVerao(2019), 0);
    EXPECT_EQ(FimDoVerao(2019), Em(2019, 2, 17));
    EXPECT_EQ(FimDoVerao(2012), Em(2012, 2, 26)); // the third Sunday was Carnival Sunday
    // 2020 has no end date, also given as 0.
    EXPECT_EQ(FimDoVerao(2020), 0);
}

// The global setting is shared by all tests. This fixture saves it, switches to tzDFe so offsets
// come from state and date, and restores it after each test.
class dfeAuxiliarFuso : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_salvo.Assign(FusoHorarioGlobal());
        FusoHorarioGlobal().setModoDeteccao(tzDFe);
    }
    void TearDown() override { FusoHorarioGlobal().Assign(m_salvo); }

private:
    TTimeZoneConf m_salvo;
};

TEST_F(dfeAuxiliarFuso, BrazilianOffsetsByStateAndDate)
{
    // From its first minute, the start day 2018-11-04 gives -02:00. The end day 2019-02-17 still
    // counts at 00:00 and is over at 00:01. MT moves between -04:00 and -03:00, while AM and AC
    // keep -04:00 and -05:00.
    struct Caso { const char *uf; TDateTime quando; const char *esperado; } casos[] = {
        {"SP", Em(2018, 11, 4, 0, 0), "-02:00"},
        {"SP", Em(2018, 11, 3, 23, 59), "-03:00"},
        {"SP", Em(2019, 2, 17, 0, 0), "-02:00"},
        {"SP", Em(2019, 2, 17, 0, 1), "-03:00"},
        {"SP", Em(2012, 2, 20, 12, 0), "-02:00"},
        {"SP", Em(2012, 2, 27, 0, 0), "-03:00"},
        {"MT", Em(2017, 12, 10, 12, 0), "-03:00"},
        {"MT", Em(2017, 7, 10, 12, 0), "-04:00"},
        {"AM", Em(2017, 12, 10, 12, 0), "-04:00"},
        {"AM", Em(2021, 6, 1), "-04:00"},
        {"AC", Em(2017, 12, 10), "-05:00"},
        {"SP", Em(2019, 12, 10), "-03:00"},
        {"sp", Em(2017, 12, 10), "-03:00"},      // compared exactly
        {"BA", Em(2017, 12, 10), "-03:00"},      // no daylight saving there
        {"", Em(2017, 12, 10), "-02:00"},        // empty, 90 and 91 count as DF
        {"90", Em(2017, 12, 10), "-02:00"},
        {"91", Em(2017, 7, 10), "-03:00"},
        {"XX", Em(2017, 12, 10), "-03:00"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(DeslocamentoUTC(c.uf, c.quando), c.esperado) << c.uf << " " << c.quando;
    // A date of 0 never falls in summer time.
    EXPECT_FALSE(VigoraHorarioDeVerao("SP", 0));
}

TEST_F(dfeAuxiliarFuso, ModesAndTheManualText)
{
    TTimeZoneConf conf;
    // A new setting starts in tzSistema.
    EXPECT_EQ(conf.ModoDeteccao(), tzSistema);
    conf.setTimeZoneStr("+05:30");
    EXPECT_EQ(conf.TimeZoneStr(), ""); // ignored outside tzManual
    conf.setModoDeteccao(tzManual);
    // Switching to tzManual with no text fills in the system offset.
    EXPECT_EQ(conf.TimeZoneStr(), DeslocamentoDoSistema()); // filled when empty
    conf.setTimeZoneStr("+05:30");
    EXPECT_EQ(conf.TimeZoneStr(), "+05:30");
    conf.setTimeZoneStr("   ");
    // A blank text also falls back to the system offset.
    EXPECT_EQ(conf.TimeZoneStr(), DeslocamentoDoSistema());
    conf.setTimeZoneStr("+05:30");

    // Each case pairs a bad text with the message it raises. "03:00" fails on length before its
    // sign is looked at, and a blank inside the hour or minute field counts as no number.
    struct Caso { const char *valor; const char *mensagem; } casos[] = {
        {"-03:60", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
        {"03:00", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
        {"x03:00", "Primeiro caractere deve ser \"+,-\". Ex: -03:00"},
        {"-03-00", "Quarto caractere deve ser \":\". Ex: -03:00"},
        {"+15:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
        {"-ab:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
        {"-03:xx", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
        {"-3 :00", "Hora deve estar entre -11 a +14. Ex: -03:00"},   // a blank after the digits is no number
        {"+03:5 ", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
    };
    for (const auto &c : casos) {
        try {
            conf.setTimeZoneStr(c.valor);
            ADD_FAILURE() << c.valor << " accepted";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.mensagem)) << c.valor;
        }
        // A rejected text leaves the earlier "+05:30" in place.
        EXPECT_EQ(conf.TimeZoneStr(), "+05:30") << "kept after " << c.valor;
    }

    // The global setting decides what DeslocamentoUTC gives.
    FusoHorarioGlobal().setModoDeteccao(tzManual);
    FusoHorarioGlobal().setTimeZoneStr("-01:00");
    // In tzManual, the global text wins over the state and the date.
    EXPECT_EQ(DeslocamentoUTC("SP", Em(2017, 12, 10)), "-01:00");
    FusoHorarioGlobal().setModoDeteccao(tzSistema);
    // Back in tzSistema, the text reads empty and the machine's offset is used, even for AC.
    EXPECT_EQ(FusoHorarioGlobal().TimeZoneStr(), "");
    EXPECT_EQ(DeslocamentoUTC("AC", Em(2017, 12, 10)), DeslocamentoDoSistema());

    TTimeZoneConf copia;
    // Assign copies both the mode and the manual text.
    copia.Assign(conf);
    EXPECT_EQ(copia.ModoDeteccao(), tzManual);
    EXPECT_EQ(copia.TimeZoneStr(), "+05:30");
}

TEST(dfeAuxiliar, SystemOffsetFollowsTheMachine)
{
    // Saved as null when TZ is unset, so the variable can be removed afterwards rather than left
    // empty.
    const QByteArray antes = qgetenv("TZ");
    // A POSIX TZ value naming "-03", three hours west of UTC, with no summer rule. tzset makes the
    // C library read it.
    qputenv("TZ", "<-03>3");
    tzset();
    EXPECT_EQ(DeslocamentoDoSistema(), "-03:00");
    EXPECT_EQ(DeslocamentoUTC("AM", Em(2017, 12, 10)), "-03:00"); // tzSistema ignores state and date
    if (antes.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", antes);
    // tzset runs again so the restored value takes effect for later tests.
    tzset();
}

TEST(dfeAuxiliar, TextoDoCampoXml)
{
    // What an XML parser gives for the same field, each reference decoded once.
    struct Caso { QString entrada; QString esperado; } casos[] = {
        {"  A &amp; B \t", "A & B"},
        {"&#x41;&#x42;", "AB"},
        {"&#xE9; &#233; &#xe9;", QString::fromUtf8("é é é")},
        {"&#x2013; &#x20AC; &#937; &#x1F355;", QString::fromUtf8("– € Ω 🍕")},
        {"&apos;&quot;&lt;&gt;&#39;", "'\"<>'"},
        {"&eacute;&Ccedil;&atilde;", QString::fromUtf8("éÇã")},
        {"<![CDATA[x &amp; y]]>", "x &amp; y"},
        {"  <![CDATA[ a ]]> ", "a"},
        {"a &amp; <![CDATA[<b> &lt;]]> c", "a & <b> &lt; c"},
        {"<![CDATA[sem fim &amp;", "sem fim &amp;"},
        {"&amp;lt;", "&lt;"},               // an escaped reference stays a reference
        {"&lt;/xProd&gt;", "</xProd>"},
        {"&#x26;#x41;", "&#x41;"},
        // Not references: kept as written.
        {"&#xZZ;x", "&#xZZ;x"},
        {"a&#x41", "a&#x41"},
        {"&#x;", "&#x;"},
        {"&#0; &#xD800; &#x110000;", "&#0; &#xD800; &#x110000;"},
        {"&nbsp; & ; &AMP;", "&nbsp; & ; &AMP;"},
        {"R&D", "R&D"},
        {"\x01\n", ""},
    };
    // One call per case. "&amp;lt;" giving "&lt;" shows that references are decoded in a single
    // pass. Code point 0, surrogates, values past 0x10FFFF, unknown names and wrong-case names are
    // all kept as written.
    for (const auto &c : casos)
        EXPECT_EQ(TextoDoCampoXml(c.entrada), c.esperado) << c.entrada.toStdString();
}

TEST(dfeAuxiliar, SearchAndChoice)
{
    // Positions count from 1, and 0 means not found. Searching "ab" from 2 in "abcab" finds it at
    // 4; from 5 it is not found.
    EXPECT_EQ(PosicaoAPartirDe("ab", "abcab", 2), 4);
    EXPECT_EQ(PosicaoAPartirDe("ab", "abcab", 5), 0);
    EXPECT_EQ(PosicaoAPartirDe("ab", "abcab", 1), 1);
    EXPECT_EQ(PosicaoAPartirDe("", "abc", 1), 0);
    // A start of 0 searches from the beginning.
    EXPECT_EQ(PosicaoAPartirDe("c", "abc", 0), 3);

    // Gives the first value when the condition holds and the second otherwise.
    EXPECT_EQ(EscolherVariant(true, QVariant(1), QVariant("x")), QVariant(1));
    EXPECT_EQ(EscolherVariant(false, QVariant(1), QVariant("x")), QVariant("x"));
    EXPECT_EQ(EscolherVariant(false, QString("a"), QString("b")), "b");
}
