#include "platform/SleepWatcher.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaMethod>
#include <QtDebug>

namespace {
QString &defaultBusName()
{
    static QString name;
    return name;
}

QDBusConnection defaultBus()
{
    const QString &name = defaultBusName();
    return name.isEmpty() ? QDBusConnection::systemBus() : QDBusConnection(name);
}
} // namespace

SleepWatcher::SleepWatcher(QObject *parent)
    : SleepWatcher(defaultBus(), parent)
{
}

void SleepWatcher::setDefaultBusName(const QString &connectionName)
{
    defaultBusName() = connectionName;
}

SleepWatcher::SleepWatcher(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , bus_(bus)
{
}

const QString &SleepWatcher::serviceName()
{
    static const QString name = QStringLiteral("org.freedesktop.login1");
    return name;
}

const QString &SleepWatcher::objectPath()
{
    static const QString path = QStringLiteral("/org/freedesktop/login1");
    return path;
}

const QString &SleepWatcher::interfaceName()
{
    static const QString name = QStringLiteral("org.freedesktop.login1.Manager");
    return name;
}

bool SleepWatcher::start()
{
    if (active_)
        return true;
    if (!bus_.isConnected()) {
        qInfo() << "[Sleep] D-Bus 연결 없음 → 절전 알림 감시 생략";
        return false;
    }
    // Naming the service makes QtDBus accept the signal only from the unique
    // name that currently owns it, so no other client can fake a sleep.
    if (!bus_.connect(serviceName(), objectPath(), interfaceName(), QStringLiteral("PrepareForSleep"),
                      this, SLOT(onPrepareForSleep(bool)))) {
        qWarning() << "[Sleep] PrepareForSleep 구독 실패:" << bus_.lastError().message();
        return false;
    }
    active_ = true;
    requestInhibitor();
    return true;
}

void SleepWatcher::requestInhibitor()
{
    if (!active_ || inhibitPending_ || inhibitor_.isValid())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(),
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Quenlark")
         << QStringLiteral("절전 전에 영상 렌더링을 안전하게 멈춥니다") << QStringLiteral("delay");
    inhibitPending_ = true;
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        inhibitPending_ = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError()) {
            qWarning() << "[Sleep] 절전 지연 잠금 실패:" << reply.error().message();
            return;
        }
        const QDBusUnixFileDescriptor fd = reply.value();
        if (!fd.isValid()) {
            qWarning() << "[Sleep] 절전 지연 잠금 응답에 파일 서술자가 없음";
            return;
        }
        // A lock that arrives after this sleep's suspension was already
        // reported done would only hold the system up: take it after resume.
        if (sleeping_ && !awaitingRelease_)
            return;
        inhibitor_ = fd;
        qInfo() << "[Sleep] 절전 지연 잠금 확보";
    });
}

void SleepWatcher::dropInhibitor()
{
    if (!inhibitor_.isValid())
        return;
    // Closing our copy of the descriptor releases the lock.
    inhibitor_ = QDBusUnixFileDescriptor();
    qInfo() << "[Sleep] 절전 지연 잠금 해제";
}

void SleepWatcher::onPrepareForSleep(bool start)
{
    if (start) {
        if (sleeping_)
            return;
        sleeping_ = true;
        awaitingRelease_ = true;
        qInfo() << "[Sleep] 절전 진입 알림";
        if (!isSignalConnected(QMetaMethod::fromSignal(&SleepWatcher::aboutToSleep))) {
            // Nobody has rendering to stop: let the system go at once.
            releaseSleepDelay();
            return;
        }
        Q_EMIT aboutToSleep();
        return;
    }
    if (!sleeping_)
        return;
    sleeping_ = false;
    awaitingRelease_ = false;
    qInfo() << "[Sleep] 절전 복귀 알림";
    // A lock that was never released still guards the next sleep; otherwise take a new one.
    requestInhibitor();
    Q_EMIT resumed();
}

void SleepWatcher::releaseSleepDelay()
{
    if (!sleeping_ || !awaitingRelease_)
        return;
    awaitingRelease_ = false;
    dropInhibitor();
}
