#pragma once

#include "engine/MpvHookServer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

struct mpv_handle;

// Loads the subtitle files beside a local video in libmpv's place, so each
// passes SubtitleBounds first (libmpv's own loading would hand it every
// event whole). The files are those libmpv's "sub-auto" would take, in its
// order: at each file's "on_load" libmpv's own loading is switched off for
// that file and the files are found and checked; at "on_preloaded", before
// libmpv picks the tracks, they are added as it would have added them (same
// title, the language from the name), so the preferred language still wins.
//
// A song's side-car files are its lyrics, never subtitles; so is a lyrics
// file (.lrc) beside a video. Served on client handles and threads of their
// own: a load never waits for the GUI thread.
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

    struct Found
    {
        QString path;
        QString language; // from the name ("movie.ko.srt": "ko"), or empty
    };
    // The subtitle files beside `mediaPath` that `mode` loads, in libmpv's
    // order (best first; `preferred`: the preferred languages, as "slang").
    static QList<Found> find(const QString &mediaPath, const QString &mode, const QStringList &preferred);

private:
    struct Pending
    {
        QString path;  // what libmpv opens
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
    QList<Pending> pending_; // for the file between its two hooks
    MpvHookServer load_;
    MpvHookServer preloaded_;
};
