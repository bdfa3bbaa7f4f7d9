#include "engine/WebHeaderGuard.h"

#include "engine/MpvNames.h"
#include "engine/MpvRead.h"

#include <QByteArray>
#include <QUrl>

#include <mpv/client.h>

#include <vector>

namespace {

const char kGuardHook[] = "on_load_fail";
constexpr int kAfterWebVideoHook = MpvHookServer::kWebVideoHookPriority + 60;
const char kFileLocalHeaders[] = "file-local-options/http-header-fields";

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
                  == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

WebHeaderGuard::WebHeaderGuard()
    : server_("header-guard", kGuardHook, kAfterWebVideoHook, &WebHeaderGuard::guard)
{
}

QStringList WebHeaderGuard::streamAddresses(const QString &streamOpenFilename)
{
    static const QString edl = QStringLiteral("edl://");
    if (!streamOpenFilename.startsWith(edl))
        return {streamOpenFilename};
    // "edl://!header;%<length>%<address>,option=value;...": an address is
    // either written out in full with its length (as libmpv's hook writes
    // them) or ends at the next "," or ";".
    QStringList addresses;
    const QByteArray text = streamOpenFilename.mid(edl.size()).toUtf8();
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype end = text.indexOf(';', at);
        qsizetype next = end < 0 ? text.size() : end;
        if (text.at(at) == '%') {
            const qsizetype close = text.indexOf('%', at + 1);
            bool number = false;
            const qsizetype length = close < 0 ? 0 : text.mid(at + 1, close - at - 1).toLongLong(&number);
            if (!number || length < 0 || close + 1 + length > text.size())
                break; // malformed: libmpv refuses it too
            addresses << QString::fromUtf8(text.mid(close + 1, length));
            const qsizetype after = text.indexOf(';', close + 1 + length);
            next = after < 0 ? text.size() : after;
        } else if (text.at(at) != '!') {
            const qsizetype comma = text.indexOf(',', at);
            const qsizetype stop = comma >= 0 && comma < next ? comma : next;
            addresses << QString::fromUtf8(text.mid(at, stop - at));
        }
        at = next + 1;
    }
    return addresses;
}

QStringList WebHeaderGuard::guardedFields(const QStringList &fields, const QString &page, const QStringList &streams)
{
    const QUrl pageUrl(page);
    bool elsewhere = false;
    for (const QString &stream : streams)
        elsewhere = elsewhere || !sameOrigin(QUrl(stream), pageUrl);
    QStringList kept;
    for (const QString &field : fields) {
        const qsizetype colon = field.indexOf(QLatin1Char(':'));
        const QString name = field.left(colon).trimmed();
        const QString value = colon < 0 ? QString() : field.mid(colon + 1).trimmed();
        if (name.compare(QLatin1String("Cookie"), Qt::CaseInsensitive) == 0) {
            if (!elsewhere)
                kept << field;
            continue;
        }
        if (name.compare(QLatin1String("Referer"), Qt::CaseInsensitive) != 0) {
            kept << field;
            continue;
        }
        QUrl referer(value);
        if (!referer.isValid() || referer.host().isEmpty())
            continue; // nothing that can be told apart from a secret
        referer.setUserInfo(QString());
        referer.setFragment(QString());
        bool refererElsewhere = false;
        for (const QString &stream : streams)
            refererElsewhere = refererElsewhere || !sameOrigin(QUrl(stream), referer);
        if (refererElsewhere) {
            referer.setPath(QStringLiteral("/"));
            referer.setQuery(QString());
        }
        kept << QStringLiteral("Referer: ") + referer.toString(QUrl::FullyEncoded);
    }
    return kept;
}

bool WebHeaderGuard::start(mpv_handle *core)
{
    if (!handOff_.start(core))
        return false;
    if (server_.start(core))
        return true;
    handOff_.stop();
    return false;
}

void WebHeaderGuard::stop()
{
    server_.stop();
    handOff_.stop();
}

void WebHeaderGuard::guard(mpv_handle *client)
{
    const QVariantList current = mpvReadNode(client, kFileLocalHeaders).toList();
    if (current.isEmpty())
        return;
    QStringList fields;
    for (const QVariant &field : current)
        fields << field.toString();
    const QString page = mpvReadString(client, MpvProperty::Path);
    const QStringList streams = streamAddresses(mpvReadString(client, MpvProperty::StreamOpenFilename));
    const QStringList guarded = guardedFields(fields, page, streams);
    if (guarded == fields)
        return;
    std::vector<QByteArray> bytes;
    for (const QString &field : guarded)
        bytes.push_back(field.toUtf8());
    std::vector<mpv_node> items(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        items[i].format = MPV_FORMAT_STRING;
        items[i].u.string = bytes[i].data();
    }
    mpv_node_list list{int(items.size()), items.data(), nullptr};
    mpv_node node;
    node.format = MPV_FORMAT_NODE_ARRAY;
    node.u.list = &list;
    mpv_set_property(client, kFileLocalHeaders, MPV_FORMAT_NODE, &node);
}
