/*
 * Turns typed date and time text into TDateTime values, counted in days from kEpoch with the time
 * of day as the fraction, and gives month names from the regional settings. StrToDateEx and
 * StrToTimeEx first try compact all-digit forms, read by position. Any other text goes to
 * RegionalStrToDate or to the separator tokens, both of which take their order and separators from
 * the locale's short formats. ExpandYear widens two-digit years on both the compact and the
 * regional paths. Failures raise EConvertError through InvalidDate, InvalidTime or the local
 * lambda in StrToDateTime.
 */
#include "qz/QzDateTime.h"

#include "platform/PdvException.h"
#include "qz/QzTypes.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

namespace {

// Day 0 of TDateTime: BuildDate counts days from here, so any earlier date comes out negative.
const QDate kEpoch(1899, 12, 30);

[[noreturn]] void InvalidDate(const QString &text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
}

[[noreturn]] void InvalidTime(const QString &text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
}

// Puts a year under 100 into the window. The pivot is the current year minus kTwoDigitYearWindow;
// the year goes into the pivot's century and moves up one century when it falls below the pivot.
// With pivot 1975, 26 gives 1926, which is below it, so 2026; 80 gives 1980 and stays. Years of
// 100 or more pass unchanged.
int ExpandYear(int year)
{
    if (year >= 100)
        return year;
    const int current = QDate::currentDate().year();
    const int pivot = current - kTwoDigitYearWindow;
    int result = (pivot / 100) * 100 + year;
    if (kTwoDigitYearWindow > 0 && result < pivot)
        result += 100;
    return result;
}

// QDate rejects impossible days such as 31 April, and the year check keeps results within 1 to
// 9999. The message quotes the caller's whole text, not the parts.
TDateTime BuildDate(int year, int month, int day, const QString &text)
{
    const QDate d(year, month, day);
    if (!d.isValid() || year < 1 || year > 9999)
        InvalidDate(text);
    return double(kEpoch.daysTo(d));
}

// A non-negative decimal integer, blanks around it allowed; -1 when the text is not one.
int ParseNumber(const QString &text)
{
    const QString t = text.trimmed();
    // Nine digits at most keeps toInt inside the int range.
    if (!IsDigits(t) || t.size() > 9)
        return -1;
    return t.toInt();
}

// The regional short date format: order of day, month and year, and the separator.
struct DateOrder {
    QString order; // e.g. "DMY"
    QChar separator;
};

// Takes the first d, m and y of the short format, in any case and in order. The separator is the
// first character after one of them that is neither a letter nor a quote. "dd/MM/yyyy" gives DMY
// and "/", and "M/d/yy" gives MDY and "/". A format missing a field falls back to DMY, and a
// missing or blank separator falls back to "/".
DateOrder RegionalDateOrder(const QLocale &locale)
{
    const QString fmt = locale.dateFormat(QLocale::ShortFormat);
    DateOrder o;
    for (QChar c : fmt) {
        const QChar u = c.toLower();
        QChar key;
        if (u == QLatin1Char('d'))
            key = QLatin1Char('D');
        else if (u == QLatin1Char('m'))
            key = QLatin1Char('M');
        else if (u == QLatin1Char('y'))
            key = QLatin1Char('Y');
        if (!key.isNull()) {
            if (!o.order.contains(key))
                o.order.append(key);
        } else if (o.separator.isNull() && !o.order.isEmpty() && !c.isLetter() && c != QLatin1Char('\'')) {
            o.separator = c;
        }
    }
    if (o.order.size() != 3)
        o.order = QStringLiteral("DMY");
    if (o.separator.isNull() || o.separator == QLatin1Char(' '))
        o.separator = QLatin1Char('/');
    return o;
}

QChar TimeSeparator(const QLocale &locale)
{
    // The first character after the hours in the regional time format ("HH:mm" gives ":").
    const QString fmt = locale.timeFormat(QLocale::ShortFormat);
    const qsizetype h = fmt.indexOf(QRegularExpression(QStringLiteral("[hH]")));
    // Scanning starts at the first h or H, which is itself a letter and so is skipped; a format
    // with no hours is scanned from its start.
    for (qsizetype i = h < 0 ? 0 : h; i < fmt.size(); ++i) {
        const QChar c = fmt.at(i);
        if (!c.isLetter() && c != QLatin1Char(' ') && c != QLatin1Char('\''))
            return c;
    }
    return QLatin1Char(':');
}

TDateTime RegionalStrToDate(const QString &text, const QLocale &locale)
{
    const DateOrder o = RegionalDateOrder(locale);
    const QStringList parts = text.trimmed().split(o.separator);
    // Two parts mean day and month of the current year, and three a full date in the regional
    // order.
    if (parts.size() < 2 || parts.size() > 3)
        InvalidDate(text);
    QList<int> values;
    for (const QString &p : parts) {
        const int v = ParseNumber(p);
        if (v < 0)
            InvalidDate(text);
        values.append(v);
    }
    const QDate today = QDate::currentDate();
    int day = 0, month = 0, year = today.year();
    bool yearGiven = false;
    if (values.size() == 3) {
        for (int i = 0; i < 3; ++i) {
            switch (o.order.at(i).unicode()) {
            case 'D': day = values[i]; break;
            case 'M': month = values[i]; break;
            // Only a year typed with at most two digits is expanded: "05/01/26" becomes a full
            // year by the window, while "05/01/0026" stays year 26.
            default: year = values[i]; yearGiven = parts[i].trimmed().size() <= 2; break;
            }
        }
        if (yearGiven)
            year = ExpandYear(year);
    } else {
        // Day and month in the regional order, this year.
        const QString dm = QString(o.order).remove(QLatin1Char('Y'));
        // With order MDY, dm is "MD", so "1/15" gives month 1 and day 15.
        day = dm.startsWith(QLatin1Char('D')) ? values[0] : values[1];
        month = dm.startsWith(QLatin1Char('D')) ? values[1] : values[0];
    }
    return BuildDate(year, month, day, text);
}

} // namespace

QChar RegionalDateSeparator()
{
    return RegionalDateOrder(QLocale()).separator;
}

QChar RegionalTimeSeparator()
{
    return TimeSeparator(QLocale());
}

TDateTime StrToDateEx(const QString &text)
{
    return StrToDateEx(text, QLocale());
}

TDateTime StrToTimeEx(const QString &text)
{
    return StrToTimeEx(text, QLocale());
}

TDateTime StrToDateEx(const QString &text, const QLocale &locale)
{
    const qsizetype n = text.size();
    // Digit runs of 1, 2, 4, 6 or 8 are read by position as DD, DDMM, DDMMYY or DDMMYYYY. A single
    // digit is the day alone, because left(2) takes what there is. Other lengths, and any text
    // with a non-digit, go through the regional format.
    if (IsDigits(text) && (n == 1 || n == 2 || n == 4 || n == 6 || n == 8)) {
        const QDate today = QDate::currentDate();
        int day = text.left(2).toInt();
        int month = today.month();
        int year = today.year();
        if (n >= 4)
            month = text.mid(2, 2).toInt();
        if (n == 6)
            year = ExpandYear(text.mid(4, 2).toInt());
        else if (n == 8)
            year = text.mid(4, 4).toInt();
        return BuildDate(year, month, day, text);
    }
    return RegionalStrToDate(text, locale);
}

TDateTime StrToTimeEx(const QString &text, const QLocale &locale)
{
    int hour = -1, minute = -1, second = -1;
    if (IsDigits(text)) {
        const qsizetype n = text.size();
        if (n == 1 || n == 2) {
            hour = text.toInt();
            minute = second = 0;
        } else if (n == 4) {
            hour = text.left(2).toInt();
            minute = text.mid(2, 2).toInt();
            second = 0;
        } else if (n == 6) {
            hour = text.left(2).toInt();
            minute = text.mid(2, 2).toInt();
            second = text.mid(4, 2).toInt();
        } else {
            InvalidTime(text);
        }
    } else {
        // Three tokens at most; whatever follows a third separator is not looked at.
        const QChar separator = TimeSeparator(locale);
        QString rest = text, token;
        if (NextToken(rest, token, separator))
            hour = ParseNumber(token);
        if (NextToken(rest, token, separator))
            minute = ParseNumber(token);
        if (NextToken(rest, token, separator))
            second = ParseNumber(token);
        else if (hour >= 0 && minute >= 0)
            second = 0;
    }
    // A field left at -1 fails here as well as an out-of-range value. For example, a single token
    // leaves minute unset.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        InvalidTime(text);
    // Seconds over 86400 give the day fraction: 07:30 is 27000 s, which is 0.3125.
    return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

TDateTime StrToDateTime(const QString &text, const QLocale &locale)
{
    const auto invalid = [&text]() {
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    };
    // Hour, then optional minute and second, each after the time separator; nothing else.
    const auto time = [&](const QString &part) {
        const QStringList t = part.split(TimeSeparator(locale));
        if (t.size() > 3)
            invalid();
        // A missing minute or second stays 0, so "15" and "15:00" give the same value.
        int v[3] = {0, 0, 0};
        for (qsizetype i = 0; i < t.size(); ++i)
            if ((v[i] = ParseNumber(t[i])) < 0)
                invalid();
        if (v[0] > 23 || v[1] > 59 || v[2] > 59)
            invalid();
        return (v[0] * 3600.0 + v[1] * 60.0 + v[2]) / 86400.0;
    };
    const QString t = text.trimmed();
    // Only the first blank splits the text: the date part has none, and the remainder, trimmed, is
    // the time.
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    const QString datePart = blank < 0 ? t : t.left(blank);
    TDateTime date = 0;
    try {
        date = RegionalStrToDate(datePart, locale);
    } catch (const EConvertError &) {
        // Text that is not a date is taken as a time alone only when it has no blank; that time
        // then lands on day 0.
        if (blank >= 0 || t.isEmpty())
            invalid();
        return time(t);
    }
    if (blank < 0)
        return date;
    // Day counts before 30 December 1899 are negative with a positive time fraction written after the sign.
    const TDateTime hours = time(t.mid(blank + 1).trimmed());
    return date < 0 ? date - hours : date + hours;
}

TDateTime ShortTimeOf(TDateTime value)
{
    // trunc keeps the sign of the day count, and the fraction is rebuilt from hours and minutes
    // only: 07:30:59 on day 10 gives 10 + 0.3125.
    const double day = std::trunc(value);
    const QTime t = PdvDateTime::ToQTime(value);
    const double frac = (t.hour() * 3600.0 + t.minute() * 60.0) / 86400.0;
    return value < 0 ? day - frac : day + frac;
}

int MonthOfDate(TDateTime date)
{
    // 0 is 30 December 1899; a day count beyond any calendar has no month.
    if (date == 0)
        return 12;
    // A count beyond any calendar gives an invalid QDate and so month 0, for which the name
    // functions return empty text.
    const QDate d = PdvDateTime::ToQDate(date);
    return d.isValid() ? d.month() : 0;
}

QString ShortMonthName(int month)
{
    if (month < 1 || month > 12)
        return {};
    // Some regional data ends the abbreviation with a dot ("dez."); the names the shops' machines give, and
    // the daily log's month folders, have none ("dez").
    QString name = QLocale().monthName(month, QLocale::ShortFormat);
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

QString LongMonthName(int month)
{
    if (month < 1 || month > 12)
        return {};
    return QLocale().monthName(month, QLocale::LongFormat);
}

QString ShortMonthNameOf(TDateTime date)
{
    return ShortMonthName(MonthOfDate(date));
}

QString LongMonthNameOf(TDateTime date)
{
    return LongMonthName(MonthOfDate(date));
}
