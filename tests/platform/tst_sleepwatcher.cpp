// Sleep and resume notices against a stand-in logind on a private bus: the
// delay inhibitor is taken at start, held through aboutToSleep until the
// render suspension is reported done, and taken again after the resume.
#include "platform/SleepWatcher.h"
#include "support/FakeLogind.h"
#include "support/TestEnv.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QScopeGuard>
#include <QSignalSpy>

using quenlark::test::FakeLogind;
using quenlark::test::PrivateBus;

class TestSleepWatcher : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateBus> bus_;

    // The signal is built with the watcher's own object path and interface, so the only thing that
    // can tell it apart from a real announcement is which connection sends it.
    void sendPrepareForSleep(QDBusConnection &from, bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(SleepWatcher::objectPath(), SleepWatcher::interfaceName(),
                                                         QStringLiteral("PrepareForSleep"));
        signal << start;
        QVERIFY(from.send(signal));
    }

private Q_SLOTS:
    // All slots share one private bus; each slot opens connections under its own names, which is
    // why later slots add -2 and -3 suffixes.
    void initTestCase()
    {
        bus_ = std::make_unique<PrivateBus>();
        if (bus_->address().isEmpty())
            QSKIP("no dbus-daemon to run a private bus");
    }

    // The bus is dropped only after every slot has released its named connections.
    void cleanupTestCase() { bus_.reset(); }

    void delayLockIsHeldUntilRenderSuspensionIsDone()
    {
        const QString address = bus_->address();
        // Three connections get three distinct unique names on the bus: one for FakeLogind, one
        // for the watcher, and one for a client whose signals must be ignored.
        QDBusConnection logindBus = QDBusConnection::connectToBus(address, QStringLiteral("fake-logind"));
        QDBusConnection watcherBus = QDBusConnection::connectToBus(address, QStringLiteral("watcher"));
        QDBusConnection impostorBus = QDBusConnection::connectToBus(address, QStringLiteral("impostor"));
        // The guard releases the named connections on every exit, including early returns from a
        // failing QVERIFY.
        const auto disconnect = qScopeGuard([] {
            for (const char *name : {"fake-logind", "watcher", "impostor"})
                QDBusConnection::disconnectFromBus(QLatin1String(name));
        });
        QVERIFY(logindBus.isConnected() && watcherBus.isConnected() && impostorBus.isConnected());
        // The inhibitor lock arrives as a file descriptor, so the watcher's connection must be
        // able to pass Unix fds.
        QVERIFY(watcherBus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing);

        FakeLogind logind;
        QVERIFY(logind.registerOn(logindBus));

        {
            // The inner scope ends the watcher's life before the final check that its last lock
            // was released.
            SleepWatcher watcher(watcherBus);
            QSignalSpy sleeping(&watcher, &SleepWatcher::aboutToSleep);
            QSignalSpy resumed(&watcher, &SleepWatcher::resumed);
            QVERIFY(watcher.start());
            QVERIFY(watcher.isActive());

            // Each inhibit request is recorded as a list of what, who, why and mode; start must
            // issue exactly one, a delay lock for sleep.
            QTRY_COMPARE(logind.calls().size(), 1);
            const QStringList call = logind.calls().at(0);
            QCOMPARE(call.at(0), QStringLiteral("sleep"));
            QCOMPARE(call.at(1), QStringLiteral("Quenlark"));
            QVERIFY(!call.at(2).isEmpty());
            QCOMPARE(call.at(3), QStringLiteral("delay"));
            QTRY_VERIFY(watcher.holdsInhibitor());
            QVERIFY(!logind.lockReleased(0));

            // A "done" outside a sleep does not give the standing lock away.
            watcher.releaseSleepDelay();
            QVERIFY(watcher.holdsInhibitor());

            // Another client cannot announce a sleep.
            sendPrepareForSleep(impostorBus, true);
            // The blocking Ping travels from the same sender as the spoofed signal, so once its
            // answer arrives the signal has already been queued here.
            QDBusMessage ping = QDBusMessage::createMethodCall(watcherBus.baseService(), QStringLiteral("/"),
                                                               QStringLiteral("org.freedesktop.DBus.Peer"),
                                                               QStringLiteral("Ping"));
            // The bus keeps one sender's messages in order, and the answer to
            // the ping comes after the signal was handed to this thread.
            impostorBus.call(ping, QDBus::Block, 5000);
            QCoreApplication::processEvents();
            QVERIFY(sleeping.isEmpty());

            // The same announcement, now sent from the FakeLogind connection, must reach
            // aboutToSleep.
            QVERIFY(logind.sendPrepareForSleep(true));
            QTRY_COMPARE(sleeping.size(), 1);
            QVERIFY(watcher.isSleeping());
            // Still held while the player stops rendering (the announcement's
            // own queued work included).
            QCoreApplication::processEvents();
            QVERIFY(!logind.lockReleased(0));
            QVERIFY(watcher.holdsInhibitor());

            // Releasing clears holdsInhibitor at once, while FakeLogind only notices the closed
            // lock later, which is why that check uses QTRY.
            watcher.releaseSleepDelay();
            QVERIFY(!watcher.holdsInhibitor());
            QTRY_VERIFY(logind.lockReleased(0));
            // No new inhibit request may be made while the system is still asleep.
            QCOMPARE(logind.calls().size(), 1);

            QVERIFY(logind.sendPrepareForSleep(false));
            QTRY_COMPARE(resumed.size(), 1);
            QVERIFY(!watcher.isSleeping());
            // A fresh lock for the next sleep.
            QTRY_COMPARE(logind.calls().size(), 2);
            QTRY_VERIFY(watcher.holdsInhibitor());
            QVERIFY(!logind.lockReleased(1));
            QCOMPARE(sleeping.size(), 1);
        }
        // The watcher's end releases whatever it held.
        QTRY_VERIFY(logind.lockReleased(1));
    }

    // With nothing connected to aboutToSleep, the watcher must let the lock go by itself, with no
    // releaseSleepDelay call, yet still report that it is sleeping.
    void withoutListenersTheSleepIsNotHeldUp()
    {
        const QString address = bus_->address();
        QDBusConnection logindBus = QDBusConnection::connectToBus(address, QStringLiteral("fake-logind-2"));
        QDBusConnection watcherBus = QDBusConnection::connectToBus(address, QStringLiteral("watcher-2"));
        const auto disconnect = qScopeGuard([] {
            for (const char *name : {"fake-logind-2", "watcher-2"})
                QDBusConnection::disconnectFromBus(QLatin1String(name));
        });
        FakeLogind logind;
        QVERIFY(logind.registerOn(logindBus));
        {
            SleepWatcher watcher(watcherBus);
            QVERIFY(watcher.start());
            QTRY_VERIFY(watcher.holdsInhibitor());
            QVERIFY(logind.sendPrepareForSleep(true));
            QTRY_VERIFY(logind.lockReleased(0));
            QVERIFY(watcher.isSleeping());
        }
    }

    void defaultBusCanBeNamed()
    {
        const QString address = bus_->address();
        QDBusConnection logindBus = QDBusConnection::connectToBus(address, QStringLiteral("fake-logind-3"));
        // The connection is kept only under its name, since the watcher must find it through
        // setDefaultBusName.
        QDBusConnection::connectToBus(address, QStringLiteral("watcher-3"));
        // The guard clears the default bus name so that watchers in later slots go back to the
        // normal default.
        const auto restore = qScopeGuard([] {
            SleepWatcher::setDefaultBusName(QString());
            for (const char *name : {"fake-logind-3", "watcher-3"})
                QDBusConnection::disconnectFromBus(QLatin1String(name));
        });
        FakeLogind logind;
        QVERIFY(logind.registerOn(logindBus));
        SleepWatcher::setDefaultBusName(QStringLiteral("watcher-3"));
        SleepWatcher watcher;
        QSignalSpy sleeping(&watcher, &SleepWatcher::aboutToSleep);
        QVERIFY(watcher.start());
        QTRY_VERIFY(watcher.holdsInhibitor());
        QVERIFY(logind.sendPrepareForSleep(true));
        QTRY_COMPARE(sleeping.size(), 1);
    }

    void withoutABusNothingHappens()
    {
        QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/quenlark-test-bus"), QStringLiteral("none"));
        // The address points nowhere, so the connection never comes up.
        QVERIFY(!none.isConnected());
        SleepWatcher watcher(none);
        // start fails on an unconnected bus, and releaseSleepDelay is then called with no lock
        // ever taken.
        QVERIFY(!watcher.start());
        QVERIFY(!watcher.isActive());
        QVERIFY(!watcher.holdsInhibitor());
        watcher.releaseSleepDelay();
        QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    }
};

QUENLARK_TEST_MAIN(TestSleepWatcher)
#include "tst_sleepwatcher.moc"
