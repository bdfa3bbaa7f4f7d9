#pragma once

#include <functional>

struct mpv_handle;

// The end of libmpv handles the player is done with, on threads of their own.
// Ending a handle waits for libmpv's threads, and one that reads from a
// server that stopped answering (a hung share) holds that wait for as long as
// the server's time-out, up to a minute: the window that closes must not wait
// for it. The process waits a bounded time for the teardowns at its end.
class EngineTeardown
{
public:
    // Runs `first` (the handle's own last steps: stop, release the audio
    // device, let go of its other client handles), then destroys `handle`,
    // on a thread of its own; returns at once.
    static void start(mpv_handle *handle, std::function<void()> first);

    // Teardowns not finished yet.
    static int pending();
    // Waits up to timeoutMs for every teardown to finish; true when none is
    // left.
    static bool waitForAll(int timeoutMs);
};
