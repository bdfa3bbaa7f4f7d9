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

QString WebHeaderGuard::noCookiesField()
{
    // libavformat looks for "Cookie: " among the headers, space included.
    return QStringLiteral("Cookie: ");
}

WebHeaderGuard::Sent WebHeaderGuard::guarded(const QStringList &fields, const QVariantMap &streamOptions)
{
    Sent sent;
    sent.streamOptions = streamOptions;
    if (sent.streamOptions.contains(kRtmpPageOption))
        sent.streamOptions.insert(kRtmpPageOption, originOf(sent.streamOptions.value(kRtmpPageOption).toString()));
    for (const QString &field : fields) {
        QString value;
        if (isField(field, QLatin1String("Cookie")))
            continue;
        if (!isField(field, QLatin1String("Referer"), &value)) {
            sent.fields << field;
            continue;
        }
        const QString origin = originOf(value);
        if (!origin.isEmpty())
            sent.fields << QStringLiteral("Referer: ") + origin;
    }
    sent.fields << noCookiesField();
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
    // Every file passes here: a name of megabytes (an edit list) is not
    // converted to be told from a web address.
    char *opened = mpv_get_property_string(client, MpvProperty::StreamOpenFilename);
    const bool web = opened && WebAddress::isHttp(QString::fromUtf8(opened, qsizetype(strnlen(opened, 16))));
    mpv_free(opened);
    char *path = mpv_get_property_string(client, MpvProperty::Path);
    const bool prefixed = path && std::strncmp(path, WebAddress::kYtdlPrefix.latin1(), WebAddress::kYtdlPrefix.size()) == 0;
    const bool page = path && WebAddress::isWebAddress(QString::fromUtf8(path, qsizetype(strnlen(path, 16))));
    mpv_free(path);
    // At "on_load" libmpv's hook has taken only a "ytdl://" address. The
    // headers of any other file are the player's own, given for its server
    // (the file kept to it), as are those of a file the hook is off for
    // ("ytdl=no"); a web file without them gets the field that keeps
    // libavformat's cookies in.
    if ((onlyPrefixed && !prefixed) || !WebAddressHandOff::hookIsOn(client)) {
        if (onlyPrefixed && fields.isEmpty() && web)
            setNode(client, kFileLocalHeaders, {}, {noCookiesField()}, MPV_FORMAT_NODE_ARRAY);
        return;
    }
    // What the hook made of a web address (one address, an edit list of
    // several, a list of pages) is opened with the guarded headers.
    if (!page)
        return;
    const QVariantMap options = mpvReadNode(client, kFileLocalStreamOptions).toMap();
    const Sent sent = guarded(fields, options);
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
