#pragma once

#include <QDateTime>

// Days since 30 December 1899, the fraction being the time of day; 0 means "not set".
using TDateTime = double;

namespace PdvDateTime {

// Local wall-clock date-time to the day count; an invalid QDateTime gives 0.
TDateTime FromQDateTime(const QDateTime &dt);
TDateTime FromQDate(const QDate &d);
// The day count back to a local date-time (millisecond precision); 0 gives an invalid QDateTime.
QDateTime ToQDateTime(TDateTime value);
QDate ToQDate(TDateTime value);
QTime ToQTime(TDateTime value);
TDateTime Now();

} // namespace PdvDateTime
