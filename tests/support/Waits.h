#pragma once

#include <QSignalSpy>
#include <QTimer>

namespace quenlark::test {

// Upper bound for waits on events that come "soon": generous enough for a
// machine ten times slower and busy; passing runs never wait for it. (The
// sanitizer build on eight cores loaded to twenty has taken just over 30 s
// for one subtitle reload.)
constexpr int kEventPatienceMs = 60000;

// Runs the event loop until a timer of intervalMs, started now, has fired.
// Timers fire in the order they come due, so a product timer of at most that
// interval (an injected short timing) that was armed before this call has
// fired by then. Tests that prove something does not happen after such a step
// wait on this instead of guessing a time. The margin covers coarse timers,
// which may fire up to 5 % late.
// Check state after it; do not act after it to beat a later product timer:
// after a stall every timer that came due fires in one go before this
// returns. A step that must come between two timers is taken from a timer's
// own slot instead.
inline bool waitPastInterval(int intervalMs)
{
    QTimer marker;
    marker.setSingleShot(true);
    marker.setTimerType(Qt::PreciseTimer);
    QSignalSpy fired(&marker, &QTimer::timeout);
    marker.start(intervalMs + intervalMs / 20 + 1);
    return fired.wait(intervalMs + kEventPatienceMs);
}

} // namespace quenlark::test
