// The engine's event pump: libmpv events become the engine's signals on the GUI thread.
#include "engine/MpvCore.h"

#include "base/DisplayText.h"
#include "base/FileNames.h"
#include "base/HttpHeaders.h"
#include "base/Redaction.h"
#include "engine/FilterChain.h"
#include "engine/EditListSubtitles.h"
#include "engine/LongNameShield.h"
#include "engine/MpvLogWriter.h"
#include "engine/MpvNames.h"
#include "engine/MpvRead.h"
#include "engine/NetworkErrorText.h"
#include "engine/StartedEntries.h"
#include "platform/FreedMemory.h"
#include "platform/PlatformDefaults.h"
#include "platform/SmbStreams.h"

#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QTimer>
#include <QtDebug>

#include <mpv/client.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// The longest file name a failure notice quotes, in UTF-16 units.
constexpr qsizetype kNoticeNameChars = 200;

// Process-wide: the first five position changes are written to the debug log.
int loggedPositionLines = 0;

// Process-wide state of the spectrum's jitter generator, shared by all engines.
quint64 spectrumSeed = 12345;

constexpr int kSpectrumBands = 32;

QString shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The changed value, when libmpv reported one in the observed format (a
// property that became unavailable arrives without a value).
std::optional<double> doubleOf(const mpv_event_property &prop)
{
    if (prop.format != MPV_FORMAT_DOUBLE || !prop.data)
        return std::nullopt;
    return *static_cast<const double *>(prop.data);
}

std::optional<qint64> int64Of(const mpv_event_property &prop)
{
    if (prop.format != MPV_FORMAT_INT64 || !prop.data)
        return std::nullopt;
    return *static_cast<const int64_t *>(prop.data);
}

std::optional<QString> stringOf(const mpv_event_property &prop)
{
    if (prop.format != MPV_FORMAT_STRING || !prop.data)
        return std::nullopt;
    return QString::fromUtf8(*static_cast<char *const *>(prop.data));
}

std::optional<bool> flagOf(const mpv_event_property &prop)
{
    if (prop.format != MPV_FORMAT_FLAG || !prop.data)
        return std::nullopt;
    return *static_cast<const int *>(prop.data) != 0;
}

// `names`, when given, reads the names it holds (see MpvCore::namesFor).
std::optional<QVariant> nodeOf(const mpv_event_property &prop, const LongNames *names = nullptr)
{
    if (prop.format != MPV_FORMAT_NODE || !prop.data)
        return std::nullopt;
    return mpvNodeToVariant(*static_cast<const mpv_node *>(prop.data), names);
}

// The file name of one entry of libmpv's "playlist", empty when it is not there.
QString filenameOfEntry(const QVariant &playlist, qint64 entryId)
{
    for (const QVariant &entry : playlist.toList()) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("id")).toLongLong() == entryId)
            return map.value(QStringLiteral("filename")).toString();
    }
    return {};
}

// Why a file on an SMB share could not be opened or read to its end, in
// Korean; empty when the reader knows no more than libmpv.
QString describeSmbFailure(SmbStreams::Failure failure)
{
    switch (failure) {
    case SmbStreams::Failure::AccessDenied: return QStringLiteral("접근이 거부됨: 사용자 이름과 비밀번호를 확인하세요");
    case SmbStreams::Failure::NotFound: return QStringLiteral("공유 폴더에 파일이 없음");
    case SmbStreams::Failure::Unreachable: return QStringLiteral("서버에 연결할 수 없음");
    case SmbStreams::Failure::ConnectionLost: return QStringLiteral("네트워크 연결이 끊김");
    case SmbStreams::Failure::None:
    case SmbStreams::Failure::Other: break;
    }
    return {};
}

// A file that names further files or addresses to play, read by libmpv's
// own readers of such lists, by its name's type.
bool isListOfAddresses(const QString &path)
{
    static const QStringList lists{QStringLiteral("edl"), QStringLiteral("cue"), QStringLiteral("m3u"),
                                   QStringLiteral("m3u8"), QStringLiteral("pls")};
    return lists.contains(FileNames::suffixOf(FileNames::shownName(path)));
}

} // namespace

void MpvCore::wakeup(void *context)
{
    // Called on libmpv's threads: only queue the drain on the engine's thread.
    // One drain at a time is posted: it reads every event there is.
    auto *self = static_cast<MpvCore *>(context);
    if (!self->drainPosted_.exchange(true))
        QMetaObject::invokeMethod(self, "onMpvEvents", Qt::QueuedConnection);
}

void MpvCore::onMpvEvents()
{
    // An event added from here on posts the next drain.
    drainPosted_.store(false);
    while (mpv_) {
        mpv_event *event = mpv_wait_event(mpv_, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(event);
    }
    reportPendingFailure(); // every log line libmpv had queued has been read
    // The appends the answers made room for, and those libmpv refused while
    // its queue was full, go now that it is empty.
    if (mpv_ && feed_.waiting() > 0)
        feed_.sendWaiting();
}

void MpvCore::handleEvent(const mpv_event *event)
{
    switch (event->event_id) {
    case MPV_EVENT_START_FILE:
    case MPV_EVENT_END_FILE:
    case MPV_EVENT_FILE_LOADED:
    case MPV_EVENT_PLAYBACK_RESTART:
    case MPV_EVENT_SHUTDOWN:
        reportPendingFailure(); // the failed file is told before the next one's events
        break;
    default:
        break;
    }
    switch (event->event_id) {
    case MPV_EVENT_LOG_MESSAGE:
        handleLogMessage(static_cast<const mpv_event_log_message *>(event->data));
        break;
    case MPV_EVENT_START_FILE: {
        const auto *start = static_cast<const mpv_event_start_file *>(event->data);
        noteFileStarted(start ? start->playlist_entry_id : -1, QString());
        debugLog(QStringLiteral("EVENT START_FILE"));
        break;
    }
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event->data);
        if (!end)
            break;
        loadedEntryId_ = -1;
        loadPending_ = false;
        pauseRequestedDuringLoad_ = false;
        replacing_ = false; // the file before has gone with this end, or the new one failed
        if (end->reason == MPV_END_FILE_REASON_EOF) {
            if (!reportLostStream(end->playlist_entry_id > 0 ? end->playlist_entry_id : startedEntryId_))
                Q_EMIT playbackEnded();
        } else if (end->reason == MPV_END_FILE_REASON_ERROR)
            handleEndFileError(end->error, end->playlist_entry_id > 0 ? end->playlist_entry_id
                                                                      : startedEntryId_);
        // With the output closed the held changes are safe; when libmpv is
        // already opening the next entry, they wait for that one to begin.
        // (As announced: the core may be busy opening that entry.)
        if (announcedIdle())
            releaseHeldOutputChanges();
        break;
    }
    case MPV_EVENT_IDLE:
        announcedValues_.insert(MpvProperty::IdleActive, true);
        releaseHeldOutputChanges();
        break;
    case MPV_EVENT_FILE_LOADED:
        handleFileLoaded();
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        qInfo() << "[MPV] PLAYBACK_RESTART - 재생 시작";
        debugLog(QStringLiteral("EVENT PLAYBACK_RESTART"));
        notePlaybackRestart();
        break;
    case MPV_EVENT_QUEUE_OVERFLOW:
        recoverLostEvents();
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        handlePropertyChange(static_cast<const mpv_event_property *>(event->data));
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        handleReadReply(event);
        break;
    case MPV_EVENT_SET_PROPERTY_REPLY:
        writes_.takeReply(event);
        break;
    case MPV_EVENT_COMMAND_REPLY:
        if (const auto done = pendingReplies_.take(event->reply_userdata))
            done(event->error >= 0);
        break;
    default:
        break;
    }
}

void MpvCore::noteFileStarted(qint64 entry, const QString &name)
{
    replacing_ = false;
    startedEntryId_ = entry;
    startedEntryName_ = name;
    if (entry > 0 && name.isEmpty() && startedEntries_)
        startedEntryName_ = startedEntries_->nameOf(entry); // opened already
    ++filesStarted_;
    if (entry > 0 && startedEntryName_.isEmpty()) {
        propertyAsync(QString::fromLatin1(MpvProperty::Playlist), [this, entry](const QVariant &list) {
            if (entry == startedEntryId_)
                startedEntryName_ = filenameOfEntry(list, entry);
        });
    }
    audioRecoveryDone_ = false;
    loadFailure_.reset();
    referencesRefused_ = false;
    // Every file starts without a subtitle delay, whatever the one before
    // had or what was set while nothing played.
    writes_.write(MpvProperty::SubDelay, QVariant(0.0));
    countWritten(MpvProperty::SubDelay, 0.0);
    // A file is on its way: libmpv is no longer idle, whenever it says so.
    announcedValues_.insert(MpvProperty::IdleActive, false);
    audioFilters_->handleFileStarted();
    videoFilters_->handleFileStarted();
    loadPending_ = true;
    restartedSinceStart_ = false;
    startPending_ = true;
    renderChoicesFor_ = {};
}

void MpvCore::notePlaybackRestart()
{
    restartedSinceStart_ = true;
    releaseHeldOutputChanges();
    // libmpv also restarts after a seek made while paused; that is not
    // playback starting, and every view would show "playing" for it.
    // (As announced: the engine's own pause writes count at once.)
    if (!announcedPaused())
        Q_EMIT playbackStarted();
    audioFilters_->handlePlaybackRestart();
    videoFilters_->handlePlaybackRestart();
}

// libmpv dropped events while the handle's queue was full (the answers to
// requests have places kept for them and are never dropped; the player's
// own events are), and goes on once it has been drained. What the lost
// events said is read back from libmpv's properties.
void MpvCore::recoverLostEvents()
{
    qWarning() << "[MPV] 이벤트 대기열이 넘쳐 일부 이벤트를 잃음: 재생 상태를 다시 읽음";
    debugLog(QStringLiteral("EVENT QUEUE_OVERFLOW"));
    feed_.sendWaiting();
    propertyAsync(QString::fromLatin1(MpvProperty::PlaylistPlayingPos), [this](const QVariant &playing) {
        catchUpWithLibmpv(playing.isValid() ? int(playing.toLongLong()) : -1);
    });
}

void MpvCore::catchUpWithLibmpv(int playing)
{
    namespace P = MpvProperty;
    if (playing < 0) {
        propertyAsync(QString::fromLatin1(P::IdleActive), [this](const QVariant &idle) {
            if (idle.toBool())
                noteLostEnd();
        });
        return;
    }
    // Read together, as libmpv holds them at one moment: "time-pos" has a
    // value only once the file has loaded, "core-idle" is off only once its
    // playback has begun. Events are queued in the order they happen, so an
    // event that came before this answer and was not seen was lost.
    readTogether({P::playlistEntryId(playing), P::playlistEntryFilename(playing), QString::fromLatin1(P::Pause),
                  QString::fromLatin1(P::TimePos), QString::fromLatin1(P::CoreIdle)},
                 [this](const QVariantList &values) {
                     const qint64 entry = values.at(0).isValid() ? values.at(0).toLongLong() : -1;
                     if (entry <= 0)
                         return;
                     const QString name = values.at(1).toString();
                     if (entry != startedEntryId_)
                         noteFileStarted(entry, name); // its start was lost too
                     else if (startedEntryName_.isEmpty())
                         startedEntryName_ = name;
                     if (!values.at(3).isValid())
                         return; // still opening: its load is announced when it comes
                     if (entry != loadedEntryId_)
                         handleFileLoaded();
                     const bool begun = !values.at(2).toBool() && values.at(4).isValid() && !values.at(4).toBool();
                     if (begun && !restartedSinceStart_)
                         notePlaybackRestart();
                 });
}

void MpvCore::noteLostEnd()
{
    announcedValues_.insert(MpvProperty::IdleActive, true);
    if (loadedEntryId_ <= 0 && !loadPending_)
        return;
    loadedEntryId_ = -1;
    loadPending_ = false;
    pauseRequestedDuringLoad_ = false;
    releaseHeldOutputChanges();
    Q_EMIT playbackEnded();
}

void MpvCore::handleLogMessage(const mpv_event_log_message *msg)
{
    if (!msg)
        return;
    // libmpv, its demuxers and its yt-dlp hook quote the addresses they open
    // as given: every line is redacted before it is written anywhere, on the
    // log thread. Only a bounded head of a line is taken there (redactText
    // cuts it further, minding an address cut in two).
    constexpr qsizetype kMaxLineBytes = 64 * 1024;
    const QByteArray text(msg->text, std::min<qsizetype>(qstrlen(msg->text), kMaxLineBytes));
    const QString prefix = QString::fromUtf8(msg->prefix);
    const bool warn = msg->log_level <= MPV_LOG_LEVEL_WARN;
    if (writesMpvLog_ || warn) {
        logLines_.start([writer = logWriter_.get(), text, prefix, warn, toFile = writesMpvLog_,
                         level = QString::fromUtf8(msg->level)] {
            writer->add({level, prefix, QString::fromUtf8(text).trimmed(), toFile, warn});
        });
        // A line held in case the message goes on is written once libmpv
        // has said no more for a moment.
        logFlush_->start(timing_.logPieceWaitMs);
    }
    // The filter chains look for fixed phrases in libmpv's own lines (of
    // their prefixes only); neither keeps nor shows the line.
    if (msg->log_level <= MPV_LOG_LEVEL_INFO
        && (prefix == QLatin1String("cplayer") || prefix == QLatin1String("lavfi")
            || prefix == QLatin1String("ffmpeg"))) {
        const QString line = QString::fromUtf8(text).trimmed();
        audioFilters_->handleLogLine(prefix, line);
        videoFilters_->handleLogLine(prefix, line);
    }
    // What the reader and the web-video hook say of a failure is kept for
    // the file's end, which says only that it failed.
    if (msg->log_level <= MPV_LOG_LEVEL_WARN)
        loadFailure_.noteLogLine(prefix, QString::fromUtf8(text.left(4096)));
    // A file loaded with a credential tried to open an address it names;
    // libmpv refused, and says only that the format was not recognised.
    static const QByteArray referencesRefused =
        QByteArrayLiteral("due to --") + HttpHeaderFields::kReferencesOption + QByteArrayLiteral("=no");
    if (msg->log_level <= MPV_LOG_LEVEL_ERROR && text.contains(referencesRefused))
        referencesRefused_ = true;
    // Once per file: on a machine without a working device every reload
    // fails again, and an unbounded recovery would reload forever.
    if (msg->log_level <= MPV_LOG_LEVEL_ERROR && !audioRecoveryDone_
        && text.contains("Failed to initialize audio driver")) {
        audioRecoveryDone_ = true;
        recoverAudioOutput(false);
    }
}

QString MpvCore::loadedPath() const
{
    // The event pump can trail libmpv by a whole file when the machine is
    // busy: by then "path" already names the next entry, or nothing at all.
    // The entry libmpv started stays in the playlist, so its name is read there.
    const QString name = entryFilename(startedEntryId_);
    return SmbStreams::fromEngineAddress(name.isEmpty() ? readString(MpvProperty::Path) : name);
}

QString MpvCore::entryFilename(qint64 entryId) const
{
    if (entryId <= 0)
        return {};
    if (entryId == startedEntryId_ && !startedEntryName_.isEmpty())
        return startedEntryName_;
    if (startedEntries_) {
        const QString name = startedEntries_->nameOf(entryId);
        if (!name.isEmpty())
            return name;
    }
    // Usually the entry is still the playing one; only otherwise is the whole
    // list searched.
    const qint64 playing = readInt64("playlist-playing-pos", -1);
    if (playing >= 0) {
        const QByteArray entry = "playlist/" + QByteArray::number(playing);
        if (readInt64((entry + "/id").constData(), 0) == entryId)
            return readString((entry + "/filename").constData());
    }
    return filenameOfEntry(property(MpvProperty::Playlist), entryId);
}

void MpvCore::handleReadReply(const mpv_event *event)
{
    const auto done = pendingReads_.take(event->reply_userdata);
    if (!done)
        return;
    QVariant value;
    if (event->error >= 0 && event->data) {
        const auto *read = static_cast<const mpv_event_property *>(event->data);
        value = nodeOf(*read, read->name ? namesFor(read->name) : nullptr).value_or(QVariant());
    }
    done(value);
}

void MpvCore::handleFileLoaded()
{
    loadedEntryId_ = startedEntryId_;
    const QString path = loadedPath();
    const QString shown = DisplayText::bounded(redactAddress(path)); // an address of megabytes is no log line
    qInfo().noquote() << "[MPV] FILE_LOADED:" << shown;
    debugLog(QStringLiteral("EVENT FILE_LOADED: %1").arg(shown));

    applySubtitleStyle();
    QTimer::singleShot(timing_.subtitleRestyleMs, this, [this] {
        if (mpv_ && initialized_)
            applySubtitleStyle();
    });

    // A loaded file starts playing, unless the user paused while it opened:
    // that pause wins over the start.
    const bool keepPaused = pauseRequestedDuringLoad_;
    pausedAtLoad_ = keepPaused;
    loadPending_ = false;
    pauseRequestedDuringLoad_ = false;
    writePause(keepPaused);
    const char *unpause[] = {MpvCommand::Set, MpvProperty::Pause, keepPaused ? "yes" : "no", nullptr};
    mpv_command_async(mpv_, 0, unpause);

    Q_EMIT fileLoaded(path);
    // The long names of the last playlist (libmpv's copies, the views'
    // strings made from them) have gone by now: the memory they took goes
    // back to the system instead of waiting for allocations of that size.
    if (longNamesLeft_) {
        longNamesLeft_ = false;
        QThreadPool::globalInstance()->start(&FreedMemory::giveBack);
    }

    QTimer::singleShot(timing_.forcedRefreshMs, this, &MpvCore::forcedRefresh);
    // The check belongs to this file: when the queue has moved on by then,
    // the next file is only starting, and reloading the output under it
    // would stall that one instead.
    const qint64 entry = startedEntryId_;
    QTimer::singleShot(timing_.stallWatchdogMs, this, [this, entry] {
        if (entry == startedEntryId_)
            stallWatchdog();
    });
}

void MpvCore::forcedRefresh()
{
    if (!mpv_ || !initialized_)
        return;
    // Read afresh, not as announced: this is the refresh. Asked for without
    // waiting, as it may come while libmpv starts the file's video.
    namespace P = MpvProperty;
    propertiesAsync({P::Duration, P::AudioCodecName, P::AudioChannels, P::AudioSampleRate, P::AudioOutParams,
                     P::CurrentAo},
                    [this](const QVariantList &values) {
                        const bool ok = values.at(0).isValid() && !replacing_;
                        const double dur = values.at(0).toDouble();
                        if (ok && dur > 0)
                            Q_EMIT durationChanged(dur);
                        if (values.at(1).isValid()) {
                            announcedAudio_ = AudioParams{values.at(1).toString(), values.at(2).toString(),
                                                          values.at(3).toLongLong(), values.at(4).toMap(),
                                                          values.at(5).toString()};
                            emitAudioFormat(false);
                        }
                        Q_EMIT tracksChanged();
                        qInfo() << "[MPV] 속성 강제 갱신 완료 - duration:" << (ok ? dur : 0.0);
                    });
}

void MpvCore::requestStallLook(std::function<void(bool stalled, double position)> done)
{
    // Asked for without waiting: the look comes while libmpv may be busy
    // starting the file, and the window must not stand still for it.
    namespace P = MpvProperty;
    propertiesAsync({P::Pause, P::TimePos, P::CoreIdle, P::CurrentAo},
                    [this, done = std::move(done)](const QVariantList &values) {
                        // Unavailable values count as paused, no position, not idle.
                        const bool paused = values.at(0).isValid() ? values.at(0).toBool() : true;
                        const double pos = values.at(1).isValid() ? values.at(1).toDouble() : -1.0;
                        const bool idle = values.at(2).toBool();
                        const QString output = values.at(3).toString();
                        debugLog(QStringLiteral("워치독: pause=%1 time-pos=%2 core-idle=%3")
                                     .arg(paused ? 1 : 0)
                                     .arg(shortest(pos))
                                     .arg(idle ? 1 : 0));
                        // A file whose playback has not begun yet is still being
                        // prepared (a slow or busy machine, a large first picture):
                        // reloading the audio output under it leaves libmpv 0.35
                        // waiting for audio that never restarts, so only a start
                        // that has begun and stands still counts. libmpv's
                        // stand-in output (no sound device) has no device to hang
                        // on: reloading it cures nothing and, on a slow machine,
                        // only stops the picture a second time.
                        const bool outputCanStall = !output.isEmpty() && output != QLatin1String("null");
                        done(!paused && idle && pos < 0.5 && restartedSinceStart_ && outputCanStall, pos);
                    });
}

void MpvCore::stallWatchdog()
{
    if (!mpv_ || !initialized_)
        return;
    // On a busy machine a slow start looks the same at one glance: only a
    // start that has not moved on a second look is a stalled output.
    const qint64 entry = startedEntryId_;
    requestStallLook([this, entry](bool stalled, double first) {
        if (!stalled || entry != startedEntryId_)
            return;
        QTimer::singleShot(timing_.stallConfirmMs, this, [this, entry, first] {
            if (!mpv_ || !initialized_ || entry != startedEntryId_)
                return;
            requestStallLook([this, entry, first](bool still, double now) {
                if (still && entry == startedEntryId_ && std::abs(now - first) < 0.01)
                    recoverAudioOutput(true);
            });
        });
    });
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
        setPropertyQuiet(MpvProperty::AudioSpdif, QString());
    const char *reload[] = {MpvCommand::AoReload, nullptr};
    mpv_command_async(mpv_, 0, reload);
    writePause(false);
}

void MpvCore::handleEndFileError(int error, qint64 entryId)
{
    const QString errorText = QString::fromUtf8(mpv_error_string(error));
    qWarning().noquote() << "[MPV] END_FILE error:" << errorText;
    if (audioExclusive()) {
        qWarning() << "[MPV] WASAPI Exclusive 실패 → 공유 모드로 자동 전환";
        setPropertyQuiet(MpvProperty::AudioExclusive, QStringLiteral("no"));
        // By now libmpv may be idle or already on the next entry: restart the
        // entry that failed, in place, so the rest of the playlist is kept.
        if (entryId > 0) {
            QTimer::singleShot(timing_.exclusiveRetryMs, this, [this, entryId] {
                if (initialized_)
                    restartPlaylistEntry(entryId);
            });
            Q_EMIT errorOccurred(QStringLiteral("%1 Exclusive 실패 - 공유 모드로 자동 전환")
                                     .arg(PlatformDefaults::audioOutputName()));
            return;
        }
    }
    // A filter that could not be built can end the file before it plays,
    // with no reason of libmpv's own: it plays again without the filters,
    // which go back one by one once a file plays (each still refused is
    // reported by its chain). Once per entry: a file that fails without them
    // too is reported as failed. libmpv's log, which names the filter, can
    // come only after this end, and a track given up for its filters leaves
    // the file with "nothing to play": that counts as unexplained too.
    const bool unexplained = (error == MPV_ERROR_GENERIC || error == MPV_ERROR_NOTHING_TO_PLAY) && !restartedSinceStart_;
    const bool audioOut = audioFilters_->takeOutAfterFailedStart(unexplained);
    const bool videoOut = videoFilters_->takeOutAfterFailedStart(unexplained);
    if ((audioOut || videoOut) && entryId > 0 && entryId != filterRetryEntry_) {
        filterRetryEntry_ = entryId;
        restartPlaylistEntry(entryId);
        return;
    }
    // A share's file is named as the user gave it, not by the engine's name for it.
    const QString engineAddress = entryFilename(entryId);
    const QString path = SmbStreams::fromEngineAddress(engineAddress);
    // libmpv says only that the file could not be opened; a share's reader
    // knows why.
    // libmpv hands out its log lines only once no event waits: what its
    // reader and the web-video hook said of this file may still be queued.
    // The failure is told once they are read, or before the next file's
    // events, whichever comes first.
    pendingFailure_ = PendingFailure{path, error, longNameShield_ ? longNameShield_->refusal().takeReason(engineAddress)
                                                                  : QString()};
}

void MpvCore::reportPendingFailure()
{
    if (!pendingFailure_)
        return;
    const auto [path, error, refused] = *std::exchange(pendingFailure_, std::nullopt);
    // What libmpv's log said of this file is taken either way, so it cannot
    // be told of the next one.
    const QString logged = loadFailure_.take();
    QString reason = describeSmbFailure(SmbStreams::takeFailure(path));
    if (reason.isEmpty())
        reason = refused;
    if (reason.isEmpty())
        reason = EditListSubtitles::takeRefusal(path);
    // libmpv's own readers of lists (EDL, CUE, M3U) refuse such a file
    // without a word, as a format they do not know.
    if (reason.isEmpty()
        && (referencesRefused_
            || (error == MPV_ERROR_UNKNOWN_FORMAT && credentialedEntries_.contains(path) && isListOfAddresses(path))))
        reason = credentialedReferencesText();
    if (reason.isEmpty())
        reason = logged;
    if (reason.isEmpty())
        reason = describeEndFileError(error);
    Q_EMIT loadFailed(path, reason);
    // A web address may carry credentials: only its last segment is named,
    // and only so much of it that the reason after it still shows.
    const QString name = DisplayText::bounded(QFileInfo(redactAddress(path)).fileName(), kNoticeNameChars);
    Q_EMIT errorOccurred(name.isEmpty() ? QStringLiteral("재생할 수 없습니다 (%1)").arg(reason)
                                        : QStringLiteral("재생할 수 없습니다: %1 (%2)").arg(name, reason));
}

// A file on a share whose server went away ends in libmpv like any other
// (its reader's failed read reads as the end of the file). It did not play to
// its end: that is a failure the user is told about, and playback stops.
bool MpvCore::reportLostStream(qint64 entryId)
{
    const QString path = SmbStreams::fromEngineAddress(entryFilename(entryId));
    if (SmbStreams::takeFailure(path) != SmbStreams::Failure::ConnectionLost)
        return false;
    qWarning() << "[MPV] 네트워크 파일 연결 끊김: 파일 끝 전에 읽기 실패";
    Q_EMIT loadFailed(path, describeSmbFailure(SmbStreams::Failure::ConnectionLost));
    const QString name = QFileInfo(redactAddress(path)).fileName();
    Q_EMIT errorOccurred(QStringLiteral("네트워크 파일과의 연결이 끊겨 재생을 멈췄습니다: %1").arg(name));
    return true;
}

QString MpvCore::describeEndFileError(int error)
{
    switch (error) {
    case MPV_ERROR_LOADING_FAILED: return QStringLiteral("파일을 열 수 없음");
    case MPV_ERROR_UNKNOWN_FORMAT: return QStringLiteral("알 수 없는 파일 형식");
    case MPV_ERROR_NOTHING_TO_PLAY: return QStringLiteral("재생할 오디오·비디오 없음");
    case MPV_ERROR_UNSUPPORTED: return QStringLiteral("지원하지 않는 형식");
    case MPV_ERROR_AO_INIT_FAILED: return QStringLiteral("오디오 출력을 열 수 없음");
    case MPV_ERROR_VO_INIT_FAILED: return QStringLiteral("비디오 출력을 열 수 없음");
    case MPV_ERROR_NOMEM: return QStringLiteral("메모리 부족");
    default: return QStringLiteral("재생 오류: %1").arg(QString::fromUtf8(mpv_error_string(error)));
    }
}

void MpvCore::restartPlaylistEntry(qint64 entryId)
{
    const QVariantList playlist = property(MpvProperty::Playlist).toList();
    for (int index = 0; index < playlist.size(); ++index) {
        if (playlist.at(index).toMap().value(QStringLiteral("id")).toLongLong() == entryId) {
            const QByteArray position = QByteArray::number(index);
            const char *args[] = {MpvCommand::PlaylistPlayIndex, position.constData(), nullptr};
            mpv_command_async(mpv_, 0, args);
            return;
        }
    }
}

std::span<const MpvCore::ObservedProperty> MpvCore::observedProperties()
{
    namespace P = MpvProperty;
    static const ObservedProperty table[] = {
        {P::TimePos, MPV_FORMAT_DOUBLE, &MpvCore::onTimePosChange},
        {P::Duration, MPV_FORMAT_DOUBLE, &MpvCore::onDurationChange},
        {P::Pause, MPV_FORMAT_FLAG, &MpvCore::onPauseChange},
        {P::Volume, MPV_FORMAT_DOUBLE, &MpvCore::onVolumeChange},
        {P::Mute, MPV_FORMAT_FLAG, &MpvCore::onMuteChange},
        {P::SubDelay, MPV_FORMAT_DOUBLE, &MpvCore::onSubDelayChange},
        {P::TrackList, MPV_FORMAT_NODE, &MpvCore::onTrackListChange},
        {P::AudioCodecName, MPV_FORMAT_STRING, &MpvCore::onAudioParamsChange},
        {P::AudioChannels, MPV_FORMAT_STRING, &MpvCore::onAudioParamsChange},
        {P::AudioSampleRate, MPV_FORMAT_INT64, &MpvCore::onAudioParamsChange},
        {P::AudioOutParams, MPV_FORMAT_NODE, &MpvCore::onAudioParamsChange},
        {P::CurrentAo, MPV_FORMAT_STRING, &MpvCore::onAudioParamsChange},
        {P::AudioOutDetectedDevice, MPV_FORMAT_STRING, nullptr}, // read on demand, no handler
        // Kept for reads that must not wait (see announced()), no handler.
        {P::IdleActive, MPV_FORMAT_FLAG, nullptr},
        {P::AudioParams, MPV_FORMAT_NODE, nullptr},
        // What the keys and menus toggle and step.
        {P::Speed, MPV_FORMAT_DOUBLE, nullptr},
        {P::LoopFile, MPV_FORMAT_STRING, nullptr},
        {P::Shuffle, MPV_FORMAT_FLAG, nullptr},
        {P::Aid, MPV_FORMAT_STRING, nullptr},
        {P::Sid, MPV_FORMAT_STRING, &MpvCore::onSubtitleTrackChange},
        {P::SecondarySid, MPV_FORMAT_STRING, &MpvCore::onSubtitleTrackChange},
        {P::VideoParamsWidth, MPV_FORMAT_INT64, &MpvCore::onVideoParamsChange},
        {P::VideoParamsHeight, MPV_FORMAT_INT64, &MpvCore::onVideoParamsChange},
        {P::ContainerFps, MPV_FORMAT_DOUBLE, &MpvCore::onVideoParamsChange},
        {P::VideoCodec, MPV_FORMAT_STRING, &MpvCore::onVideoParamsChange},
        // Device arrivals and removals: the Linux stand-in for device-change messages.
        {P::AudioDeviceList, MPV_FORMAT_NODE, &MpvCore::onAudioDeviceListChange},
    };
    return table;
}

void MpvCore::handlePropertyChange(const mpv_event_property *prop)
{
    if (!prop || !prop->name)
        return;
    // The clock libmpv still reports of a file a new one replaces is no
    // one's: every view would show that file's position and length while
    // the new one opens (and the announced values would keep them).
    if (replacing_ && (std::strcmp(prop->name, MpvProperty::TimePos) == 0
                       || std::strcmp(prop->name, MpvProperty::Duration) == 0))
        return;
    for (const ObservedProperty &row : observedProperties()) {
        if (std::strcmp(row.name, prop->name) == 0) {
            rememberAnnounced(*prop);
            if (row.handler)
                (this->*row.handler)(*prop);
            return;
        }
    }
}

void MpvCore::rememberAnnounced(const mpv_event_property &prop)
{
    std::optional<QVariant> value;
    switch (prop.format) {
    case MPV_FORMAT_DOUBLE:
        value = doubleOf(prop);
        break;
    case MPV_FORMAT_INT64:
        value = int64Of(prop);
        break;
    case MPV_FORMAT_FLAG:
        value = flagOf(prop);
        break;
    case MPV_FORMAT_STRING:
        value = stringOf(prop);
        break;
    case MPV_FORMAT_NODE:
        value = nodeOf(prop);
        break;
    default:
        break;
    }
    // A property that became unavailable arrives without a value.
    if (value)
        announcedValues_.insert(QByteArray(prop.name), *value);
    else
        announcedValues_.remove(QByteArray(prop.name));
}

void MpvCore::countWritten(const char *name, const QVariant &value)
{
    const auto isText = [&value] { return value.typeId() == QMetaType::QString; };
    for (const ObservedProperty &row : observedProperties()) {
        if (std::strcmp(row.name, name) != 0)
            continue;
        std::optional<QVariant> counted;
        bool ok = false;
        switch (row.format) {
        case MPV_FORMAT_FLAG:
            if (value.typeId() == QMetaType::Bool)
                counted = value.toBool();
            else if (isText() && (value.toString() == u"yes" || value.toString() == u"no"))
                counted = value.toString() == u"yes";
            break;
        case MPV_FORMAT_DOUBLE:
            if (const double number = value.toDouble(&ok); ok)
                counted = number;
            break;
        case MPV_FORMAT_INT64:
            if (const qint64 number = value.toLongLong(&ok); ok)
                counted = number;
            break;
        case MPV_FORMAT_STRING:
            if (value.typeId() == QMetaType::Bool)
                counted = QString::fromLatin1(value.toBool() ? "yes" : "no");
            else if (value.canConvert<QString>())
                counted = value.toString();
            break;
        default:
            break; // lists and maps are libmpv's to say
        }
        if (counted)
            announcedValues_.insert(QByteArray(name), *counted);
        return;
    }
}

void MpvCore::onTimePosChange(const mpv_event_property &prop)
{
    const std::optional<double> value = doubleOf(prop);
    if (!value)
        return;
    if (loggedPositionLines < 5) {
        ++loggedPositionLines;
        debugLog(QStringLiteral("PROP time-pos=%1").arg(shortest(*value)));
    }
    // After a seek past the end (End's 100 s on a 30 s file) libmpv names the
    // seek's target as the position until the file ends: no view is told of
    // a place the file does not have.
    const double duration = announced(MpvProperty::Duration).toDouble();
    Q_EMIT positionChanged(duration > 0.0 ? std::min(*value, duration) : *value);
}

void MpvCore::onDurationChange(const mpv_event_property &prop)
{
    if (const std::optional<double> value = doubleOf(prop))
        Q_EMIT durationChanged(*value);
}

void MpvCore::onPauseChange(const mpv_event_property &prop)
{
    const std::optional<bool> paused = flagOf(prop);
    if (!paused)
        return;
    debugLog(QStringLiteral("PROP pause=%1").arg(*paused ? QStringLiteral("yes") : QStringLiteral("no")));
    // Without a playing file nothing starts: the start-up value, a toggle
    // of an idle player and the un-pause of a file still opening are no
    // playback (the file's own start is announced when it comes).
    if (*paused)
        Q_EMIT playbackPaused();
    else if (!loadPending_ && !announcedIdle())
        Q_EMIT playbackStarted();
}

void MpvCore::onVolumeChange(const mpv_event_property &prop)
{
    if (const std::optional<double> value = doubleOf(prop))
        Q_EMIT volumeChanged(static_cast<int>(*value));
}

void MpvCore::onMuteChange(const mpv_event_property &prop)
{
    if (const std::optional<bool> muted = flagOf(prop))
        Q_EMIT muteChanged(*muted);
}

void MpvCore::onSubDelayChange(const mpv_event_property &prop)
{
    if (const std::optional<double> seconds = doubleOf(prop))
        Q_EMIT subDelayChanged(*seconds);
}

void MpvCore::onTrackListChange(const mpv_event_property &prop)
{
    announcedTracks_ = nodeOf(prop).value_or(QVariant()).toList();
    Q_EMIT tracksChanged();
}

void MpvCore::onAudioParamsChange(const mpv_event_property &prop)
{
    // A property that became unavailable arrives without a value: empty or 0.
    const std::string_view name = prop.name;
    AudioParams &audio = announcedAudio_;
    if (name == MpvProperty::AudioCodecName)
        audio.codec = stringOf(prop).value_or(QString());
    else if (name == MpvProperty::AudioChannels)
        audio.channels = stringOf(prop).value_or(QString());
    else if (name == MpvProperty::AudioSampleRate)
        audio.sampleRate = int64Of(prop).value_or(0);
    else if (name == MpvProperty::AudioOutParams)
        audio.output = nodeOf(prop).value_or(QVariant()).toMap();
    else if (name == MpvProperty::CurrentAo)
        audio.driver = stringOf(prop).value_or(QString());
    emitAudioFormat(true);
}

void MpvCore::onVideoParamsChange(const mpv_event_property &)
{
    if (videoGroupReading_) {
        videoGroupChanged_ = true;
        return;
    }
    requestVideoGroup();
}

void MpvCore::requestVideoGroup()
{
    // Read as one group, as libmpv holds them when it answers (it announces
    // them one by one), and without waiting: while a file opens libmpv's
    // core answers late, and the window would stand still meanwhile.
    videoGroupReading_ = true;
    videoGroupChanged_ = false;
    namespace P = MpvProperty;
    propertiesAsync({P::VideoParamsWidth, P::VideoParamsHeight, P::ContainerFps, P::VideoCodec},
                    [this](const QVariantList &values) {
                        videoGroupReading_ = false;
                        // A property libmpv does not have (yet) counts as 0 or empty.
                        handleVideoGroup({int(values.at(0).toLongLong()), int(values.at(1).toLongLong()),
                                          values.at(2).toDouble(), values.at(3).toString()});
                        if (videoGroupChanged_)
                            requestVideoGroup();
                    });
}

void MpvCore::onAudioDeviceListChange(const mpv_event_property &prop)
{
    // libmpv re-announces the list whenever an output opens, so only a
    // real change of the devices counts (the first report is the list as
    // it stands at start-up).
    const std::optional<QVariant> devices = nodeOf(prop);
    if (!devices)
        return;
    QStringList names;
    for (const QVariant &device : devices->toList())
        names << device.toMap().value(QStringLiteral("name")).toString();
    const bool changed = deviceListSeen_ && names != audioDeviceNames_;
    deviceListSeen_ = true;
    audioDeviceNames_ = names;
    if (changed)
        Q_EMIT audioDevicesChanged();
}

void MpvCore::emitAudioFormat(bool substituteEmptyOutput)
{
    const AudioParams &audio = announcedAudio_;
    const QString &codec = audio.codec;
    const QString &layout = audio.channels;
    int sampleRate = static_cast<int>(audio.sampleRate);
    int channels = channelCountFromLayout(layout);
    QString output = describeAudioOutput(audio.output, channels, sampleRate);
    if (substituteEmptyOutput && output.isEmpty())
        output = audio.driver.isEmpty() ? QStringLiteral("출력 협상 중") : audio.driver;
    debugLog(QStringLiteral("AUDIO actual-output=%1 channels=%2 rate=%3 source-layout=%4")
                 .arg(output)
                 .arg(channels)
                 .arg(sampleRate)
                 .arg(layout));
    Q_EMIT audioFormatChanged(codec, channels, sampleRate, output);
}

void MpvCore::handleVideoGroup(const VideoParams &params)
{
    const auto &[width, height, fps, codec] = params;
    if (width <= 0 || height <= 0)
        return;
    Q_EMIT videoInfoChanged(width, height, fps, codec);
    if (params == renderChoicesFor_)
        return;
    renderChoicesFor_ = params;
    if (fps > 0)
        applyVideoSync(fps);
    if (initialized_)
        chooseScaleForRatio(mpv_, width, height, renderEnv_);
    // Normally chosen before decoding started (HwdecChooser).
    if (!codec.isEmpty() && !hwdecChooser_)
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
    // A synthetic display that follows volume and pause, not an analysis of
    // the sound. As announced: asking libmpv every 16 ms would hold the
    // window whenever its core is busy.
    const QVariant volume = announced(MpvProperty::Volume);
    const double vol = volume.isValid() ? volume.toDouble() : 0.0;
    const bool paused = announced(MpvProperty::Pause).toBool();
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
