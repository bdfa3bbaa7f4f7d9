/*
 * Chooses a video decoder for each file while libmpv waits at its "on_preloaded" hook. The hook
 * server calls choose() on its own client handle and thread; it finds the codec of the video track
 * libmpv will pick, asks the rule for a decoder, writes it only when it differs from the current
 * hwdec, and reports the outcome through decoderChosen.
 */
#include "engine/HwdecChooser.h"

#include "engine/MpvNames.h"
#include "engine/MpvRead.h"

#include <mpv/client.h>

namespace {
const char kChooserHook[] = "on_preloaded";
}

HwdecChooser::HwdecChooser(Rule rule, QObject *parent)
    : QObject(parent)
    , rule_(std::move(rule))
    , server_("hwdec-chooser", kChooserHook, 0, [this](mpv_handle *client) { choose(client); })
{
}

HwdecChooser::~HwdecChooser()
{
    // Stops the hook thread before the members it calls into are destroyed.
    stop();
}

bool HwdecChooser::start(mpv_handle *core)
{
    return server_.start(core);
}

void HwdecChooser::stop()
{
    server_.stop();
}

void HwdecChooser::choose(mpv_handle *client)
{
    const QString codec = videoCodec(client);
    // No video track, or "vid" is "no": nothing is chosen and no signal is sent.
    if (codec.isEmpty())
        return;
    const QString choice = rule_(codec);
    Q_EMIT decoderChosen(codec, choice, write(client, choice));
}

bool HwdecChooser::write(mpv_handle *handle, const QString &choice)
{
    bool read = false;
    QString current = mpvReadString(handle, MpvProperty::Hwdec, &read);
    // With "auto-safe" assumed, a rule that chooses "auto-safe" is not written.
    if (!read)
        current = QStringLiteral("auto-safe");
    if (choice.isEmpty() || choice == current)
        return false;
    return mpv_set_property_string(handle, MpvProperty::Hwdec, choice.toUtf8().constData()) >= 0;
}

// The codec of the video track libmpv will pick: the one "vid" names, or
// else the first video track that is not a cover picture. Track selection
// itself comes after this hook, so "current-tracks" is still empty here.
QString HwdecChooser::videoCodec(mpv_handle *client)
{
    const QString vid = mpvReadString(client, MpvProperty::Vid);
    if (vid == QLatin1String("no"))
        return {};
    bool numbered = false;
    // "auto" is not a number, so the first video track that is not a cover picture is taken; "2"
    // takes the track with id 2, even a cover picture.
    const qint64 wanted = vid.toLongLong(&numbered);
    const qint64 count = mpvReadInt64(client, "track-list/count");
    for (qint64 i = 0; i < count; ++i) {
        const QByteArray track = QByteArray(MpvProperty::TrackList) + '/' + QByteArray::number(i) + '/';
        const auto field = [&](const char *name) { return mpvReadString(client, (track + name).constData()); };
        if (field("type") != QLatin1String("video"))
            continue;
        const bool picked = numbered ? field("id").toLongLong() == wanted : field("albumart") != QLatin1String("yes");
        if (picked)
            return field("codec");
    }
    return {};
}
