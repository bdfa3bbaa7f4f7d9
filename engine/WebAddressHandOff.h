#pragma once

#include "engine/MpvHookServer.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class QTemporaryDir;
struct mpv_handle;

// Keeps a page's address off yt-dlp's command line, which every user of the
// machine can read: its password, and its query, whose values may be
// secrets whatever they are called (a signed token, a signature). libmpv's
// web-video hook appends the address to the program's arguments; that
// program is our runner (the hook is told so as the engine starts, whichever
// way an address comes in later), and every address the hook takes is
// written to a file only the user can read, the hook being given a reference
// to it ("ytdl://quenlark-web-ref:<file>") in its place. The runner reads the
// file, removes it and gives yt-dlp the address through a pipe. "path"
// keeps the real address, so nothing else changes.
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
    // Whether libmpv's hook may take the file `client` is opening: not when
    // the file is loaded with "ytdl=no" (the player's own headers).
    static bool hookIsOn(mpv_handle *client);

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
