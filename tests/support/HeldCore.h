#pragma once

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct mpv_handle;

namespace quenlark::test {

// Holds libmpv's core busy, as a long command does (a large lyrics file
// loaded beside a song as its subtitle, a slow disk): libmpv runs "loadlist"
// with its core locked, and a list that is a named pipe keeps it reading
// until the pipe's writer closes. Every call that waits for the core (a
// property read, a checked command) waits until release(); events already
// queued, asynchronous requests and the player's own timers go on.
//
// A watchdog releases the core after `limitMs` in any case, so a test whose
// window does wait (the fault such a test looks for) fails instead of
// hanging.
class HeldCore
{
public:
    explicit HeldCore(mpv_handle *handle, int limitMs = 20000);
    ~HeldCore();
    HeldCore(const HeldCore &) = delete;
    HeldCore &operator=(const HeldCore &) = delete;

    // True once libmpv reads the pipe, that is holds its core; poll it
    // (QTRY_VERIFY) after construction.
    bool held();
    // Ends the list: libmpv's core is free again.
    void release();

private:
    void closeWriter();

    QTemporaryDir dir_;
    QByteArray pipe_;
    std::atomic<int> writer_{-1};
    std::thread watchdog_;
    std::mutex mutex_;
    std::condition_variable releaseAsked_;
    bool releasing_ = false;
};

} // namespace quenlark::test
