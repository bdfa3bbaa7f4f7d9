#include "base/HttpHeaders.h"

#include "base/WebAddress.h"

#include <QRegularExpression>

namespace {

// RFC 9110 token characters.
bool isTokenChar(QChar c)
{
    if (c.unicode() > 0x7e || c.unicode() <= 0x20)
        return false;
    static const QString separators = QStringLiteral("\"(),/:;<=>?@[\\]{}");
    return !separators.contains(c);
}

bool isToken(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

} // namespace

namespace HttpHeaderFields {

bool isAcceptable(const HttpHeader &header)
{
    if (!isToken(header.name))
        return false;
    for (const QChar c : header.value) {
        // Tab is allowed inside field values; every other control character
        // (CR and LF above all) would end the field and start a new one.
        if (c == QLatin1Char(',') || (c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

QString loadOption(const HttpHeaders &headers, bool *ok)
{
    *ok = true;
    if (headers.isEmpty())
        return {};
    QStringList fields;
    for (const HttpHeader &header : headers) {
        if (!isAcceptable(header)) {
            *ok = false;
            return {};
        }
        fields << header.name + QStringLiteral(": ") + header.value.trimmed();
    }
    // libmpv's "%bytes%" quoting keeps the commas that separate the fields
    // out of the option list's own comma splitting.
    const QString list = fields.join(QLatin1Char(','));
    // libavformat would follow a redirect and send the headers along to
    // wherever it points: for a file with headers it follows none. The player
    // resolves redirects itself before (StreamResolver), on its own terms.
    const QString noRedirects = QStringLiteral("max_redirects=0");
    // The headers go with every request made for the file, and a file can
    // name other addresses: an HLS or DASH list its segments, keys and
    // variants, an EDL its parts, each possibly on another server (what the
    // server serves decides that, whatever the file is called). So such a file
    // may open nothing beyond itself: it fails instead of carrying the
    // credential to an address no one checked. A plain media file opens
    // nothing else and plays, ranged re-requests included (those are its own).
    // Nor is such a file a web page for yt-dlp, which libmpv's web-video hook
    // would run on it once it fails: yt-dlp would ask the server without the
    // credential, and its "401" would stand for the file's real reason.
    return QStringLiteral("http-header-fields=%") + QString::number(list.toUtf8().size()) + QLatin1Char('%') + list
        + QStringLiteral(",stream-lavf-o=%") + QString::number(noRedirects.size()) + QLatin1Char('%')
        + noRedirects + QLatin1Char(',') + QLatin1String(kReferencesOption) + QStringLiteral("=no,")
        + QLatin1String(WebAddress::kHookOption) + QStringLiteral("=no");
}

bool isCredentialName(const QString &name)
{
    static const QRegularExpression credential(
        QStringLiteral("^cookie$|auth|key|secret|token|session|passw|signature"),
        QRegularExpression::CaseInsensitiveOption);
    return credential.match(name.trimmed()).hasMatch();
}

HttpHeader basicAuthorization(const QString &user, const QString &password)
{
    const QByteArray credentials = (user + QLatin1Char(':') + password).toUtf8();
    return {QStringLiteral("Authorization"),
            QStringLiteral("Basic ") + QString::fromLatin1(credentials.toBase64())};
}

HttpHeader bearerAuthorization(const QString &token)
{
    return {QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token};
}

} // namespace HttpHeaderFields
