/*
 * Runs each handle's teardown on a detached thread and keeps one shared count of those still
 * running, guarded by a single mutex. start raises the count before the thread exists, so pending
 * and waitForAll see the teardown at once. The thread lowers the count and wakes the waiters only
 * after mpv_terminate_destroy returns.
 */
#include "engine/EngineTeardown.h"

#include <mpv/client.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct Running
{
    std::mutex mutex;
    std::condition_variable finished;
    int count = 0;
};

// Never destroyed: a teardown still running when the process ends must not
// find it gone.
Running &running()
{
    static auto *state = new Running;
    return *state;
}

} // namespace

void EngineTeardown::start(mpv_handle *handle, std::function<void()> first)
{
    if (!handle)
        return;
    Running &state = running();
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        ++state.count;
    }
    std::thread([handle, first = std::move(first), &state] {
        if (first)
            first();
        mpv_terminate_destroy(handle);
        const std::lock_guard<std::mutex> lock(state.mutex);
        --state.count;
        state.finished.notify_all();
    }).detach();
}

int EngineTeardown::pending()
{
    Running &state = running();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.count;
}

bool EngineTeardown::waitForAll(int timeoutMs)
{
    Running &state = running();
    std::unique_lock<std::mutex> lock(state.mutex);
    // The predicate covers spurious wakeups; false means teardowns were still running when the
    // time ran out.
    return state.finished.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&state] { return state.count == 0; });
}
