#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Playback progress on the desktop's launcher entry for this program, through
// the com.canonical.Unity.LauncherEntry "Update" signal that docks and task
// bars on Linux listen to. A dock that is not there simply ignores the signal;
// without a session bus nothing is sent.
class TaskbarProgress : public QObject
{
    Q_OBJECT
public:
    enum State { NoProgress, Normal, Paused };

    explicit TaskbarProgress(QObject *parent = nullptr);
    TaskbarProgress(const QDBusConnection &bus, const QString &desktopId, QObject *parent = nullptr);

    // Whether the bus could be reached; updates are dropped otherwise.
    bool isAvailable() const { return bus_.isConnected(); }
    // NoProgress hides the bar at once. Normal and Paused look the same on a
    // launcher entry (it has no paused colour); they show with the next setValue.
    void setState(State state);
    // completed and total in the same unit (milliseconds); one Update signal.
    void setValue(quint64 completed, quint64 total);

    State state() const { return state_; }
    static QString objectPath();
    static QString interfaceName();

private:
    void send(bool visible, double progress);

    QDBusConnection bus_;
    QString appUri_;
    State state_ = NoProgress;
    double progress_ = 0.0;
};
