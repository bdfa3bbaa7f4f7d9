#pragma once

#include "engine/MpvHookServer.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class QTemporaryDir;
struct mpv_handle;

// Keeps a page's password or token off yt-dlp's command line, which every
// user of the machine can read. libmpv's web-video hook appends the address
// to the program's arguments; that program is our runner (the hook is told
// so as the engine starts, whichever way an address comes in later), and an
// address with secrets is written to a file only the user can read, the hook
// being given a reference to it ("ytdl://quenlark-web-ref:<file>") in its
// place. The runner reads the file, removes it and gives yt-dlp the address
// through a pipe. "path" keeps the real address, so nothing else changes.
//
// Served at both turns at which libmpv's hook takes an address, just before
// it, on threads of their own: "on_load" for "ytdl://" addresses, and
// "on_load_fail" for web addresses libmpv could not open as media.
class WebAddressHandOff
{
public:
    WebAddressHandOff();
    ~WebAddressHandOff();
    WebAddressHandOff(const WebAddressHandOff &) = delete;
    WebAddressHandOff &operator=(const WebAddressHandOff &) = delete;

    // The runner's file name, and where it is: beside the program (empty
    // when it is not there).
    static QString runnerName();
    static QString runnerPath();
    // Whether `address` (after any "ytdl://") is a web address with a
    // password or a token-like query.
    static bool carriesSecrets(const QString &address);

    // Points libmpv's hook at the runner and serves both turns of `core`.
    bool start(mpv_handle *core);
    void stop();

private:
    void handOff(mpv_handle *client, bool onlyPrefixed);
    QString writeReference(const QString &address);

    MpvHookServer onLoad_;
    MpvHookServer onLoadFail_;
    std::mutex folderMutex_; // the two turns are served on two threads
    std::unique_ptr<QTemporaryDir> folder_;
    std::atomic_int next_{0};
};
