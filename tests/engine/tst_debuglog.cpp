// The debug logs are switched on by QUENLARK_DEBUG, read once per process, so
// this test runs in its own process with the variable set before the first line.
#include "base/HttpHeaders.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "platform/LogFiles.h"
#include "support/HeadlessEngine.h"
#include "support/LoopbackHttpServer.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

#include <sys/stat.h>

class TestDebugLog : public QObject
{
    Q_OBJECT

    static QStringList appLogLines()
    {
        QFile f(LogFiles::appLogPath());
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static int modeOf(const QString &path)
    {
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return -1;
        return int(st.st_mode & 0777);
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("QUENLARK_DEBUG", "1");
        quenlark::test::useHeadlessVideo();
    }

    void writesTimedLinesWithoutCredentials()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy errors(&core, &MpvCore::errorOccurred);
        // Nothing listens on port 9: the load fails fast, after the address was logged.
        core.loadFile(QStringLiteral("http://alice:pa55word@127.0.0.1:9/v.mp4?access_token=SECRET1&t=3"), false);
        QVERIFY(errors.wait(quenlark::test::kEventPatienceMs));
        MpvCore::debugLog(QStringLiteral("마지막 줄"));

        const QStringList lines = appLogLines();
        QVERIFY(!lines.isEmpty());
        static const QRegularExpression format(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\S"));
        for (const QString &line : lines)
            QVERIFY2(format.match(line).hasMatch(), qPrintable(line));
        QCOMPARE(lines.last().mid(13), QStringLiteral("마지막 줄"));

        const QString all = lines.join(QLatin1Char('\n'));
        QVERIFY(all.contains(QStringLiteral("loadFile: http://127.0.0.1:9/v.mp4?access_token=***&t=3 mode=replace")));
        QVERIFY(all.contains(QStringLiteral("자막 스타일 적용: font=맑은 고딕 size=36")));
        QVERIFY(!all.contains(QStringLiteral("pa55word")));
        QVERIFY(!all.contains(QStringLiteral("SECRET1")));
        QVERIFY(!all.contains(QStringLiteral("alice")));

        // libmpv's own log holds what libmpv said about the address, redacted too.
        QFile mpvLog(LogFiles::mpvLogPath());
        QVERIFY(mpvLog.open(QIODevice::ReadOnly));
        const QString mpvLines = QString::fromUtf8(mpvLog.readAll());
        QVERIFY(mpvLines.contains(QStringLiteral("127.0.0.1:9/v.mp4?access_token=***&t=3")));
        for (const QString &secret : {QStringLiteral("pa55word"), QStringLiteral("SECRET1"), QStringLiteral("alice")})
            QVERIFY2(!mpvLines.contains(secret), qPrintable(secret));

        // Both logs are private to the user.
        QCOMPARE(modeOf(LogFiles::appLogPath()), 0600);
        QVERIFY(QFile::exists(LogFiles::mpvLogPath()));
        QCOMPARE(modeOf(LogFiles::mpvLogPath()), 0600);
        QCOMPARE(modeOf(LogFiles::logDirectory()), 0700);
    }

    // libmpv at its debug level names every option it is given and every
    // command it runs, headers and helper arguments included; its demuxers
    // and yt-dlp hook quote what they open. None of the secrets reaches a
    // log file.
    void keepsHeadersOptionsAndAddressesOutOfTheLogs()
    {
        quenlark::test::LoopbackHttpServer server;
        QVERIFY(server.start());
        QFile tone(quenlark::test::MediaFixtures::toneWav());
        QVERIFY(tone.open(QIODevice::ReadOnly));
        server.route("GET", QStringLiteral("/dav/a.wav"), tone.readAll(), "audio/wav");

        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        // Helper arguments as a user's yt-dlp set-up may hold them.
        core.command({MpvCommand::ChangeList, MpvProperty::YtdlRawOptions, QStringLiteral("append"),
                      QStringLiteral("password=Ytdl5ecretPw")});
        core.command({MpvCommand::ChangeList, MpvProperty::YtdlRawOptions, QStringLiteral("append"),
                      QStringLiteral("add-header=Cookie:session=Cook1eValue")});
        const QString url = server.baseUrl().toString() + QStringLiteral("/dav/a.wav");
        QVERIFY(core.loadFile(url, false,
                              {HttpHeaderFields::basicAuthorization(QStringLiteral("alice"), QStringLiteral("BasicPa55word")),
                               {QStringLiteral("Api-Key"), QStringLiteral("ApiKeyValue9")}}));
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QVERIFY(core.loadFile(url, false, {HttpHeaderFields::bearerAuthorization(QStringLiteral("ya29.BearerTok3n"))}));
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        // A credentialed address that fails: libmpv names it in its errors.
        QSignalSpy failed(&core, &MpvCore::loadFailed);
        QVERIFY(core.loadFile(QStringLiteral("http://bob:AddrPa55@127.0.0.1:9/x.mkv?sig=Sig5ecret&t=1"), false));
        QVERIFY(failed.wait(quenlark::test::kEventPatienceMs));
        core.shutdown();

        QString logs;
        for (const QString &path : {LogFiles::appLogPath(), LogFiles::mpvLogPath()}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            logs += QString::fromUtf8(file.readAll());
        }
        QVERIFY(logs.contains(QStringLiteral("/dav/a.wav")));
        const QByteArray basic = HttpHeaderFields::basicAuthorization(QStringLiteral("alice"),
                                                                      QStringLiteral("BasicPa55word")).value.mid(6).toLatin1();
        for (const QString &secret : {QString::fromLatin1(basic), QStringLiteral("ApiKeyValue9"),
                                      QStringLiteral("BearerTok3n"), QStringLiteral("Ytdl5ecretPw"),
                                      QStringLiteral("Cook1eValue"), QStringLiteral("AddrPa55"),
                                      QStringLiteral("Sig5ecret")})
        {
            const qsizetype at = logs.indexOf(secret);
            QVERIFY2(at < 0, qPrintable(logs.mid(std::max<qsizetype>(0, logs.lastIndexOf(QLatin1Char('\n'), at)), 400)));
        }
    }

    void variableIsReadOnce()
    {
        const int before = int(appLogLines().size());
        qunsetenv("QUENLARK_DEBUG");
        MpvCore::debugLog(QStringLiteral("still written"));
        QCOMPARE(int(appLogLines().size()), before + 1);
    }
};

QUENLARK_TEST_MAIN(TestDebugLog)
#include "tst_debuglog.moc"
