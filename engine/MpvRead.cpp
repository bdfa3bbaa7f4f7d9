/*
 * Reads libmpv properties into Qt values, copying each result out before freeing libmpv's memory,
 * so callers hold only QString or QVariant; node trees are converted recursively, with text
 * optionally read through LongNames.
 */
#include "engine/MpvRead.h"

#include "engine/LongNames.h"

#include <mpv/client.h>

namespace {

QString textOf(const char *utf8, const LongNames *names)
{
    return names ? names->text(utf8) : QString::fromUtf8(utf8);
}

} // namespace

QString mpvReadString(mpv_handle *handle, const char *name, bool *ok, const LongNames *names)
{
    char *value = handle ? mpv_get_property_string(handle, name) : nullptr;
    if (ok)
        *ok = value != nullptr;
    if (!value)
        return {};
    // The text is copied into a QString before mpv_free releases libmpv's buffer.
    const QString text = textOf(value, names);
    mpv_free(value);
    return text;
}

qint64 mpvReadInt64(mpv_handle *handle, const char *name, qint64 fallback, bool *ok)
{
    int64_t value = 0;
    const bool read = handle && mpv_get_property(handle, name, MPV_FORMAT_INT64, &value) >= 0;
    if (ok)
        *ok = read;
    // The value is discarded on failure, so a missing property read with fallback -1 returns -1,
    // not 0.
    return read ? value : fallback;
}

QVariant mpvNodeToVariant(const mpv_node &node, const LongNames *names)
{
    switch (node.format) {
    case MPV_FORMAT_STRING:
        return textOf(node.u.string, names);
    case MPV_FORMAT_FLAG:
        return node.u.flag != 0;
    case MPV_FORMAT_INT64:
        return QVariant::fromValue<qlonglong>(node.u.int64);
    case MPV_FORMAT_DOUBLE:
        return node.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList list;
        const mpv_node_list *l = node.u.list;
        // A null list reads as empty rather than being dereferenced.
        if (l) {
            list.reserve(l->num);
            for (int i = 0; i < l->num; ++i)
                list.append(mpvNodeToVariant(l->values[i], names));
        }
        return list;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        const mpv_node_list *l = node.u.list;
        if (l) {
            for (int i = 0; i < l->num; ++i)
                map.insert(QString::fromUtf8(l->keys[i]), mpvNodeToVariant(l->values[i], names));
        }
        return map;
    }
    // Any other format becomes an invalid QVariant.
    default:
        return {};
    }
}

QVariant mpvReadNode(mpv_handle *handle, const char *name, bool *ok, const LongNames *names)
{
    mpv_node node;
    const bool read = handle && mpv_get_property(handle, name, MPV_FORMAT_NODE, &node) >= 0;
    if (ok)
        *ok = read;
    if (!read)
        return {};
    const QVariant value = mpvNodeToVariant(node, names);
    // Only a successful read fills node, so only then are its libmpv-allocated contents freed,
    // after the conversion has copied them.
    mpv_free_node_contents(&node);
    return value;
}
