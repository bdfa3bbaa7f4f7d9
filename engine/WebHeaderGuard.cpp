#include "engine/WebHeaderGuard.h"

#include "base/WebAddress.h"
#include "engine/MpvNames.h"
#include "engine/MpvRead.h"

#include <QByteArray>
#include <QUrl>

#include <mpv/client.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kAfterWebVideoHook = MpvHookServer::kWebVideoHookPriority + 60;
const char kFileLocalHeaders[] = "file-local-options/http-header-fields";
const char kFileLocalStreamOptions[] = "file-local-options/stream-lavf-o";
const QLatin1String kCookiesOption{"cookies"};
const QLatin1String kRtmpPageOption{"rtmp_pageurl"};

bool isField(const QString &field, QLatin1String name, QString *value = nullptr)
{
    const qsizetype colon = field.indexOf(QLatin1Char(':'));
    if (colon < 0 || field.left(colon).trimmed().compare(name, Qt::CaseInsensitive) != 0)
        return false;
    if (value)
        *value = field.mid(colon + 1).trimmed();
    return true;
}

// "scheme://host[:port]/", without user information, path or query; empty
// for what has no host (nothing that can be told apart from a secret).
QString originOf(const QString &address)
{
    const QUrl url(WebAddress::withoutYtdlPrefix(address));
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    QUrl origin;
    origin.setScheme(url.scheme());
    origin.setHost(url.host());
    origin.setPort(url.port());
    origin.setPath(QStringLiteral("/"));
    return origin.toString(QUrl::FullyEncoded);
}

// Whether libmpv, opening `stream` (an address, an edit list of
// addresses), asks a host whose "Host" (host[:port]) ends in `host`, as
// libavformat matches a cookie's domain.
bool asksHost(const QString &stream, const QString &host)
{
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        for (qsizetype at = stream.indexOf(scheme, 0, Qt::CaseInsensitive); at >= 0;
             at = stream.indexOf(scheme, at + 1, Qt::CaseInsensitive)) {
            const qsizetype start = at + scheme.size();
            qsizetype end = start;
            while (end < stream.size() && !QStringView(u"/?#;,% \t\r\n").contains(stream.at(end)))
                ++end;
            const QStringView authority = QStringView(stream).mid(start, end - start);
            const QStringView asked = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
            if (asked.endsWith(host, Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

void setNode(mpv_handle *client, const char *name, const QStringList &keys, const QStringList &values, int format)
{
    std::vector<QByteArray> keyBytes;
    std::vector<QByteArray> valueBytes;
    for (qsizetype i = 0; i < values.size(); ++i) {
        valueBytes.push_back(values.at(i).toUtf8());
        if (format == MPV_FORMAT_NODE_MAP)
            keyBytes.push_back(keys.at(i).toUtf8());
    }
    std::vector<mpv_node> items(valueBytes.size());
    std::vector<char *> itemKeys(keyBytes.size());
    for (size_t i = 0; i < valueBytes.size(); ++i) {
        items[i].format = MPV_FORMAT_STRING;
        items[i].u.string = valueBytes[i].data();
        if (format == MPV_FORMAT_NODE_MAP)
            itemKeys[i] = keyBytes[i].data();
    }
    mpv_node_list list{int(items.size()), items.data(), itemKeys.empty() ? nullptr : itemKeys.data()};
    mpv_node node;
    node.format = static_cast<mpv_format>(format);
    node.u.list = &list;
    mpv_set_property(client, name, MPV_FORMAT_NODE, &node);
}

} // namespace

WebHeaderGuard::WebHeaderGuard()
    : onLoad_("header-guard", "on_load", kAfterWebVideoHook, [](mpv_handle *client) { guard(client, true); })
    , onLoadFail_("header-guard-late", "on_load_fail", kAfterWebVideoHook,
                  [](mpv_handle *client) { guard(client, false); })
{
}

QString WebHeaderGuard::noCookiesField()
{
    // libavformat looks for "Cookie: " among the headers, space included.
    return QStringLiteral("Cookie: ");
}

WebHeaderGuard::Sent WebHeaderGuard::guarded(const QStringList &fields, const QVariantMap &streamOptions,
                                             const QString &page, const QString &stream)
{
    Sent sent;
    sent.streamOptions = streamOptions;
    if (sent.streamOptions.contains(kRtmpPageOption))
        sent.streamOptions.insert(kRtmpPageOption, originOf(sent.streamOptions.value(kRtmpPageOption).toString()));
    QStringList cookies;
    for (const QString &field : fields) {
        QString value;
        if (isField(field, QLatin1String("Cookie"), &value)) {
            for (const QString &pair : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const QString cookie = pair.trimmed();
                if (cookie.indexOf(QLatin1Char('=')) > 0)
                    cookies << cookie;
            }
            continue;
        }
        if (!isField(field, QLatin1String("Referer"), &value)) {
            sent.fields << field;
            continue;
        }
        const QString origin = originOf(value);
        if (!origin.isEmpty())
            sent.fields << QStringLiteral("Referer: ") + origin;
    }
    // libavformat compares a cookie's domain with the end of the "Host" it
    // sends: the host, and the port when the address names one.
    const QUrl pageUrl = QUrl(WebAddress::withoutYtdlPrefix(page)).adjusted(QUrl::RemoveUserInfo);
    const QString host = pageUrl.authority(QUrl::FullyEncoded);
    if (cookies.isEmpty() || pageUrl.host().isEmpty() || !WebAddress::isHttp(page) || !asksHost(stream, host)) {
        sent.fields << noCookiesField();
        return sent;
    }
    // libavformat reads each line as a "Set-Cookie" value; one without a
    // path is never sent.
    const QString attributes = QStringLiteral("; domain=%1; path=/").arg(host);
    for (QString &cookie : cookies)
        cookie += attributes;
    const QString already = sent.streamOptions.value(kCookiesOption).toString();
    if (!already.isEmpty())
        cookies.prepend(already);
    sent.streamOptions.insert(kCookiesOption, cookies.join(QLatin1Char('\n')));
    return sent;
}

bool WebHeaderGuard::start(mpv_handle *core)
{
    if (!handOff_.start(core))
        return false;
    if (onLoad_.start(core)) {
        if (onLoadFail_.start(core))
            return true;
        onLoad_.stop();
    }
    handOff_.stop();
    return false;
}

void WebHeaderGuard::stop()
{
    onLoad_.stop();
    onLoadFail_.stop();
    handOff_.stop();
}

void WebHeaderGuard::guard(mpv_handle *client, bool onlyPrefixed)
{
    const QVariantList current = mpvReadNode(client, kFileLocalHeaders).toList();
    QStringList fields;
    for (const QVariant &field : current)
        fields << field.toString();
    // Every file passes here: a name of megabytes (an edit list) is read
    // whole only when the hook has made it.
    char *opened = mpv_get_property_string(client, MpvProperty::StreamOpenFilename);
    const bool web = opened && WebAddress::isHttp(QString::fromUtf8(opened, qsizetype(strnlen(opened, 16))));
    // At "on_load" libmpv's hook has taken only a "ytdl://" address. The
    // headers of any other file are the player's own, given for its server
    // (and the file kept to it); a web file without them gets the field that
    // keeps libavformat's cookies in.
    char *path = mpv_get_property_string(client, MpvProperty::Path);
    const bool prefixed = path && std::strncmp(path, WebAddress::kYtdlPrefix.latin1(), WebAddress::kYtdlPrefix.size()) == 0;
    const QString page = path && (prefixed || !onlyPrefixed) ? QString::fromUtf8(path) : QString();
    mpv_free(path);
    // Nor is a file the hook is off for ("ytdl=no": the player's own
    // headers) the hook's.
    if ((onlyPrefixed && !prefixed) || !WebAddressHandOff::hookIsOn(client)) {
        mpv_free(opened);
        if (onlyPrefixed && fields.isEmpty() && web)
            setNode(client, kFileLocalHeaders, {}, {noCookiesField()}, MPV_FORMAT_NODE_ARRAY);
        return;
    }
    const QString stream = opened ? QString::fromUtf8(opened) : QString();
    mpv_free(opened);
    const QVariantMap options = mpvReadNode(client, kFileLocalStreamOptions).toMap();
    if (current.isEmpty() && !options.contains(kRtmpPageOption) && !web)
        return;
    const Sent sent = guarded(fields, options, page, stream);
    if (sent.fields != fields)
        setNode(client, kFileLocalHeaders, {}, sent.fields, MPV_FORMAT_NODE_ARRAY);
    if (sent.streamOptions != options) {
        QStringList keys;
        QStringList values;
        for (auto it = sent.streamOptions.cbegin(); it != sent.streamOptions.cend(); ++it) {
            keys << it.key();
            values << it.value().toString();
        }
        setNode(client, kFileLocalStreamOptions, keys, values, MPV_FORMAT_NODE_MAP);
    }
}
