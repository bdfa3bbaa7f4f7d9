#pragma once

#include <QString>
#include <QUrl>

// The one rule for an address that a server's listing names as a file to
// play. libmpv opens whatever it is handed ("file:", "edl:", "lavf:", ...),
// so a listing could otherwise make the player read a local file: only
// http(s) addresses within the listing's reach are taken, anything else is
// dropped (and not shown).
namespace ListedAddress {

enum class Reach {
    // The server that answered the listing: same scheme, host and port (a
    // WebDAV folder names its own files).
    Origin,
    // That server, or https on any host: a cloud drive's API hands out
    // download addresses on hosts of its own choosing, always over https.
    OriginOrHttps,
};

// `listed` resolved against `server` (the listing request's address), or an
// empty URL when the result is not an http(s) address within `reach`.
QUrl accept(const QString &listed, const QUrl &server, Reach reach);

} // namespace ListedAddress
