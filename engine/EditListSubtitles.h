#pragma once

#include "engine/MpvHookServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

struct mpv_handle;

// An edit list ("edl://..." or a file that begins "# mpv EDL v0") makes
// libmpv open the files it names itself, a subtitle among them
// ("clip.mp4;!new_stream;!track_meta,lang=ko;long.srt"), past the checks
// every other subtitle passes. So at each load the list is read first: each
// text subtitle it names passes SubtitleBounds, and the list libmpv opens
// names the bounded copy instead (an "edl://" address, its other parts as
// they were, made absolute where the list was a file); the cuts are told as
// for a file beside the video. A list that names a subtitle that is refused
// (too large, unreadable), one that cannot be read ahead (on the network,
// behind another protocol), something that is not a regular file, or lists
// nested too deep, does not play: the entry fails at once and the engine
// names the reason. Lists named by the list are read the same way.
//
// Served at "on_load" on a client handle and a thread of its own: a load
// never waits for the GUI thread.
class EditListSubtitles
{
public:
    using Notice = std::function<void(const QString &message)>;

    // How deep lists may name lists.
    static constexpr int kMaxDepth = 8;

    explicit EditListSubtitles(Notice notice);
    EditListSubtitles(const EditListSubtitles &) = delete;
    EditListSubtitles &operator=(const EditListSubtitles &) = delete;

    // Serves the hook of `core`, an initialised handle, until stop().
    bool start(mpv_handle *core);
    void stop();

    struct Checked
    {
        enum class Verdict { NotAList, AsIs, Bounded, Refused };
        Verdict verdict = Verdict::NotAList;
        QByteArray address; // what libmpv is to open, when Bounded
        QString reason;     // Korean, when Refused
        QStringList notices; // the cuts made, in Korean
    };
    // Reads the edit list `address` names (an "edl://" address, or an edit
    // list file by its path or "file://" address) and the files it names.
    // Reads the disk and may write copies: call it off the GUI thread.
    static Checked check(const QByteArray &address);

    // Why the entry `path` (libmpv's "path") was refused, once; empty when
    // it was not.
    static QString takeRefusal(const QString &path);

private:
    void onLoad(mpv_handle *client);

    Notice notice_;
    MpvHookServer server_;
};
