#include "platform/PdvDateTime.h"

#include <cmath>

namespace PdvDateTime {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
} // namespace

TDateTime FromQDate(const QDate &d)
{
    if (!d.isValid())
        return 0;
    return double(kEpoch.daysTo(d));
}

TDateTime FromQDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return 0;
    const double days = double(kEpoch.daysTo(dt.date()));
    return days + double(dt.time().msecsSinceStartOfDay()) / kMsPerDay;
}

QDate ToQDate(TDateTime value)
{
    // Past about 27,000 years either way no date exists to give (and the day count would not fit).
    if (value == 0 || !std::isfinite(value) || std::fabs(value) > 1.0e7)
        return {};
    // Before the epoch the fraction still counts forward from the day's start, as the day count's own rule.
    const double day = std::trunc(value);
    return kEpoch.addDays(qint64(day));
}

QTime ToQTime(TDateTime value)
{
    if (!std::isfinite(value) || std::fabs(value) > 1.0e7)
        return {};
    double frac = std::fabs(value - std::trunc(value));
    qint64 ms = qint64(std::llround(frac * kMsPerDay));
    if (ms >= qint64(kMsPerDay))
        ms = qint64(kMsPerDay) - 1;
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

QDateTime ToQDateTime(TDateTime value)
{
    if (ToQDate(value).isNull())
        return {};
    return QDateTime(ToQDate(value), ToQTime(value));
}

TDateTime Now()
{
    return FromQDateTime(QDateTime::currentDateTime());
}

} // namespace PdvDateTime
