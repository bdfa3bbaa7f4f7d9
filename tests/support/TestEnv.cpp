#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaMethod>
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/EngineTeardown.h"
#include "engine/OpenGlDefaults.h"
#include "platform/SecretStore.h"
#include "support/LoopbackHttpServer.h"

#include <cstdlib>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlark::test {

namespace {

std::string &rootStorage()
{
    static std::string root;
    return root;
}

void removeRoot()
{
    const std::string &root = rootStorage();
    if (!root.empty())
        QDir(QString::fromStdString(root)).removeRecursively();
}

std::string makeDir(const std::string &path, mode_t mode)
{
    ::mkdir(path.c_str(), mode);
    ::chmod(path.c_str(), mode);
    return path;
}

} // namespace

void isolateProcess()
{
    if (!rootStorage().empty())
        return;
    const char *base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/quenlark-test-XXXXXX";
    char *made = ::mkdtemp(templ.data());
    if (!made)
        std::abort();
    rootStorage() = made;
    const std::string root = made;

    ::setenv("XDG_CONFIG_HOME", makeDir(root + "/config", 0700).c_str(), 1);
    ::setenv("XDG_DATA_HOME", makeDir(root + "/data", 0700).c_str(), 1);
    ::setenv("XDG_CACHE_HOME", makeDir(root + "/cache", 0700).c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", makeDir(root + "/runtime", 0700).c_str(), 1);
    ::setenv("TMPDIR", makeDir(root + "/tmp", 0700).c_str(), 1);
    ::unsetenv("QUENLARK_DEBUG");
    // Mesa's software rasteriser keeps rendering tests independent of the host GPU.
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // Secrets go to the isolated data folder, never to a keyring on the
    // shared test bus (which would start one and ask the user to create it).
    // The keyring tests turn it back on with a bus of their own.
    SecretStore::setSecretServiceAllowed(false);
    std::atexit(removeRoot);
}

QString isolatedRoot()
{
    return QString::fromStdString(rootStorage());
}

void pauseLeakCheck(bool on)
{
#ifdef __SANITIZE_ADDRESS__
    if (on)
        __lsan_disable();
    else
        __lsan_enable();
#else
    Q_UNUSED(on);
#endif
}

QProcessEnvironment playerEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString options = env.value(QStringLiteral("ASAN_OPTIONS"));
    if (env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"), options + QStringLiteral(":detect_leaks=0"));
    return env;
}

void configureApplicationDefaults()
{
    configureSharedOpenGl();
}

void clearPlayerStores()
{
    QSettings player = SettingsStores::player();
    player.clear();
    QSettings defaults = SettingsStores::defaults();
    defaults.clear();
    keepServicesOffline();
}

void finishEngineTeardowns()
{
    if (!EngineTeardown::waitForAll(kEventPatienceMs))
        qWarning("[Test] libmpv teardowns still running at the end of the test process");
}

bool awaitEngineTeardowns(std::initializer_list<LoopbackHttpServer *> servers)
{
    if (!QTest::qWaitFor([] { return EngineTeardown::pending() == 0; }, kEventPatienceMs))
        return false;
    // The handles' sockets are closed now, and what they sent lies with the
    // servers' sockets: one pass of the event loop takes in the connections
    // not yet taken, and the servers then read and answer them.
    QCoreApplication::processEvents();
    return QTest::qWaitFor(
        [&servers] {
            for (const LoopbackHttpServer *server : servers) {
                if (!server->isIdle())
                    return false;
            }
            return true;
        },
        kEventPatienceMs);
}

void keepServicesOffline()
{
    // Port 9 (discard) on this machine: refused at once.
    QSettings player = SettingsStores::player();
    SettingKeys::LyricsServiceUrl.write(player, QStringLiteral("http://127.0.0.1:9"));
    for (const QString &key : {SettingKeys::OpenSubtitlesUrl.storedName(), SettingKeys::DeeplUrl.storedName(),
                               SettingKeys::PapagoUrl.storedName(), SettingKeys::YtdlpDownloadUrl.storedName(),
                               SettingKeys::YtdlpChecksumsUrl.storedName()})
        player.setValue(key, QStringLiteral("http://127.0.0.1:9"));
    // The speech page translates recognised lines as they come.
    QSettings account = SettingsStores::account();
    account.setValue(SettingKeys::WhisperTranslateApiUrl.storedName(), QStringLiteral("http://127.0.0.1:9/translate"));
}

QStringList testArguments(const QObject &testObject, int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const auto names = [](const char *variable) {
        return qEnvironmentVariable(variable).split(QLatin1Char(','), Qt::SkipEmptyParts);
    };
    const QStringList only = names("QUENLARK_TEST_FUNCTIONS");
    const QStringList skipped = names("QUENLARK_TEST_SKIP_FUNCTIONS");
    if (argc > 1 || (only.isEmpty() && skipped.isEmpty()))
        return arguments;
    if (!only.isEmpty())
        return arguments + only; // Qt Test refuses a name it does not know
    // The functions Qt Test runs: private slots without arguments, less its
    // own set-up and tear-down and the data functions.
    static const QByteArrayList special{"initTestCase", "cleanupTestCase", "init", "cleanup"};
    const QMetaObject *meta = testObject.metaObject();
    QStringList rest;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QByteArray name = method.name();
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private
            || method.parameterCount() != 0 || special.contains(name) || name.endsWith("_data"))
            continue;
        if (!skipped.contains(QString::fromLatin1(name)))
            rest << QString::fromLatin1(name);
    }
    if (rest.isEmpty())
        return {};
    return arguments + rest;
}

} // namespace quenlark::test
