// Update check: version comparison, and what each manifest answer announces.
#include "base/MakerService.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "online/UpdateChecker.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnv.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>

using quenlark::test::LoopbackHttpServer;

// Bodies holding "//" are plain string literals: moc takes "//" inside a raw
// string for a comment and then finds no test class at all.
namespace {
const QString kManifestPath = QStringLiteral("/downloads/version.json");
const QString kDigest0 = QString(64, QLatin1Char('a'));
const QString kDigest1 = QString(64, QLatin1Char('b'));
} // namespace

class TestUpdateChecker : public QObject
{
    Q_OBJECT

    LoopbackHttpServer server_;

private Q_SLOTS:
    void initTestCase() { QVERIFY(server_.start()); }

    void init()
    {
        quenlark::test::clearPlayerStores();
        SettingsStores::player().setValue(SettingKeys::ServiceBaseUrl.storedName(), server_.baseUrl().toString());
        server_.clearRoutes();
        server_.clearRequests();
    }

    void parseVersion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("numbers");
        QTest::newRow("two numbers") << "6.21" << QList<int>{6, 21, 0};
        QTest::newRow("empty part") << "6..1" << QList<int>{6, 0, 1};
        QTest::newRow("empty text") << "" << QList<int>{0, 0, 0};
        QTest::newRow("four numbers") << "7.0.0.5" << QList<int>{7, 0, 0, 5};
        QTest::newRow("letters") << "abc" << QList<int>{0, 0, 0};
    }

    void parseVersion()
    {
        QFETCH(QString, text);
        QTEST(UpdateChecker::parseVersion(text), "numbers");
    }

    void versionComparison_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("newer");
        QTest::newRow("patch up") << "6.21.14" << true;
        QTest::newRow("same") << "6.21.13" << false;
        QTest::newRow("minor up, two numbers") << "6.22" << true;
        QTest::newRow("6.21 is 6.21.0") << "6.21" << false;
        QTest::newRow("fourth number ignored") << "6.21.13.1" << false;
        QTest::newRow("major up") << "7" << true;
        QTest::newRow("not a number") << "abc" << false;
        QTest::newRow("empty part") << "6..1" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("older major") << "5.99.99" << false;
    }

    void versionComparison()
    {
        QFETCH(QString, server);
        QTEST(UpdateChecker::isNewer(server, UpdateChecker::currentVersion()), "newer");
    }

    // One manifest answer each: what is announced, if anything.
    void manifestAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<QStringList>("arguments"); // version, notes, installer address

        const QByteArray full = "{\"version\":\"6.22.0\",\"notes\":\"고침\",\"installer_url\":\"https://h/Setup.exe\"}";
        QTest::newRow("newer version") << 200 << full << true
                                       << QStringList{"6.22.0", "고침", "https://h/Setup.exe"};
        QTest::newRow("same version") << 200 << QByteArray(R"({"version":"6.21.13","notes":"x"})") << false
                                      << QStringList();
        QTest::newRow("array") << 200 << QByteArray(R"([{"version":"9.0.0"}])") << false << QStringList();
        QTest::newRow("invalid json") << 200 << QByteArray(R"({"version":"9.0.0",)") << false << QStringList();
        QTest::newRow("no version") << 200
                                    << QByteArray("{\"notes\":\"n\",\"installer_url\":\"https://h/Setup.exe\"}")
                                    << false << QStringList();
        QTest::newRow("version not a string") << 200 << QByteArray(R"({"version":7})") << false << QStringList();
        QTest::newRow("not found") << 404 << full << false << QStringList();
        QTest::newRow("empty notes and address still announced")
            << 200 << QByteArray(R"({"version":"7","notes":"","installer_url":""})") << true
            << QStringList{"7", "", ""};
    }

    void manifestAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, announced);
        QFETCH(QStringList, arguments);

        LoopbackHttpServer::Response response;
        response.status = status;
        response.body = body;
        response.contentType = "application/json";
        server_.route("GET", kManifestPath, response);

        UpdateChecker checker;
        checker.setTiming({0});
        QSignalSpy available(&checker, &UpdateChecker::updateAvailable);
        auto *network = checker.findChild<QNetworkAccessManager *>();
        QVERIFY(network);
        QSignalSpy handled(network, &QNetworkAccessManager::finished);
        checker.checkForUpdates();
        QVERIFY(handled.wait(quenlark::test::kEventPatienceMs));

        QCOMPARE(server_.requests().size(), 1);
        QCOMPARE(server_.requests().first().method, QByteArray("GET"));
        QCOMPARE(server_.requests().first().path, kManifestPath);
        QCOMPARE(available.size(), announced ? 1 : 0);
        if (announced) {
            const QList<QVariant> signal = available.first();
            QCOMPARE((QStringList{signal.at(0).toString(), signal.at(1).toString(), signal.at(2).toString()}),
                     arguments);
        }
    }

    void checksumsTravelWithTheAnnouncement_data()
    {
        QTest::addColumn<QByteArray>("sha256");
        QTest::addColumn<QStringList>("checksums");
        QTest::newRow("two digests, upper case read lower")
            << QByteArray("[\"" + kDigest0.toUpper().toLatin1() + "\",\"" + kDigest1.toLatin1() + "\"]")
            << QStringList{kDigest0, kDigest1};
        QTest::newRow("malformed entry matches nothing")
            << QByteArray("[\"abc\",\"" + kDigest1.toLatin1() + "\"]") << QStringList{QString(), kDigest1};
        QTest::newRow("not an array") << QByteArray("\"" + kDigest0.toLatin1() + "\"") << QStringList();
    }

    void checksumsTravelWithTheAnnouncement()
    {
        QFETCH(QByteArray, sha256);
        QFETCH(QStringList, checksums);
        server_.route("GET", kManifestPath,
                      "{\"version\":\"7.0.0\",\"installer_url\":\"https://h/S.exe\",\"sha256\":" + sha256 + "}");
        UpdateChecker checker;
        checker.setTiming({0});
        QSignalSpy available(&checker, &UpdateChecker::updateAvailable);
        checker.checkForUpdates();
        QVERIFY(available.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(available.first().at(3).toStringList(), checksums);
    }

    // The manifest names the installer and its checksums: without a service,
    // or with one that is not reached over https, nothing is asked.
    void noSecureServiceSendsNothing_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("not configured") << QString();
        QTest::newRow("plain http elsewhere") << "http://updates.example";
        QTest::newRow("other scheme") << "ftp://127.0.0.1";
    }

    void noSecureServiceSendsNothing()
    {
        QFETCH(QString, base);
        if (base.isEmpty())
            SettingsStores::player().remove(SettingKeys::ServiceBaseUrl.storedName());
        else
            SettingsStores::player().setValue(SettingKeys::ServiceBaseUrl.storedName(), base);
        quenlark::test::LogCapture log;
        UpdateChecker checker;
        checker.setTiming({0});
        QSignalSpy available(&checker, &UpdateChecker::updateAvailable);
        checker.checkForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("[UpdateChecker]")) > 0, quenlark::test::kEventPatienceMs);
        QCOMPARE(log.count(QStringLiteral("버전 확인 중")), 0);
        QCOMPARE(server_.requests().size(), 0);
        QCOMPARE(available.size(), 0);
    }
};

QUENLARK_TEST_MAIN(TestUpdateChecker)
#include "tst_updatechecker.moc"
