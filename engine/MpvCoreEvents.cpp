// The engine's event pump: libmpv events become the engine's signals on the GUI thread.
#include "engine/MpvCore.h"

#include "engine/Redaction.h"

#include <QLocale>
#include <QMetaObject>
#include <QTimer>
#include <QtDebug>

#include <mpv/client.h>

namespace {

// Process-wide: the first five position changes are written to the debug log.
int loggedPositionLines = 0;

// Process-wide state of the spectrum's jitter generator, shared by all engines.
quint64 spectrumSeed = 12345;

constexpr int kSpectrumBands = 32;

QString shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

void MpvCore::wakeup(void *context)
{
    // Called on libmpv's threads: only queue the drain on the engine's thread.
    auto *self = static_cast<MpvCore *>(context);
    QMetaObject::invokeMethod(self, "onMpvEvents", Qt::QueuedConnection);
}

void MpvCore::onMpvEvents()
{
    while (mpv_) {
        mpv_event *event = mpv_wait_event(mpv_, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(event);
    }
}

void MpvCore::handleEvent(const mpv_event *event)
{
    switch (event->event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *msg = static_cast<const mpv_event_log_message *>(event->data);
        if (!msg)
            break;
        if (msg->log_level <= MPV_LOG_LEVEL_WARN)
            qWarning().noquote() << "[MPV]" << QString::fromUtf8(msg->prefix)
                                 << QString::fromUtf8(msg->text).trimmed();
        // Once per file: on a machine without a working device every reload
        // fails again, and an unbounded recovery would reload forever.
        if (msg->log_level <= MPV_LOG_LEVEL_ERROR && !audioRecoveryDone_
            && QByteArray(msg->text).contains("Failed to initialize audio driver")) {
            audioRecoveryDone_ = true;
            recoverAudioOutput(false);
        }
        break;
    }
    case MPV_EVENT_START_FILE: {
        const auto *start = static_cast<const mpv_event_start_file *>(event->data);
        startedEntryId_ = start ? start->playlist_entry_id : -1;
        audioRecoveryDone_ = false;
        renderChoicesFor_ = {};
        debugLog(QStringLiteral("EVENT START_FILE"));
        break;
    }
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event->data);
        if (!end)
            break;
        if (end->reason == MPV_END_FILE_REASON_EOF)
            Q_EMIT playbackEnded();
        else if (end->reason == MPV_END_FILE_REASON_ERROR)
            handleEndFileError(end->error, end->playlist_entry_id > 0 ? end->playlist_entry_id
                                                                      : startedEntryId_);
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        handleFileLoaded();
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        qInfo() << "[MPV] PLAYBACK_RESTART - 재생 시작";
        debugLog(QStringLiteral("EVENT PLAYBACK_RESTART"));
        // libmpv also restarts after a seek made while paused; that is not
        // playback starting, and every view would show "playing" for it.
        if (!readFlag("pause", false))
            Q_EMIT playbackStarted();
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        handlePropertyChange(static_cast<const mpv_event_property *>(event->data));
        break;
    default:
        break;
    }
}

QString MpvCore::loadedPath() const
{
    // The event pump can trail libmpv by a whole file when the machine is
    // busy: by then "path" already names the next entry, or nothing at all.
    // The entry libmpv started stays in the playlist, so its name is read there:
    // usually it is still the playing one, and only otherwise is the whole
    // list searched.
    if (startedEntryId_ > 0) {
        const qint64 playing = readInt64("playlist-playing-pos", -1);
        if (playing >= 0) {
            const QByteArray entry = "playlist/" + QByteArray::number(playing);
            if (readInt64((entry + "/id").constData(), 0) == startedEntryId_)
                return readString((entry + "/filename").constData());
        }
        const QVariantList entries = property(QStringLiteral("playlist")).toList();
        for (const QVariant &entry : entries) {
            const QVariantMap map = entry.toMap();
            if (map.value(QStringLiteral("id")).toLongLong() == startedEntryId_)
                return map.value(QStringLiteral("filename")).toString();
        }
    }
    return readString("path");
}

void MpvCore::handleFileLoaded()
{
    const QString path = loadedPath();
    const QString shown = redactAddress(path);
    qInfo().noquote() << "[MPV] FILE_LOADED:" << shown;
    debugLog(QStringLiteral("EVENT FILE_LOADED: %1").arg(shown));

    applySubtitleStyle();
    QTimer::singleShot(150, this, [this] {
        if (mpv_ && initialized_)
            applySubtitleStyle();
    });

    int paused = 0;
    mpv_set_property(mpv_, "pause", MPV_FORMAT_FLAG, &paused);
    const char *unpause[] = {"set", "pause", "no", nullptr};
    mpv_command_async(mpv_, 0, unpause);

    Q_EMIT fileLoaded(path);

    QTimer::singleShot(300, this, &MpvCore::forcedRefresh);
    // The check belongs to this file: when the queue has moved on by then,
    // the next file is only starting, and reloading the output under it
    // would stall that one instead.
    const qint64 entry = startedEntryId_;
    QTimer::singleShot(2000, this, [this, entry] {
        if (entry == startedEntryId_)
            stallWatchdog();
    });
}

void MpvCore::forcedRefresh()
{
    if (!mpv_ || !initialized_)
        return;
    bool ok = false;
    const double dur = readDouble("duration", 0.0, &ok);
    if (ok && dur > 0)
        Q_EMIT durationChanged(dur);
    bool haveCodec = false;
    readString("audio-codec-name", &haveCodec);
    if (haveCodec)
        emitAudioFormat(false);
    Q_EMIT tracksChanged();
    qInfo() << "[MPV] 속성 강제 갱신 완료 - duration:" << (ok ? dur : 0.0);
}

void MpvCore::stallWatchdog()
{
    if (!mpv_ || !initialized_)
        return;
    const bool paused = readFlag("pause", true);
    const double pos = readDouble("time-pos", -1.0);
    const bool idle = readFlag("core-idle", false);
    debugLog(QStringLiteral("워치독: pause=%1 time-pos=%2 core-idle=%3")
                 .arg(paused ? 1 : 0)
                 .arg(shortest(pos))
                 .arg(idle ? 1 : 0));
    if (paused || !idle || pos >= 0.5)
        return;
    // A file whose first picture is still being prepared (a slow machine, a
    // large frame) looks the same. Reloading the audio output then leaves
    // libmpv waiting for audio that never restarts: playback would freeze
    // on its first frame. Only a start whose video is up, or that has none,
    // is a stalled output.
    bool hasVideoTrack = false;
    const QString videoTrack = readString("vid", &hasVideoTrack);
    if (hasVideoTrack && videoTrack != QLatin1String("no") && !readFlag("vo-configured", true))
        return;
    recoverAudioOutput(true);
}

void MpvCore::recoverAudioOutput(bool fromWatchdog)
{
    const bool capable = isPassthroughCapableDevice();
    if (fromWatchdog) {
        debugLog(capable ? QStringLiteral("워치독: HDMI/AVR 추정 → SPDIF 유지 + ao-reload 복구")
                         : QStringLiteral("워치독: 비패스스루 장치 추정 → SPDIF 해제 + ao-reload 복구"));
        qWarning().noquote() << "[MPV] 워치독: 재생 멈춤 →"
                             << (capable ? QStringLiteral("비트스트림 유지") : QStringLiteral("PCM 복구"))
                             << "+ ao-reload";
    } else {
        debugLog(capable ? QStringLiteral("AO 초기화 실패 감지 → HDMI/AVR SPDIF 유지 복구")
                         : QStringLiteral("AO 초기화 실패 감지 → 비패스스루 PCM 복구"));
        qWarning().noquote() << "[MPV] AO 실패 감지 →"
                             << (capable ? QStringLiteral("SPDIF 유지") : QStringLiteral("SPDIF 해제"))
                             << "후 ao-reload";
    }
    if (!mpv_)
        return;
    if (!capable)
        mpv_set_property_string(mpv_, "audio-spdif", "");
    const char *reload[] = {"ao-reload", nullptr};
    mpv_command_async(mpv_, 0, reload);
    int paused = 0;
    mpv_set_property_async(mpv_, 0, "pause", MPV_FORMAT_FLAG, &paused);
}

void MpvCore::handleEndFileError(int error, qint64 entryId)
{
    const QString errorText = QString::fromUtf8(mpv_error_string(error));
    qWarning().noquote() << "[MPV] END_FILE error:" << errorText;
    if (readString("audio-exclusive") == QLatin1String("yes")) {
        qWarning() << "[MPV] WASAPI Exclusive 실패 → 공유 모드로 자동 전환";
        mpv_set_property_string(mpv_, "audio-exclusive", "no");
        // By now libmpv may be idle or already on the next entry: restart the
        // entry that failed, in place, so the rest of the playlist is kept.
        if (entryId > 0) {
            QTimer::singleShot(100, this, [this, entryId] {
                if (initialized_)
                    restartPlaylistEntry(entryId);
            });
            Q_EMIT errorOccurred(QStringLiteral("WASAPI Exclusive 실패 - 공유 모드로 자동 전환"));
            return;
        }
    }
    Q_EMIT errorOccurred(errorText);
}

void MpvCore::restartPlaylistEntry(qint64 entryId)
{
    const QVariantList playlist = property(QStringLiteral("playlist")).toList();
    for (int index = 0; index < playlist.size(); ++index) {
        if (playlist.at(index).toMap().value(QStringLiteral("id")).toLongLong() == entryId) {
            const QByteArray position = QByteArray::number(index);
            const char *args[] = {"playlist-play-index", position.constData(), nullptr};
            mpv_command_async(mpv_, 0, args);
            return;
        }
    }
}

void MpvCore::handlePropertyChange(const mpv_event_property *prop)
{
    if (!prop || !prop->name)
        return;
    const QByteArray name(prop->name);

    if (name == "time-pos") {
        if (prop->format != MPV_FORMAT_DOUBLE || !prop->data)
            return;
        const double value = *static_cast<const double *>(prop->data);
        if (loggedPositionLines < 5) {
            ++loggedPositionLines;
            debugLog(QStringLiteral("PROP time-pos=%1").arg(shortest(value)));
        }
        Q_EMIT positionChanged(value);
    } else if (name == "duration") {
        if (prop->format == MPV_FORMAT_DOUBLE && prop->data)
            Q_EMIT durationChanged(*static_cast<const double *>(prop->data));
    } else if (name == "pause") {
        if (prop->format != MPV_FORMAT_FLAG || !prop->data)
            return;
        const bool paused = *static_cast<const int *>(prop->data) != 0;
        debugLog(QStringLiteral("PROP pause=%1").arg(paused ? QStringLiteral("yes") : QStringLiteral("no")));
        if (paused)
            Q_EMIT playbackPaused();
        else
            Q_EMIT playbackStarted();
    } else if (name == "volume") {
        if (prop->format == MPV_FORMAT_DOUBLE && prop->data)
            Q_EMIT volumeChanged(static_cast<int>(*static_cast<const double *>(prop->data)));
    } else if (name == "audio-device-list") {
        // libmpv re-announces the list whenever an output opens, so only a
        // real change of the devices counts (the first report is the list as
        // it stands at start-up).
        QStringList names;
        for (const QVariant &device : property(QStringLiteral("audio-device-list")).toList())
            names << device.toMap().value(QStringLiteral("name")).toString();
        const bool changed = deviceListSeen_ && names != audioDeviceNames_;
        deviceListSeen_ = true;
        audioDeviceNames_ = names;
        if (changed)
            Q_EMIT audioDevicesChanged();
    } else if (name == "mute") {
        if (prop->format == MPV_FORMAT_FLAG && prop->data)
            Q_EMIT muteChanged(*static_cast<const int *>(prop->data) != 0);
    } else if (name == "track-list") {
        Q_EMIT tracksChanged();
    } else if (name == "audio-codec-name" || name == "audio-channels" || name == "audio-samplerate"
               || name == "audio-out-params") {
        emitAudioFormat(true);
    } else if (name == "video-params/w" || name == "video-params/h" || name == "container-fps"
               || name == "video-codec") {
        handleVideoGroup();
    }
}

void MpvCore::emitAudioFormat(bool substituteEmptyOutput)
{
    const QString codec = readString("audio-codec-name");
    const QString layout = readString("audio-channels");
    int sampleRate = static_cast<int>(readInt64("audio-samplerate", 0));
    int channels = channelCountFromLayout(layout);
    QString output = describeAudioOutput(mpv_, channels, sampleRate);
    if (substituteEmptyOutput && output.isEmpty()) {
        bool ok = false;
        output = readString("current-ao", &ok);
        if (!ok)
            output = QStringLiteral("출력 협상 중");
    }
    debugLog(QStringLiteral("AUDIO actual-output=%1 channels=%2 rate=%3 source-layout=%4")
                 .arg(output)
                 .arg(channels)
                 .arg(sampleRate)
                 .arg(layout));
    Q_EMIT audioFormatChanged(codec, channels, sampleRate, output);
}

void MpvCore::handleVideoGroup()
{
    const int width = static_cast<int>(readInt64("video-params/w", 0));
    const int height = static_cast<int>(readInt64("video-params/h", 0));
    const double fps = readDouble("container-fps", 0.0);
    const QString codec = readString("video-codec");
    if (width <= 0 || height <= 0)
        return;
    Q_EMIT videoInfoChanged(width, height, fps, codec);
    const VideoParams params{width, height, fps, codec};
    if (params == renderChoicesFor_)
        return;
    renderChoicesFor_ = params;
    if (fps > 0)
        applyVideoSync(fps);
    if (initialized_)
        chooseScaleForRatio(mpv_, width, height, renderEnv_);
    if (!codec.isEmpty())
        applyHwdecForCodec(codec);
}

void MpvCore::setSpectrumEnabled(bool enabled)
{
    spectrumEnabled_ = enabled;
    if (!enabled) {
        if (spectrumTimer_)
            spectrumTimer_->stop();
        return;
    }
    if (!spectrumTimer_) {
        spectrumTimer_ = new QTimer(this);
        spectrumTimer_->setInterval(16);
        connect(spectrumTimer_, &QTimer::timeout, this, &MpvCore::onSpectrumTick);
    }
    while (spectrumBins_.size() < kSpectrumBands)
        spectrumBins_.append(0.0f);
    while (spectrumSmoothed_.size() < kSpectrumBands)
        spectrumSmoothed_.append(0.0f);
    spectrumTimer_->start();
}

void MpvCore::onSpectrumTick()
{
    if (!mpv_ || !initialized_)
        return;
    // A synthetic display that follows volume and pause, not an analysis of the sound.
    const double vol = readDouble("volume", 0.0);
    const bool paused = readFlag("pause", false);
    const float target = paused ? 0.0f : static_cast<float>(std::min(1.0, vol / 130.0));
    const float f = target > spectrumLevel_ ? 0.35f : 0.08f;
    spectrumLevel_ = (1.0f - f) * spectrumLevel_ + f * target;

    spectrumSeed = spectrumSeed * 6364136223846793005ULL + 1442695040888963407ULL;
    const quint64 s = spectrumSeed;
    for (int i = 0; i < kSpectrumBands; ++i) {
        const quint64 k = static_cast<quint64>(i) * 2654435761ULL;
        float shape;
        if (i < 8)
            shape = 1.0f - 0.0625f * static_cast<float>(i);
        else if (i < 20)
            shape = 0.5f + static_cast<float>(i - 8) / 48.0f;
        else
            shape = 0.75f - static_cast<float>(i - 20) / 48.0f;
        quint64 x = s ^ k;
        x ^= x >> 33;
        x *= 18397679294719823053ULL;
        x ^= x >> 33;
        const quint64 v = (x * 60499ULL) % 65536ULL;
        const float raw = (static_cast<float>(v) / 65535.0f * 0.4f + 0.8f) * shape * spectrumLevel_;
        const float t = raw > spectrumSmoothed_[i] ? 0.4f : 0.12f;
        spectrumSmoothed_[i] = (1.0f - t) * spectrumSmoothed_[i] + t * raw;
        spectrumBins_[i] = std::min(spectrumSmoothed_[i], 1.0f);
    }
    Q_EMIT spectrumReady(spectrumBins_);
}
