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

QStringList WebHeaderGuard::guardedFields(const QStringList &fields)
{
    QStringList kept;
    for (const QString &field : fields) {
        QString value;
        if (isField(field, QLatin1String("Cookie")))
            continue;
        if (!isField(field, QLatin1String("Referer"), &value)) {
            kept << field;
            continue;
        }
        const QString origin = originOf(value);
        if (!origin.isEmpty())
            kept << QStringLiteral("Referer: ") + origin;
    }
    return kept;
}

QVariantMap WebHeaderGuard::guardedStreamOptions(const QVariantMap &options, const QStringList &fields,
                                                 const QString &page)
{
    QVariantMap guarded = options;
    if (guarded.contains(kRtmpPageOption))
        guarded.insert(kRtmpPageOption, originOf(guarded.value(kRtmpPageOption).toString()));
    // libavformat compares a cookie's domain with the end of the "Host" it
    // sends: the host, and the port when the address names one.
    const QUrl pageUrl = QUrl(WebAddress::withoutYtdlPrefix(page)).adjusted(QUrl::RemoveUserInfo);
    const QString host = pageUrl.authority(QUrl::FullyEncoded);
    if (pageUrl.host().isEmpty() || !WebAddress::isHttp(page))
        return guarded;
    // libavformat reads each line as a "Set-Cookie" value; one without a
    // path is never sent.
    const QString attributes = QStringLiteral("; domain=%1; path=/").arg(host);
    QStringList cookies;
    const QString already = guarded.value(kCookiesOption).toString();
    if (!already.isEmpty())
        cookies << already;
    for (const QString &field : fields) {
        QString value;
        if (!isField(field, QLatin1String("Cookie"), &value))
            continue;
        for (const QString &pair : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString cookie = pair.trimmed();
            if (cookie.indexOf(QLatin1Char('=')) > 0)
                cookies << cookie + attributes;
        }
    }
    if (!cookies.isEmpty())
        guarded.insert(kCookiesOption, cookies.join(QLatin1Char('\n')));
    return guarded;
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
    const QVariantMap options = mpvReadNode(client, kFileLocalStreamOptions).toMap();
    if (current.isEmpty() && !options.contains(kRtmpPageOption))
        return;
    // At "on_load" libmpv's hook has taken only a "ytdl://" address; the
    // headers of any other file are the player's own, given for its server.
    char *path = mpv_get_property_string(client, MpvProperty::Path);
    const bool prefixed = path && std::strncmp(path, WebAddress::kYtdlPrefix.latin1(), WebAddress::kYtdlPrefix.size()) == 0;
    const QString page = path && (prefixed || !onlyPrefixed) ? QString::fromUtf8(path) : QString();
    mpv_free(path);
    if (onlyPrefixed && !prefixed)
        return;
    QStringList fields;
    for (const QVariant &field : current)
        fields << field.toString();
    const QStringList guarded = guardedFields(fields);
    if (guarded != fields)
        setNode(client, kFileLocalHeaders, {}, guarded, MPV_FORMAT_NODE_ARRAY);
    const QVariantMap streamOptions = guardedStreamOptions(options, fields, page);
    if (streamOptions != options) {
        QStringList keys;
        QStringList values;
        for (auto it = streamOptions.cbegin(); it != streamOptions.cend(); ++it) {
            keys << it.key();
            values << it.value().toString();
        }
        setNode(client, kFileLocalStreamOptions, keys, values, MPV_FORMAT_NODE_MAP);
    }
}
