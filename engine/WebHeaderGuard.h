#pragma once

#include "engine/MpvHookServer.h"
#include "engine/WebAddressHandOff.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

struct mpv_handle;

// Keeps the headers libmpv's web-video hook hands on from carrying a page's
// secrets to another server. yt-dlp answers with the headers a video wants
// (its "http_headers"); libmpv's hook sets its Referer and Cookie for the
// file, and libavformat sends them with every request of it: each HLS
// segment, wherever it is, and every redirect, wherever it leads. The
// Referer yt-dlp gives is the page's address as the user gave it: user name,
// password and token included.
//
// So a Referer is cut to the page's origin ("http://host:port/"), as
// browsers send it to other sites, and a Cookie leaves the headers for
// libavformat's "cookies" option, which sends each cookie, on every request,
// only to the host (and port) it is kept to: the page's. libavformat takes a
// host whose name ends in that one's for the same. The page address libmpv's
// hook hands an RTMP server is cut to its origin too.
//
// Served right after libmpv's hook at both turns at which it takes an
// address ("on_load" for "ytdl://" addresses, "on_load_fail" for the
// others), before the streams are opened, on client handles and threads of
// their own (a load never waits for the GUI thread).
class WebHeaderGuard
{
public:
    WebHeaderGuard();
    WebHeaderGuard(const WebHeaderGuard &) = delete;
    WebHeaderGuard &operator=(const WebHeaderGuard &) = delete;

    // Serves the hooks of `core`, an initialised handle, until stop().
    bool start(mpv_handle *core);
    // Returns once the threads have let go of their handles; call it before
    // the core handle is destroyed.
    void stop();

    // The header fields ("Name: value") libmpv may send with every request
    // of a video: no Cookie, a Referer cut to its origin.
    static QStringList guardedFields(const QStringList &fields);
    // libavformat's options for the streams of a video found on `page`
    // ("stream-lavf-o"), given the header fields yt-dlp asked for: the
    // cookies of their Cookie fields added, each kept to the page's host
    // (none when the page has no host); a page address for RTMP cut to its
    // origin.
    static QVariantMap guardedStreamOptions(const QVariantMap &options, const QStringList &fields,
                                            const QString &page);

private:
    static void guard(mpv_handle *client, bool onlyPrefixed);

    MpvHookServer onLoad_;
    MpvHookServer onLoadFail_;
    // Keeps the same secrets off yt-dlp's command line; served alongside.
    WebAddressHandOff handOff_;
};
