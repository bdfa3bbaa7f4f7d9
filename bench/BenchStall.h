#pragma once

// Shared by the bench probes: the GUI thread's longest stall, and running
// the event loop until something is done.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace bench {

// Measures the GUI thread's longest stall while it runs.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0)
                worstNs_ = std::max(worstNs_, now - last_ - 1000000);
            last_ = now;
        });
    }
    void start()
    {
        worstNs_ = 0;
        last_ = -1;
        clock_.start();
        timer_.start();
    }
    double stopMs()
    {
        timer_.stop();
        return double(std::max<qint64>(0, worstNs_)) / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 worstNs_ = 0;
};

// Runs the event loop until done() or the time limit; false on the limit.
inline bool runUntil(const std::function<bool()> &done, int limitMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

} // namespace bench
