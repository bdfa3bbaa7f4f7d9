#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

// Sleep and resume notices from logind. While running it holds a "delay"
// sleep inhibitor, so when the system is about to sleep (PrepareForSleep
// true) the player gets time to stop rendering: aboutToSleep() is emitted and
// the inhibitor is released only when releaseSleepDelay() reports that the
// render suspension is done. After the resume (PrepareForSleep false)
// resumed() is emitted and a fresh inhibitor is taken for the next sleep.
// Only signals from the current owner of logind's bus name are accepted.
// Without a bus connection it does nothing.
class SleepWatcher : public QObject
{
    Q_OBJECT

public:
    // Watches logind on the system bus (or on the connection named by
    // setDefaultBusName()).
    explicit SleepWatcher(QObject *parent = nullptr);
    // Watches the logind service found on the given connection (tests use a
    // private bus with a stand-in service).
    explicit SleepWatcher(const QDBusConnection &bus, QObject *parent = nullptr);

    // Subscribes to PrepareForSleep and asks for the delay inhibitor. False
    // when there is no bus or the subscription fails.
    bool start();

    bool isActive() const { return active_; }
    bool holdsInhibitor() const { return inhibitor_.isValid(); }
    bool isSleeping() const { return sleeping_; }

    // Makes watchers built with the plain constructor use the already open
    // connection of that name instead of the system bus; empty restores the
    // system bus. For tests, whose stand-in logind runs on a private bus.
    static void setDefaultBusName(const QString &connectionName);

    static const QString &serviceName();
    static const QString &objectPath();
    static const QString &interfaceName();

public Q_SLOTS:
    // The render suspension that aboutToSleep() asked for is done: let the
    // system sleep. Ignored outside a sleep announcement, so the standing
    // inhibitor for the next sleep is never dropped by mistake.
    void releaseSleepDelay();

Q_SIGNALS:
    void aboutToSleep();
    void resumed();

private Q_SLOTS:
    void onPrepareForSleep(bool start);

private:
    void requestInhibitor();
    void dropInhibitor();

    QDBusConnection bus_;
    QDBusUnixFileDescriptor inhibitor_;
    bool active_ = false;
    bool inhibitPending_ = false;
    bool sleeping_ = false;
    bool awaitingRelease_ = false; // aboutToSleep emitted, releaseSleepDelay not yet called
};
