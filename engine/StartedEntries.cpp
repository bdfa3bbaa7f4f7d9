#include "engine/StartedEntries.h"

#include "engine/LongNames.h"
#include "engine/MpvNames.h"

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
    int64_t playing = -1;
    if (mpv_get_property(client, MpvProperty::PlaylistPlayingPos, MPV_FORMAT_INT64, &playing) < 0 || playing < 0)
        return;
    const int index = int(playing);
    int64_t id = 0;
    if (mpv_get_property(client, MpvProperty::playlistEntryId(index).toUtf8().constData(), MPV_FORMAT_INT64, &id) < 0
        || id <= 0)
        return;
    char *filename = mpv_get_property_string(client, MpvProperty::playlistEntryFilename(index).toUtf8().constData());
    if (!filename)
        return;
    const std::size_t bytes = std::strlen(filename);
    const QString name = bytes > std::size_t(LongNames::kLongBytes) ? QString() : QString::fromUtf8(filename, qsizetype(bytes));
    mpv_free(filename);
    if (name.isEmpty())
        return;
    const std::lock_guard<std::mutex> lock(mutex_);
    entries_.emplace_back(qint64(id), name);
    if (entries_.size() > kKept)
        entries_.pop_front();
}
