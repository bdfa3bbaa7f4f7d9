#include "platform/KeepAwake.h"

#include <utility>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

QString KeepAwake::serviceName()
{
    return QStringLiteral("org.freedesktop.ScreenSaver");
}

QString KeepAwake::objectPath()
{
    return QStringLiteral("/org/freedesktop/ScreenSaver");
}

QString KeepAwake::interfaceName()
{
    return QStringLiteral("org.freedesktop.ScreenSaver");
}

KeepAwake::KeepAwake(QObject *parent)
    : KeepAwake(QDBusConnection::sessionBus(), parent)
{
}

KeepAwake::KeepAwake(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , bus_(bus)
{
}

KeepAwake::~KeepAwake()
{
    if (held_)
        release(bus_, cookie_);
    if (pending_) {
        // The answer to a request still on its way would leave an inhibition
        // nobody holds: the watcher outlives this object just to release it.
        QDBusPendingCallWatcher *watcher = pending_;
        QObject::disconnect(watcher, nullptr, this, nullptr);
        watcher->setParent(QCoreApplication::instance());
        const QDBusConnection bus = bus_;
        connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [bus](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<quint32> reply = *w;
            if (!reply.isError())
                release(bus, reply.value());
        });
    }
}

void KeepAwake::release(const QDBusConnection &bus, quint32 cookie)
{
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(),
                                                       QStringLiteral("UnInhibit"));
    call << cookie;
    bus.asyncCall(call);
}

void KeepAwake::setPlaying(bool playing)
{
    wanted_ = playing;
    if (!bus_.isConnected())
        return;
    if (!playing) {
        if (held_) {
            release(bus_, cookie_);
            held_ = false;
            cookie_ = 0;
            Q_EMIT heldChanged(false);
        }
        return; // a request still on its way is released when it answers
    }
    if (pending_)
        startedAgain_ = true;
    if (held_ || pending_)
        return; // one inhibition is enough
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(),
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("Quenlark") << QStringLiteral("미디어 재생 중");
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    pending_ = watcher;
    startedAgain_ = false;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (pending_ == w)
            pending_ = nullptr;
        const QDBusPendingReply<quint32> reply = *w;
        if (reply.isError()) {
            // No screen saver service: nothing to hold. A start that came
            // while the call was on its way asks again (the service may have
            // appeared since).
            if (std::exchange(startedAgain_, false) && wanted_)
                setPlaying(true);
            return;
        }
        if (!wanted_) {
            release(bus_, reply.value()); // paused or stopped while we waited
            return;
        }
        cookie_ = reply.value();
        held_ = true;
        Q_EMIT heldChanged(true);
    });
}
