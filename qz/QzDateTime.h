#pragma once

#include "platform/PdvDateTime.h"

#include <QLocale>
#include <QString>

// Flexible date and time entry and month names. The regional settings are those of QLocale() (the
// machine's, unless the application chose another default).

// "5" is the 5th of this month, "0512" the 5th of December of this year, "051226" and "05122026" 5 December
// 2026; any other text goes through the regional short date format. Raises EConvertError for an invalid date.
TDateTime StrToDateEx(const QString &text);
// "7" is 07:00:00, "0730" 07:30:00, "073015" 07:30:15; other text is up to three tokens, hour, minute and
// optional second, separated by the regional time separator (anything after a third separator is ignored).
// Raises EConvertError "'<text>' is not a valid time".
TDateTime StrToTimeEx(const QString &text);
// The same with the formats of the given locale instead of the machine's: the web applications write the dates
// and times of their commands the Brazilian way whatever language the machine was installed in.
TDateTime StrToDateEx(const QString &text, const QLocale &locale);
TDateTime StrToTimeEx(const QString &text, const QLocale &locale);
// A date-time text in the locale's short formats: a date ("15/01/2020"), a date, blanks and a time
// ("15/01/2020 15:00"), or a time alone ("15:00", day 0); the time is hour with optional minute and second.
// Raises EConvertError "'<text>' is not a valid date and time".
TDateTime StrToDateTime(const QString &text, const QLocale &locale);
// The same date, hour and minute; seconds and milliseconds dropped.
TDateTime ShortTimeOf(TDateTime value);
int MonthOfDate(TDateTime date);
// Regional month names for 1 to 12; empty text for any other number.
QString ShortMonthName(int month);
QString LongMonthName(int month);
QString ShortMonthNameOf(TDateTime date);
QString LongMonthNameOf(TDateTime date);

// The regional date and time separators ("/" and ":" on a Brazilian machine).
QChar RegionalDateSeparator();
QChar RegionalTimeSeparator();

// The machine's two-digit-year window: a two-digit year lands within the 100 years starting this many years
// before the current year.
constexpr int kTwoDigitYearWindow = 50;
