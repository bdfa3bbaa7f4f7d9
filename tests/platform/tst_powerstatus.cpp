/*
 * Checks how PowerStatus::read judges a folder laid out like a power_supply tree. Each data row
 * lists supplies as "name:type:k=v;k=v" strings. The test turns each one into a subfolder holding
 * one small file per attribute inside a temporary directory. It then compares the reading's
 * battery, AC and percent fields with the expected values. A separate slot checks that a root
 * which does not exist reads as unavailable.
 */
#include "platform/PowerStatus.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class TestPowerStatus : public QObject
{
    Q_OBJECT

    static void writeSupply(const QString &root, const QString &name,
                            const QList<QPair<QString, QString>> &attributes)
    {
        // mkpath creates the root and the supply folder in one call, so the attribute files can be
        // opened straight away; each value is written as a single line ending in a newline.
        QDir().mkpath(root + QLatin1Char('/') + name);
        for (const auto &a : attributes) {
            QFile f(root + QLatin1Char('/') + name + QLatin1Char('/') + a.first);
            // A failing QVERIFY here records the failure and returns only from this helper, so the
            // calling test goes on to its comparisons.
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(a.second.toLatin1() + '\n');
        }
    }

private Q_SLOTS:
    void readsFixtureTrees_data()
    {
        // For example "BAT0:Battery:capacity=57;status=Discharging" becomes folder BAT0 with the
        // files type=Battery, capacity=57 and status=Discharging.
        QTest::addColumn<QStringList>("supplies"); // name:type:extra attributes k=v;k=v
        QTest::addColumn<bool>("laptop");
        QTest::addColumn<bool>("ac");
        QTest::addColumn<int>("percent");

        QTest::newRow("desktop, mains only") << QStringList{"AC:Mains:online=1"} << false << true << -1;
        QTest::newRow("laptop on battery")
            << QStringList{"AC:Mains:online=0", "BAT0:Battery:capacity=57;status=Discharging;present=1"}
            << true << false << 57;
        QTest::newRow("laptop on AC")
            << QStringList{"ADP1:Mains:online=1", "BAT1:Battery:capacity=100;status=Full"}
            << true << true << 100;
        // A battery with scope=Device is expected not to count as a system battery, so the percent
        // stays -1 as on a desktop.
        QTest::newRow("wireless mouse battery is not a laptop")
            << QStringList{"AC:Mains:online=1", "hidpp_battery_0:Battery:scope=Device;capacity=80"}
            << false << true << -1;
        QTest::newRow("absent battery slot")
            << QStringList{"AC:Mains:online=1", "BAT0:Battery:present=0"} << false << true << -1;
        // With no mains entry, AC is expected to follow the battery status: Discharging reads as
        // off mains.
        QTest::newRow("battery without mains entry, discharging")
            << QStringList{"BAT0:Battery:capacity=20;status=Discharging"} << true << false << 20;
        // An existing but empty root still counts as available and reads as on AC with no battery.
        QTest::newRow("empty folder") << QStringList{} << false << true << -1;
    }

    void readsFixtureTrees()
    {
        QFETCH(QStringList, supplies);
        QFETCH(bool, laptop);
        QFETCH(bool, ac);
        QFETCH(int, percent);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString &spec : supplies) {
            const QStringList parts = spec.split(QLatin1Char(':'));
            // Every spec needs all three colon-separated fields, because parts.at(2) is read even
            // when it holds no attributes.
            QList<QPair<QString, QString>> attributes{{QStringLiteral("type"), parts.at(1)}};
            for (const QString &kv : parts.at(2).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const QStringList pair = kv.split(QLatin1Char('='));
                attributes.append({pair.at(0), pair.at(1)});
            }
            writeSupply(dir.path(), parts.at(0), attributes);
        }

        const PowerStatus::Reading r = PowerStatus::read(dir.path());
        QVERIFY(r.available);
        QCOMPARE(r.hasSystemBattery, laptop);
        QCOMPARE(r.acOnline, ac);
        QCOMPARE(r.batteryPercent, percent);
    }

    void missingRootIsUnavailable()
    {
        // The root path does not exist, so neither availability nor a system battery may be
        // reported.
        const PowerStatus::Reading r = PowerStatus::read(QStringLiteral("/nonexistent/power_supply"));
        QVERIFY(!r.available);
        QVERIFY(!r.hasSystemBattery);
    }
};

QUENLARK_TEST_MAIN(TestPowerStatus)
#include "tst_powerstatus.moc"
