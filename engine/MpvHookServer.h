#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

struct mpv_handle;
struct mpv_event;

// Serves one libmpv hook on a client handle and a thread of its own, so a
// load that waits on the hook never waits for the GUI thread. The handler
// runs on that thread, with the handle to read and write properties through;
// the load goes on once it returns.
class MpvHookServer
{
public:
    using Handler = std::function<void(mpv_handle *client)>;
    // Told of a file starting and ending (MPV_EVENT_START_FILE,
    // MPV_EVENT_END_FILE), in their order among the hook's turns.
    using FileEvents = std::function<void(const mpv_event *event)>;

    // libmpv's web-video hook, a Lua script, serves "on_load" and
    // "on_load_fail" at its priority 10, which libmpv's Lua layer shifts by
    // -50; lower runs first.
    static constexpr int kWebVideoHookPriority = -40;

    // `priority`: libmpv runs the handlers of one hook lowest first.
    MpvHookServer(const char *clientName, const char *hook, int priority, Handler handler,
                  FileEvents fileEvents = {});
    ~MpvHookServer();
    MpvHookServer(const MpvHookServer &) = delete;
    MpvHookServer &operator=(const MpvHookServer &) = delete;

    // Serves the hook of `core`, an initialised handle, until stop().
    bool start(mpv_handle *core);
    // Returns once the thread has let go of its handle; call it before the
    // core handle is destroyed.
    void stop();

private:
    void serve();

    const char *clientName_;
    const char *hook_;
    int priority_;
    Handler handler_;
    FileEvents fileEvents_;
    mpv_handle *client_ = nullptr; // the thread's; destroyed by it
    std::mutex clientMutex_;      // guards client_ between stop() and the thread's end
    std::thread thread_;
    std::atomic_bool stopping_{false};
};
