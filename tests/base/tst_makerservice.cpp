// The maker's web service: only https addresses (or this machine's loopback)
// are used as its base or accepted from its answers.
#include "base/MakerService.h"
#include "base/SettingKeys.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

class TestMakerService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { quenlark::test::clearPlayerStores(); }

    void baseAddress_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("endpoint"); // of "/api/songs.json"; empty: no request
        QTest::newRow("nothing configured") << "" << "";
        QTest::newRow("https") << "https://service.example" << "https://service.example/api/songs.json";
        QTest::newRow("https, trailing slashes and blanks")
            << "  https://service.example:8443//  " << "https://service.example:8443/api/songs.json";
        QTest::newRow("https with a base path")
            << "https://service.example/quenlark" << "https://service.example/quenlark/api/songs.json";
        QTest::newRow("upper-case scheme") << "HTTPS://service.example" << "https://service.example/api/songs.json";
        QTest::newRow("plain http to another host") << "http://service.example" << "";
        QTest::newRow("plain http to a private address") << "http://192.168.0.2:8080" << "";
        QTest::newRow("http to a name that only starts like loopback") << "http://127.0.0.1.evil.example" << "";
        QTest::newRow("http to localhost.evil") << "http://localhost.evil.example" << "";
        QTest::newRow("loopback for tests") << "http://127.0.0.1:39123" << "http://127.0.0.1:39123/api/songs.json";
        QTest::newRow("other loopback address") << "http://127.0.0.2:80" << "http://127.0.0.2:80/api/songs.json";
        QTest::newRow("localhost") << "http://localhost:8080" << "http://localhost:8080/api/songs.json";
        QTest::newRow("IPv6 loopback") << "http://[::1]:8080" << "http://[::1]:8080/api/songs.json";
        QTest::newRow("ftp") << "ftp://service.example" << "";
        QTest::newRow("no scheme") << "service.example" << "";
        QTest::newRow("file") << "file:///etc" << "";
    }
    void baseAddress()
    {
        QFETCH(QString, stored);
        QFETCH(QString, endpoint);
        SettingsStores::player().setValue(SettingKeys::ServiceBaseUrl.storedName(), stored);
        QCOMPARE(MakerService::endpoint(QStringLiteral("/api/songs.json")).toString(), endpoint);
        QCOMPARE(MakerService::baseUrl().isEmpty(), endpoint.isEmpty());
    }

    // A refused address is reported without repeating it: it may carry a
    // user name or a token.
    void refusedAddressIsNotLogged()
    {
        SettingsStores::player().setValue(SettingKeys::ServiceBaseUrl.storedName(),
                                          QStringLiteral("http://user:secret@service.example"));
        quenlark::test::LogCapture log;
        QCOMPARE(MakerService::baseUrl(), QString());
        QCOMPARE(log.count(QStringLiteral("[Service]")), 1);
        QCOMPARE(log.count(QStringLiteral("secret")), 0);
    }

    // Addresses named by the service's own answers (the installer parts).
    void answerAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https part") << "https://cdn.example/setup.part0" << true;
        QTest::newRow("http part") << "http://cdn.example/setup.part0" << false;
        QTest::newRow("loopback") << "http://127.0.0.1:4000/setup.part0" << true;
        QTest::newRow("relative") << "/downloads/setup.part0" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("https without host") << "https:///setup.part0" << false;
    }
    void answerAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(MakerService::isAllowedUrl(QUrl(address)), allowed);
    }
};

QUENLARK_TEST_MAIN(TestMakerService)
#include "tst_makerservice.moc"
