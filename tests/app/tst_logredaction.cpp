// No secret of an address reaches a log: the player executable is started for
// real, with the debug logs on, to open an address with a user name, a password
// and a token on 127.0.0.1 where nothing listens. libmpv fails to open it and
// hands it to its yt-dlp hook (a stand-in program here that fails as well and
// repeats its command line), so the address passes through the player's own
// lines, the main window's queue lines, libmpv's forwarded warnings and
// libmpv's debug log; the hook and yt-dlp are given only a reference to it.
// Standard error and both log files are then read whole.
#include "platform/LogFiles.h"
#include "support/BuildPaths.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("pa55word");
const QString kToken = QStringLiteral("SECRET1");
const QString kAddress = QStringLiteral("http://%1:%2@127.0.0.1:9/v.mp4?access_token=%3&t=3").arg(kUser, kPassword, kToken);
const QString kRedacted = QStringLiteral("http://127.0.0.1:9/v.mp4?access_token=***&t=3");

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

        QProcess player;
        QProcessEnvironment env = quenlark::test::playerEnvironment();
        env.insert(QStringLiteral("QUENLARK_DEBUG"), QStringLiteral("1"));
        env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        player.setProcessEnvironment(env);
        player.setProcessChannelMode(QProcess::SeparateChannels);
        player.start(quenlark::test::buildPaths::playerExecutable(), {kAddress});
        QVERIFY(player.waitForStarted(20000));
        // The end of the failed file and the yt-dlp hook's complaint are the
        // last things the address causes. libmpv hands its log lines over
        // after its events, so the complaint may come after the end.
        QTRY_VERIFY_WITH_TIMEOUT(((stderr_ += QString::fromUtf8(player.readAllStandardError()))
                                          .contains(QStringLiteral("[MPV] END_FILE error"))
                                      && stderr_.contains(QStringLiteral("[MPV] ytdl_hook")))
                                     || player.state() == QProcess::NotRunning,
                                 60000);
        QCOMPARE(player.state(), QProcess::Running);
        player.terminate();
        if (!player.waitForFinished(10000)) {
            player.kill();
            player.waitForFinished(10000);
        }
        stderr_ += QString::fromUtf8(player.readAllStandardError());
    }

    void noSecretInAnyLog_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("mustShow"); // a line of this source that carries the address
        QTest::addColumn<QString>("passedAs"); // what of it that line shows
        const QString host = QStringLiteral("127.0.0.1:9");
        const QString reference = QStringLiteral("quenlark-web-ref:");
        QTest::newRow("player's own load line") << "stderr" << "[MPV] loadFile: " + kRedacted << host;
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
        for (const QString &secret : {kUser, kPassword, kToken})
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
};

QUENLARK_TEST_MAIN(TestLogRedaction)
#include "tst_logredaction.moc"
