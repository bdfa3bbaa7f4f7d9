#pragma once

#include "engine/MpvHookServer.h"
#include "engine/WebAddressHandOff.h"

#include <QString>
#include <QStringList>

struct mpv_handle;

// Keeps the headers libmpv's web-video hook hands on from carrying a page's
// secrets to another server. yt-dlp answers with the headers a video wants
// (its "http_headers"); libmpv's hook sets its Referer and Cookie for the
// file's streams, wherever they are. The Referer yt-dlp gives is the page's
// address as the user gave it: user name, password and token included.
//
// Served at "on_load_fail", after libmpv's hook has set the headers and
// before the streams are opened, on a client handle and a thread of its own
// (a load never waits for the GUI thread). A Referer loses its user
// information always, and is cut to the page's origin for streams on
// another origin, as browsers send it; a Cookie goes to the page's origin
// alone.
class WebHeaderGuard
{
public:
    WebHeaderGuard();
    WebHeaderGuard(const WebHeaderGuard &) = delete;
    WebHeaderGuard &operator=(const WebHeaderGuard &) = delete;

    // Serves the hook of `core`, an initialised handle, until stop().
    bool start(mpv_handle *core);
    // Returns once the thread has let go of its handle; call it before the
    // core handle is destroyed.
    void stop();

    // The header fields ("Name: value") to send to the `streams` of a video
    // found on `page`.
    static QStringList guardedFields(const QStringList &fields, const QString &page, const QStringList &streams);
    // The addresses libmpv will open for "stream-open-filename": the address
    // itself, or each part of an "edl://" list.
    static QStringList streamAddresses(const QString &streamOpenFilename);

private:
    static void guard(mpv_handle *client);

    MpvHookServer server_;
    // Keeps the same secrets off yt-dlp's command line; served alongside.
    WebAddressHandOff handOff_;
};
