#pragma once

// The GUI thread's stalls as the benchmarks see them: how late a 1 ms timer
// fires, and the GUI thread's own CPU time meanwhile (on a loaded machine a
// stall with little CPU is the scheduler's, not the player's work).

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>

#include <sys/resource.h>

namespace bench {

// The CPU time of the whole process (every thread), in seconds.
inline double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The monotonic clock in seconds, the clock `perf record -k CLOCK_MONOTONIC`
// stamps its samples with: marks a harness prints let a profile be cut to a step.
inline double monotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// How late a 1 ms timer fires on the GUI thread: its longest stall, and the
// GUI thread's own CPU time within that stall (on a loaded machine a stall
// with little CPU is the scheduler's, not the page's work).
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            if (now - last_ > worst_) {
                worst_ = now - last_;
                worstCpu_ = cpu - lastCpu_;
                worstEnd_ = monotonicSeconds();
            }
            worstCpuAny_ = std::max(worstCpuAny_, cpu - lastCpu_);
            last_ = now;
            lastCpu_ = cpu;
        });
    }
    void start()
    {
        worst_ = worstCpu_ = worstCpuAny_ = 0;
        clock_.start();
        last_ = 0;
        lastCpu_ = threadCpuNs();
        timer_.start(1);
    }
    void stop() { timer_.stop(); }
    double worstMs() const { return worst_ / 1e6; }
    // The GUI thread's CPU time in its longest stall, and the most CPU it
    // spent between two ticks at all.
    double worstCpuMs() const { return worstCpu_ / 1e6; }
    double worstCpuAnyMs() const { return worstCpuAny_ / 1e6; }
    // When the longest stall ended, on the monotonic clock (see monotonicSeconds()).
    double worstEndSeconds() const { return worstEnd_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 lastCpu_ = 0;
    qint64 worst_ = 0;
    qint64 worstCpu_ = 0;
    qint64 worstCpuAny_ = 0;
    double worstEnd_ = 0;
};

} // namespace bench
