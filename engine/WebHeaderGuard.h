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
// password and token included. So a Referer is cut to the page's origin
// ("http://host:port/"), as browsers send it to other sites, and the page
// address libmpv's hook hands an RTMP server is cut to its origin too.
//
// Cookies go nowhere. libavformat keeps every cookie a response sets while a
// file plays (a redirect, an HLS list) and sends one that names no domain to
// every host the file asks next; it sends none of its cookies, those it was
// given included, when the file's headers name a Cookie. So every web file
// gets an empty Cookie field, and yt-dlp's Cookie leaves the headers: with
// libavformat, a cookie cannot go to its own server without going to the
// others as well. The player's own headers (a WebDAV or cloud login) stay
// as they are: such a file opens nothing beyond its own address.
//
// Served right after libmpv's hook at both turns at which it takes an
// address ("on_load" for "ytdl://" addresses and for every other file,
// "on_load_fail" for web addresses libmpv could not open as media), before
// the streams are opened, on client handles and threads of their own (a
// load never waits for the GUI thread).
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

    // What a video found on a page is sent with, from the header fields
    // yt-dlp asked for and the libavformat options of its streams
    // ("stream-lavf-o").
    struct Sent
    {
        // No Cookie but the empty one that keeps libavformat's cookies in,
        // a Referer cut to its origin.
        QStringList fields;
        // A page address for RTMP cut to its origin.
        QVariantMap streamOptions;
    };
    static Sent guarded(const QStringList &fields, const QVariantMap &streamOptions);

    // The header field that keeps libavformat from sending any of its
    // cookies: a Cookie of no value.
    static QString noCookiesField();

private:
    static void guard(mpv_handle *client, bool onlyPrefixed);

    MpvHookServer onLoad_;
    MpvHookServer onLoadFail_;
    // Keeps the same secrets off yt-dlp's command line; served alongside.
    WebAddressHandOff handOff_;
};
