#include "platform/Currency.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>

namespace {

using Int128 = __int128;

constexpr int64_t MaxTicks = std::numeric_limits<int64_t>::max();
constexpr int64_t MinTicks = std::numeric_limits<int64_t>::min();

[[noreturn]] void RaiseOverflow()
{
    throw EMathError(QStringLiteral("Currency overflow"));
}

int64_t Checked(Int128 ticks)
{
    if (ticks > MaxTicks || ticks < MinTicks)
        RaiseOverflow();
    return static_cast<int64_t>(ticks);
}

// n / d rounded half to even (d != 0).
Int128 RoundDiv(Int128 n, Int128 d)
{
    Int128 q = n / d;
    Int128 r = n % d;
    if (r == 0)
        return q;
    const Int128 twiceR = r < 0 ? -2 * r : 2 * r;
    const Int128 absD = d < 0 ? -d : d;
    const bool negative = (n < 0) != (d < 0);
    if (twiceR > absD || (twiceR == absD && (q % 2) != 0))
        q += negative ? -1 : 1;
    return q;
}

// Parses a plain decimal (sign, digits, one optional '.') into ticks, rounding half to even.
template <class Char>
bool ParseDecimal(const Char *p, const Char *end, int64_t &result)
{
    auto isBlank = [](Char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (p < end && isBlank(*p))
        ++p;
    while (end > p && isBlank(end[-1]))
        --end;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // The magnitude is gathered in 128 bits; the whole part stops at the first digit past the range,
    // so any number of digits is safe.
    Int128 ticks = 0;
    int digits = 0;
    int places = -1; // -1: no '.' seen yet
    int roundDigit = -1;
    bool stickyNonZero = false;
    for (; p < end; ++p) {
        const Char c = *p;
        if (c == '.') {
            if (places >= 0)
                return false;
            places = 0;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        const int d = int(c - '0');
        ++digits;
        if (places < 0) {
            ticks = ticks * 10 + d;
            if (ticks > MaxTicks)
                return false;
        } else if (places < 4) {
            ticks = ticks * 10 + d;
            ++places;
        } else if (roundDigit < 0) {
            roundDigit = d;
        } else if (d != 0) {
            stickyNonZero = true;
        }
    }
    if (digits == 0)
        return false;
    if (places < 0)
        places = 0;
    for (; places < 4; ++places)
        ticks *= 10;
    if (roundDigit > 5 || (roundDigit == 5 && (stickyNonZero || ticks % 2 != 0)))
        ++ticks;
    if (negative)
        ticks = -ticks;
    if (ticks > MaxTicks || ticks < MinTicks)
        return false;
    result = static_cast<int64_t>(ticks);
    return true;
}

} // namespace

Currency Currency::FromDouble(double value)
{
    // The range check leaves a margin so that the fixed text below stays short.
    if (!std::isfinite(value) || std::fabs(value) >= 922337203685477.5808)
        RaiseOverflow();
    // A value that is a whole number of ticks (as nearly every amount read from a document is) is that
    // number: below 1e11 two multiples of 0.0001 never round to the same double, so the shortest text of
    // the value, which the general path below reads, is exactly that multiple.
    if (std::fabs(value) < 1e11) {
        const double ticks = std::nearbyint(value * 10000);
        if (ticks / 10000 == value)
            return FromTicks(int64_t(ticks));
    }
    char buffer[400];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    int64_t ticks = 0;
    if (res.ec != std::errc() || !ParseDecimal<char>(buffer, res.ptr, ticks))
        RaiseOverflow();
    return FromTicks(ticks);
}

bool Currency::TryParse(QStringView text, Currency &result) noexcept
{
    int64_t ticks = 0;
    if (!ParseDecimal<char16_t>(text.utf16(), text.utf16() + text.size(), ticks))
        return false;
    result = FromTicks(ticks);
    return true;
}

Currency Currency::Parse(QStringView text)
{
    Currency result;
    if (!TryParse(text, result))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return result;
}

QString Currency::ToString() const
{
    const bool negative = m_ticks < 0;
    // Magnitude in unsigned arithmetic so that the most negative value prints too.
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(m_ticks) : uint64_t(m_ticks);
    QString text = QString::number(magnitude / uint64_t(Scale)) + QLatin1Char('.')
                   + QStringLiteral("%1").arg(magnitude % uint64_t(Scale), 4, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

Currency Currency::operator-() const
{
    return FromTicks(Checked(-Int128(m_ticks)));
}

Currency &Currency::operator+=(Currency other)
{
    m_ticks = Checked(Int128(m_ticks) + other.m_ticks);
    return *this;
}

Currency &Currency::operator-=(Currency other)
{
    m_ticks = Checked(Int128(m_ticks) - other.m_ticks);
    return *this;
}

Currency &Currency::operator*=(Currency other)
{
    m_ticks = Checked(RoundDiv(Int128(m_ticks) * other.m_ticks, Scale));
    return *this;
}

Currency &Currency::operator/=(Currency other)
{
    if (other.m_ticks == 0)
        throw EMathError(QStringLiteral("Division by zero"));
    m_ticks = Checked(RoundDiv(Int128(m_ticks) * Scale, other.m_ticks));
    return *this;
}

std::ostream &operator<<(std::ostream &out, Currency value)
{
    return out << value.ToString().toStdString();
}
