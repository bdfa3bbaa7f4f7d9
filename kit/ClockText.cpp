#include "kit/ClockText.h"

#include <algorithm>
#include <cmath>

QString formatClock(double seconds, const ClockStyle &style)
{
    // NaN and negative times read as zero; the upper bound keeps the integer
    // conversion defined for any input.
    double value = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, 9.0e15);
    value = style.rounding == ClockStyle::HalfAwayFromZero ? std::round(value) : std::trunc(value);
    const qint64 total = static_cast<qint64>(value);

    const qint64 hours = style.layout == ClockStyle::HoursWhenNeeded ? total / 3600 : 0;
    const qint64 minutes = (total - hours * 3600) / 60;
    const qint64 secs = total % 60;
    if (hours > 0) {
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(secs, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2")
        .arg(minutes, style.minuteDigits, 10, QLatin1Char('0'))
        .arg(secs, 2, 10, QLatin1Char('0'));
}
