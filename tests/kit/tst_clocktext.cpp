// The views' one clock formatter, in each style the views use.
#include "kit/ClockText.h"
#include "support/TestEnv.h"

#include <cmath>
#include <limits>

// Table-driven: each row gives seconds, the three style fields and the text formatClock must
// return.
class TestClockText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatsClock_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("rounding");
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("minuteDigits");
        QTest::addColumn<QString>("text");

        // The enum values travel as int columns and are cast back when the style is built.
        const int cut = ClockStyle::Truncate;
        const int round = ClockStyle::HalfAwayFromZero;
        const int hours = ClockStyle::HoursWhenNeeded;
        const int minutes = ClockStyle::MinutesOnly;

        // The transport bar's and chapter list's clock: cut, an hour field from one hour on.
        QTest::newRow("zero") << 0.0 << cut << hours << 2 << "00:00";
        QTest::newRow("cut below a minute") << 59.9 << cut << hours << 2 << "00:59";
        QTest::newRow("minute and seconds") << 65.0 << cut << hours << 2 << "01:05";
        QTest::newRow("just below an hour") << 3599.9 << cut << hours << 2 << "59:59";
        QTest::newRow("one hour") << 3600.0 << cut << hours << 2 << "1:00:00";
        QTest::newRow("hour minutes seconds") << 3725.9 << cut << hours << 2 << "1:02:05";
        QTest::newRow("100 minutes") << 6000.0 << cut << hours << 2 << "1:40:00";
        QTest::newRow("ten hours") << 36000.0 << cut << hours << 2 << "10:00:00";
        // Negative and NaN input both print as zero.
        QTest::newRow("negative") << -3.0 << cut << hours << 2 << "00:00";
        QTest::newRow("not a number") << std::nan("") << cut << hours << 2 << "00:00";
        // Infinity gives this fixed, finite text rather than failing.
        QTest::newRow("infinite is bounded")
            << std::numeric_limits<double>::infinity() << cut << hours << 2 << "2500000000000:00:00";

        // The seek read-out: rounded, halves away from zero.
        QTest::newRow("rounds half up") << 59.5 << round << hours << 2 << "01:00";
        QTest::newRow("rounds down") << 59.49 << round << hours << 2 << "00:59";
        // 3599.5 rounds to 3600, so rounding comes before the choice of layout and brings in the
        // hour field.
        QTest::newRow("rounds into an hour") << 3599.5 << round << hours << 2 << "1:00:00";
        QTest::newRow("rounded negative") << -5.0 << round << hours << 2 << "00:00";
        // -0.4 rounds to zero and prints without a sign.
        QTest::newRow("small negative") << -0.4 << round << hours << 2 << "00:00";

        // The music views: minutes keep counting past the hour.
        QTest::newRow("music short") << 187.0 << round << minutes << 2 << "03:07";
        // 186.5 rounds away from zero to 187, so 3 minutes 7 seconds.
        QTest::newRow("music half") << 186.5 << round << minutes << 2 << "03:07";
        // 7205 seconds is 120 minutes and 5 seconds, with no hour field.
        QTest::newRow("music two hours") << 7205.0 << round << minutes << 2 << "120:05";
        QTest::newRow("panel cut") << 125.9 << cut << minutes << 2 << "02:05";

        // The compact player and the resume notice: minutes unpadded.
        QTest::newRow("unpadded minutes") << 187.0 << round << minutes << 1 << "3:07";
        QTest::newRow("unpadded zero minutes") << 5.0 << cut << minutes << 1 << "0:05";
        QTest::newRow("unpadded past the hour") << 3725.0 << cut << minutes << 1 << "62:05";
        // With an hour field, minutes keep two digits whatever minuteDigits says.
        QTest::newRow("hour field keeps two-digit minutes") << 3725.0 << cut << hours << 1 << "1:02:05";
    }

    void formatsClock()
    {
        QFETCH(double, seconds);
        QFETCH(int, rounding);
        QFETCH(int, layout);
        QFETCH(int, minuteDigits);
        const ClockStyle style{ClockStyle::Rounding(rounding), ClockStyle::Layout(layout), minuteDigits};
        // QTEST compares the result with the row's "text" column.
        QTEST(formatClock(seconds, style), "text");
    }

    void defaultStyleIsTheTransportClock()
    {
        // Cut, not rounded: rounding 3725.9 would give 1:02:06.
        QCOMPARE(formatClock(3725.9), QStringLiteral("1:02:05"));
        QCOMPARE(formatClock(59.9), QStringLiteral("00:59"));
    }
};

QUENLARK_TEST_MAIN(TestClockText)
#include "tst_clocktext.moc"
