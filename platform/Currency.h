#pragma once

#include "platform/PdvException.h"

#include <QString>
#include <QStringView>
#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>

// Arithmetic that cannot give a result in range (an overflow, a division by zero).
class EMathError : public Exception
{
public:
    using Exception::Exception;
};

// Fixed-point number for money, quantities, rates and percentages: a 64-bit signed count of
// ten-thousandths, so exactly four decimal places and no binary floating point on the way.
// Every result that needs more places is rounded half to even (1.00005 -> 1.0000, 1.00015 -> 1.0002);
// a result outside the range raises EMathError and a text that is no number raises EConvertError.
class Currency
{
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() noexcept = default;
    // Whole units, so that `vNF = 0` and `c * 3` read naturally.
    constexpr Currency(int units) noexcept : m_ticks(int64_t(units) * Scale) {}
    // A double would otherwise reach the whole-units constructor and lose its decimals without a word
    // (`qCom = 2.5` holding 2): amounts read as doubles go through FromDouble.
    template <std::floating_point F>
    Currency(F) = delete;

    static constexpr Currency FromTicks(int64_t ticks) noexcept
    {
        Currency c;
        c.m_ticks = ticks;
        return c;
    }
    constexpr int64_t Ticks() const noexcept { return m_ticks; }

    // The decimal that prints as the double (its shortest round-trip text), rounded to four places.
    static Currency FromDouble(double value);
    // The double nearest to the exact value.
    double ToDouble() const noexcept { return double(m_ticks) / double(Scale); }

    // Text with '.' as decimal mark: optional blanks around, an optional sign, digits with at most
    // one '.', at least one digit; places beyond the fourth are rounded half to even.
    static bool TryParse(QStringView text, Currency &result) noexcept;
    static Currency Parse(QStringView text);

    // Always four decimals and '.' as decimal mark: 1234.5 gives "1234.5000", -0.05 gives "-0.0500".
    QString ToString() const;

    Currency operator-() const;
    Currency &operator+=(Currency other);
    Currency &operator-=(Currency other);
    Currency &operator*=(Currency other);
    Currency &operator/=(Currency other);

    friend Currency operator+(Currency a, Currency b) { return a += b; }
    friend Currency operator-(Currency a, Currency b) { return a -= b; }
    friend Currency operator*(Currency a, Currency b) { return a *= b; }
    friend Currency operator/(Currency a, Currency b) { return a /= b; }

    friend constexpr bool operator==(Currency a, Currency b) noexcept = default;
    friend constexpr std::strong_ordering operator<=>(Currency a, Currency b) noexcept = default;

private:
    int64_t m_ticks = 0;
};

// Lets test failures and logs show the value as text.
std::ostream &operator<<(std::ostream &out, Currency value);
