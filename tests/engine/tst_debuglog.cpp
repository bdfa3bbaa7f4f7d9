// The debug logs are switched on by QUENLARK_DEBUG, read once per process, so
// this test runs in its own process with the variable set before the first line.
#include "engine/MpvCore.h"
#include "platform/LogFiles.h"
#include "support/HeadlessEngine.h"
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
