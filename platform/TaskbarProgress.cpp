/*
 * Turns the player's progress into launcher-entry Update signals. setState records the state and
 * sends at once only for NoProgress, which hides the bar. setValue works out the fraction and
 * sends it shown or hidden according to the stored state. send builds each signal and drops it
 * when the bus is not connected.
 */
#include "platform/TaskbarProgress.h"

#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>

TaskbarProgress::TaskbarProgress(QObject *parent)
    : TaskbarProgress(QDBusConnection::sessionBus(), QStringLiteral("quenlark.desktop"), parent)
{
}

TaskbarProgress::TaskbarProgress(const QDBusConnection &bus, const QString &desktopId, QObject *parent)
    : QObject(parent)
    , bus_(bus)
    , appUri_(QStringLiteral("application://") + desktopId)
{
}

QString TaskbarProgress::objectPath()
{
    return QStringLiteral("/com/canonical/unity/launcherentry/quenlark");
}

QString TaskbarProgress::interfaceName()
{
    return QStringLiteral("com.canonical.Unity.LauncherEntry");
}

void TaskbarProgress::setState(State state)
{
    state_ = state;
    if (state == NoProgress)
        send(false, 0.0);
}

void TaskbarProgress::setValue(quint64 completed, quint64 total)
{
    // A zero total gives 0.0 instead of a division by zero, and a completed past the total is
    // capped: 90000 of 60000 ms gives 1.0.
    progress_ = total > 0 ? std::min(1.0, double(completed) / double(total)) : 0.0;
    send(state_ != NoProgress, state_ != NoProgress ? progress_ : 0.0);
}

void TaskbarProgress::send(bool visible, double progress)
{
    if (!bus_.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(objectPath(), interfaceName(), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress-visible"), visible);
    properties.insert(QStringLiteral("progress"), progress);
    signal << appUri_ << properties;
    bus_.send(signal);
}
