// No secret of an address reaches a log or a command line: the player
// executable is started for real, with the debug logs on, to open an address
// with a user name, a password, a token and parameters no name list knows on
// 127.0.0.1 where nothing listens; a second start then hands it another such
// address. libmpv fails to open them and hands them to its yt-dlp hook (a
// stand-in program here that fails as well and repeats its command line), so
// the addresses pass through the player's own lines, the main window's queue
// lines, libmpv's forwarded warnings and libmpv's debug log; the hook and
// yt-dlp are given only a reference to them. Standard error and both log
// files are then read whole; the command lines of every process were read
// every 0.2 s meanwhile, and the player's own once it had started.
#include "platform/LogFiles.h"
#include "support/BuildPaths.h"
#include "support/DescendantCommandLines.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace {

const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("pa55word");
const QString kToken = QStringLiteral("SECRET1");
// Values of parameters by names no list knows for secrets.
const QString kSigned = QStringLiteral("STSECRET2");
const QString kMac = QStringLiteral("HMSECRET3");
const QString kAddress = QStringLiteral("http://%1:%2@127.0.0.1:9/v.mp4?access_token=%3&st=%4&hmac=%5&t=3")
                             .arg(kUser, kPassword, kToken, kSigned, kMac);
const QString kRedacted = QStringLiteral("http://127.0.0.1:9/v.mp4?access_token=***&st=***&hmac=***&t=***");
// What a second start hands the running player.
const QString kSecondPassword = QStringLiteral("hunter22");
const QString kSignature = QStringLiteral("AMZSECRET4");
const QString kSecondAddress =
    QStringLiteral("http://bob:%1@127.0.0.1:9/w.mp4?X-Amz-Signature=%2&t=4").arg(kSecondPassword, kSignature);
const QString kSecondRedacted = QStringLiteral("http://127.0.0.1:9/w.mp4?X-Amz-Signature=***&t=***");
const QStringList kSecrets{kUser, kPassword, kToken, kSigned, kMac, kSecondPassword, kSignature};

// The command line of process `pid`, its arguments joined by spaces.
QString commandLineOf(const QString &pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().replace('\0', ' ')) : QString();
}

bool holdsSecret(const QString &text)
{
    for (const QString &secret : kSecrets) {
        if (text.contains(secret))
            return true;
    }
    return false;
}

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList linesWith(const QString &text, const QString &part)
{
    QStringList found;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.contains(part))
            found << line;
    }
    return found;
}

} // namespace

class TestLogRedaction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QFileInfo(quenlark::test::buildPaths::playerExecutable()).isExecutable());

        // A yt-dlp that fails and says so with its whole command line, as the
        // real one does for an address it cannot use.
        const QString bin = QDir::tempPath() + QStringLiteral("/bin");
        QVERIFY(QDir().mkpath(bin));
        QFile tool(bin + QStringLiteral("/yt-dlp"));
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\necho \"ERROR: Unsupported URL: $*\" >&2\nexit 1\n");
        tool.close();
        QVERIFY(tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        // The command line of every process the players start, as any user
        // may read it, every 0.2 s (the players' own aside: they are read
        // once they have started).
        QTimer sampler;
        sampler.setInterval(200);
        QList<qint64> players;
        connect(&sampler, &QTimer::timeout, this, [this, &players] {
            for (const quenlark::test::CommandLine &process : quenlark::test::descendantCommandLines()) {
                const QString line = QString::fromUtf8(process.line);
                if (!players.contains(process.pid) && holdsSecret(line) && !commandLines_.contains(line))
                    commandLines_ << line;
            }
        });
        sampler.start();

        QProcess player;
        QProcessEnvironment env = quenlark::test::playerEnvironment();
        env.insert(QStringLiteral("QUENLARK_DEBUG"), QStringLiteral("1"));
        env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        player.setProcessEnvironment(env);
        player.setProcessChannelMode(QProcess::SeparateChannels);
        player.start(quenlark::test::buildPaths::playerExecutable(), {kAddress});
        QVERIFY(player.waitForStarted(20000));
        players << player.processId();
        // The end of the failed file and the yt-dlp hook's complaint are the
        // last things the address causes. libmpv hands its log lines over
        // after its events, so the complaint may come after the end.
        const auto complaintsAfter = [this, &player](const QString &load) {
            stderr_ += QString::fromUtf8(player.readAllStandardError());
            const qsizetype at = stderr_.indexOf(load);
            return at >= 0 && stderr_.indexOf(QStringLiteral("[MPV] END_FILE error"), at) >= 0
                   && stderr_.indexOf(QStringLiteral("[MPV] ytdl_hook"), at) >= 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(complaintsAfter(QStringLiteral("[MPV] loadFile: ") + kRedacted)
                                     || player.state() == QProcess::NotRunning,
                                 60000);
        QCOMPARE(player.state(), QProcess::Running);
        // Its own command line no longer holds the secrets it was given.
        ownCommandLine_ = commandLineOf(QString::number(player.processId()));
        QVERIFY(ownCommandLine_.contains(QStringLiteral("127.0.0.1:9/v.mp4?")));

        // A second start hands its address to the running player and ends.
        QProcess second;
        env.remove(QStringLiteral("QUENLARK_DEBUG"));
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::SeparateChannels);
        second.start(quenlark::test::buildPaths::playerExecutable(), {kSecondAddress});
        QVERIFY(second.waitForStarted(20000));
        players << second.processId();
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 60000);
        QCOMPARE(second.exitCode(), 0);
        stderr_ += QString::fromUtf8(second.readAllStandardError());
        QTRY_VERIFY_WITH_TIMEOUT(complaintsAfter(QStringLiteral("[MPV] loadFile: ") + kSecondRedacted)
                                     || player.state() == QProcess::NotRunning,
                                 60000);
        QCOMPARE(player.state(), QProcess::Running);

        sampler.stop();
        player.terminate();
        if (!player.waitForFinished(10000)) {
            player.kill();
            player.waitForFinished(10000);
        }
        stderr_ += QString::fromUtf8(player.readAllStandardError());
    }

    // No program the player started, and no other process, showed a secret
    // on its command line; nor did the player's own once it had started.
    void noSecretOnAnyCommandLine()
    {
        QVERIFY2(commandLines_.isEmpty(), qPrintable(commandLines_.join(QLatin1Char('\n'))));
        QVERIFY2(!holdsSecret(ownCommandLine_), qPrintable(ownCommandLine_));
    }

    void noSecretInAnyLog_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("mustShow"); // a line of this source that carries the address
        QTest::addColumn<QString>("passedAs"); // what of it that line shows
        const QString host = QStringLiteral("127.0.0.1:9");
        const QString reference = QStringLiteral("quenlark-web-ref:");
        QTest::newRow("player's own load line") << "stderr" << "[MPV] loadFile: " + kRedacted << host;
        QTest::newRow("load line of a second start's address")
            << "stderr" << "[MPV] loadFile: " + kSecondRedacted << host;
        QTest::newRow("queue kept before the engine was ready")
            << "stderr" << "[MainWindow] playQueue: MPV 초기화 전 → 대기열 보관 " + kRedacted << host;
        QTest::newRow("queue taken up when the engine was ready")
            << "stderr" << "[MainWindow] mpvInitialized: pendingStartupFiles_ 처리 " + kRedacted << host;
        // yt-dlp's complaint: the address came to it on its standard input.
        QTest::newRow("libmpv's forwarded error") << "stderr" << "[MPV] ytdl_hook" << "--batch-file -";
        QTest::newRow("application debug log") << "app" << "loadFile: " + kRedacted << host;
        QTest::newRow("libmpv debug log: the stream") << "mpv" << "[stream]" << host;
        QTest::newRow("libmpv debug log: yt-dlp's command line") << "mpv" << "[ytdl_hook] Running:" << reference;
    }

    void noSecretInAnyLog()
    {
        QFETCH(QString, source);
        QFETCH(QString, mustShow);
        QFETCH(QString, passedAs);
        const QString text = source == QLatin1String("stderr") ? stderr_
                             : source == QLatin1String("app")  ? readFile(LogFiles::appLogPath())
                                                               : readFile(LogFiles::mpvLogPath());
        QVERIFY(!text.isEmpty());
        for (const QString &secret : kSecrets)
            QVERIFY2(!text.contains(secret), qPrintable(linesWith(text, secret).join(QLatin1Char('\n'))));
        // The address did pass through this source (so the check above means
        // something), in its redacted form or as the reference to it.
        const QStringList shown = linesWith(text, mustShow);
        bool carriesAddress = false;
        for (const QString &line : shown)
            carriesAddress = carriesAddress || line.contains(passedAs);
        QVERIFY2(carriesAddress, qPrintable(mustShow + QStringLiteral(" not found in\n") + text.right(6000)));
    }

private:
    QString stderr_;
    QStringList commandLines_; // those that showed a secret
    QString ownCommandLine_;
};

QUENLARK_TEST_MAIN(TestLogRedaction)
#include "tst_logredaction.moc"
