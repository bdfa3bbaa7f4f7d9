#pragma once

#include "engine/MpvHookServer.h"
#include "engine/OpenRefusal.h"

#include <mutex>

struct mpv_handle;

// Keeps an address of megabytes out of libmpv's web-video script. That
// script reads the address of every file libmpv opens, and the Lua copy it
// makes stays in the script's memory long after the file is gone, until the
// script happens to collect its garbage. Its only use at that point is to
// notice a "ytdl://" address, which a long one is not: for the length of its
// turn it is shown a short stand-in, and the address is put back after it.
//
// Served on two client handles and threads of their own (a load never waits
// for the GUI thread); libmpv runs them one after the other for each load.
class LongNameShield
{
public:
    LongNameShield();
    ~LongNameShield();
    LongNameShield(const LongNameShield &) = delete;
    LongNameShield &operator=(const LongNameShield &) = delete;

    // Serves the hooks of `core`, an initialised handle, until stop().
    bool start(mpv_handle *core);
    // Returns once both threads have let go of their handles; call it before
    // the core handle is destroyed.
    void stop();

    // What the web-video script is shown in place of a long address.
    static const char *standIn();

    // What libmpv is refused to open, served alongside (a network address
    // that long is not shielded but refused).
    OpenRefusal &refusal() { return refusal_; }

private:
    void hide(mpv_handle *client);
    void restore(mpv_handle *client);

    std::mutex mutex_;
    char *hidden_ = nullptr; // the address while the script has its turn; libmpv's copy
    MpvHookServer before_;
    MpvHookServer after_;
    OpenRefusal refusal_;
};
