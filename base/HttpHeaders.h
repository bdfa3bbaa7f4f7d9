#pragma once

#include <QList>
#include <QString>

// HTTP header fields that travel with one file the engine loads, so that
// credentials reach a server (WebDAV, cloud drives) without being written into
// the address: "path", the playlist, titles and logs keep the bare address.
// Held in memory only; never logged, never saved with a playlist.
struct HttpHeader
{
    QString name;  // e.g. "Authorization"
    QString value; // e.g. "Basic dXNlcjpwYXNz"

    friend bool operator==(const HttpHeader &a, const HttpHeader &b)
    {
        return a.name == b.name && a.value == b.value;
    }
};

using HttpHeaders = QList<HttpHeader>;

namespace HttpHeaderFields {

// Whether libmpv can carry the header unchanged: the name is an HTTP token
// and the value holds no "," (libmpv splits its header list at commas) and no
// line break or other control character.
bool isAcceptable(const HttpHeader &header);

// libmpv's per-file options carrying the headers ("http-header-fields=...")
// and forbidding libavformat to follow any redirect with them
// ("stream-lavf-o=max_redirects=0") or to open any address the file names
// ("access-references=no": HLS and DASH lists, EDL), and keeping libmpv's
// web-video hook from handing the file to yt-dlp ("ytdl=no"), or an empty
// string for no headers. *ok turns false, and the result is empty, when one of them is
// not acceptable.
QString loadOption(const HttpHeaders &headers, bool *ok);

// The libmpv option loadOption turns off for a file with headers; libmpv's
// log says "due to --access-references=no" when the file wanted another
// address.
inline constexpr char kReferencesOption[] = "access-references";

// Whether a header of this name carries a credential: Authorization,
// Proxy-Authorization, Cookie, or a name that speaks of a key, secret, token,
// session, password or signature ("Api-Key", "X-Naver-Client-Secret").
// Case-insensitive.
bool isCredentialName(const QString &name);

// "Authorization: Basic base64(user:password)".
HttpHeader basicAuthorization(const QString &user, const QString &password);
// "Authorization: Bearer token".
HttpHeader bearerAuthorization(const QString &token);

} // namespace HttpHeaderFields
