#include "online/SMTCManager.h"

#include "base/AppIdentity.h"
#include "base/Redaction.h"
#include "platform/PrivateFileSet.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QDebug>
#include <QFutureWatcher>
#include <QImage>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdlib>
#include <utility>

namespace {

constexpr double kMicrosecondsPerSecond = 1e6;
// A reported position further than this from where steady playback would be
// is a jump the controls are told about.
constexpr qint64 kJumpToleranceUs = 1000000;

} // namespace

SMTCManager::SMTCManager(QObject *parent)
    : QObject(parent)
    , artFiles_(std::make_shared<PrivateFileSet>())
{
}

SMTCManager::SMTCManager(const QDBusConnection &bus, QObject *parent)
    : SMTCManager(parent)
{
    bus_ = bus;
}

SMTCManager::~SMTCManager()
{
    // The service (a child) leaves the bus after this; the pictures go now,
    // including one a pool thread is still writing.
    artFiles_->close();
}

bool SMTCManager::initialize(WId windowHandle)
{
    if (windowHandle == 0)
        return false;
    if (initialized_)
        return true;
    delete service_; // one whose name the bus refused
    service_ = nullptr;

    // The main window already holds the session bus connection by now, so
    // taking it does not wait; the name itself is asked for asynchronously.
    const QDBusConnection bus = bus_ ? *bus_ : QDBusConnection::sessionBus();
    auto *service = new MprisService(bus, AppIdentity::displayName(), AppIdentity::desktopEntry(), this);
    if (!service->start(MprisService::serviceNameFor(QCoreApplication::applicationPid()))) {
        delete service;
        return false;
    }
    service_ = service;
    connect(service_, &MprisService::playRequested, this, &SMTCManager::playRequested);
    connect(service_, &MprisService::pauseRequested, this, &SMTCManager::pauseRequested);
    connect(service_, &MprisService::stopRequested, this, &SMTCManager::stopRequested);
    connect(service_, &MprisService::nextRequested, this, &SMTCManager::nextRequested);
    connect(service_, &MprisService::previousRequested, this, &SMTCManager::previousRequested);
    connect(service_, &MprisService::nameRefused, this, [this] { initialized_ = false; });
    initialized_ = true;

    // What playback told before the controls existed is what they show first.
    service_->setPlaybackStatus(status_);
    publishTimeline();
    if (!unpublishedArt_.isNull())
        writeArt(std::exchange(unpublishedArt_, QImage())); // the metadata follows with the picture
    else
        publishMetadata();
    qInfo() << "[SMTC] 초기화 완료 (타임라인: 지원)";
    return true;
}

QString SMTCManager::serviceName() const
{
    return initialized_ ? service_->serviceName() : QString();
}

void SMTCManager::setPlaying(bool playing)
{
    setStatus(playing ? MprisService::Status::Playing : MprisService::Status::Paused);
}

void SMTCManager::setStopped()
{
    setStatus(MprisService::Status::Stopped);
}

void SMTCManager::setStatus(MprisService::Status status)
{
    status_ = status;
    if (!initialized_)
        return;
    service_->setPlaybackStatus(status);
    restartJumpWatch(service_->position());
}

void SMTCManager::updateMetadata(const QString &title, const QString &artist, const QString &album,
                                 const QPixmap &art)
{
    ++trackNumber_;
    // A title libmpv made from an address ("clip.mp4?token=...") keeps no
    // secret on the desktop's media controls, nor in the log line below.
    title_ = redactAddressesInText(title);
    artist_ = artist;
    album_ = album;
    ++artJob_; // a picture still being written belongs to an older track
    artPending_ = false;
    if (!initialized_) {
        unpublishedArt_ = art.toImage();
        return;
    }
    if (!art.isNull()) {
        writeArt(art.toImage()); // the metadata follows with the new picture
    } else {
        // A picture belongs to its track: a track without one shows none.
        if (!artPath_.isEmpty())
            artFiles_->remove(std::exchange(artPath_, QString()));
        publishMetadata();
    }
    qInfo().noquote() << "[SMTC] 메타데이터 업데이트:" << title_ << "-" << artist;
}

void SMTCManager::updateTimeline(double position, double duration)
{
    lastPosition_ = position;
    lastDuration_ = duration;
    if (!initialized_)
        return;
    const Timeline timeline = clampTimeline(position, duration);
    const bool playing = service_->playbackStatus() == MprisService::Status::Playing;
    const qint64 expected = watchedPosition_ + (playing ? sinceWatchedPosition_.elapsed() * 1000 : 0);
    if (std::llabs(timeline.position - expected) > kJumpToleranceUs)
        service_->announceSeek(timeline.position);
    else
        service_->setPosition(timeline.position);
    restartJumpWatch(timeline.position);
    if (timeline.length != length_) {
        length_ = timeline.length;
        publishMetadata();
    }
}

void SMTCManager::clearTimeline()
{
    lastPosition_ = 0.0;
    lastDuration_ = 0.0;
    if (!initialized_)
        return;
    service_->setPosition(0);
    restartJumpWatch(0);
    if (length_ != 0) {
        length_ = 0;
        publishMetadata();
    }
}

SMTCManager::Timeline SMTCManager::clampTimeline(double position, double duration)
{
    // Only a position inside a known duration is shown; anything else is 0.
    const double d = duration > 0 ? duration : 0.0;
    const double p = (position >= 0 && position <= d) ? position : 0.0;
    return {qint64(p * kMicrosecondsPerSecond), qint64(d * kMicrosecondsPerSecond)};
}

void SMTCManager::publishTimeline()
{
    const Timeline timeline = clampTimeline(lastPosition_, lastDuration_);
    service_->setPosition(timeline.position);
    restartJumpWatch(timeline.position);
    length_ = timeline.length;
}

void SMTCManager::restartJumpWatch(qint64 position)
{
    watchedPosition_ = position;
    sinceWatchedPosition_.start();
}

void SMTCManager::publishMetadata()
{
    if (!service_ || artPending_)
        return;
    QVariantMap metadata;
    const QString trackId = trackNumber_ ? QStringLiteral("/org/quenlark/Track/%1").arg(trackNumber_)
                                         : MprisService::noTrackId();
    metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId)));
    if (length_ > 0)
        metadata.insert(QStringLiteral("mpris:length"), qlonglong(length_));
    if (!title_.isEmpty())
        metadata.insert(QStringLiteral("xesam:title"), title_);
    if (!artist_.isEmpty())
        metadata.insert(QStringLiteral("xesam:artist"), QStringList{artist_});
    if (!album_.isEmpty())
        metadata.insert(QStringLiteral("xesam:album"), album_);
    if (!artPath_.isEmpty())
        metadata.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(artPath_).toString(QUrl::FullyEncoded));
    service_->setMetadata(metadata);
}

void SMTCManager::writeArt(const QImage &art)
{
    const quint64 job = ++artJob_;
    artPending_ = true;
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, job] {
        watcher->deleteLater();
        onArtWritten(job, watcher->result());
    });
    const std::shared_ptr<PrivateFileSet> files = artFiles_;
    watcher->setFuture(QtConcurrent::run([files, art] {
        return files->create(QStringLiteral("quenlark_smtc_art-XXXXXX.png"),
                             [&art](QIODevice &device) { return art.save(&device, "PNG"); });
    }));
}

void SMTCManager::onArtWritten(quint64 job, const QString &path)
{
    if (job != artJob_) {
        // A newer cover is on its way.
        if (!path.isEmpty())
            artFiles_->remove(path);
        return;
    }
    artPending_ = false;
    if (path.isEmpty()) {
        qWarning() << "[SMTC] 앨범아트 파일 저장 실패";
    } else {
        if (!artPath_.isEmpty())
            artFiles_->remove(artPath_);
        artPath_ = path;
        qInfo() << "[SMTC] 앨범아트 썸네일 설정 완료";
    }
    publishMetadata();
}
