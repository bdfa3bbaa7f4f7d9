#include "engine/HwdecChooser.h"

#include "engine/MpvNames.h"
#include "engine/MpvRead.h"

#include <mpv/client.h>

namespace {
const char kHook[] = "on_preloaded";
}

HwdecChooser::HwdecChooser(Rule rule, QObject *parent)
    : QObject(parent)
    , rule_(std::move(rule))
{
}

HwdecChooser::~HwdecChooser()
{
    stop();
}

bool HwdecChooser::start(mpv_handle *core)
{
    if (client_ || !core)
        return false;
    client_ = mpv_create_client(core, "hwdec-chooser");
    if (!client_)
        return false;
    // Only the hook and the end of the core wake this thread.
    for (int id = MPV_EVENT_SHUTDOWN + 1; id <= MPV_EVENT_HOOK; ++id)
        mpv_request_event(client_, static_cast<mpv_event_id>(id), id == MPV_EVENT_HOOK);
    if (mpv_hook_add(client_, 0, kHook, 0) < 0) {
        mpv_destroy(client_);
        client_ = nullptr;
        return false;
    }
    stopping_ = false;
    thread_ = std::thread([this] { serve(); });
    return true;
}

void HwdecChooser::stop()
{
    if (!thread_.joinable())
        return;
    {
        // The thread may have let go of the handle already, at the core's end.
        const std::lock_guard<std::mutex> lock(clientMutex_);
        stopping_ = true;
        if (client_)
            mpv_wakeup(client_);
    }
    thread_.join();
}

void HwdecChooser::serve()
{
    while (!stopping_) {
        mpv_event *event = mpv_wait_event(client_, -1);
        if (event->event_id == MPV_EVENT_SHUTDOWN)
            break;
        if (event->event_id != MPV_EVENT_HOOK)
            continue;
        const auto *hook = static_cast<mpv_event_hook *>(event->data);
        choose();
        // A load waits here until the hook is answered, whatever happened.
        mpv_hook_continue(client_, hook->id);
    }
    // libmpv drops the hook with the handle, so no load is left waiting on it.
    const std::lock_guard<std::mutex> lock(clientMutex_);
    mpv_destroy(client_);
    client_ = nullptr;
}

void HwdecChooser::choose()
{
    const QString codec = videoCodec();
    if (codec.isEmpty())
        return;
    const QString choice = rule_(codec);
    Q_EMIT decoderChosen(codec, choice, write(client_, choice));
}

bool HwdecChooser::write(mpv_handle *handle, const QString &choice)
{
    bool read = false;
    QString current = mpvReadString(handle, MpvProperty::Hwdec, &read);
    if (!read)
        current = QStringLiteral("auto-safe");
    if (choice.isEmpty() || choice == current)
        return false;
    return mpv_set_property_string(handle, MpvProperty::Hwdec, choice.toUtf8().constData()) >= 0;
}

// The codec of the video track libmpv will pick: the one "vid" names, or
// else the first video track that is not a cover picture. Track selection
// itself comes after this hook, so "current-tracks" is still empty here.
QString HwdecChooser::videoCodec() const
{
    const QString vid = mpvReadString(client_, MpvProperty::Vid);
    if (vid == QLatin1String("no"))
        return {};
    bool numbered = false;
    const qint64 wanted = vid.toLongLong(&numbered);
    const qint64 count = mpvReadInt64(client_, "track-list/count");
    for (qint64 i = 0; i < count; ++i) {
        const QByteArray track = QByteArray(MpvProperty::TrackList) + '/' + QByteArray::number(i) + '/';
        const auto field = [&](const char *name) { return mpvReadString(client_, (track + name).constData()); };
        if (field("type") != QLatin1String("video"))
            continue;
        const bool picked = numbered ? field("id").toLongLong() == wanted : field("albumart") != QLatin1String("yes");
        if (picked)
            return field("codec");
    }
    return {};
}
