#pragma once

#include "engine/MpvHookServer.h"

#include <QString>

#include <atomic>
#include <memory>

class QTemporaryDir;
struct mpv_handle;

// Keeps a page's password or token off yt-dlp's command line, which every
// user of the machine can read. libmpv's web-video hook appends the address
// to the program's arguments; when that program is our runner, an address
// with secrets is written to a file only the user can read, and the hook is
// given a reference to it ("ytdl://quenlark-web-ref:<file>") in its place.
// The runner reads the file, removes it and gives yt-dlp the address through
// a pipe. "path" keeps the real address, so nothing else changes.
//
// Served at "on_load_fail" before libmpv's hook, on a thread of its own.
class WebAddressHandOff
{
public:
    WebAddressHandOff();
    ~WebAddressHandOff();
    WebAddressHandOff(const WebAddressHandOff &) = delete;
    WebAddressHandOff &operator=(const WebAddressHandOff &) = delete;

    // The runner's file name, beside the program.
    static QString runnerName();
    // Whether `address` is a web address with a password or a token-like query.
    static bool carriesSecrets(const QString &address);

    bool start(mpv_handle *core);
    void stop();

private:
    void handOff(mpv_handle *client);
    QString writeReference(const QString &address);

    MpvHookServer server_;
    std::unique_ptr<QTemporaryDir> folder_; // the hook thread's alone
    std::atomic_int next_{0};
};
