#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

// The player's entry on the desktop's media controls: an MPRIS2 media player
// (org.mpris.MediaPlayer2 and its Player interface) at /org/mpris/MediaPlayer2
// on a session bus. It holds what the controls read (status, track metadata,
// position) and announces every change of a readable property with one
// PropertiesChanged signal; the position changes continuously and is announced
// only when it jumps (Seeked). Button presses come in on the GUI thread and are
// passed on as request signals once the caller has had its reply.
//
// Nothing here waits on the bus: the object is registered locally and the
// well-known name is asked for without waiting for the answer.
class MprisService : public QObject
{
    Q_OBJECT

public:
    enum class Status { Playing, Paused, Stopped };

    // identity: the player's name as users know it; desktopEntry: the base
    // name of its .desktop file.
    MprisService(const QDBusConnection &bus, const QString &identity, const QString &desktopEntry,
                 QObject *parent = nullptr);
    ~MprisService() override;

    static QString objectPath();           // "/org/mpris/MediaPlayer2"
    static QString rootInterface();        // "org.mpris.MediaPlayer2"
    static QString playerInterface();      // "org.mpris.MediaPlayer2.Player"
    // "org.mpris.MediaPlayer2.quenlark.instance<pid>"
    static QString serviceNameFor(qint64 pid);
    // The track id meaning "no track".
    static QString noTrackId();

    // Registers the object and asks for the name. False (with a warning) when
    // the bus is not connected or the object path is taken on this connection.
    // A name the bus refuses later is reported by nameRefused().
    bool start(const QString &serviceName);
    QString serviceName() const { return serviceName_; }

    void setPlaybackStatus(Status status);
    void setMetadata(const QVariantMap &metadata);
    void setPosition(qint64 microseconds) { position_ = microseconds; }
    void announceSeek(qint64 microseconds);

    QString identity() const { return identity_; }
    QString desktopEntry() const { return desktopEntry_; }
    Status playbackStatus() const { return status_; }
    QString playbackStatusName() const;
    QVariantMap metadata() const { return metadata_; }
    qint64 position() const { return position_; }

    // Called by the D-Bus adaptors for the Play, Pause, PlayPause, Stop, Next
    // and Previous methods.
    void request(void (MprisService::*signal)());
    void requestPlayPause();

Q_SIGNALS:
    void playRequested();
    void pauseRequested();
    void stopRequested();
    void nextRequested();
    void previousRequested();
    void seeked(qlonglong microseconds);
    void nameRefused();

private:
    void stop();
    void announce(const QString &property, const QVariant &value);

    QDBusConnection bus_;
    const QString identity_;
    const QString desktopEntry_;
    QString serviceName_;
    bool started_ = false;
    Status status_ = Status::Stopped;
    QVariantMap metadata_;
    qint64 position_ = 0;
};
