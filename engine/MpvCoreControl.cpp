// Transport, tracks and generic property and command access of the engine.
#include "engine/MpvCore.h"

#include "base/DisplayText.h"
#include "base/HttpHeaders.h"
#include "base/Redaction.h"
#include "base/SettingKeys.h"
#include "engine/LongNameShield.h"
#include "engine/MpvNames.h"
#include "engine/MpvRead.h"
#include "engine/SideCarSubtitles.h"
#include "platform/SmbStreams.h"

#include <QSet>
#include <QtDebug>

#include <cstring>
#include <memory>

#include <mpv/client.h>

namespace {

// Options that choose the video output; they may only be set before initialisation.
bool isRendererProperty(const QString &name)
{
    static const QSet<QString> refused{QStringLiteral("vo"), QStringLiteral("gpu-api"),
                                       QStringLiteral("gpu-context"), QStringLiteral("wid"),
                                       QStringLiteral("force-window")};
    return refused.contains(name);
}

// The place of the command's name in its arguments, after libmpv's
// prefixes ("no-osd", "async", ...); -1 when there is none.
qsizetype commandWordIndex(const QStringList &args)
{
    static const QSet<QString> prefixes{
        QStringLiteral("no-osd"),     QStringLiteral("osd-bar"),    QStringLiteral("osd-msg"),
        QStringLiteral("osd-msg-bar"), QStringLiteral("osd-auto"),  QStringLiteral("expand-properties"),
        QStringLiteral("raw"),        QStringLiteral("repeatable"), QStringLiteral("async"),
        QStringLiteral("sync")};
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (!prefixes.contains(args.at(i).trimmed()))
            return i;
    }
    return -1;
}

// Commands that start programs or load code. Nothing in the player sends them,
// and outside input (remote control, playlists, panels) must not reach them.
bool isRefusedCommand(const QStringList &args)
{
    static const QSet<QString> refused{QStringLiteral("run"), QStringLiteral("subprocess"),
                                       QStringLiteral("load-script")};
    const qsizetype at = commandWordIndex(args);
    return at >= 0 && refused.contains(args.at(at).trimmed());
}

// "sub-add": a subtitle file goes to libmpv only through addSubtitle().
bool isSubtitleAdd(const QStringList &args)
{
    const qsizetype at = commandWordIndex(args);
    return at >= 0 && args.at(at).trimmed() == QLatin1String(MpvCommand::SubAdd);
}

// libmpv's list of subtitle files to open with the next file: written by
// nobody in the player, and a way past the check of addSubtitle().
bool isSubtitleFileList(const QString &name)
{
    return name.startsWith(QLatin1String("sub-file")) || name.startsWith(QLatin1String("file-local-options/sub-file"));
}

// The arguments as the NUL-terminated UTF-8 array libmpv's command calls take.
class CommandArgs
{
public:
    explicit CommandArgs(const QStringList &args)
    {
        utf8_.reserve(args.size());
        for (const QString &arg : args)
            utf8_.append(arg.toUtf8());
        argv_.reserve(utf8_.size() + 1);
        for (const QByteArray &arg : utf8_)
            argv_.push_back(arg.constData());
        argv_.push_back(nullptr);
    }
    const char **data() { return argv_.data(); }
    const QByteArray &utf8(qsizetype index) const { return utf8_.at(index); }

private:
    QList<QByteArray> utf8_;
    std::vector<const char *> argv_;
};

} // namespace

// Every blocking call settles the queued writes first: libmpv would serve
// it ahead of them (see QueuedPropertyWrites).
QString MpvCore::readString(const char *name, bool *ok) const
{
    noteBlockingCall(name);
    writes_.settle();
    return mpvReadString(mpv_, name, ok, namesFor(name));
}

qint64 MpvCore::readInt64(const char *name, qint64 fallback, bool *ok) const
{
    noteBlockingCall(name);
    writes_.settle();
    return mpvReadInt64(mpv_, name, fallback, ok);
}

double MpvCore::readDouble(const char *name, double fallback, bool *ok) const
{
    noteBlockingCall(name);
    writes_.settle();
    double value = 0.0;
    const bool read = mpv_ && mpv_get_property(mpv_, name, MPV_FORMAT_DOUBLE, &value) >= 0;
    if (ok)
        *ok = read;
    return read ? value : fallback;
}

bool MpvCore::readFlag(const char *name, bool fallback, bool *ok) const
{
    noteBlockingCall(name);
    writes_.settle();
    int value = 0;
    const bool read = mpv_ && mpv_get_property(mpv_, name, MPV_FORMAT_FLAG, &value) >= 0;
    if (ok)
        *ok = read;
    return read ? value != 0 : fallback;
}

bool MpvCore::loadFile(const QString &path, bool append, const HttpHeaders &headers)
{
    if (!initialized_) {
        qWarning() << "[MPV] loadFile 호출되었지만 초기화 안됨!";
        return false;
    }
    const QString mode = append ? QStringLiteral("append") : QStringLiteral("replace");
    const QString shown = DisplayText::bounded(redactAddress(path)); // an address of megabytes is no log line
    // Headers are per-file options of libmpv: they go with this entry only,
    // and "path" and the playlist keep the bare address. Their values are
    // never logged.
    bool headersOk = true;
    QStringList options{HttpHeaderFields::loadOption(headers, &headersOk)};
    options.removeAll(QString());
    if (!headersOk) {
        qWarning().noquote() << "[MPV] loadFile 거부: 전달할 수 없는 HTTP 헤더 (값의 쉼표나 줄바꿈, 잘못된 이름) |"
                           << shown;
        Q_EMIT errorOccurred(QStringLiteral("인증 정보에 쓸 수 없는 문자(쉼표나 줄바꿈)가 있어 열 수 없습니다."));
        return false;
    }
    qInfo().noquote() << "[MPV] loadFile:" << shown << "| mode:" << mode
                      << (headers.isEmpty() ? QString() : QStringLiteral("| HTTP 헤더 %1개").arg(headers.size()));
    debugLog(QStringLiteral("loadFile: %1 mode=%2").arg(shown, mode));
    if (!append)
        credentialedEntries_.clear();
    if (!options.isEmpty())
        credentialedEntries_.insert(path);
    // A paused player starts the new file playing. The appends of a long
    // queue write it once, not once each (every write is answered by an
    // event in libmpv's bounded queue).
    if (!append || announcedPaused())
        writePause(false);
    loadPending_ = true;
    pauseRequestedDuringLoad_ = false;
    QStringList args{QStringLiteral("loadfile"), SmbStreams::toEngineAddress(path),
                     append ? QStringLiteral("append-play") : QStringLiteral("replace")};
    if (!options.isEmpty())
        args << options.join(QLatin1Char(',')); // libmpv 0.35: loadfile <url> <flags> <options>
    if (append) {
        feed_.append(args);
        return true;
    }
    replacing_ = true;
    announcedValues_.remove(MpvProperty::TimePos); // unknown until the new file says
    announcedValues_.remove(MpvProperty::Duration);
    feed_.dropWaiting();
    dropLongNames(); // the playlist is replaced
    if (longNameShield_)
        longNameShield_->refusal().noteNewPlaylist();
    if (LongNames::isLong(args.at(1)) || handOffsInFlight_ > 0) {
        // Refused, it leaves the file before playing (unless a later file replaces that).
        handOff(args, [this, at = playlist_->load()](bool accepted) {
            if (!accepted && playlist_->load() == at)
                replacing_ = false;
        });
        return true;
    }
    CommandArgs argv(args);
    const int result = mpv_command_async(mpv_, 0, argv.data());
    qInfo() << "[MPV] mpv_command_async result:" << result;
    replacing_ = replacing_ && result >= 0;
    return result >= 0;
}

void MpvCore::movePlaylistEntry(int from, int to)
{
    if (initialized_)
        feed_.append({QString::fromLatin1(MpvCommand::PlaylistMove), QString::number(from), QString::number(to)});
}

void MpvCore::playlistAfterFeed(std::function<void(const QVariant &)> done)
{
    if (!initialized_) {
        done({});
        return;
    }
    // libmpv runs one client's requests in order: a read asked for once a
    // do-nothing command has gone out behind the appends sees them all.
    feed_.append({QString::fromLatin1(MpvCommand::Ignore)}, [this, done = std::move(done)]() mutable {
        propertyAsync(QString::fromLatin1(MpvProperty::Playlist), std::move(done));
    });
}

void MpvCore::dropLongNames()
{
    longNamesLeft_ = longNamesLeft_ || !longNames_.isEmpty();
    longNames_.clear();
    ++*playlist_; // and those still on their way to it
}

void MpvCore::handOff(const QStringList &args, std::function<void(bool)> done)
{
    // A client of its own: the hand-off may outlast this engine's handle.
    mpv_handle *client = mpv_create_client(mpv_, "quenlark-names");
    if (!client) {
        if (done)
            done(false);
        return;
    }
    // Known as the engine's own before libmpv has it: libmpv may name it
    // back (the file starting) before this thread hears the hand-off is done.
    std::shared_ptr<LongNames::Encoded> encoded;
    if (args.size() > 1 && LongNames::isLong(args.at(1)))
        encoded = longNames_.expect(args.at(1));
    ++handOffsInFlight_;
    handOffs_.start([this, client, args, encoded, done = std::move(done), playlist = playlist_,
                     at = playlist_->load()] {
        CommandArgs argv(args);
        if (encoded) {
            encoded->utf8 = argv.utf8(1);
            encoded->ready.store(true, std::memory_order_release);
        }
        // A playlist replaced or stopped meanwhile makes it void. Queued as
        // the GUI thread's own requests are (a waiting call would be carried
        // out ahead of those libmpv has not served yet), and awaited.
        bool accepted = false;
        if (playlist->load() == at && mpv_command_async(client, 1, argv.data()) >= 0) {
            for (;;) {
                const mpv_event *event = mpv_wait_event(client, -1);
                if (event->event_id == MPV_EVENT_SHUTDOWN)
                    break;
                if (event->event_id == MPV_EVENT_COMMAND_REPLY) {
                    accepted = event->error >= 0;
                    break;
                }
            }
        }
        mpv_destroy(client);
        QMetaObject::invokeMethod(
            this,
            [this, accepted, done] {
                --handOffsInFlight_;
                if (!mpv_)
                    return; // the handle went, with what waited for this
                if (done)
                    done(accepted);
                feed_.sendWaiting(); // the appends held behind it
            },
            Qt::QueuedConnection);
    });
}

PlaylistFeed::Sent MpvCore::sendAppend(const QStringList &args, std::function<void()> answered)
{
    if (!mpv_)
        return PlaylistFeed::Sent::Refused;
    // libmpv runs requests in the order they reach it: nothing overtakes a
    // long name still being handed over.
    if (handOffsInFlight_ > 0)
        return PlaylistFeed::Sent::Busy;
    if (LongNames::isLong(args.value(1))) {
        handOff(args, [answered = std::move(answered)](bool) { answered(); });
        return PlaylistFeed::Sent::Awaiting;
    }
    const quint64 id = nextReplyId_++;
    CommandArgs argv(args);
    const int result = mpv_command_async(mpv_, id, argv.data());
    if (result == MPV_ERROR_EVENT_QUEUE_FULL)
        return PlaylistFeed::Sent::Busy;
    if (result < 0) {
        qWarning().noquote() << "[MPV] 재생목록 추가 거부:" << redactAddress(SmbStreams::fromEngineAddress(args.value(1)))
                             << mpv_error_string(result);
        return PlaylistFeed::Sent::Refused;
    }
    pendingReplies_.insert(id, [answered = std::move(answered)](bool) { answered(); });
    return PlaylistFeed::Sent::Awaiting;
}

void MpvCore::play()
{
    if (!initialized_)
        return;
    pauseRequestedDuringLoad_ = false;
    writePause(false);
}

void MpvCore::pause()
{
    if (!initialized_)
        return;
    // The file-loaded step starts a file playing; a pause asked for while the
    // file is still opening must outlast it.
    if (loadPending_)
        pauseRequestedDuringLoad_ = true;
    writePause(true);
}

void MpvCore::togglePause()
{
    if (!initialized_)
        return;
    if (loadPending_)
        pauseRequestedDuringLoad_ = !announcedPaused();
    const char *args[] = {MpvCommand::Cycle, MpvProperty::Pause, nullptr};
    mpv_command_async(mpv_, 0, args);
    announcedValues_.insert(MpvProperty::Pause, !announcedPaused());
}

bool MpvCore::isPaused() const
{
    if (!initialized_)
        return true;
    return readFlag(MpvProperty::Pause, true);
}

void MpvCore::stop()
{
    if (!initialized_)
        return;
    feed_.dropWaiting(); // "stop" empties libmpv's playlist
    dropLongNames();
    if (longNameShield_)
        longNameShield_->refusal().noteNewPlaylist();
    if (handOffsInFlight_ > 0) {
        handOff({QString::fromLatin1(MpvCommand::Stop)}, nullptr); // after what is on its way
    } else {
        const char *args[] = {MpvCommand::Stop, nullptr};
        mpv_command_async(mpv_, 0, args);
    }
    loadPending_ = false;
    pauseRequestedDuringLoad_ = false;
    Q_EMIT playbackStopped();
}

void MpvCore::seek(double seconds, bool relative)
{
    if (!initialized_)
        return;
    const QByteArray amount = QByteArray::number(seconds, 'f', 3);
    const char *args[] = {MpvCommand::Seek, amount.constData(), relative ? "relative" : "absolute", nullptr};
    mpv_command_async(mpv_, 0, args);
}

double MpvCore::position() const
{
    return initialized_ ? readDouble(MpvProperty::TimePos, 0.0) : 0.0;
}

double MpvCore::duration() const
{
    return initialized_ ? readDouble(MpvProperty::Duration, 0.0) : 0.0;
}

QString MpvCore::currentPath() const
{
    return initialized_ ? SmbStreams::fromEngineAddress(readString(MpvProperty::Path)) : QString();
}

// The stored volume is read within the engine's range.
static_assert(SettingKeys::AudioVolume.lowest == 0 && SettingKeys::AudioVolume.highest == MpvCore::MaxVolume);

void MpvCore::setVolume(int volume)
{
    if (!initialized_)
        return;
    writes_.write(MpvProperty::Volume, QVariant(double(volume)));
    countWritten(MpvProperty::Volume, double(volume));
}

int MpvCore::volume() const
{
    if (!initialized_)
        return 100;
    return static_cast<int>(readDouble(MpvProperty::Volume, 100.0));
}

void MpvCore::setMute(bool muted)
{
    if (!initialized_)
        return;
    writes_.write(MpvProperty::Mute, QVariant(muted));
    countWritten(MpvProperty::Mute, muted);
}

void MpvCore::setSpeed(double speed)
{
    if (!initialized_)
        return;
    writes_.write(MpvProperty::Speed, QVariant(speed));
    countWritten(MpvProperty::Speed, speed);
}

void MpvCore::setSubtitleTrack(int id)
{
    if (!initialized_)
        return;
    keepSubtitleChoiceForThisFile();
    if (!subtitlePickGoesAhead(MpvProperty::Sid, QVariant(qint64(id))))
        return;
    writes_.write(MpvProperty::Sid, QVariant(qint64(id)));
    countWritten(MpvProperty::Sid, qint64(id));
}

void MpvCore::keepSubtitleChoiceForThisFile()
{
    if (!initialized_)
        return;
    // "sid" is a global option: a choice made for one file would stay for
    // every later one. Setting it as a file-local option first (to the track
    // showing now, so nothing changes yet) makes libmpv put the option back
    // when this file ends; a later write of "sid" then lasts for this file
    // only. Once per file: libmpv keeps the value to put back from the first
    // time. libmpv fills the track in itself when it carries the write out,
    // in turn with what was asked before and after: the window's announced
    // track can be a moment behind a switch libmpv has just made (a held
    // track coming on), and writing that one would switch back.
    if (subtitleChoiceKeptAt_ == filesStarted_)
        return;
    const QByteArray current = QByteArrayLiteral("${=") + MpvProperty::Sid + '}'; // its value, not its shown text
    const char *argv[] = {"expand-properties", MpvCommand::Set, "file-local-options/sid", current.constData(),
                          nullptr};
    mpv_command_async(mpv_, 0, argv);
    subtitleChoiceKeptAt_ = filesStarted_;
}

QVariantList MpvCore::tracksOfType(const QVariantList &trackList, const QString &type)
{
    QVariantList result;
    for (const QVariant &entry : trackList) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("type")).toString() == type)
            result.append(map);
    }
    return result;
}

QVariantList MpvCore::audioTracks() const
{
    if (!initialized_)
        return {};
    return tracksOfType(property(MpvProperty::TrackList).toList(), QStringLiteral("audio"));
}

QVariantList MpvCore::subtitleTracks() const
{
    if (!initialized_)
        return {};
    return tracksOfType(property(MpvProperty::TrackList).toList(), QStringLiteral("sub"));
}

void MpvCore::setProperty(const QString &name, const QVariant &value)
{
    if (!initialized_)
        return;
    if (isRendererProperty(name)) {
        qWarning().noquote() << "[MPV] 런타임 렌더러 속성 변경 차단:" << name;
        return;
    }
    if (isSubtitleFileList(name)) {
        qWarning().noquote() << "[MPV] 자막 파일 목록 쓰기 차단 (자막은 확인을 거쳐 추가):" << name;
        return;
    }
    if (name == QLatin1String(MpvProperty::SubAuto) && sideCars_)
        sideCars_->setMode(value.toString()); // side-car subtitles follow it
    for (const char *track : {MpvProperty::Sid, MpvProperty::SecondarySid}) {
        if (name == QLatin1String(track) && !subtitlePickGoesAhead(track, value))
            return;
    }
    // As ever for this generic write, a value libmpv refuses changes nothing
    // and is not reported.
    const QByteArray key = name.toUtf8();
    writes_.write(key.constData(), value);
    countWritten(key.constData(), value);
}

void MpvCore::command(const QStringList &args)
{
    if (!initialized_)
        return;
    if (isRefusedCommand(args)) {
        qWarning().noquote() << "[MPV] 허용되지 않은 명령 차단:" << args.value(0);
        return;
    }
    if (isSubtitleAdd(args)) {
        addSubtitle(args);
        return;
    }
    CommandArgs argv(args);
    mpv_command_async(mpv_, 0, argv.data());
}

bool MpvCore::commandChecked(const QStringList &args)
{
    if (!initialized_)
        return false;
    if (isRefusedCommand(args)) {
        qWarning().noquote() << "[MPV] 허용되지 않은 명령 차단:" << args.value(0);
        return false;
    }
    if (isSubtitleAdd(args)) {
        // Its check reads the file: never while the GUI thread waits.
        qWarning() << "[MPV] 자막 추가는 기다리는 명령으로 보낼 수 없습니다 (addSubtitle 사용)";
        return false;
    }
    CommandArgs argv(args);
    const QByteArray name = args.value(0).toUtf8();
    noteBlockingCall(name.constData());
    writes_.settle();
    return mpv_command(mpv_, argv.data()) >= 0;
}

void MpvCore::commandAsync(const QStringList &args, std::function<void(bool)> done)
{
    if (!initialized_ || isRefusedCommand(args)) {
        if (initialized_)
            qWarning().noquote() << "[MPV] 허용되지 않은 명령 차단:" << args.value(0);
        done(false);
        return;
    }
    if (isSubtitleAdd(args)) {
        addSubtitle(args, std::move(done));
        return;
    }
    sendCommandAsync(args, std::move(done));
}

void MpvCore::sendCommandAsync(const QStringList &args, std::function<void(bool)> done)
{
    const quint64 id = nextReplyId_++;
    CommandArgs argv(args);
    if (mpv_command_async(mpv_, id, argv.data()) < 0) {
        done(false);
        return;
    }
    pendingReplies_.insert(id, std::move(done));
}

void MpvCore::propertyAsync(const QString &name, std::function<void(const QVariant &)> done)
{
    if (!initialized_) {
        done({});
        return;
    }
    const quint64 id = nextReplyId_++;
    if (mpv_get_property_async(mpv_, id, name.toUtf8().constData(), MPV_FORMAT_NODE) < 0) {
        done({});
        return;
    }
    pendingReads_.insert(id, std::move(done));
}

void MpvCore::propertiesAsync(std::initializer_list<const char *> names,
                              std::function<void(const QVariantList &)> done)
{
    QStringList list;
    for (const char *name : names)
        list << QString::fromLatin1(name);
    readTogether(list, std::move(done));
}

void MpvCore::readTogether(const QStringList &names, std::function<void(const QVariantList &)> done)
{
    // Each reply fills its place; the last one to come hands on the group.
    auto values = std::make_shared<QVariantList>(qsizetype(names.size()));
    auto left = std::make_shared<qsizetype>(qsizetype(names.size()));
    qsizetype index = 0;
    for (const QString &name : names) {
        propertyAsync(name, [values, left, index, done](const QVariant &value) {
            (*values)[index] = value;
            if (--*left == 0)
                done(*values);
        });
        ++index;
    }
}

void MpvCore::writePause(bool paused)
{
    writes_.write(MpvProperty::Pause, QVariant(paused));
    announcedValues_.insert(MpvProperty::Pause, paused);
}

QVariant MpvCore::announced(const char *name) const
{
    return announcedValues_.value(QByteArray::fromRawData(name, qsizetype(std::strlen(name))));
}

double MpvCore::announcedPosition() const
{
    return announced(MpvProperty::TimePos).toDouble();
}

bool MpvCore::announcedPaused() const
{
    const QVariant paused = announced(MpvProperty::Pause);
    return paused.isValid() ? paused.toBool() : true;
}

int MpvCore::announcedVolume() const
{
    const QVariant volume = announced(MpvProperty::Volume);
    return volume.isValid() ? static_cast<int>(volume.toDouble()) : 100;
}

bool MpvCore::announcedIdle() const
{
    const QVariant idle = announced(MpvProperty::IdleActive);
    return idle.isValid() ? idle.toBool() : true;
}

double MpvCore::announcedSpeed() const
{
    const QVariant speed = announced(MpvProperty::Speed);
    return speed.isValid() ? speed.toDouble() : 1.0;
}

bool MpvCore::announcedMuted() const
{
    return announced(MpvProperty::Mute).toBool();
}

QVariant MpvCore::property(const QString &name) const
{
    if (!initialized_)
        return {};
    const QByteArray key = name.toUtf8();
    noteBlockingCall(key.constData());
    writes_.settle();
    bool read = false;
    const LongNames *names = namesFor(key.constData());
    const QVariant value = mpvReadNode(mpv_, key.constData(), &read, names);
    if (read)
        return value;
    const QString text = mpvReadString(mpv_, key.constData(), &read, names);
    return read ? QVariant(text) : QVariant();
}
