/*
 * Checks the text helpers (padding, tokens, line breaks, accents, numbers in words), number
 * formatting by mask, and reading dates and times in the machine's locale or a given one. Day and
 * Clock build TDateTime values: the whole part counts days, with 0 being 30/12/1899, and the
 * fraction is the time of day. ScopedLocale sets the process locale for each case, so one run
 * covers Brazilian, English, French and German separators. The last pair reruns this binary under
 * LC_ALL to check that the helpers follow the machine's locale.
 */
#include "platform/PdvException.h"
#include "qz/QzDateTime.h"
#include "qz/QzFmt.h"
#include "qz/QzTypes.h"
#include "support/ScopedLocale.h"

#include <QCoreApplication>
#include <QDate>
#include <QProcess>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The day count of a calendar date, with no time part.
TDateTime Day(int y, int m, int d)
{
    return PdvDateTime::FromQDate(QDate(y, m, d));
}

TDateTime Clock(int h, int m, int s)
{
    // A time as a fraction of a day: 7:30:00 gives 27000 / 86400 = 0.3125.
    return (h * 3600.0 + m * 60.0 + s) / 86400.0;
}

// Shortens the failure messages that print QString inputs.
std::string S(const QString &s)
{
    return s.toStdString();
}

} // namespace

TEST(QzTypes, PadAndFill)
{
    EXPECT_EQ(PadRight("abc", 5, '*'), "abc**");
    EXPECT_EQ(PadRight("abcdef", 3, '*'), "abc");
    EXPECT_EQ(PadLeft("7", 3, '0'), "007");
    // A text longer than the width keeps its first characters, not its last: "12345" at width 3
    // gives "123".
    EXPECT_EQ(PadLeft("12345", 3, '0'), "123");
    EXPECT_EQ(PadLeft("x", 0, '0'), "");
    // A zero or negative width gives an empty text, never an error.
    EXPECT_EQ(PadRight("x", -3, '0'), "");
    EXPECT_EQ(IntToStrZero(42, 5), "00042");
    EXPECT_EQ(StrZero("42", 5), "00042");
    EXPECT_EQ(Spaces(3), "   ");
    EXPECT_EQ(Replicate('-', 4), "----");
    EXPECT_EQ(Replicate('-', -1), "");
}

TEST(QzTypes, DigitsChecks)
{
    EXPECT_TRUE(IsDigits("0123"));
    EXPECT_FALSE(IsDigits(""));
    EXPECT_FALSE(IsDigits("12a"));
    // Only ASCII "0" to "9" count as digits, not other Unicode digits.
    EXPECT_FALSE(IsDigits(QString::fromUtf16(u"١٢"))); // Arabic-Indic digits are not "0" to "9"
    EXPECT_EQ(OnlyDigits("12.345.678/0001-90"), "12345678000190");
}

TEST(QzTypes, NextTokenTakesTheTextBeforeTheFirstDelimiter)
{
    QString text = "a;b,c", token = "untouched";
    // Any character in the set splits the text; the token gets what comes before it, and the text
    // keeps what follows, without the delimiter.
    ASSERT_TRUE(NextToken(text, token, QStringLiteral(";,")));
    EXPECT_EQ(token, "a");
    EXPECT_EQ(text, "b,c");
    ASSERT_TRUE(NextToken(text, token, ','));
    EXPECT_EQ(token, "b");
    ASSERT_TRUE(NextToken(text, token, ','));
    EXPECT_EQ(token, "c");
    EXPECT_EQ(text, "");
    token = "kept";
    // On empty text, NextToken returns false and leaves the token as it was.
    EXPECT_FALSE(NextToken(text, token, ','));
    EXPECT_EQ(token, "kept");
    // Characters above 255 never delimit, even when given as delimiters.
    text = QString::fromUtf16(u"x€y");
    ASSERT_TRUE(NextToken(text, token, QString::fromUtf16(u"€")));
    EXPECT_EQ(token, QString::fromUtf16(u"x€y"));
    // An empty token before a leading delimiter.
    text = ":30";
    ASSERT_TRUE(NextToken(text, token, ':'));
    EXPECT_EQ(token, "");
    EXPECT_EQ(text, "30");
}

TEST(QzTypes, NextLineBreaksAtCrThenBlankThenWidth)
{
    // Break rules, in order: a CR within the width; otherwise the last blank within the width (the
    // blank is dropped); otherwise a hard cut at the width. Blanks around the line are trimmed.
    struct Case {
        QString text;
        int width;
        QString line, rest;
    } cases[] = {
        {"Pague por este cheque", 10, "Pague por", "este cheque"},
        {"abcdefghijkl", 5, "abcde", "fghijkl"},
        {"  curto  ", 10, "curto", ""},
        {"um\r\ndois", 10, "um", "\ndois"},
        {"um dois\rtres", 5, "um", "dois\rtres"},          // CR beyond the width: break at the blank
        {"abcde fgh", 5, "abcde", " fgh"},                 // the whole width before the blank
        {"abcd efgh", 5, "abcd", "efgh"},                  // blank exactly at the width's last place
        {"", 5, "", ""},
    };
    for (const auto &c : cases) {
        QString text = c.text;
        EXPECT_EQ(NextLine(text, c.width), c.line) << S(c.text);
        EXPECT_EQ(text, c.rest) << S(c.text);
    }
    // Successive calls consume the whole text, the LF after a CR being trimmed by the next call.
    QString text = "linha um\r\nlinha dois que passa";
    QStringList lines;
    while (!text.isEmpty())
        lines << NextLine(text, 10);
    // "linha um" ends at the CR; the next call drops the LF and breaks "linha dois que passa" at
    // blanks within 10.
    EXPECT_EQ(lines, QStringList({"linha um", "linha", "dois que", "passa"}));
    // A width of nothing still ends.
    text = "abc";
    // With width 0 the whole text is taken, so a loop like the one above still ends.
    EXPECT_EQ(NextLine(text, 0), "abc");
    EXPECT_EQ(text, "");
}

TEST(QzTypes, RemoveAccentsMapsLatinLettersOnly)
{
    // Only these accented Latin letters are mapped to their plain forms.
    EXPECT_EQ(RemoveAccents(QString::fromUtf16(u"ÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜÝŸ")), "AAAAAACEEEEIIIINOOOOOUUUUYY");
    EXPECT_EQ(RemoveAccents(QString::fromUtf16(u"àáâãäåçèéêëìíîïñòóôõöùúûüýÿ")), "aaaaaaceeeeiiiinooooouuuuyy");
    const QString kept = QString::fromUtf16(u"ÆÐ×ØÞßæð÷øþ€ação");
    // Letters such as Æ, Ø, ß and symbols such as € stay as they are; only ç and ã change in
    // "ação".
    EXPECT_EQ(RemoveAccents(kept), QString::fromUtf16(u"ÆÐ×ØÞßæð÷øþ€acao"));
}

TEST(QzTypes, NumberWordGroups)
{
    struct Case {
        const char *group;
        const char16_t *words;
    } cases[] = {
        {"0", u""},      {"5", u"CINCO"},        {"05", u"CINCO"},   {"14", u"CATORZE"},
        {"20", u"VINTE"}, {"25", u"VINTE E CINCO"}, {"100", u"CEM"}, {"105", u"CENTO E CINCO"},
        {"210", u"DUZENTOS E DEZ"}, {"300", u"TREZENTOS"}, {"999", u"NOVECENTOS E NOVENTA E NOVE"},
        {"003", u"TRÊS"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GroupInWords(c.group), QString::fromUtf16(c.words)) << c.group;
    EXPECT_THROW(GroupInWords("1a"), EConvertError);
}

class AmountInWordsTest : public ::testing::TestWithParam<const char *>
{
};

TEST_P(AmountInWordsTest, WritesTheExamplesWhateverTheSeparators)
{
    // The words must be the same whatever decimal and thousands separators the locale uses.
    ScopedLocale locale(GetParam());
    struct Case {
        double amount;
        // The groups are joined by "E" or by a comma, as the expected texts show. Cents below one
        // real end in "DE REAL". The amount is rounded to cents first, so 0.999 reads as one real
        // and 0.0049 as zero.
        const char16_t *words;
    } cases[] = {
        {100, u"CEM REAIS"},
        {1, u"UM REAL"},
        {1234567.89, u"UM MILHÃO, DUZENTOS E TRINTA E QUATRO MIL E QUINHENTOS E SESSENTA E SETE REAIS, OITENTA E "
                     u"NOVE CENTAVOS"},
        {0.50, u"CINQUENTA CENTAVOS DE REAL"},
        {1000000, u"UM MILHÃO DE REAIS"},
        {2000000, u"DOIS MILHÕES REAIS"},
        {1001, u"UM MIL E UM REAIS"},
        {21.01, u"VINTE E UM REAIS, UM CENTAVO"},
        {0, u"ZERO REAIS"},
        {0.01, u"UM CENTAVO DE REAL"},
        {1000000000, u"UM BILHÃO DE REAIS"},
        {2001000003.1, u"DOIS BILHÕES, UM MILHÃO E TRÊS REAIS, DEZ CENTAVOS"},
        {1000, u"UM MIL REAIS"},
        {0.999, u"UM REAL"}, // the integer part written is the rounded one
        {101, u"CENTO E UM REAIS"},
        {110, u"CENTO E DEZ REAIS"},
        {1100, u"UM MIL E CEM REAIS"},
        {1000000.01, u"UM MILHÃO DE REAIS, UM CENTAVO"},
        {10000000, u"DEZ MILHÕES DE REAIS"},
        {100000000, u"CEM MILHÕES DE REAIS"},
        {1000001, u"UM MILHÃO E UM REAIS"},
        {1100000, u"UM MILHÃO, CEM MIL REAIS"},
        {999999999.99, u"NOVECENTOS E NOVENTA E NOVE MILHÕES, NOVECENTOS E NOVENTA E NOVE MIL E NOVECENTOS E "
                       u"NOVENTA E NOVE REAIS, NOVENTA E NOVE CENTAVOS"},
        {0.29, u"VINTE E NOVE CENTAVOS DE REAL"},
        // Amounts that print as 0,00 are zero, not an empty text on the cheque.
        {0.001, u"ZERO REAIS"},
        {0.0049, u"ZERO REAIS"},
        {-0.001, u"ZERO REAIS"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AmountInWords(c.amount, "real", "reais"), QString::fromUtf16(c.words)) << c.amount;
}

// The three locales use different decimal and thousands separators.
INSTANTIATE_TEST_SUITE_P(Locales, AmountInWordsTest, ::testing::Values("pt_BR", "en_US", "fr_FR"));

TEST(QzTypes, AmountInWordsRefusesAmountsItCannotWrite)
{
    // Refused: any amount below zero that does not round to 0,00, amounts of a trillion or more,
    // and NaN. -0.001 reads as zero, while -0.5 throws.
    EXPECT_THROW(AmountInWords(-1, "REAL", "REAIS"), EConvertError);
    EXPECT_THROW(AmountInWords(1e12, "REAL", "REAIS"), EConvertError);
    EXPECT_THROW(AmountInWords(-0.5, "REAL", "REAIS"), EConvertError);
    // Rounds up to a trillion: no words for it rather than a wrong "UM BILHÃO".
    EXPECT_THROW(AmountInWords(999999999999.996, "REAL", "REAIS"), EConvertError);
    EXPECT_THROW(AmountInWords(std::nan(""), "REAL", "REAIS"), EConvertError);
}

TEST(QzFmt, FormatNumberTable)
{
    struct Case {
        const char *locale;
        const char *mask;
        int width;
        double value;
        // Masks use Delphi-style syntax: "0" is a required digit, "#" an optional one, "," groups
        // thousands, and "." marks the decimals. Sections split by ";" are for positive, negative
        // and zero values, and quoted text is literal. A positive width pads on the left with
        // spaces, or cuts to that many characters; width 0 leaves the text as it is.
        const char *expected;
    } cases[] = {
        {"pt_BR", "#,##0.00", 10, 1234.5, "  1.234,50"},
        {"en_US", "#,##0.00", 10, 1234.5, "  1,234.50"},
        {"pt_BR", "#,##0.00", 0, 1234567.891, "1.234.567,89"},
        {"pt_BR", "#,##0.00", 0, -0.001, "0,00"},
        {"pt_BR", "#,##0.00", 0, -5.5, "-5,50"},
        {"pt_BR", "#,##0.00", 0, 2.675, "2,68"}, // rounds as written, half away from zero
        {"pt_BR", "#,##0.00", 0, 0.125, "0,13"},
        {"pt_BR", "#,##0.00", 0, 999.999, "1.000,00"},
        {"pt_BR", "#,##0.00", 3, 1234.5, "1.2"}, // a longer text keeps its first width characters
        {"pt_BR", "#,##0.00####%", 0, 0.1234, "12,34%"},
        {"pt_BR", "#,##0.00####%", 0, 0.12345678, "12,345678%"},
        {"pt_BR", "#,##0.###", 0, 1500, "1.500"},
        {"pt_BR", "#,##0.###", 0, 2.5, "2,5"},
        {"pt_BR", "#,##0.###", 0, 0.0004, "0"},
        {"en_US", "#,##0.###", 12, 1234.5678, "   1,234.568"},
        {"pt_BR", "000", 0, 7, "007"},
        {"pt_BR", "0.00", 0, 1e-20, "0,00"},
        {"pt_BR", "#,##0", 0, 1e15, "1.000.000.000.000.000"},
        {"pt_BR", "R$ #,##0.00;(#,##0.00);'zero'", 0, -12.3, "(12,30)"},
        {"pt_BR", "R$ #,##0.00;(#,##0.00);'zero'", 0, 0, "zero"},
        {"pt_BR", "R$ #,##0.00;(#,##0.00);'zero'", 0, 1e6, "R$ 1.000.000,00"},
    };
    for (const auto &c : cases) {
        // The separators follow the locale of each case; the mask always uses "," and ".".
        ScopedLocale locale(c.locale);
        EXPECT_EQ(FormatNumber(c.mask, c.width, c.value), QString::fromUtf8(c.expected))
            << c.locale << " " << c.mask << " " << c.value;
    }
    ScopedLocale br("pt_BR");
    // FormatMoney gives the same text as the "#,##0.00" mask, and FormatPercent shows 0.5 as
    // 50,00%.
    EXPECT_EQ(FormatMoney(10, 1234.5), "  1.234,50");
    EXPECT_EQ(FormatPercent(0, 0.5), "50,00%");
    EXPECT_EQ(FormatQuantity(0, 3), "3");
}

TEST(QzFmt, DateAndTimeTextsIgnoreTheRegionalSettings)
{
    for (const char *name : {"pt_BR", "en_US", "de_DE"}) {
        ScopedLocale locale(name);
        // A date is always written dd/mm/yyyy, and the time of day does not move it to the next
        // day.
        EXPECT_EQ(DateToText(Day(2027, 2, 3)), "03/02/2027") << name;
        EXPECT_EQ(DateToText(Day(2027, 2, 3) + Clock(23, 59, 59)), "03/02/2027") << name;
        EXPECT_EQ(TimeToText(true, Clock(9, 5, 7)), "09:05:07") << name;
        // With false, TimeToText drops the seconds and ignores the date part.
        EXPECT_EQ(TimeToText(false, Day(2027, 2, 3) + Clock(21, 5, 7)), "21:05") << name;
    }
    EXPECT_EQ(DateToText(0), "30/12/1899");
    EXPECT_EQ(DateToText(-1.5), "29/12/1899"); // the fraction counts forward from the day's start
    // Day counts beyond any calendar have no date text (and must not overflow an integer conversion).
    for (double v : {1e300, -1e300, std::nan(""), HUGE_VAL})
        EXPECT_EQ(DateToText(v), "") << v;
}

TEST(QzDateTime, StrToDateExDigitForms)
{
    // Read before the locale changes; the one- to four-digit forms take the missing month and year
    // from today.
    const QDate today = QDate::currentDate();
    ScopedLocale locale("pt_BR");
    struct Case {
        const char *text;
        QDate expected;
    } cases[] = {
        {"5", QDate(today.year(), today.month(), 5)},
        {"05", QDate(today.year(), today.month(), 5)},
        {"0512", QDate(today.year(), 12, 5)},
        {"05122026", QDate(2026, 12, 5)},
        {"29022024", QDate(2024, 2, 29)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PdvDateTime::ToQDate(StrToDateEx(c.text)), c.expected) << c.text;
    // Six digits: the two-digit year lands within the 100 years starting 50 years back.
    const int y = today.year();
    // For example, in 2026 with the 50-year window the pivot is 1976: "75" gives 1975, which is
    // below the pivot, so it becomes 2075, while "99" stays 1999.
    const int pivot = y - kTwoDigitYearWindow;
    for (int yy : {0, 26, 49, 75, 99}) {
        int expected = pivot / 100 * 100 + yy;
        if (expected < pivot)
            expected += 100;
        const QString text = QStringLiteral("0512%1").arg(yy, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(PdvDateTime::ToQDate(StrToDateEx(text)).year(), expected) << S(text);
        EXPECT_GE(expected, pivot);
        EXPECT_LT(expected, pivot + 100);
    }
}

TEST(QzDateTime, StrToDateExRegionalForms)
{
    const int year = QDate::currentDate().year();
    struct Case {
        const char *locale;
        const char *text;
        QDate expected;
    } cases[] = {
        {"pt_BR", "15/01/2020", QDate(2020, 1, 15)},
        {"pt_BR", "5/1/2020", QDate(2020, 1, 5)},
        {"pt_BR", "15/01", QDate(year, 1, 15)},
        {"en_US", "1/15/2020", QDate(2020, 1, 15)},
        {"en_US", "1/15", QDate(year, 1, 15)},
        {"de_DE", "15.01.2020", QDate(2020, 1, 15)},
    };
    for (const auto &c : cases) {
        ScopedLocale locale(c.locale);
        EXPECT_EQ(PdvDateTime::ToQDate(StrToDateEx(c.text)), c.expected) << c.locale << " " << c.text;
    }
}

TEST(QzDateTime, StrToDateExRefusesInvalidDates)
{
    ScopedLocale locale("pt_BR");
    // Refused: three or seven digits, a day or month out of range, the wrong separator for the
    // locale, four parts, and day 0.
    for (const char *text : {"", "123", "32", "3113", "31022020", "15/13/2020", "15-01-2020", "a/b/c", "1/2/3/4",
                             "0/1/2020", "1234567"}) {
        try {
            StrToDateEx(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const EConvertError &e) {
            // The message quotes the input exactly as given.
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid date").arg(text));
        }
    }
}

TEST(QzDateTime, StrToTimeEx)
{
    struct Case {
        const char *locale;
        const char *text;
        double expected;
    } cases[] = {
        {"pt_BR", "7", Clock(7, 0, 0)},        {"pt_BR", "23", Clock(23, 0, 0)},
        {"pt_BR", "0730", Clock(7, 30, 0)},    {"pt_BR", "073015", Clock(7, 30, 15)},
        {"pt_BR", "7:30", Clock(7, 30, 0)},    {"pt_BR", "07:30:15", Clock(7, 30, 15)},
        {"en_US", "7:30", Clock(7, 30, 0)},    {"pt_BR", "0", Clock(0, 0, 0)},
        // Three tokens are read; what follows a third separator is not.
        {"pt_BR", "7:30:15:00", Clock(7, 30, 15)}, {"pt_BR", "7:30:15:xx", Clock(7, 30, 15)},
        {"pt_BR", "7:30:", Clock(7, 30, 0)},
    };
    for (const auto &c : cases) {
        ScopedLocale locale(c.locale);
        EXPECT_DOUBLE_EQ(StrToTimeEx(c.text), c.expected) << c.text;
    }
    ScopedLocale locale("pt_BR");
    // Refused: three, five or seven digits, hour 24, minute 60, an empty hour or minute, "." as
    // separator, and a sign.
    for (const char *text : {"123", "", "12345", "1234567", "24", "7:60", "7:", ":30", "a:b", "7.30",
                             "-1:00"}) {
        try {
            StrToTimeEx(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid time").arg(text));
        }
    }
}

// Commands are read in the notation they are written in, whatever the machine's: the same texts give the same
// values on a Brazilian, an English and a German machine.
TEST(QzDateTime, ReadingInAGivenLocaleIgnoresTheMachines)
{
    // With an explicit locale, the machine's settings have no say in how the text is read.
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    for (const char *machine : {"pt_BR", "en_US", "de_DE"}) {
        ScopedLocale locale(machine);
        EXPECT_EQ(PdvDateTime::ToQDate(StrToDateEx("15/01/2020", br)), QDate(2020, 1, 15)) << machine;
        EXPECT_EQ(PdvDateTime::ToQDate(StrToDateEx("05122026", br)), QDate(2026, 12, 5)) << machine;
        EXPECT_DOUBLE_EQ(StrToTimeEx("15:00", br), Clock(15, 0, 0)) << machine;
        EXPECT_DOUBLE_EQ(StrToDateTime("15/01/2020 15:00", br), Day(2020, 1, 15) + Clock(15, 0, 0)) << machine;
        // The US month-first order is refused when the Brazilian notation is given.
        EXPECT_THROW(StrToDateEx("1/15/2020", br), EConvertError) << machine;
    }
}

TEST(QzDateTime, StrToDateTime)
{
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    struct Case {
        const char *text;
        double expected;
    } cases[] = {
        {"15/01/2020", Day(2020, 1, 15)},
        {"15/01/2020 15:00", Day(2020, 1, 15) + Clock(15, 0, 0)},
        {"  15/01/2020   07:05:09 ", Day(2020, 1, 15) + Clock(7, 5, 9)},
        {"15/01/2020 15", Day(2020, 1, 15) + Clock(15, 0, 0)},
        {"15:00", Clock(15, 0, 0)},
        {"7:30:15", Clock(7, 30, 15)},
        {"7", Clock(7, 0, 0)},
        {"01/01/1800 06:00", Day(1800, 1, 1) - Clock(6, 0, 0)},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(StrToDateTime(c.text, br), c.expected) << c.text;
    // A German machine's formats read its own notation.
    EXPECT_DOUBLE_EQ(StrToDateTime("15.01.2020 15:00", QLocale(QLocale::German, QLocale::Germany)),
                     Day(2020, 1, 15) + Clock(15, 0, 0));
    // Refused: blank text, bad parts, trailing text, a fourth time part, ISO order, "h" as
    // separator, and a time with an empty hour.
    for (const char *text : {"", " ", "15/13/2020", "15/01/2020 25:00", "15/01/2020 15:00 x", "15/01/2020 15:00:00:00",
                             "2020-01-15", "15h00", "15:60", "15/01/2020 :30", "24"}) {
        try {
            StrToDateTime(text, br);
            ADD_FAILURE() << "accepted " << text;
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid date and time").arg(text));
        }
    }
}

TEST(QzDateTime, MonthsAndShortTime)
{
    {
        ScopedLocale locale("pt_BR");
        EXPECT_EQ(LongMonthName(5), "maio");
        EXPECT_EQ(LongMonthNameOf(Day(2026, 3, 10)), QString::fromUtf16(u"março"));
        EXPECT_EQ(ShortMonthNameOf(Day(2026, 1, 31)), "jan"); // the regional data's "jan." without its dot
        EXPECT_EQ(ShortMonthName(0), "");
        EXPECT_EQ(LongMonthName(13), "");
    }
    {
        ScopedLocale locale("en_US");
        EXPECT_EQ(LongMonthNameOf(Day(2026, 3, 10)), "March");
        EXPECT_EQ(ShortMonthName(12), "Dec");
    }
    // A fraction just short of the next day keeps the month of 31 December.
    EXPECT_EQ(MonthOfDate(Day(2026, 12, 31) + 0.99), 12);
    EXPECT_EQ(MonthOfDate(0), 12); // 30 December 1899
    EXPECT_EQ(MonthOfDate(-0.5), 12);
    // Day counts beyond any calendar have no month (and must not overflow an integer conversion).
    for (double v : {1e300, -1e300, std::nan(""), HUGE_VAL}) {
        // Day counts outside any calendar give month 0 and an empty name, with no error.
        EXPECT_EQ(MonthOfDate(v), 0) << v;
        EXPECT_EQ(ShortMonthNameOf(v), "") << v;
    }
    const TDateTime t = Day(2026, 5, 1) + Clock(13, 45, 59) + 0.4 / 86400.0;
    // ShortTimeOf drops the seconds and anything finer: 13:45:59.4 becomes 13:45:00.
    EXPECT_DOUBLE_EQ(ShortTimeOf(t), Day(2026, 5, 1) + Clock(13, 45, 0));
}

// The helpers read the machine's regional settings: a child run of this program under LC_ALL=pt_BR.UTF-8
// (with no default locale set) formats money the Brazilian way.
TEST(QzMachineLocale, ChildProcess)
{
    if (qEnvironmentVariableIsEmpty("VELNORI_LOCALE_CHILD"))
        GTEST_SKIP() << "runs only as the child of QzMachineLocale.FollowsLcAll";
    const QByteArray expected = qgetenv("VELNORI_LOCALE_CHILD");
    const QString money = FormatMoney(10, 1234.5);
    // The date is written in the machine's short format and read back with the default reading, so
    // the day must come out as 5 in either order.
    const QString date = QLocale().toString(QDate(2026, 12, 5), QLocale::ShortFormat);
    // The parent gets one text holding the formatted money and the day that was read back.
    EXPECT_EQ(money.toUtf8() + " " + QString::number(PdvDateTime::ToQDate(StrToDateEx(date)).day()).toUtf8(), expected);
}

TEST(QzMachineLocale, FollowsLcAll)
{
    struct Case {
        const char *lcAll;
        const char *expected;
    } cases[] = {{"pt_BR.UTF-8", "  1.234,50 5"}, {"en_US.UTF-8", "  1,234.50 5"}};
    for (const auto &c : cases) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", c.lcAll);
        // LANG is set too, so that a LANG inherited by the child cannot disagree with LC_ALL.
        env.insert("LANG", c.lcAll);
        env.insert("VELNORI_LOCALE_CHILD", c.expected);
        child.setProcessEnvironment(env);
        // Runs this same test binary, limited to the child test.
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=QzMachineLocale.ChildProcess"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput();
        EXPECT_EQ(child.exitCode(), 0) << c.lcAll << "\n" << out.toStdString();
        // A skipped test also exits with 0, so the output must show the child test actually
        // passed.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    }
}
