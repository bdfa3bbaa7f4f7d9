/*
 * Refuses addresses before libmpv opens them, from an on_load hook that runs ahead of every other
 * handler. The hook reads the stream address, judges it, and on refusal stores a reason keyed by
 * the address hash and rewrites the address to one libmpv cannot open. Start-file and end-file
 * events record which addresses libmpv expanded as lists, so reopening the same list is refused
 * until the playlist counter changes. Callers later collect each reason once through takeReason;
 * the reason queue is the state shared with them, guarded by a mutex.
 */
#include "engine/OpenRefusal.h"

#include "base/RegularFile.h"
#include "engine/LongAddressRefusal.h"
#include "engine/MpvNames.h"

#include <QByteArray>
#include <QFile>

#include <mpv/client.h>

#include <cstring>
#include <functional>

namespace {

// Before libmpv's web-video hook and every handler of ours.
constexpr int kFirst = MpvHookServer::kWebVideoHookPriority - 30;
// No protocol of this name: libmpv gives the entry up without a request.
const char kRefused[] = "quenlark-refused://not-opened";
// Reasons kept for the engine to name; more are never waiting at once.
constexpr std::size_t kKeptReasons = 64;

// Reasons and opened lists are keyed by this hash, so takeReason finds a reason only for the exact
// same bytes libmpv reported.
std::size_t hashOf(std::string_view address)
{
    return std::hash<std::string_view>{}(address);
}

} // namespace

OpenRefusal::OpenRefusal()
    : server_(
          "open-refusal", "on_load", kFirst, [this](mpv_handle *client) { refuse(client); },
          [this](const mpv_event *event) { noteFileEvent(event); })
{
}

bool OpenRefusal::start(mpv_handle *core)
{
    return server_.start(core);
}

void OpenRefusal::stop()
{
    server_.stop();
}

QString OpenRefusal::listOpenedAgainReason()
{
    return QStringLiteral("이미 연 재생목록");
}

QString OpenRefusal::judge(std::string_view address) const
{
    if (LongAddressRefusal::refuses(address))
        return LongAddressRefusal::reason();
    QString notRegular;
    // Only local targets are checked; after the first one gives a reason, the rest are skipped.
    LongAddressRefusal::forEachTarget(address, [&notRegular](const LongAddressRefusal::Target &target) {
        if (!target.local || !notRegular.isEmpty() || target.text.empty())
            return;
        // A folder is libmpv's to list; each file it holds comes back here.
        const QString path = QFile::decodeName(QByteArray(target.text.data(), qsizetype(target.text.size())));
        const RegularFile::Kind kind = RegularFile::kindOf(path);
        // Any kind but Folder goes to notRegularReason, and its result becomes the answer; while
        // that result is empty, later targets are still checked.
        if (kind != RegularFile::Kind::Folder)
            notRegular = RegularFile::notRegularReason(kind);
    });
    return notRegular;
}

void OpenRefusal::refuse(mpv_handle *client)
{
    char *raw = mpv_get_property_string(client, MpvProperty::StreamOpenFilename);
    if (!raw)
        return;
    const std::string_view address(raw, std::strlen(raw));
    const unsigned playlist = playlist_.load();
    // A changed playlist counter (say 3 after 2 was seen) forgets every list opened so far, so
    // lists may open again in the new playlist.
    if (playlist != seenPlaylist_) {
        seenPlaylist_ = playlist;
        openedLists_.clear();
    }
    const std::size_t hash = hashOf(address);
    QString reason = openedLists_.count(hash) ? listOpenedAgainReason() : judge(address);
    // Kept even when refused, so an end-file redirect for this entry can record the address as an
    // opened list.
    loadingAddress_ = hash;
    // The view points into raw, so every use of it must come before this free.
    mpv_free(raw);
    if (reason.isEmpty())
        return;
    // The reason is stored before the address is rewritten, so it is already queued when libmpv
    // gives the entry up.
    keepReason(hash, reason);
    mpv_set_property_string(client, MpvProperty::StreamOpenFilename, kRefused);
}

void OpenRefusal::noteFileEvent(const mpv_event *event)
{
    if (event->event_id == MPV_EVENT_START_FILE) {
        const auto *start = static_cast<const mpv_event_start_file *>(event->data);
        loadingEntry_ = start ? start->playlist_entry_id : -1;
        // Cleared so only an address the hook saw for this entry can be recorded on its end.
        loadingAddress_ = 0;
        return;
    }
    // An entry libmpv opened as a list and replaced with what it names.
    const auto *end = static_cast<const mpv_event_end_file *>(event->data);
    if (end && end->reason == MPV_END_FILE_REASON_REDIRECT && end->playlist_entry_id == loadingEntry_
        && loadingAddress_ != 0)
        openedLists_.insert(loadingAddress_);
}

void OpenRefusal::keepReason(std::size_t address, const QString &reason)
{
    const std::lock_guard<std::mutex> lock(reasonsMutex_);
    reasons_.emplace_back(address, reason);
    // At most 64 reasons are kept; a 65th pushes out the oldest.
    while (reasons_.size() > kKeptReasons)
        reasons_.pop_front();
}

QString OpenRefusal::takeReason(std::string_view address)
{
    const std::size_t hash = hashOf(address);
    const std::lock_guard<std::mutex> lock(reasonsMutex_);
    // The oldest match is taken and erased, so each refusal's reason is handed out only once.
    for (auto kept = reasons_.begin(); kept != reasons_.end(); ++kept) {
        if (kept->first == hash) {
            const QString reason = kept->second;
            reasons_.erase(kept);
            return reason;
        }
    }
    return {};
}

QString OpenRefusal::takeReason(const QString &address)
{
    const QByteArray utf8 = address.toUtf8();
    return takeReason(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}
