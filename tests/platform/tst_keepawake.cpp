// Keeping the display awake through a stand-in ScreenSaver service on a
// private bus: one inhibition however often playback starts, released on
// every stop, and never left behind by an answer that arrives late.
#include "platform/KeepAwake.h"
#include "support/FakeScreenSaver.h"
#include "support/PrivateBus.h"
#include "support/TestEnv.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QScopeGuard>
#include <QSignalSpy>

#include <memory>

using quenlark::test::FakeScreenSaver;
using quenlark::test::PrivateBus;

class TestKeepAwake : public QObject
{
    Q_OBJECT

    PrivateBus bus_;
    int round_ = 0;

    struct Pair
    {
        QDBusConnection service{QString()};
        QDBusConnection client{QString()};
        QString serviceName;
        QString clientName;
    };

    // A fresh pair of connections per test, so every test sees its own client.
    Pair connect()
    {
        Pair p;
        ++round_;
        p.serviceName = QStringLiteral("screensaver-%1").arg(round_);
        p.clientName = QStringLiteral("player-%1").arg(round_);
        p.service = QDBusConnection::connectToBus(bus_.address(), p.serviceName);
        p.client = QDBusConnection::connectToBus(bus_.address(), p.clientName);
        return p;
    }

    // A round trip to the service, so every call sent before it has been handled.
    static void flush(QDBusConnection &client) { quenlark::test::busRoundTrip(client, KeepAwake::serviceName()); }

private Q_SLOTS:
    void initTestCase()
    {
        if (!bus_.start())
            QSKIP("no dbus-daemon to run a private bus");
    }

    void oneInhibitionAcrossRepeatedStarts()
    {
        Pair p = connect();
        const auto done = qScopeGuard([&p] {
            QDBusConnection::disconnectFromBus(p.serviceName);
            QDBusConnection::disconnectFromBus(p.clientName);
        });
        FakeScreenSaver saver;
        QVERIFY(saver.registerOn(p.service));
        const QString me = p.client.baseService();
        {
            KeepAwake awake(p.client);
            QSignalSpy held(&awake, &KeepAwake::heldChanged);
            awake.setPlaying(true);
            awake.setPlaying(true); // a second start while the first is on its way
            QTRY_VERIFY(awake.isHeld());
            for (int i = 0; i < 3; ++i)
                awake.setPlaying(true); // seeks and resumes announce starts again
            flush(p.client);
            QCOMPARE(saver.inhibitCalls(me), 1);
            QCOMPARE(saver.activeFor(me), 1);
            QCOMPARE(saver.lastInhibitArguments().value(0), QStringLiteral("Quenlark"));
            QVERIFY(!saver.lastInhibitArguments().value(1).isEmpty());
            QCOMPARE(held.count(), 1);

            awake.setPlaying(false);
            QVERIFY(!awake.isHeld());
            QTRY_COMPARE(saver.activeFor(me), 0);
            awake.setPlaying(false); // pause after stop: nothing more to release
            flush(p.client);
            QCOMPARE(saver.unInhibitCalls(me), 1);

            awake.setPlaying(true);
            QTRY_VERIFY(awake.isHeld());
            QCOMPARE(saver.inhibitCalls(me), 2);
        }
        // Going away releases what was held.
        QTRY_COMPARE(saver.activeFor(me), 0);
        QCOMPARE(saver.strayUnInhibits(), 0);
    }

    void stopWhileTheAnswerIsOnItsWay()
    {
        Pair p = connect();
        const auto done = qScopeGuard([&p] {
            QDBusConnection::disconnectFromBus(p.serviceName);
            QDBusConnection::disconnectFromBus(p.clientName);
        });
        FakeScreenSaver saver;
        QVERIFY(saver.registerOn(p.service));
        saver.setHoldAnswers(true);
        const QString me = p.client.baseService();
        KeepAwake awake(p.client);
        awake.setPlaying(true);
        QTRY_COMPARE(saver.heldCallCount(), 1);
        awake.setPlaying(false);
        saver.answerHeldCalls();
        // The late cookie is handed straight back.
        QTRY_COMPARE(saver.unInhibitCalls(me), 1);
        QCOMPARE(saver.activeFor(me), 0);
        QVERIFY(!awake.isHeld());

        // Pause and play again before the answer: still one inhibition, kept.
        awake.setPlaying(true);
        QTRY_COMPARE(saver.heldCallCount(), 1);
        awake.setPlaying(false);
        awake.setPlaying(true);
        saver.answerHeldCalls();
        QTRY_VERIFY(awake.isHeld());
        flush(p.client);
        QCOMPARE(saver.inhibitCalls(me), 2);
        QCOMPARE(saver.activeFor(me), 1);
        QCOMPARE(saver.strayUnInhibits(), 0);
    }

    void destroyedWhileTheAnswerIsOnItsWay()
    {
        Pair p = connect();
        const auto done = qScopeGuard([&p] {
            QDBusConnection::disconnectFromBus(p.serviceName);
            QDBusConnection::disconnectFromBus(p.clientName);
        });
        FakeScreenSaver saver;
        QVERIFY(saver.registerOn(p.service));
        saver.setHoldAnswers(true);
        const QString me = p.client.baseService();
        {
            KeepAwake awake(p.client);
            awake.setPlaying(true);
            QTRY_COMPARE(saver.heldCallCount(), 1);
        }
        saver.answerHeldCalls();
        QTRY_COMPARE(saver.unInhibitCalls(me), 1);
        QCOMPARE(saver.activeFor(me), 0);
        QCOMPARE(saver.strayUnInhibits(), 0);
    }

    void withoutTheServiceNothingIsHeld()
    {
        Pair p = connect();
        const auto done = qScopeGuard([&p] {
            QDBusConnection::disconnectFromBus(p.serviceName);
            QDBusConnection::disconnectFromBus(p.clientName);
        });
        KeepAwake awake(p.client);
        awake.setPlaying(true);
        flush(p.client); // the bus has answered the call, with an error
        QVERIFY(!awake.isHeld());
        // A service that appears later is used by the next start.
        FakeScreenSaver saver;
        QVERIFY(saver.registerOn(p.service));
        awake.setPlaying(true);
        QTRY_VERIFY(awake.isHeld());
        QCOMPARE(saver.activeFor(p.client.baseService()), 1);
        awake.setPlaying(false);
        QTRY_COMPARE(saver.activeFor(p.client.baseService()), 0);
    }

    void withoutABusNothingHappens()
    {
        QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/quenlark-test-bus"), QStringLiteral("none"));
        QVERIFY(!none.isConnected());
        KeepAwake awake(none);
        QSignalSpy held(&awake, &KeepAwake::heldChanged);
        awake.setPlaying(true);
        awake.setPlaying(false);
        awake.setPlaying(true);
        QCoreApplication::processEvents();
        QVERIFY(!awake.isHeld());
        QCOMPARE(held.count(), 0);
        QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    }
};

QUENLARK_TEST_MAIN(TestKeepAwake)
#include "tst_keepawake.moc"
