#include "platform/TaskbarProgress.h"

#include <QDBusMessage>
#include <QVariantMap>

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

void TaskbarProgress::setState(State state)
{
    state_ = state;
    send(state != NoProgress, state == NoProgress ? 0.0 : progress_);
}

void TaskbarProgress::setValue(quint64 completed, quint64 total)
{
    progress_ = total > 0 ? std::min(1.0, double(completed) / double(total)) : 0.0;
    send(state_ != NoProgress, progress_);
}

void TaskbarProgress::send(bool visible, double progress)
{
    if (!bus_.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/quenlark"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress-visible"), visible);
    properties.insert(QStringLiteral("progress"), progress);
    signal << appUri_ << properties;
    bus_.send(signal);
}
