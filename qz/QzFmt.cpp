#include "qz/QzFmt.h"

#include "platform/PdvUtil.h"
#include "qz/QzTypes.h"

#include <QDate>
#include <QTime>
#include <cmath>

QString FormatFloatMask(const QString &mask, double value, const QLocale &locale)
{
    // "%" (outside quotes) shows the value as a percentage; the mask engine writes the sign as it stands.
    bool percent = false;
    QChar quote;
    for (QChar c : mask) {
        if (!quote.isNull())
            quote = c == quote ? QChar() : quote;
        else if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            quote = c;
        else if (c == QLatin1Char('%'))
            percent = true;
    }
    const QString group = locale.groupSeparator();
    return FormatarNumeroMascara(mask, percent ? value * 100 : value, locale.decimalPoint().at(0),
                                 group.isEmpty() ? QChar() : group.at(0));
}

const QLocale &NotacaoComandos()
{
    static const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    return brasil;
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

// The day count of a TDateTime as a date, 0 included (30 December 1899). A count beyond any calendar
// (or not a number) has no date; converting it to an integer would overflow.
QDate DayOf(TDateTime value)
{
    if (value == 0)
        return QDate(1899, 12, 30);
    return PdvDateTime::ToQDate(value);
}

} // namespace

QString DateToText(TDateTime date)
{
    const QDate d = DayOf(date);
    if (!d.isValid())
        return {};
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
