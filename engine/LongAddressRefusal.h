#pragma once

#include "engine/MpvHookServer.h"

#include <QString>

#include <cstddef>

struct mpv_handle;

// Refuses a network address longer than any request can carry, whichever
// way it reached libmpv (the queue, a playlist file libmpv opens itself, a
// web video's list). libavformat copies the address it requests into a
// buffer of 4096 bytes: the server would be asked for the first 4,095 of
// them, another file or none, while libmpv's core spends its time on the
// megabytes. Local paths, "memory://" data and the like are not addresses.
//
// Served at "on_load" before any other handler, on a thread of its own: the
// address libmpv was about to open is replaced by one that fails at once,
// so the entry ends with an error and the playlist moves on; the engine
// names the reason when it reports the failure.
class LongAddressRefusal
{
public:
    // The longest address, in bytes of UTF-8, libavformat sends whole.
    static constexpr std::size_t kLongestAddressBytes = 4095;

    LongAddressRefusal();
    LongAddressRefusal(const LongAddressRefusal &) = delete;
    LongAddressRefusal &operator=(const LongAddressRefusal &) = delete;

    // Serves the hook of `core`, an initialised handle, until stop().
    bool start(mpv_handle *core);
    void stop();

    // Whether `address` is a network address (after any "ytdl://") longer
    // than kLongestAddressBytes.
    static bool refuses(const QString &address);
    static bool refuses(const char *utf8, std::size_t bytes);
    // Why such an address does not play, in Korean.
    static QString reason();

private:
    static void refuse(mpv_handle *client);

    MpvHookServer server_;
};
