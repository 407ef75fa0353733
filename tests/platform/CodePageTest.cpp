/*
 * Tests the Windows-1252 conversions in CodePage, which map between QString and single-byte text,
 * and the day counts in PdvDateTime, which carry the time of day as a fraction. The UTF-8 check is
 * tested with multibyte sequences placed at every offset after runs of ASCII.
 */
#include "platform/CodePage.h"
#include "platform/PdvDateTime.h"

#include <gtest/gtest.h>

#include <limits>

TEST(CodePage, RoundTripsEveryDefinedWindows1252Byte)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // All 256 byte values are decoded and encoded again and must come back unchanged, so each byte
    // needs a character that maps back to it.
    EXPECT_EQ(CodePage::ToCp1252(CodePage::FromCp1252(all)), all);
}

TEST(CodePage, MapsTheHighBlockAndReplacesWhatItCannotHold)
{
    // Characters outside the code page become "?", one per code point. The emoji takes two UTF-16
    // units yet yields a single "?" before the "a".
    struct Case { QString text; QByteArray bytes; } cases[] = {
        {QStringLiteral("Orçamento"), QByteArray("Or\xE7" "amento")},
        {QStringLiteral("€ – “x”"), QByteArray("\x80 \x96 \x93x\x94")},
        {QStringLiteral("Ω"), QByteArray("?")},
        {QString::fromUcs4(U"\U0001F600a"), QByteArray("?a")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CodePage::ToCp1252(c.text), c.bytes) << c.text.toStdString();
}

TEST(CodePage, DecodeUtf8OrCp1252PicksTheReadingThatLosesNothing)
{
    EXPECT_EQ(CodePage::DecodeUtf8OrCp1252(QByteArray("Or\xC3\xA7" "amento")), QStringLiteral("Orçamento"));
    // Bytes that are not valid UTF-8 are read as Windows-1252 instead, so both spellings give the
    // same text.
    EXPECT_EQ(CodePage::DecodeUtf8OrCp1252(QByteArray("Or\xE7" "amento")), QStringLiteral("Orçamento"));
    EXPECT_FALSE(CodePage::IsValidUtf8(QByteArray("\xC3")));
    EXPECT_TRUE(CodePage::IsValidUtf8(QByteArray()));

    // After runs of ASCII of every length around the eight-byte steps: a sequence read whole, cut short at
    // the end, or broken by an ASCII byte.
    for (int ascii = 0; ascii <= 18; ++ascii) {
        const QByteArray antes(ascii, 'a');
        EXPECT_TRUE(CodePage::IsValidUtf8(antes + "\xC3\xA7" + antes)) << ascii;
        EXPECT_TRUE(CodePage::IsValidUtf8(antes + "\xE2\x82\xAC")) << ascii;
        EXPECT_FALSE(CodePage::IsValidUtf8(antes + "\xE2\x82")) << ascii;
        EXPECT_FALSE(CodePage::IsValidUtf8(antes + "\xE7" + antes)) << ascii;
        // A broken lead byte must still be caught when a full eight-byte run of ASCII follows it.
        EXPECT_FALSE(CodePage::IsValidUtf8(antes + "\xC3" + QByteArray(9, 'b'))) << ascii;
    }
}

TEST(PdvDateTime, DayCountMatchesTheEpochRules)
{
    EXPECT_EQ(PdvDateTime::FromQDate(QDate(1899, 12, 30)), 0.0);
    // 18:00 is three quarters of a day, so the same day count gains .75.
    EXPECT_EQ(PdvDateTime::FromQDate(QDate(2020, 1, 15)), 43845.0);
    EXPECT_DOUBLE_EQ(PdvDateTime::FromQDateTime(QDateTime(QDate(2020, 1, 15), QTime(18, 0))), 43845.75);
    EXPECT_EQ(PdvDateTime::ToQDateTime(43845.75), QDateTime(QDate(2020, 1, 15), QTime(18, 0)));
    // Day count 0 reads back as no date, although the first date above converts to 0, so that date
    // does not round-trip.
    EXPECT_FALSE(PdvDateTime::ToQDateTime(0).isValid());
}

TEST(PdvDateTime, DayCountsWithNoDateGiveNoDate)
{
    // Values too large or small for a date, NaN and infinity all give a null date and an invalid
    // date-time, with no exception.
    for (double v : {1e300, -1e300, 2e7, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_TRUE(PdvDateTime::ToQDate(v).isNull()) << v;
        EXPECT_FALSE(PdvDateTime::ToQDateTime(v).isValid()) << v;
    }
}
