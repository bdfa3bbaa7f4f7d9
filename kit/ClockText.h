#pragma once

#include <QString>

// How a view writes a play time as a clock. Views differ in two rules that the
// user sees: whether seconds are cut or rounded, and whether an hour gets its
// own field ("1:02:05") or the minutes keep counting ("62:05").
struct ClockStyle
{
    enum Rounding { Truncate, HalfAwayFromZero };
    enum Layout { HoursWhenNeeded, MinutesOnly };

    Rounding rounding = Truncate;
    Layout layout = HoursWhenNeeded;
    int minuteDigits = 2; // width the minutes are padded to with "0" when there is no hour field
};

// The one clock formatter of the views: "mm:ss", or "h:mm:ss" from one hour on
// (hours unpadded). Negative, NaN and absurdly large times are clamped, so no
// view shows a broken clock.
QString formatClock(double seconds, const ClockStyle &style = {});
