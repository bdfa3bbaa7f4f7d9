#pragma once

#include "engine/MpvHookServer.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;
struct mpv_handle;

// The text tracks of a local file itself (an MKV's, an MP4's, a WebM's)
// reach libmpv past SubtitleBounds: libmpv reads and converts each event
// whole before its filters can leave one out, and shows a crowd of short
// events as it comes, and the GUI thread's render call waits for both. So a
// track is read ahead before it is shown: at each file's "on_preloaded",
// before libmpv picks the tracks, the text track it would pick is held off
// ("sid" is set to "no" for this file) and read on a worker thread with
// ffmpeg, converted to ASS as libmpv converts it; playback starts at once.
// A track with an event longer than SubtitleBounds::kMaxOwnEventBytes, or
// one that puts more than SubtitleBounds::kMaxShownChars on screen at once,
// stays off with a Korean notice; any other is switched on when the read
// ends, unless the user picked another track meanwhile or another file
// plays. A track the user picks passes the same read first; what was found
// is kept for the file (its path, size and time) so a second pick is
// immediate.
//
// Only regular files are read ahead: a stream, a pipe or a web video is
// left to libmpv's filters (SubtitleBounds::engineEventFilters()).
class OwnTextTracks
{
public:
    // Told a track left off, in Korean, on a hook or worker thread.
    using Notice = std::function<void(const QString &message)>;

    // libmpv's side-car loading runs at this hook too, at priority 0, and
    // may choose a track there: this comes after it.
    static constexpr int kHookPriority = 10;

    // `lookLimitMs`: how long one read may take before the track is left off
    // as not checked (a huge file on a slow disk).
    OwnTextTracks(Notice notice, int lookLimitMs);
    ~OwnTextTracks();
    OwnTextTracks(const OwnTextTracks &) = delete;
    OwnTextTracks &operator=(const OwnTextTracks &) = delete;

    // Replaces the notice; returns once no call of the old one is under way.
    void setNotice(Notice notice);

    // Serves the hook of `core`, an initialised handle, until stop().
    bool start(mpv_handle *core);
    // Ends the reads under way (their ffmpeg is killed) and waits for them;
    // call it before the core handle is destroyed, off the GUI thread.
    void stop();

    enum class Pick {
        Allow,   // not a text track of the file, or one already read and fine
        Refused, // read and left off: `reason` says why
        Later,   // being read: switched on by this class when it is fine
    };
    // The user's choice of track `id` for `property` ("sid" or
    // "secondary-sid"); any choice cancels a track still waiting to be
    // switched on. Never waits.
    Pick pick(const char *property, qint64 id, QString *reason);
    // Track `id` that libmpv shows now for `property`, chosen some other way
    // (libmpv's own cycling): the same answer, where Refused and Later mean
    // the caller is to switch it off at once.
    Pick selected(const char *property, qint64 id, QString *reason);

    // What a read found: nothing (the track may be shown), or why not.
    struct Look
    {
        bool shown = false;
        QString reason;   // Korean, when not shown
        bool kept = true; // false: no verdict to keep (cancelled, timed out)
    };
    // Reads stream `stream` (ffmpeg's index) of `file` with ffmpeg. Blocks
    // until it knows, `limitMs` passes or `cancel` is set: call it off the
    // GUI thread. `track` names the track in the reason.
    static Look look(const QString &file, int stream, const QString &track, int limitMs,
                     const std::atomic_bool &cancel);

private:
    struct Track
    {
        int stream = -1; // ffmpeg's index
        QString name;    // as the subtitle menu shows it
    };
    struct Waiting
    {
        QByteArray property;
        qint64 id = 0;
    };

    void onPreloaded(mpv_handle *client);
    // Starts reading `id` of the current file unless a read of it is under
    // way; mutex_ held.
    void startLook(qint64 id);
    // pick() and selected() alike, once the waiting list is right; mutex_ held.
    Pick judge(const char *property, qint64 id, QString *reason);
    void finish(quint64 generation, const QString &key, qint64 id, const Look &look);
    void tell(const QString &message);

    Notice notice_;
    std::mutex noticeMutex_; // held while notice_ is called
    const int lookLimitMs_;

    // Held while a track is switched on, and while a new file takes the
    // place of the one before: no switch lands on the next file.
    std::mutex switchMutex_;
    std::atomic<quint64> generation_{0}; // counts the files

    std::mutex mutex_; // guards what follows
    QString file_;           // the local file playing, empty for any other
    QString fileKey_;        // its path, size and time
    QHash<qint64, Track> tracks_; // its text tracks, by libmpv's id
    QList<Waiting> waiting_;      // held off until their read ends
    QHash<QString, Look> verdicts_; // by file key and stream
    QSet<QString> reading_;         // file key and stream under way

    std::shared_ptr<std::atomic_bool> cancel_; // of the current file's reads
    std::atomic_bool stopping_{false};
    mpv_handle *writer_ = nullptr; // switches tracks on from the workers
    std::unique_ptr<QThreadPool> pool_;
    MpvHookServer preloaded_;
};
