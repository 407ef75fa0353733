#pragma once

#include "platform/PdvDateTime.h"

#include <QLocale>
#include <QString>

// Number masks and fixed date and time texts.

// A number with a mask of "#" (optional digit), "0" (required digit), "," (thousands separator), "."
// (decimal separator), "%" (per cent: multiplies by 100) and quoted literals; up to three sections
// separated by ";" (positive, negative, zero). The separators are the regional ones of the given locale.
QString FormatFloatMask(const QString &mask, double value, const QLocale &locale = QLocale());

// The number with the mask and the machine's separators; with a width above 0, PadLeft with blanks to it.
QString FormatNumber(const QString &mask, int width, double value);
QString FormatMoney(int width, double value);    // "#,##0.00"
QString FormatPercent(int width, double value);  // "#,##0.00####%"
QString FormatQuantity(int width, double value); // "#,##0.###"

// The notation the web applications write their commands in, whatever language the machine was installed in:
// Brazilian ("15/01/2020", "15:00", decimal comma and dot thousands separator).
const QLocale &NotacaoComandos();

// "dd/mm/yyyy" whatever the regional settings.
QString DateToText(TDateTime date);
// "hh:mm", and ":ss" when asked (24-hour clock).
QString TimeToText(bool withSeconds, TDateTime time);
