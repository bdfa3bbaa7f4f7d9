/*
 * Two adaptors publish this object's state on the bus as the MPRIS root and Player interfaces.
 * Their property getters read the service's fields on each query, and their button slots become
 * queued request signals. start registers the object with ExportAdaptors and sends RequestName
 * without waiting; a refused name leads to stop and then nameRefused. The setters send
 * PropertiesChanged only when a value really changes, and only while started. stop unregisters the
 * object and sends ReleaseName; the destructor calls it.
 */
#include "platform/MprisService.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

namespace {

// This is the bus daemon's own name and object, which answer the RequestName and ReleaseName calls
// made in start and stop.
QString busService()
{
    return QStringLiteral("org.freedesktop.DBus");
}

QString busPath()
{
    return QStringLiteral("/org/freedesktop/DBus");
}

// RequestName flag and answers of the bus daemon.
constexpr uint kDoNotQueue = 4;
// These are the only RequestName replies the handler in start counts as success: 1 means the name
// was just granted and 4 means this connection already owned it. kDoNotQueue has the same value
// but is a request flag, not a reply.
constexpr uint kPrimaryOwner = 1;
constexpr uint kAlreadyOwner = 4;

} // namespace

// org.mpris.MediaPlayer2: who the player is. It cannot be raised or quit from
// the desktop's controls and keeps no track list.
class MprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    // The adaptor is parented to the service, so it is deleted with the service and found by
    // registerObject's ExportAdaptors.
    explicit MprisRootAdaptor(MprisService *service)
        : QDBusAbstractAdaptor(service)
        , service_(service)
    {
    }

    // CanQuit and CanRaise are false to match the Raise and Quit slots, which do nothing.
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    // Identity and DesktopEntry come from the service's const fields, so they never change after
    // construction.
    QString identity() const { return service_->identity(); }
    QString desktopEntry() const { return service_->desktopEntry(); }
    // OpenUri is not offered, so no scheme or type is claimed.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public Q_SLOTS:
    // These slots exist because the interface requires them; they stay empty since CanRaise and
    // CanQuit are false.
    void Raise() {}
    void Quit() {}

private:
    MprisService *service_;
};

// org.mpris.MediaPlayer2.Player: status, track and position, and the buttons.
// Seeking, rate and volume are not taken from the desktop's controls: CanSeek
// is false and Rate and Volume are read-only at their neutral values.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ yes)
    Q_PROPERTY(bool CanGoPrevious READ yes)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)

public:
    explicit MprisPlayerAdaptor(MprisService *service)
        : QDBusAbstractAdaptor(service)
        , service_(service)
    {
        // Qt sends this adaptor's Seeked on the bus as the Player interface's Seeked signal.
        // announceSeek emits seeked only while started, so nothing is sent before start.
        connect(service, &MprisService::seeked, this, &MprisPlayerAdaptor::Seeked);
    }

    QString playbackStatus() const { return service_->playbackStatusName(); }
    // Rate, MinimumRate and MaximumRate all read this one getter, so 1.0 is the only rate offered.
    double rate() const { return 1.0; }
    QVariantMap metadata() const { return service_->metadata(); }
    double volume() const { return 1.0; }
    // Position is read on demand from the last setPosition or announceSeek value, in microseconds,
    // and no PropertiesChanged is ever sent for it.
    qlonglong position() const { return service_->position(); }
    // yes and no back the Can* properties; only CanSeek reads no.
    bool yes() const { return true; }
    bool no() const { return false; }

public Q_SLOTS:
    // Each button goes through request, so the D-Bus reply goes out before the player's handler
    // runs.
    void Next() { service_->request(&MprisService::nextRequested); }
    void Previous() { service_->request(&MprisService::previousRequested); }
    void Pause() { service_->request(&MprisService::pauseRequested); }
    // The choice between pause and play uses the status at the moment of the call, not the status
    // when the queued signal is delivered.
    void PlayPause() { service_->requestPlayPause(); }
    void Stop() { service_->request(&MprisService::stopRequested); }
    void Play() { service_->request(&MprisService::playRequested); }
    // Without CanSeek these do nothing, as the interface asks.
    void Seek(qlonglong Offset) { Q_UNUSED(Offset) }
    void SetPosition(const QDBusObjectPath &TrackId, qlonglong Position)
    {
        Q_UNUSED(TrackId)
        Q_UNUSED(Position)
    }
    void OpenUri(const QString &Uri) { Q_UNUSED(Uri) }

Q_SIGNALS:
    void Seeked(qlonglong Position);

private:
    MprisService *service_;
};

// Metadata starts with only mpris:trackid set to the no-track path, so a read before the first
// setMetadata still has a track id.
MprisService::MprisService(const QDBusConnection &bus, const QString &identity, const QString &desktopEntry,
                           QObject *parent)
    : QObject(parent)
    , bus_(bus)
    , identity_(identity)
    , desktopEntry_(desktopEntry)
{
    metadata_.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(noTrackId())));
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
}

MprisService::~MprisService()
{
    // Unregisters the object and releases the name if the service is still started; otherwise
    // nothing happens.
    stop();
}

QString MprisService::objectPath()
{
    return QStringLiteral("/org/mpris/MediaPlayer2");
}

QString MprisService::rootInterface()
{
    return QStringLiteral("org.mpris.MediaPlayer2");
}

QString MprisService::playerInterface()
{
    return QStringLiteral("org.mpris.MediaPlayer2.Player");
}

QString MprisService::serviceNameFor(qint64 pid)
{
    // The pid keeps the names of several players apart; for example, pid 4242 gives the name
    // ending in "instance4242".
    return QStringLiteral("org.mpris.MediaPlayer2.quenlark.instance%1").arg(pid);
}

QString MprisService::noTrackId()
{
    return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
}

bool MprisService::start(const QString &serviceName)
{
    // A second start keeps the first name and ignores the new serviceName.
    if (started_)
        return true;
    if (!bus_.isConnected()) {
        qWarning() << "[SMTC] D-Bus 세션 버스에 연결할 수 없습니다";
        return false;
    }
    // This fails when the object path is already registered on this connection, for example by
    // another MprisService that has not stopped.
    if (!bus_.registerObject(objectPath(), this, QDBusConnection::ExportAdaptors)) {
        qWarning() << "[SMTC] MPRIS 객체 등록 실패:" << objectPath();
        return false;
    }
    // started_ is set before the bus answers, so changes are announced and stop sends ReleaseName
    // even while the request is still pending.
    started_ = true;
    serviceName_ = serviceName;

    // The name is asked for without waiting: the answer comes back to the
    // event loop, and only a refusal matters.
    QDBusMessage call = QDBusMessage::createMethodCall(busService(), busPath(), busService(),
                                                       QStringLiteral("RequestName"));
    // With the do-not-queue flag, a name held by another connection is refused at once instead of
    // waiting in the owner queue.
    call << serviceName << kDoNotQueue;
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        // An error reply, or any reply code other than 1 or 4, falls through to the refusal path.
        if (!reply.isError() && (reply.value() == kPrimaryOwner || reply.value() == kAlreadyOwner))
            return;
        qWarning().noquote() << "[SMTC] 버스 이름을 얻지 못했습니다:" << serviceName_
                             << (reply.isError() ? reply.error().message() : QString::number(reply.value()));
        // Unregistering takes the player off the bus, so the controls no longer see it; started_
        // becomes false, and a later start can try again.
        stop();
        Q_EMIT nameRefused();
    });
    return true;
}

void MprisService::stop()
{
    // Repeated calls do nothing, including the destructor's call after a refusal has already
    // stopped the service.
    if (!started_)
        return;
    started_ = false;
    bus_.unregisterObject(objectPath());
    // A later instance in this process asks for the same name on the same
    // connection; the bus handles both requests in the order they were sent.
    QDBusMessage call = QDBusMessage::createMethodCall(busService(), busPath(), busService(),
                                                       QStringLiteral("ReleaseName"));
    call << serviceName_;
    // ReleaseName is sent without waiting for a reply.
    bus_.send(call);
}

QString MprisService::playbackStatusName() const
{
    // Stopped breaks to the shared return below, which also covers any value outside the three
    // enumerators.
    switch (status_) {
    case Status::Playing:
        return QStringLiteral("Playing");
    case Status::Paused:
        return QStringLiteral("Paused");
    case Status::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

void MprisService::setPlaybackStatus(Status status)
{
    // An unchanged status sends no signal.
    if (status == status_)
        return;
    status_ = status;
    announce(QStringLiteral("PlaybackStatus"), playbackStatusName());
}

void MprisService::setMetadata(const QVariantMap &metadata)
{
    // QVariantMap equality compares every key and value, so setting the same metadata again sends
    // nothing.
    if (metadata == metadata_)
        return;
    metadata_ = metadata;
    announce(QStringLiteral("Metadata"), metadata_);
}

void MprisService::announceSeek(qint64 microseconds)
{
    // The position is stored even when the service is not started, so later Position reads see it.
    position_ = microseconds;
    if (started_)
        Q_EMIT seeked(microseconds);
}

// Sends Properties.PropertiesChanged for the Player interface with exactly one changed property
// and an empty invalidated list.
void MprisService::announce(const QString &property, const QVariant &value)
{
    if (!started_)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(objectPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << playerInterface() << QVariantMap{{property, value}} << QStringList();
    bus_.send(signal);
}

// signal is a pointer to one of the service's own request signals; it is captured by value, so the
// queued lambda emits that signal later.
void MprisService::request(void (MprisService::*signal)())
{
    // The caller gets its reply first; the request reaches the player from
    // the event loop, as the desktop's own button events do.
    QMetaObject::invokeMethod(
        this, [this, signal] { Q_EMIT(this->*signal)(); }, Qt::QueuedConnection);
}

void MprisService::requestPlayPause()
{
    // Playing maps to pauseRequested, while Paused and Stopped both map to playRequested.
    request(status_ == Status::Playing ? &MprisService::pauseRequested : &MprisService::playRequested);
}

#include "MprisService.moc"
