#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

class QDBusPendingCallWatcher;

// Keeps the system and the display awake while media plays, through the
// desktop's org.freedesktop.ScreenSaver service. Unlike a flag set on a thread,
// the service hands out a cookie per inhibition: at most one is held and it is
// released on pause, stop, end and when this object goes. Calls never block
// the GUI thread. Without a session bus (or without the service) nothing happens.
class KeepAwake : public QObject
{
    Q_OBJECT
public:
    explicit KeepAwake(QObject *parent = nullptr);
    KeepAwake(const QDBusConnection &bus, QObject *parent = nullptr);
    ~KeepAwake() override;

    // playing true asks to keep the display on; false releases the request.
    void setPlaying(bool playing);
    bool isHeld() const { return held_; }

    static QString serviceName();
    static QString objectPath();
    static QString interfaceName();

Q_SIGNALS:
    void heldChanged(bool held);

private:
    static void release(const QDBusConnection &bus, quint32 cookie);

    QDBusConnection bus_;
    bool wanted_ = false;
    QPointer<QDBusPendingCallWatcher> pending_; // an Inhibit call not answered yet
    bool startedAgain_ = false; // playback started again while that call was on its way
    bool held_ = false;
    quint32 cookie_ = 0; // valid while held_ (any value, 0 included, is a cookie)
};
