#include "PrivateBus.h"

#include "support/Waits.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QTest>

#include <csignal>

#include <sys/prctl.h>

namespace quenlark::test {

PrivateBus::PrivateBus()
{
    daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(5000))
        return;
    while (address_.isEmpty() && daemon_.waitForReadyRead(5000)) {
        if (daemon_.canReadLine())
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
}

PrivateBus::~PrivateBus()
{
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
}

void busRoundTrip(const QDBusConnection &client, const QString &service)
{
    QDBusConnection connection = client;
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        service, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    // Events are processed while waiting, so a service of this very thread can
    // answer. Not a blocking call with events (QDBus::BlockWithGui): in Qt 6.4
    // an answer that comes back at once, as the bus's own error for a name
    // nobody owns does, can arrive before that call starts listening for it,
    // and the call then waits for ever.
    const QDBusPendingCall pending = connection.asyncCall(ping, kEventPatienceMs);
    // A round trip that never finishes is the caller's failure to report, by
    // what it then finds; the wait only bounds it.
    (void)QTest::qWaitFor([&pending] { return pending.isFinished(); }, kEventPatienceMs + 1000);
    // What reached this thread's objects meanwhile is delivered through the event loop.
    QCoreApplication::processEvents();
}

} // namespace quenlark::test
