#pragma once

#include "engine/MpvHookServer.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <utility>

struct mpv_handle;
struct mpv_event;

// What libmpv is about to open and must not, whichever way it got there
// (the queue, a playlist or folder libmpv lists itself, an edit list, a
// protocol wrapper):
// - an address longer than any request can carry (LongAddressRefusal);
// - a local name that is no file to play, a pipe or a device, which would
//   hold libmpv's reading for good (the window's quit with it);
// - a playlist libmpv has already opened since the player's last open: two
//   lists that name each other would be opened again and again.
//
// Served at "on_load" before any other handler, on a thread of its own: the
// address libmpv was about to open is replaced by one that fails at once, so
// the entry ends with an error and the playlist moves on; the engine names
// the reason kept here when it reports the failure.
class OpenRefusal
{
public:
    OpenRefusal();
    OpenRefusal(const OpenRefusal &) = delete;
    OpenRefusal &operator=(const OpenRefusal &) = delete;

    // Serves the hook of `core`, an initialised handle, until stop().
    bool start(mpv_handle *core);
    void stop();

    // The player replaces libmpv's playlist: the lists opened before may be
    // opened again.
    void noteNewPlaylist() { ++playlist_; }

    // Why `address` (as libmpv was given it) was refused; empty when it was
    // not. Each reason is told once.
    QString takeReason(std::string_view address);
    QString takeReason(const QString &address);

    // Why a list met again is not opened, in Korean.
    static QString listOpenedAgainReason();

private:
    void refuse(mpv_handle *client);
    void noteFileEvent(const mpv_event *event);
    // Why `address` must not be opened; empty when it may.
    QString judge(std::string_view address) const;
    void keepReason(std::size_t address, const QString &reason);

    MpvHookServer server_;
    std::atomic<unsigned> playlist_{0};
    // The hook thread's own: the lists libmpv opened since the playlist was
    // replaced (by the hashes of their addresses), the entry whose load is
    // under way and its address.
    unsigned seenPlaylist_ = 0;
    std::unordered_set<std::size_t> openedLists_;
    long long loadingEntry_ = -1;
    std::size_t loadingAddress_ = 0;
    // The latest reasons, by the hash of the refused address.
    std::mutex reasonsMutex_;
    std::deque<std::pair<std::size_t, QString>> reasons_;
};
