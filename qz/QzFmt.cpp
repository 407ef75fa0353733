#include "qz/QzFmt.h"

#include "qz/QzTypes.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <vector>

namespace {

struct Section {
    QString prefix, suffix;
    int minInt = 0;      // required integer digits
    int minDec = 0;      // required decimals
    int maxDec = 0;      // decimals shown at most
    bool thousands = false;
    bool percent = false;
    bool hasDigits = false;
};

QStringList SplitSections(const QString &mask)
{
    QStringList sections;
    QString cur;
    QChar quote;
    for (QChar c : mask) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            cur.append(c);
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            cur.append(c);
        } else if (c == QLatin1Char(';')) {
            sections.append(cur);
            cur.clear();
        } else {
            cur.append(c);
        }
    }
    sections.append(cur);
    return sections;
}

Section ParseSection(const QString &text)
{
    Section s;
    bool inDecimals = false, seenZeroInt = false;
    int intZeros = 0, decPlaces = 0;
    QString literals;
    QChar quote;
    for (QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                literals.append(c);
            continue;
        }
        switch (c.unicode()) {
        case '\'':
        case '"':
            quote = c;
            break;
        case '0':
        case '#':
            if (!s.hasDigits) {
                s.prefix = literals;
                literals.clear();
            }
            s.hasDigits = true;
            if (inDecimals) {
                ++decPlaces;
                if (c == QLatin1Char('0'))
                    s.minDec = decPlaces;
            } else if (c == QLatin1Char('0')) {
                seenZeroInt = true;
                ++intZeros;
            } else if (seenZeroInt) {
                ++intZeros; // "#" after a "0" is still a required position
            }
            break;
        case '.':
            if (!inDecimals)
                inDecimals = true;
            else
                literals.append(c);
            break;
        case ',':
            s.thousands = true;
            break;
        case '%':
            s.percent = true;
            literals.append(c);
            break;
        default:
            literals.append(c);
        }
    }
    if (s.hasDigits)
        s.suffix = literals;
    else
        s.prefix = literals;
    s.minInt = intZeros;
    s.maxDec = decPlaces;
    return s;
}

// The digits of |value| rounded half away from zero to the given decimals, from its 15 significant digits
// (so 2.675 rounds to 2.68 as written, not as stored in binary). Returns integer and fraction digits.
void RoundDecimal(double value, int decimals, QString &intDigits, QString &fracDigits)
{
    value = std::fabs(value);
    if (value == 0) {
        intDigits = QStringLiteral("0");
        fracDigits = QString(decimals, QLatin1Char('0'));
        return;
    }
    const QString e = QString::number(value, 'e', 14); // d.dddddddddddddde+XX
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    QString mantissa = e.left(ePos);
    mantissa.remove(QLatin1Char('.'));
    const int exponent = e.mid(ePos + 1).toInt();
    // value = 0.mantissa * 10^(exponent + 1)
    std::vector<int> digits; // all digits, integer part first
    int intCount = exponent + 1;
    if (intCount <= 0) {
        digits.assign(size_t(1 - intCount), 0); // leading "0" plus zeros after the point
        intCount = 1;
    }
    for (QChar c : mantissa)
        digits.push_back(c.digitValue());
    while (int(digits.size()) < intCount + decimals + 1)
        digits.push_back(0);
    const int keep = intCount + decimals;
    const bool up = digits[size_t(keep)] >= 5;
    digits.resize(size_t(keep));
    if (up) {
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (++digits[size_t(i)] < 10)
                break;
            digits[size_t(i)] = 0;
        }
        if (i < 0) {
            digits.insert(digits.begin(), 1);
            ++intCount;
        }
    }
    intDigits.clear();
    fracDigits.clear();
    for (int i = 0; i < int(digits.size()); ++i)
        (i < intCount ? intDigits : fracDigits).append(QChar(u'0' + digits[size_t(i)]));
    // Drop leading zeros of the integer part, keeping one.
    qsizetype lead = 0;
    while (lead + 1 < intDigits.size() && intDigits.at(lead) == QLatin1Char('0'))
        ++lead;
    intDigits.remove(0, lead);
}

QString FormatSection(const Section &s, double value, bool withSign, const QLocale &locale)
{
    if (!s.hasDigits)
        return s.prefix;
    if (s.percent)
        value *= 100;
    QString intDigits, fracDigits;
    RoundDecimal(value, s.maxDec, intDigits, fracDigits);
    while (fracDigits.size() > s.minDec && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
    if (intDigits == QLatin1String("0") && s.minInt == 0)
        intDigits.clear();
    if (intDigits.size() < s.minInt)
        intDigits = QString(s.minInt - intDigits.size(), QLatin1Char('0')) + intDigits;
    bool isZero = true;
    for (QChar c : intDigits + fracDigits)
        if (c != QLatin1Char('0'))
            isZero = false;
    if (s.thousands && intDigits.size() > 3) {
        QString grouped;
        const QString sep = locale.groupSeparator();
        for (qsizetype i = 0; i < intDigits.size(); ++i) {
            if (i > 0 && (intDigits.size() - i) % 3 == 0)
                grouped += sep;
            grouped += intDigits.at(i);
        }
        intDigits = grouped;
    }
    QString number = intDigits;
    if (!fracDigits.isEmpty())
        number += locale.decimalPoint() + fracDigits;
    const QString sign = (withSign && value < 0 && !isZero) ? QStringLiteral("-") : QString();
    return s.prefix + sign + number + s.suffix;
}

} // namespace

QString FormatFloatMask(const QString &mask, double value, const QLocale &locale)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NAN") : (value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
    const QStringList sections = SplitSections(mask);
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty())
        return FormatSection(ParseSection(sections[1]), value, false, locale);
    if (value == 0 && sections.size() > 2 && !sections[2].isEmpty())
        return FormatSection(ParseSection(sections[2]), value, false, locale);
    return FormatSection(ParseSection(sections[0]), value, true, locale);
}

QString FormatNumber(const QString &mask, int width, double value)
{
    const QString text = FormatFloatMask(mask, value, QLocale());
    return width > 0 ? PadLeft(text, width, QLatin1Char(' ')) : text;
}

QString FormatMoney(int width, double value)
{
    return FormatNumber(QStringLiteral("#,##0.00"), width, value);
}

QString FormatPercent(int width, double value)
{
    return FormatNumber(QStringLiteral("#,##0.00####%"), width, value);
}

QString FormatQuantity(int width, double value)
{
    return FormatNumber(QStringLiteral("#,##0.###"), width, value);
}

namespace {

// The day count of a TDateTime as a date, 0 included (30 December 1899).
QDate DayOf(TDateTime value)
{
    if (!std::isfinite(value))
        return QDate(1899, 12, 30);
    return QDate(1899, 12, 30).addDays(qint64(std::trunc(value)));
}

} // namespace

QString DateToText(TDateTime date)
{
    const QDate d = DayOf(date);
    return QStringLiteral("%1/%2/%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year(), 4, 10, QLatin1Char('0'));
}

QString TimeToText(bool withSeconds, TDateTime time)
{
    const QTime t = PdvDateTime::ToQTime(time);
    QString text = QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
    if (withSeconds)
        text += QStringLiteral(":%1").arg(t.second(), 2, 10, QLatin1Char('0'));
    return text;
}
