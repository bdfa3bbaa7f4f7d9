#pragma once

#include "engine/EditListSubtitles.h"
#include "engine/MpvHookServer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

struct mpv_handle;

// Loads the subtitle files beside a local video in libmpv's place, so each
// passes SubtitleBounds first (libmpv's own loading would hand it every
// event whole). At each file's "on_load" libmpv's own loading is switched
// off for that file and the files its "sub-auto" would take are found and
// checked; at "on_preloaded", before libmpv picks the tracks, they (or their
// bounded copies) are added as libmpv adds its own: the user's file name as
// the title, the language from the name ("movie.ko.srt": "ko"), and, unless
// a track was chosen for the file, the best of them shown (libmpv shows a
// side-car file before an embedded track, the preferred language first).
//
// A song's side-car files are its lyrics, never subtitles; so is a lyrics
// file (.lrc) beside a video. The subtitle files an edit list names are held
// to the same bounds alongside (EditListSubtitles). Served on client handles
// and threads of their own: a load never waits for the GUI thread.
class SideCarSubtitles
{
public:
    // Told a refusal or a cut, in Korean, on a hook thread.
    using Notice = std::function<void(const QString &message)>;

    explicit SideCarSubtitles(Notice notice);
    // Replaces the notice; returns once no call of the old one is under way.
    void setNotice(Notice notice);
    ~SideCarSubtitles();
    SideCarSubtitles(const SideCarSubtitles &) = delete;
    SideCarSubtitles &operator=(const SideCarSubtitles &) = delete;

    // Serves the hooks of `core`, an initialised handle, until stop().
    bool start(mpv_handle *core);
    void stop();

    // The engine's "sub-auto" as it was last asked for ("fuzzy", "exact",
    // "all" or "no"). Kept here because libmpv puts its global value back
    // at each file's end to what it was at the start, losing a change made
    // while the file played.
    void setMode(const QString &mode);

    // The subtitle files beside `mediaPath` that `mode` loads, in libmpv's
    // order: best first, a name in a preferred language ("movie.ko.srt",
    // `preferred` as libmpv's "slang") before the rest.
    static QStringList find(const QString &mediaPath, const QString &mode, const QStringList &preferred);

private:
    struct Pending
    {
        QString path;  // what libmpv opens: the file or its bounded copy
        QString title; // the user's file name
        QString language;
    };
    void onLoad(mpv_handle *client);
    void onPreloaded(mpv_handle *client);
    void tell(const QString &message);

    Notice notice_;
    std::mutex noticeMutex_; // held while notice_ is called
    std::mutex mutex_;
    QString mode_ = QStringLiteral("fuzzy");
    QList<Pending> pending_; // found at the file's "on_load", added at its "on_preloaded"
    MpvHookServer load_;
    MpvHookServer preloaded_;
    EditListSubtitles editLists_;
};
