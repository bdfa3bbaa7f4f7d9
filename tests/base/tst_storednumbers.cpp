// Numbers kept in the settings stores, as a hand edit or an older version
// may leave them in the INI files: what cannot be read as the number, or is
// outside the values the key may take, gives the key's default (with a
// warning), never QVariant's 0.
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "base/StoredNumber.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QSettings>

#include <functional>

namespace {

// Writes the store's file as a text editor would, replacing it whole.
bool handEdit(const QString &file, const QByteArray &text)
{
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(text) == text.size();
}

} // namespace

Q_DECLARE_METATYPE(std::function<double()>)

class TestStoredNumbers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        for (QSettings (*open)() : {&SettingsStores::player, &SettingsStores::account}) {
            QSettings store = open();
            store.clear();
            store.sync();
        }
    }

    // Each row: the INI line under its group, and what the player reads.
    void unreadableNumbersGiveTheirDefault_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<std::function<double()>>("read");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("warned");
        const auto volume = [] { return double(SettingKeys::AudioVolume.read(SettingsStores::player())); };
        const auto subtitleSize = [] { return double(SettingKeys::SubtitleSize.read(SettingsStores::player())); };
        const auto port = [] { return double(SettingKeys::CloudRedirectPort.read(SettingsStores::account())); };
        // A real number read by name, as the resume positions are.
        const auto resume = [] { return StoredNumber::read(SettingsStores::player(), QStringLiteral("resume/a"), 0.5); };

        QTest::newRow("volume too large") << QByteArray("[audio]\nvolume=1e308\n") << std::function(volume) << 100.0 << true;
        QTest::newRow("volume not a number") << QByteArray("[audio]\nvolume=loud\n") << std::function(volume) << 100.0 << true;
        QTest::newRow("volume past int") << QByteArray("[audio]\nvolume=99999999999\n") << std::function(volume) << 100.0 << true;
        QTest::newRow("volume as a list") << QByteArray("[audio]\nvolume=70, 80\n") << std::function(volume) << 100.0 << true;
        QTest::newRow("volume 70") << QByteArray("[audio]\nvolume=70\n") << std::function(volume) << 70.0 << false;
        QTest::newRow("volume 0 is kept") << QByteArray("[audio]\nvolume=0\n") << std::function(volume) << 0.0 << false;
        QTest::newRow("volume below 0") << QByteArray("[audio]\nvolume=-5\n") << std::function(volume) << 100.0 << true;
        QTest::newRow("volume over the ceiling") << QByteArray("[audio]\nvolume=201\n") << std::function(volume) << 100.0 << true;
        QTest::newRow("volume at the ceiling") << QByteArray("[audio]\nvolume=200\n") << std::function(volume) << 200.0 << false;
        QTest::newRow("volume with decimals") << QByteArray("[audio]\nvolume=70.6\n") << std::function(volume) << 71.0 << false;
        QTest::newRow("volume not stored") << QByteArray("[audio]\n") << std::function(volume) << 100.0 << false;
        QTest::newRow("subtitle size nan") << QByteArray("[subtitle]\nsize=nan\n") << std::function(subtitleSize) << 36.0 << true;
        QTest::newRow("redirect port empty") << QByteArray("[cloud]\nredirect_port=\n") << std::function(port) << 9876.0 << true;
        QTest::newRow("resume infinite") << QByteArray("[resume]\na=inf\n") << std::function(resume) << 0.5 << true;
        QTest::newRow("resume 12.25") << QByteArray("[resume]\na=12.25\n") << std::function(resume) << 12.25 << false;
    }

    void unreadableNumbersGiveTheirDefault()
    {
        QFETCH(QByteArray, ini);
        QFETCH(std::function<double()>, read);
        QFETCH(double, expected);
        QFETCH(bool, warned);
        const bool account = ini.startsWith("[cloud]");
        QVERIFY(handEdit((account ? SettingsStores::account() : SettingsStores::player()).fileName(), ini));
        quenlark::test::LogCapture log;
        QCOMPARE(read(), expected);
        QCOMPARE(log.count(QStringLiteral("[Settings] 저장된 값을 숫자로 읽을 수 없어"))
                     + log.count(QStringLiteral("[Settings] 저장된 값이 쓸 수 있는 범위를 벗어나"))
                     > 0,
                 warned);
    }
};

QUENLARK_TEST_MAIN(TestStoredNumbers)
#include "tst_storednumbers.moc"
