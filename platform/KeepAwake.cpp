#include "platform/KeepAwake.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
} // namespace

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
    if (cookie_ != 0)
        release(cookie_);
}

void KeepAwake::release(quint32 cookie)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << cookie;
    bus_.asyncCall(call);
}

void KeepAwake::setPlaying(bool playing)
{
    wanted_ = playing;
    if (!bus_.isConnected())
        return;
    if (!playing) {
        if (cookie_ != 0) {
            release(cookie_);
            cookie_ = 0;
            Q_EMIT heldChanged(false);
        }
        return; // a request still on its way is released when it answers
    }
    if (cookie_ != 0 || requestPending_)
        return; // one inhibition is enough
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("Quenlark") << QStringLiteral("미디어 재생 중");
    requestPending_ = true;
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        requestPending_ = false;
        const QDBusPendingReply<quint32> reply = *w;
        if (reply.isError())
            return;
        if (!wanted_) {
            release(reply.value()); // paused or stopped while we waited
            return;
        }
        cookie_ = reply.value();
        Q_EMIT heldChanged(true);
    });
}
