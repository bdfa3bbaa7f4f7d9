#include "engine/StartedEntries.h"

#include "engine/LongNames.h"
#include "engine/MpvNames.h"

#include <QByteArray>

#include <mpv/client.h>

#include <cstring>

namespace {

// Before every other handler: what libmpv began to open, as it began.
constexpr int kFirst = MpvHookServer::kWebVideoHookPriority - 40;

} // namespace

StartedEntries::StartedEntries()
    : server_("started-entries", "on_load", kFirst, [this](mpv_handle *client) { note(client); })
{
}

bool StartedEntries::start(mpv_handle *core)
{
    return server_.start(core);
}

void StartedEntries::stop()
{
    server_.stop();
}

QString StartedEntries::nameOf(qint64 id) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.crbegin(); it != entries_.crend(); ++it) {
        if (it->first == id)
            return it->second;
    }
    return {};
}

void StartedEntries::note(mpv_handle *client)
{
    // The playlist can change between two reads (libmpv serves other
    // clients' commands while it waits for this hook: the window moves the
    // rows it puts before the chosen one), so the entry is read whole, in
    // one request, and taken only when it says it is the one playing.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int64_t playing = -1;
        if (mpv_get_property(client, MpvProperty::PlaylistPlayingPos, MPV_FORMAT_INT64, &playing) < 0 || playing < 0)
            return;
        const QByteArray entry = QByteArray(MpvProperty::Playlist) + '/' + QByteArray::number(qlonglong(playing));
        mpv_node node{};
        if (mpv_get_property(client, entry.constData(), MPV_FORMAT_NODE, &node) < 0)
            return;
        qint64 id = 0;
        bool isPlaying = false;
        QString name;
        if (node.format == MPV_FORMAT_NODE_MAP) {
            for (int i = 0; i < node.u.list->num; ++i) {
                const char *key = node.u.list->keys[i];
                const mpv_node &value = node.u.list->values[i];
                if (std::strcmp(key, "id") == 0 && value.format == MPV_FORMAT_INT64)
                    id = value.u.int64;
                else if (std::strcmp(key, "playing") == 0 && value.format == MPV_FORMAT_FLAG)
                    isPlaying = value.u.flag != 0;
                else if (std::strcmp(key, "filename") == 0 && value.format == MPV_FORMAT_STRING) {
                    // A long name is the engine's own to give back.
                    const std::size_t bytes = std::strlen(value.u.string);
                    if (bytes <= std::size_t(LongNames::kLongBytes))
                        name = QString::fromUtf8(value.u.string, qsizetype(bytes));
                }
            }
        }
        mpv_free_node_contents(&node);
        if (!isPlaying)
            continue; // moved meanwhile: asked again
        if (id <= 0 || name.isEmpty())
            return;
        const std::lock_guard<std::mutex> lock(mutex_);
        entries_.emplace_back(id, name);
        if (entries_.size() > kKept)
            entries_.pop_front();
        return;
    }
}
