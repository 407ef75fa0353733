/*
 * Tests Currency as a fixed-point amount counted in ticks of one ten-thousandth, with the range of
 * a signed 64-bit integer. It covers parsing and four-decimal formatting, half-to-even rounding,
 * EMathError on results outside the range and EConvertError on refused text.
 */
#include "platform/Currency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

namespace {

constexpr int64_t MaxTicks = std::numeric_limits<int64_t>::max();
constexpr int64_t MinTicks = std::numeric_limits<int64_t>::min();

// A double must not become money through the whole-units constructor (2.5 would hold 2.0000).
static_assert(!std::is_convertible_v<double, Currency> && !std::is_constructible_v<Currency, double>);
static_assert(!std::is_convertible_v<float, Currency> && !std::is_assignable_v<Currency &, double>);
// An int still converts implicitly, so whole amounts such as Currency(3) work in the comparisons
// below.
static_assert(std::is_convertible_v<int, Currency>);

TEST(Currency, SummingTenthsStaysExact)
{
    const Currency a = Currency::Parse(u"0.1");
    const Currency b = Currency::Parse(u"0.2");
    Currency sum;
    for (int i = 0; i < 10; ++i)
        sum += a + b;
    // 0.1 and 0.2 are 1000 and 2000 ticks, so ten sums of 3000 give exactly 30000, which binary
    // doubles would not.
    EXPECT_EQ(sum.Ticks(), 30000);
    EXPECT_EQ(sum, Currency(3));
    EXPECT_EQ(sum.ToString(), QStringLiteral("3.0000"));
}

TEST(Currency, FormatsWithFourDecimalsAndADot)
{
    // ToString always shows four decimals after a dot. The int64 extremes give the full range,
    // from -922337203685477.5808 to 922337203685477.5807.
    struct Case { int64_t ticks; const char *text; } cases[] = {
        {12345000, "1234.5000"},
        {0, "0.0000"},
        {1, "0.0001"},
        {-500, "-0.0500"},
        {-12345678, "-1234.5678"},
        {MaxTicks, "922337203685477.5807"},
        {MinTicks, "-922337203685477.5808"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Currency::FromTicks(c.ticks).ToString(), QString::fromLatin1(c.text)) << c.ticks;
    EXPECT_EQ(Currency::Parse(u"1234.5").ToString(), QStringLiteral("1234.5000"));
}

TEST(Currency, ParsesDecimalsAndRoundsHalfToEven)
{
    // A sign, surrounding spaces, a leading or trailing dot and extra zeros are accepted. 1.00005
    // is 10000.5 ticks and goes down to the even 10000, while 1.00015 is 10001.5 and goes up to
    // 10002; any later nonzero digit, as in 1.000050000001, pushes the tie upwards.
    struct Case { const char16_t *text; int64_t ticks; } cases[] = {
        {u"1234.5", 12345000},
        {u"-1234.5", -12345000},
        {u"0", 0},
        {u"-0", 0},
        {u"+3", 30000},
        {u".5", 5000},
        {u"5.", 50000},
        {u"  7 ", 70000},
        {u"000012.3400", 123400},
        // More than four decimals: the fifth decides, ties go to the even last place.
        {u"1.23456", 12346},
        {u"-1.23456", -12346},
        {u"1.23454", 12345},
        {u"1.00005", 10000},
        {u"1.00015", 10002},
        {u"-1.00005", -10000},
        {u"-1.00015", -10002},
        {u"1.000050000001", 10001},
        {u"0.00004999999", 0},
        {u"0.99995", 10000},
        // The edges of the range.
        {u"922337203685477.5807", MaxTicks},
        {u"-922337203685477.5808", MinTicks},
        {u"922337203685477.58074", MaxTicks},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        Currency value;
        ASSERT_TRUE(Currency::TryParse(text, value)) << text.toStdString();
        EXPECT_EQ(value.Ticks(), c.ticks) << text.toStdString();
        EXPECT_EQ(Currency::Parse(text).Ticks(), c.ticks) << text.toStdString();
    }
}

TEST(Currency, RejectsWhatIsNoNumberOrOutOfRange)
{
    // Commas, exponents, hex, grouping spaces, full-width digits and repeated signs are refused.
    // 922337203685477.58075 ends in 5807.5 ticks, and rounding to even would need 5808, one past
    // the maximum.
    const char16_t *cases[] = {
        u"", u" ", u"-", u"+", u".", u"-.", u"abc", u"1,5", u"1.2.3", u"1e3", u"1 000", u"--1", u"0x10", u"１",
        u"922337203685477.5808", u"-922337203685477.5809", u"922337203685477.58075", u"99999999999999999999999999",
    };
    for (const char16_t *c : cases) {
        const QString text = QString::fromUtf16(c);
        Currency value = Currency(42);
        EXPECT_FALSE(Currency::TryParse(text, value)) << text.toStdString();
        EXPECT_EQ(value, Currency(42)) << "a failed parse leaves the target alone";
        try {
            Currency::Parse(text);
            ADD_FAILURE() << "no error for " << text.toStdString();
        } catch (const EConvertError &e) {
            // The error message quotes the refused text.
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid floating point value").arg(text));
        }
    }
}

TEST(Currency, MultipliesAndDividesWithBankersRounding)
{
    // Products and quotients round half to even at the fourth decimal. 2.5 × 0.3333 is 8332.5
    // ticks and stays at the even 8332, and 2 / 3 is 6666.67 ticks and rounds to 6667.
    struct Case { const char16_t *a; char op; const char16_t *b; const char *result; } cases[] = {
        {u"19.99", '*', u"3", "59.9700"},
        {u"2.5", '*', u"0.3333", "0.8332"},     // 0.83325 -> even
        {u"2.5", '*', u"0.3335", "0.8338"},     // 0.83375 -> even
        {u"0.0001", '*', u"0.5", "0.0000"},     // 0.00005 -> even
        {u"0.0003", '*', u"0.5", "0.0002"},     // 0.00015 -> even
        {u"-0.0003", '*', u"0.5", "-0.0002"},
        {u"-1.5", '*', u"-2", "3.0000"},
        {u"1", '/', u"3", "0.3333"},
        {u"2", '/', u"3", "0.6667"},
        {u"-2", '/', u"3", "-0.6667"},
        {u"2", '/', u"-3", "-0.6667"},
        {u"0.0001", '/', u"2", "0.0000"},       // 0.00005 -> even
        {u"0.0003", '/', u"2", "0.0002"},       // 0.00015 -> even
        {u"100", '/', u"0.0001", "1000000.0000"},
        {u"10.10", '+', u"-20.2", "-10.1000"},
        {u"0", '-', u"0.0001", "-0.0001"},
    };
    for (const auto &c : cases) {
        const Currency a = Currency::Parse(QString::fromUtf16(c.a));
        const Currency b = Currency::Parse(QString::fromUtf16(c.b));
        const Currency r = c.op == '*' ? a * b : c.op == '/' ? a / b : c.op == '+' ? a + b : a - b;
        EXPECT_EQ(r.ToString(), QString::fromLatin1(c.result)) << a << ' ' << c.op << ' ' << b;
    }
}

TEST(Currency, ArithmeticOutsideTheRangeRaises)
{
    const Currency max = Currency::FromTicks(MaxTicks);
    const Currency min = Currency::FromTicks(MinTicks);
    const Currency tick = Currency::FromTicks(1);
    // Any result outside the tick range raises EMathError. The minimum has no positive counterpart
    // to negate into, dividing the maximum by 0.5 doubles it, and dividing by zero raises the same
    // error.
    EXPECT_THROW(max + tick, EMathError);
    EXPECT_THROW(min - tick, EMathError);
    EXPECT_THROW(-min, EMathError);
    EXPECT_THROW(max * Currency(2), EMathError);
    EXPECT_THROW(max / Currency::Parse(u"0.5"), EMathError);
    EXPECT_THROW(Currency(1) / Currency(), EMathError);
    EXPECT_EQ(-max, Currency::FromTicks(-MaxTicks));
    EXPECT_EQ(max * Currency(1), max);
    // A failed += leaves its target at its old value.
    Currency unchanged = max;
    EXPECT_THROW(unchanged += tick, EMathError);
    EXPECT_EQ(unchanged, max);
}

TEST(Currency, ConvertsFromAndToDoubleByTheDecimalShown)
{
    // FromDouble rounds by the decimal the double prints as, so 1.00005 and 1.00015 tie to the
    // even 10000 and 10002 as Parse does, and 2.5e-5 is a quarter tick that rounds to 0.
    struct Case { double value; int64_t ticks; } cases[] = {
        {0.1, 1000},
        {1234.5, 12345000},
        {1.2345678, 12346},
        {-1.2345678, -12346},
        {1.00005, 10000},
        {1.00015, 10002},
        {2.675, 26750},
        {2.5e-5, 0},
        {-0.0, 0},
        {1e14, 1000000000000000000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Currency::FromDouble(c.value).Ticks(), c.ticks) << c.value;
    EXPECT_EQ(Currency::Parse(u"0.1").ToDouble(), 0.1);
    EXPECT_EQ(Currency::Parse(u"-1234.5678").ToDouble(), -1234.5678);
    // NaN, infinities and values beyond the tick range raise EMathError; 922337203685477.6 already
    // exceeds the maximum.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, 922337203685477.6, -922337203685478.0})
        EXPECT_THROW(Currency::FromDouble(bad), EMathError) << bad;
}

TEST(Currency, ComparesByValue)
{
    EXPECT_LT(Currency::Parse(u"-0.0001"), Currency(0));
    EXPECT_GT(Currency::Parse(u"1.5"), Currency(1));
    // Comparison is by tick count, so trailing zeros in the text make no difference.
    EXPECT_EQ(Currency::Parse(u"1.50"), Currency::Parse(u"1.5000"));
    EXPECT_NE(Currency::Parse(u"1.5"), Currency::Parse(u"1.5001"));
    EXPECT_EQ(Currency(), Currency(0));
}

} // namespace
