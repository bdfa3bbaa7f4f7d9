#pragma once

#include "engine/MpvHookServer.h"

#include <QString>

#include <deque>
#include <mutex>
#include <utility>

struct mpv_handle;

// The names of the last entries libmpv began to open, by entry id, read on
// a hook thread as each one opens ("on_load", which libmpv runs after
// announcing the start and before the file can be loaded). The GUI thread
// then knows what a loaded file is called without asking libmpv, which
// answers a plain read only once it is done opening the file; on the thread
// that renders the video such a read can wait for that thread itself.
class StartedEntries
{
public:
    StartedEntries();
    StartedEntries(const StartedEntries &) = delete;
    StartedEntries &operator=(const StartedEntries &) = delete;

    // Serves the hook of `core`, an initialised handle, until stop().
    bool start(mpv_handle *core);
    void stop();

    // The name of entry `id` as libmpv's playlist holds it; empty when it
    // is not among the last ones opened, or when it is a long name (those
    // the engine keeps itself).
    QString nameOf(qint64 id) const;

private:
    void note(mpv_handle *client);

    static constexpr std::size_t kKept = 16;
    mutable std::mutex mutex_;
    std::deque<std::pair<qint64, QString>> entries_; // newest last
    MpvHookServer server_;
};
