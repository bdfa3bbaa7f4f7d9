#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <string_view>

// Judges an address longer than any request can carry, whichever way it
// reached libmpv (the queue, a playlist file libmpv opens itself, a web
// video's list) and whatever wraps it. libavformat copies the address it
// requests into a buffer of 4096 bytes: the server would be asked for the
// first 4,095 of them, another file or none, while libmpv's core spends its
// time on the megabytes. What libmpv hands on is looked at, not the wrapper:
// "ytdl://", "slice://…@", "archive://" and the parts of an "edl://" list
// are taken off or apart, and whatever follows "ffmpeg://" or "lavf://" goes
// to libavformat as it is, any protocol. Local paths, "memory://" data and
// the like are not addresses.
//
// OpenRefusal serves it at "on_load", before anything opens the address.
class LongAddressRefusal
{
public:
    // The longest address, in bytes of UTF-8, libavformat sends whole.
    static constexpr std::size_t kLongestAddressBytes = 4095;

    // What an address finally opens, after its wrappers: an address for a
    // protocol (network, device, or anything libavformat is handed), or a
    // local file's path.
    struct Target
    {
        std::string_view text; // a local path as libmpv reads it (a "file://" one decoded)
        bool local = false;
    };
    // Calls `visit` for each target of `address` (UTF-8), in order; false
    // when the address cannot be taken apart as libmpv would (an edit list
    // libmpv would not read), with the targets found so far visited. The
    // views stay valid during the call only.
    static bool forEachTarget(std::string_view address, const std::function<void(const Target &)> &visit);

    // Whether `address` is, or wraps, a protocol's address longer than
    // kLongestAddressBytes. An edit list that cannot be taken apart counts
    // when it is that long itself and names a protocol anywhere.
    static bool refuses(std::string_view utf8);
    static bool refuses(const QString &address);
    // Why such an address does not play, in Korean.
    static QString reason();
};
