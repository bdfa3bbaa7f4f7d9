// The player executable started for real, twice: the second start hands its
// request to the running instance and ends. Both processes share this test's
// isolated runtime, config and data folders (they inherit its environment).
//
// What the running instance did is read from outside through its debug log
// (written because the first instance runs with QUENLARK_DEBUG set): the engine
// writes "EVENT FILE_LOADED: <path>" for the file it opened, and the start-up
// code writes a line whenever another start brings the window forward.
#include "platform/LogFiles.h"
#include "support/BuildPaths.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using quenlark::test::MediaFixtures;

namespace {

const QString kActivated = QStringLiteral("[Instance] 다른 실행의 요청으로 창 활성화");
const QString kLoaded = QStringLiteral("EVENT FILE_LOADED: ");
// Written by the engine while it initialises, which happens inside the running
// event loop, after the instance handler has been installed.
const QString kEngineUp = QStringLiteral("자막 스타일 적용:");

QString readAppLog()
{
    QFile file(LogFiles::appLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

int countLines(const QString &log, const QString &text)
{
    int n = 0;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        if (line.contains(text))
            ++n;
    }
    return n;
}

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

class TestInstanceProcess : public QObject
{
    Q_OBJECT

    QProcess first_;

    // Starts the player once more in `folder` with `arguments`; returns its exit
    // code, or -1 when it did not end normally in time.
    int runSecondStart(const QString &folder, const QStringList &arguments)
    {
        QProcess second;
        QProcessEnvironment env = quenlark::test::playerEnvironment();
        env.remove(QStringLiteral("QUENLARK_DEBUG"));
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(folder);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(quenlark::test::buildPaths::playerExecutable(), arguments);
        if (!second.waitForStarted(20000))
            return -1;
        // Six tries of up to three 1.8 s waits each bound a hand-off that fails.
        if (!second.waitForFinished(60000)) {
            stopProcess(second);
            return -1;
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFileInfo(quenlark::test::buildPaths::playerExecutable()).isExecutable());
        QFile::remove(LogFiles::appLogPath());

        QProcessEnvironment env = quenlark::test::playerEnvironment();
        env.insert(QStringLiteral("QUENLARK_DEBUG"), QStringLiteral("1"));
        first_.setProcessEnvironment(env);
        first_.setProcessChannelMode(QProcess::ForwardedChannels);
        first_.start(quenlark::test::buildPaths::playerExecutable(), {});
        QVERIFY(first_.waitForStarted(20000));
        QTRY_VERIFY_WITH_TIMEOUT(readAppLog().contains(kEngineUp) || first_.state() == QProcess::NotRunning,
                                 30000);
        QCOMPARE(first_.state(), QProcess::Running);
    }

    void cleanupTestCase() { stopProcess(first_); }

    void secondStartWithoutFilesRaisesTheWindow()
    {
        const QString before = readAppLog();
        QCOMPARE(runSecondStart(QDir::tempPath(), {}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(countLines(readAppLog(), kActivated), countLines(before, kActivated) + 1, quenlark::test::kEventPatienceMs);
        // Nothing is opened by a request without files.
        QCOMPARE(countLines(readAppLog(), kLoaded), countLines(before, kLoaded));
        QCOMPARE(first_.state(), QProcess::Running);
    }

    void secondStartHandsOverARelativePath()
    {
        // A starting folder with a space and Korean letters in it, which the
        // running instance does not share.
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString startFolder = QDir(base.path()).canonicalPath() + QStringLiteral("/시작 폴더");
        QVERIFY(QDir().mkpath(startFolder + QStringLiteral("/영상")));
        const QString target = startFolder + QStringLiteral("/영상/클립 1.mp4");
        QVERIFY(QFile::copy(MediaFixtures::clip(), target));
        // The same base name elsewhere: a path resolved against the wrong
        // folder would open this one or nothing.
        QVERIFY(QFile::copy(MediaFixtures::clip2(), QDir::tempPath() + QStringLiteral("/클립 1.mp4")));

        const QString before = readAppLog();
        QCOMPARE(runSecondStart(startFolder, {QStringLiteral("영상/./클립 1.mp4")}), 0);

        QTRY_VERIFY_WITH_TIMEOUT(readAppLog().contains(kLoaded + target), quenlark::test::kEventPatienceMs);
        const QString after = readAppLog();
        QCOMPARE(countLines(after, kLoaded), countLines(before, kLoaded) + 1);
        QCOMPARE(countLines(after, kActivated), countLines(before, kActivated) + 1);
        QCOMPARE(first_.state(), QProcess::Running);
    }
};

QUENLARK_TEST_MAIN(TestInstanceProcess)
#include "tst_instanceprocess.moc"
