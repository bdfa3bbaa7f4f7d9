// Work split over event-loop turns lets the window's timers run between its
// parts, however long the chain of turns is.
#include "base/NextTurn.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>

class TestNextTurn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timersRunBetweenTheTurns()
    {
        QStringList seen;
        QTimer clock; // stands for the window's own clocks
        clock.setTimerType(Qt::PreciseTimer);
        connect(&clock, &QTimer::timeout, this, [&seen] {
            if (!seen.isEmpty() && seen.constLast() != QLatin1String("timer"))
                seen << QStringLiteral("timer");
        });
        int turns = 0;
        std::function<void()> turn = [&] {
            // Each part takes longer than the clock's interval, as a real
            // part of a long list does.
            QElapsedTimer busy;
            busy.start();
            while (busy.nsecsElapsed() < 3'000'000) {
            }
            seen << QStringLiteral("turn");
            if (++turns < 5)
                runNextTurn(this, turn);
        };
        clock.start(1);
        seen << QStringLiteral("start");
        runNextTurn(this, turn);
        QTRY_COMPARE_WITH_TIMEOUT(turns, 5, quenlark::test::kEventPatienceMs);
        clock.stop();
        QCOMPARE(seen.count(QStringLiteral("turn")), 5);
        // From the second turn on: the clock's first tick may still be due
        // when the first turn comes.
        const qsizetype first = seen.indexOf(QStringLiteral("turn"));
        for (qsizetype i = seen.indexOf(QStringLiteral("turn"), first + 1); i >= 0;
             i = seen.indexOf(QStringLiteral("turn"), i + 1))
            QVERIFY2(seen.at(i - 1) == QLatin1String("timer"), qPrintable(seen.join(QStringLiteral(", "))));
    }

    void nothingRunsOnceTheContextIsGone()
    {
        bool ran = false;
        auto *context = new QObject;
        runNextTurn(context, [&ran] { ran = true; });
        delete context;
        // A turn of our own, after the one the step would have taken.
        bool later = false;
        QTimer::singleShot(5, this, [&later] { later = true; });
        QTRY_VERIFY_WITH_TIMEOUT(later, quenlark::test::kEventPatienceMs);
        QVERIFY(!ran);
    }
};

QUENLARK_TEST_MAIN(TestNextTurn)
#include "tst_nextturn.moc"
