#include "engine/MpvHookServer.h"

#include <mpv/client.h>

MpvHookServer::MpvHookServer(const char *clientName, const char *hook, int priority, Handler handler,
                             FileEvents fileEvents)
    : clientName_(clientName)
    , hook_(hook)
    , priority_(priority)
    , handler_(std::move(handler))
    , fileEvents_(std::move(fileEvents))
{
}

MpvHookServer::~MpvHookServer()
{
    stop();
}

bool MpvHookServer::start(mpv_handle *core)
{
    if (client_ || !core)
        return false;
    client_ = mpv_create_client(core, clientName_);
    if (!client_)
        return false;
    // Only the hook and the end of the core wake this thread, and the
    // files' starts and ends when they are asked for.
    for (int id = MPV_EVENT_SHUTDOWN + 1; id <= MPV_EVENT_HOOK; ++id) {
        const bool file = id == MPV_EVENT_START_FILE || id == MPV_EVENT_END_FILE;
        mpv_request_event(client_, static_cast<mpv_event_id>(id), id == MPV_EVENT_HOOK || (file && fileEvents_));
    }
    if (mpv_hook_add(client_, 0, hook_, priority_) < 0) {
        mpv_destroy(client_);
        client_ = nullptr;
        return false;
    }
    stopping_ = false;
    thread_ = std::thread([this] { serve(); });
    return true;
}

void MpvHookServer::stop()
{
    if (!thread_.joinable())
        return;
    {
        // The thread may have let go of the handle already, at the core's end.
        const std::lock_guard<std::mutex> lock(clientMutex_);
        stopping_ = true;
        if (client_)
            mpv_wakeup(client_);
    }
    thread_.join();
}

void MpvHookServer::serve()
{
    while (!stopping_) {
        mpv_event *event = mpv_wait_event(client_, -1);
        if (event->event_id == MPV_EVENT_SHUTDOWN)
            break;
        if ((event->event_id == MPV_EVENT_START_FILE || event->event_id == MPV_EVENT_END_FILE) && fileEvents_)
            fileEvents_(event);
        if (event->event_id != MPV_EVENT_HOOK)
            continue;
        const auto *hook = static_cast<mpv_event_hook *>(event->data);
        handler_(client_);
        // A load waits here until the hook is answered, whatever happened.
        mpv_hook_continue(client_, hook->id);
    }
    // libmpv drops the hook with the handle, so no load is left waiting on it.
    const std::lock_guard<std::mutex> lock(clientMutex_);
    mpv_destroy(client_);
    client_ = nullptr;
}
