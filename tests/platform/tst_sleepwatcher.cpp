// Sleep and resume notices against a stand-in logind on a private bus: the
// delay inhibitor is taken at start, held through aboutToSleep until the
// render suspension is reported done, and taken again after the resume.
#include "platform/SleepWatcher.h"
#include "support/TestEnv.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Answers Inhibit with the write end of a fresh pipe; the test keeps the read
// end and sees the lock released when every write end is closed.
class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    ~FakeLogind() override
    {
        for (int fd : readEnds)
            ::close(fd);
    }

    QList<QStringList> calls;
    QList<int> readEnds;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why,
                                    const QString &mode)
    {
        calls << QStringList{what, who, why, mode};
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        readEnds << fds[0];
        const QDBusUnixFileDescriptor handedOut(fds[1]); // keeps its own duplicate
        ::close(fds[1]);
        return handedOut;
    }
};

bool writersClosed(int readEnd)
{
    pollfd p{readEnd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

} // namespace

class TestSleepWatcher : public QObject
{
    Q_OBJECT

    QProcess daemon_;
    QString address_;

    void sendPrepareForSleep(QDBusConnection &from, bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(SleepWatcher::objectPath(), SleepWatcher::interfaceName(),
                                                         QStringLiteral("PrepareForSleep"));
        signal << start;
        QVERIFY(from.send(signal));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The suite runs under dbus-run-session; otherwise start a private bus.
        address_ = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        if (address_.isEmpty() || !QDBusConnection::sessionBus().isConnected()) {
            daemon_.start(QStringLiteral("dbus-daemon"),
                          {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
            if (!daemon_.waitForStarted(5000))
                QSKIP("no dbus-daemon to run a private bus");
            QVERIFY(daemon_.waitForReadyRead(5000));
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
        QVERIFY(!address_.isEmpty());
    }

    void cleanupTestCase()
    {
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            daemon_.waitForFinished(5000);
        }
    }

    void delayLockIsHeldUntilRenderSuspensionIsDone()
    {
        QDBusConnection logindBus = QDBusConnection::connectToBus(address_, QStringLiteral("fake-logind"));
        QDBusConnection watcherBus = QDBusConnection::connectToBus(address_, QStringLiteral("watcher"));
        QDBusConnection impostorBus = QDBusConnection::connectToBus(address_, QStringLiteral("impostor"));
        const auto disconnect = qScopeGuard([] {
            for (const char *name : {"fake-logind", "watcher", "impostor"})
                QDBusConnection::disconnectFromBus(QLatin1String(name));
        });
        QVERIFY(logindBus.isConnected() && watcherBus.isConnected() && impostorBus.isConnected());
        QVERIFY(watcherBus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing);

        FakeLogind logind;
        QVERIFY(logindBus.registerObject(SleepWatcher::objectPath(), &logind, QDBusConnection::ExportAllSlots));
        QVERIFY(logindBus.registerService(SleepWatcher::serviceName()));

        {
            SleepWatcher watcher(watcherBus);
            QSignalSpy sleeping(&watcher, &SleepWatcher::aboutToSleep);
            QSignalSpy resumed(&watcher, &SleepWatcher::resumed);
            QVERIFY(watcher.start());
            QVERIFY(watcher.isActive());

            QTRY_COMPARE(logind.calls.size(), 1);
            const QStringList call = logind.calls.at(0);
            QCOMPARE(call.at(0), QStringLiteral("sleep"));
            QCOMPARE(call.at(1), QStringLiteral("Quenlark"));
            QVERIFY(!call.at(2).isEmpty());
            QCOMPARE(call.at(3), QStringLiteral("delay"));
            QTRY_VERIFY(watcher.holdsInhibitor());
            const int firstLock = logind.readEnds.at(0);
            QVERIFY(!writersClosed(firstLock));

            // A "done" outside a sleep does not give the standing lock away.
            watcher.releaseSleepDelay();
            QVERIFY(watcher.holdsInhibitor());

            // Another client cannot announce a sleep.
            sendPrepareForSleep(impostorBus, true);
            QDBusMessage ping = QDBusMessage::createMethodCall(watcherBus.baseService(), QStringLiteral("/"),
                                                               QStringLiteral("org.freedesktop.DBus.Peer"),
                                                               QStringLiteral("Ping"));
            impostorBus.call(ping, QDBus::Block, 5000);
            QTest::qWait(100);
            QVERIFY(sleeping.isEmpty());

            sendPrepareForSleep(logindBus, true);
            QTRY_COMPARE(sleeping.size(), 1);
            QVERIFY(watcher.isSleeping());
            // Still held while the player stops rendering.
            QTest::qWait(50);
            QVERIFY(!writersClosed(firstLock));
            QVERIFY(watcher.holdsInhibitor());

            watcher.releaseSleepDelay();
            QVERIFY(!watcher.holdsInhibitor());
            QTRY_VERIFY(writersClosed(firstLock));
            QCOMPARE(logind.calls.size(), 1);

            sendPrepareForSleep(logindBus, false);
            QTRY_COMPARE(resumed.size(), 1);
            QVERIFY(!watcher.isSleeping());
            // A fresh lock for the next sleep.
            QTRY_COMPARE(logind.calls.size(), 2);
            QTRY_VERIFY(watcher.holdsInhibitor());
            QVERIFY(!writersClosed(logind.readEnds.at(1)));
            QCOMPARE(sleeping.size(), 1);
        }
        // The watcher's end releases whatever it held.
        QTRY_VERIFY(writersClosed(logind.readEnds.at(1)));
    }

    void withoutListenersTheSleepIsNotHeldUp()
    {
        QDBusConnection logindBus = QDBusConnection::connectToBus(address_, QStringLiteral("fake-logind-2"));
        QDBusConnection watcherBus = QDBusConnection::connectToBus(address_, QStringLiteral("watcher-2"));
        const auto disconnect = qScopeGuard([] {
            for (const char *name : {"fake-logind-2", "watcher-2"})
                QDBusConnection::disconnectFromBus(QLatin1String(name));
        });
        FakeLogind logind;
        QVERIFY(logindBus.registerObject(SleepWatcher::objectPath(), &logind, QDBusConnection::ExportAllSlots));
        QVERIFY(logindBus.registerService(SleepWatcher::serviceName()));
        {
            SleepWatcher watcher(watcherBus);
            QSignalSpy resumed(&watcher, &SleepWatcher::resumed);
            QVERIFY(watcher.start());
            QTRY_VERIFY(watcher.holdsInhibitor());
            sendPrepareForSleep(logindBus, true);
            QTRY_VERIFY(writersClosed(logind.readEnds.at(0)));
            QVERIFY(watcher.isSleeping());
        }
    }

    void withoutABusNothingHappens()
    {
        QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/quenlark-test-bus"), QStringLiteral("none"));
        QVERIFY(!none.isConnected());
        SleepWatcher watcher(none);
        QVERIFY(!watcher.start());
        QVERIFY(!watcher.isActive());
        QVERIFY(!watcher.holdsInhibitor());
        watcher.releaseSleepDelay();
        QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    }
};

QUENLARK_TEST_MAIN(TestSleepWatcher)
#include "tst_sleepwatcher.moc"
