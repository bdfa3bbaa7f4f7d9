// Secrets: kept by the Secret Service (gnome-keyring on a private bus) or,
// without one, in a user-only file; never in a settings store; values left
// in a settings store by earlier versions move once.
#include "base/SettingsStores.h"
#include "platform/SecretStore.h"
#include "support/LogCapture.h"
#include "support/PrivateBus.h"
#include "support/TestEnv.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>

namespace {

int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

// Runs one operation and waits for its result (tests only).
struct Outcome
{
    bool arrived = false;
    SecretStore::Result result;
};

SecretStore::Result wait(const std::shared_ptr<Outcome> &outcome)
{
    if (!QTest::qWaitFor([&] { return outcome->arrived; }, 60000))
        return {false, {}, QStringLiteral("timed out")};
    return outcome->result;
}

SecretStore::Callback collect(const std::shared_ptr<Outcome> &outcome)
{
    return [outcome](const SecretStore::Result &result) {
        outcome->arrived = true;
        outcome->result = result;
    };
}

SecretStore::Result readNow(SecretStore &store, const QString &key)
{
    auto outcome = std::make_shared<Outcome>();
    store.read(key, &store, collect(outcome));
    return wait(outcome);
}

SecretStore::Result writeNow(SecretStore &store, const QString &key, const QString &value)
{
    auto outcome = std::make_shared<Outcome>();
    store.write(key, value, &store, collect(outcome));
    return wait(outcome);
}

SecretStore::Result removeNow(SecretStore &store, const QString &key)
{
    auto outcome = std::make_shared<Outcome>();
    store.remove(key, &store, collect(outcome));
    return wait(outcome);
}

bool settingsHold(const QString &needle)
{
    for (QSettings (*open)() : {SettingsStores::player, SettingsStores::account, SettingsStores::defaults}) {
        QSettings settings = open();
        settings.sync();
        QFile file(settings.fileName());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle.toUtf8()))
            return true;
    }
    return false;
}

} // namespace

class TestSecretStore : public QObject
{
    Q_OBJECT

    QByteArray savedBus_;

    // What both backends must do: store, read back in order, remove, keep
    // nothing in the settings stores, move a clear-text value once.
    void exerciseStore(SecretStore::Backend expected)
    {
        SecretStore store;
        const QString secret = QStringLiteral("tök-en/=+ 123");

        // Results come later, never during the call, in the order asked.
        QStringList order;
        bool returned = false;
        store.write(SecretStore::GoogleToken, secret, &store, [&](const SecretStore::Result &r) {
            QVERIFY(returned);
            QVERIFY2(r.ok, qPrintable(r.error));
            order << QStringLiteral("write");
        });
        store.read(SecretStore::GoogleToken, &store, [&](const SecretStore::Result &r) {
            QVERIFY(r.ok);
            QCOMPARE(r.value, secret);
            order << QStringLiteral("read");
        });
        returned = true;
        QTRY_COMPARE_WITH_TIMEOUT(order, (QStringList{"write", "read"}), 60000);
        QCOMPARE(store.backend(), expected);
        QVERIFY(!settingsHold(secret));

        // Another store of the process sees it; a key never written reads empty.
        SecretStore other;
        QCOMPARE(readNow(other, SecretStore::GoogleToken).value, secret);
        const SecretStore::Result none = readNow(other, QStringLiteral("test/never_written"));
        QVERIFY(none.ok);
        QCOMPARE(none.value, QString());

        QVERIFY(removeNow(store, SecretStore::GoogleToken).ok);
        QVERIFY(removeNow(store, SecretStore::GoogleToken).ok); // nothing left to remove
        const SecretStore::Result gone = readNow(other, SecretStore::GoogleToken);
        QVERIFY(gone.ok);
        QCOMPARE(gone.value, QString());

        // A token an earlier version kept in the account store moves once.
        const QString legacy = QStringLiteral("legacy-refresh-token");
        SettingsStores::account().setValue(SecretStore::OneDriveRefreshToken, legacy);
        SettingsStores::player().setValue(SecretStore::DeeplApiKey, QStringLiteral("legacy-deepl"));
        QCOMPARE(readNow(store, SecretStore::OneDriveRefreshToken).value, legacy);
        QVERIFY(!SettingsStores::account().contains(SecretStore::OneDriveRefreshToken));
        QVERIFY(!settingsHold(legacy));
        QCOMPARE(readNow(other, SecretStore::OneDriveRefreshToken).value, legacy);
        QCOMPARE(readNow(store, SecretStore::DeeplApiKey).value, QStringLiteral("legacy-deepl"));
        QVERIFY(!SettingsStores::player().contains(SecretStore::DeeplApiKey));

        // A stale clear-text copy never overrides a newer secret.
        SettingsStores::account().setValue(SecretStore::LastfmSessionKey, QStringLiteral("stale"));
        QVERIFY(writeNow(store, SecretStore::LastfmSessionKey, QStringLiteral("fresh")).ok);
        QVERIFY(!SettingsStores::account().contains(SecretStore::LastfmSessionKey));
        QCOMPARE(readNow(other, SecretStore::LastfmSessionKey).value, QStringLiteral("fresh"));
        QVERIFY(removeNow(store, SecretStore::LastfmSessionKey).ok);
        QVERIFY(removeNow(store, SecretStore::OneDriveRefreshToken).ok);
        QVERIFY(removeNow(store, SecretStore::DeeplApiKey).ok);
    }

private Q_SLOTS:
    void initTestCase() { savedBus_ = qgetenv("DBUS_SESSION_BUS_ADDRESS"); }

    void init()
    {
        quenlark::test::clearPlayerStores();
        SettingsStores::account().clear();
        QFile::remove(SecretStore::fallbackFilePath());
    }

    // --- Without a Secret Service --------------------------------------------

    void fileWithoutSecretService()
    {
        quenlark::test::LogCapture log;
        exerciseStore(SecretStore::Backend::File);
        const QString path = SecretStore::fallbackFilePath();
        QVERIFY(QFile::exists(path));
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(QFileInfo(path).absolutePath()), 0700);
        QCOMPARE(log.count(QStringLiteral("tök-en")), 0);
        QCOMPARE(log.count(QStringLiteral("legacy-refresh-token")), 0);
    }

    // A secret comes back from the file exactly as written, whatever it holds.
    void fileKeepsSecretsExactly_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("leading U+FEFF") << QStringLiteral("\uFEFFpass");
        QTest::newRow("only U+FEFF") << QStringLiteral("\uFEFF\uFEFF");
        QTest::newRow("U+FEFF inside") << QStringLiteral("pa\uFEFFss");
        QTest::newRow("astral") << QStringLiteral("\U0001F511\U00020000");
    }
    void fileKeepsSecretsExactly()
    {
        QFETCH(QString, secret);
        SecretStore store;
        QVERIFY(writeNow(store, SecretStore::GoogleToken, secret).ok);
        QCOMPARE(store.backend(), SecretStore::Backend::File);
        SecretStore other;
        QCOMPARE(readNow(other, SecretStore::GoogleToken).value, secret);
    }

    void fileFolderIsMadePrivate()
    {
        const QString folder = QFileInfo(SecretStore::fallbackFilePath()).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                  | QFileDevice::ExeOther));
        SecretStore store;
        QVERIFY(writeNow(store, SecretStore::DeeplApiKey, QStringLiteral("k")).ok);
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(SecretStore::fallbackFilePath()), 0600);
    }

    // A damaged file is kept aside, never silently lost, and the store goes on.
    void unreadableFileIsKeptAside()
    {
        const QString path = SecretStore::fallbackFilePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile damaged(path);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("{\"cloud/google_token\": \"abc\""); // cut short
        damaged.close();
        SecretStore store;
        const SecretStore::Result read = readNow(store, SecretStore::GoogleToken);
        QVERIFY(!read.ok);
        QVERIFY(!read.error.isEmpty());
        QVERIFY(writeNow(store, SecretStore::GoogleToken, QStringLiteral("new")).ok);
        QCOMPARE(readNow(store, SecretStore::GoogleToken).value, QStringLiteral("new"));
        QFile aside(path + QStringLiteral(".unreadable"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QVERIFY(aside.readAll().contains("abc"));
    }

    void callbacksOfADestroyedContextAreDropped()
    {
        SecretStore store;
        bool called = false;
        auto *context = new QObject;
        store.write(SecretStore::DeeplApiKey, QStringLiteral("v"), context,
                    [&](const SecretStore::Result &) { called = true; });
        delete context;
        auto outcome = std::make_shared<Outcome>();
        store.read(SecretStore::DeeplApiKey, &store, collect(outcome)); // runs after the write
        QCOMPARE(wait(outcome).value, QStringLiteral("v"));
        QVERIFY(!called);
    }

    // Allowed to use one, a store finds no Secret Service on a session
    // without a bus and keeps the file.
    void noBusMeansFile()
    {
        SecretStore::setSecretServiceAllowed(true);
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quenlark-bus");
        SecretStore store;
        QSignalSpy chosen(&store, &SecretStore::backendChosen);
        QVERIFY(writeNow(store, SecretStore::PapagoClientSecret, QStringLiteral("p")).ok);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(store.backend(), SecretStore::Backend::File);
        QVERIFY(QFile::exists(SecretStore::fallbackFilePath()));
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus_);
        SecretStore::setSecretServiceAllowed(false);
    }

    // --- With gnome-keyring on a private bus ----------------------------------
    // Last: libsecret connects to the bus it first sees and keeps it.

    void secretServiceKeepsTheSecrets()
    {
        quenlark::test::PrivateBus bus;
        QVERIFY(bus.start());
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());

        // The login keyring, made and unlocked with a password on stdin, in
        // this test's own data and runtime folders.
        QProcess keyring;
        keyring.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        keyring.start(QStringLiteral("gnome-keyring-daemon"),
                      {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                       QStringLiteral("--components=secrets")});
        QVERIFY(keyring.waitForStarted(30000));
        keyring.write("test-password");
        keyring.closeWriteChannel();
        {
            QDBusConnection probe = QDBusConnection::connectToBus(bus.address(), QStringLiteral("probe"));
            QVERIFY(probe.isConnected());
            QTRY_VERIFY_WITH_TIMEOUT(
                probe.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value(), 60000);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("probe"));

        SecretStore::setSecretServiceAllowed(true);
        quenlark::test::LogCapture log;
        exerciseStore(SecretStore::Backend::SecretService);
        QVERIFY(!QFile::exists(SecretStore::fallbackFilePath()));
        QCOMPARE(log.count(QStringLiteral("tök-en")), 0);

        // The keyring itself holds what was written, on disk in this test's
        // data folder, not in the clear.
        SecretStore store;
        QVERIFY(writeNow(store, SecretStore::OpenSubtitlesApiKey, QStringLiteral("opensubtitles-key")).ok);
        const QString keyrings = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                 + QStringLiteral("/keyrings");
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(keyrings).entryList(QDir::Files).isEmpty(), 60000);
        for (const QString &name : QDir(keyrings).entryList(QDir::Files)) {
            QFile file(keyrings + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(!file.readAll().contains("opensubtitles-key"));
        }
        QVERIFY(removeNow(store, SecretStore::OpenSubtitlesApiKey).ok);

        SecretStore::setSecretServiceAllowed(false);
        keyring.terminate();
        keyring.waitForFinished(30000);
    }
};

QUENLARK_TEST_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
