// A private share's password in the debug logs: with QUENLARK_DEBUG set, the
// real main window plays two files from a private smbd whose password holds a
// character libmpv quotes or an address parser trips on ("#", a blank, quotes,
// "<", a backtick). Both play, and neither libmpv's log (its commands, the
// stream it opens, a failed open) nor the player's own debug log holds the
// password in any form.
#include "app/MainWindow.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "platform/LogFiles.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/PrivateSamba.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUrl>

using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::PrivateSamba;

namespace {

qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

// What a log gained since it was `from` bytes long (the logs stay open for
// the whole process, and are appended to).
QString fileTextFrom(const QString &path, qint64 from)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestMainWindowShareLogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Read by the engine and the debug log when they first start: set
        // before any of them.
        qputenv("QUENLARK_DEBUG", "1");
    }

    void sharePasswordsStayOutOfTheLogs_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("typed"); // as it stands in the address
        QTest::newRow("hash") << QStringLiteral("Zq7#SmbPw") << QStringLiteral("Zq7#SmbPw");
        QTest::newRow("blank and escaped at") << QStringLiteral("Zq7 SmbPass@42") << QStringLiteral("Zq7 SmbPass%4042");
        QTest::newRow("single quote") << QStringLiteral("QAp'os1") << QStringLiteral("QAp'os1");
        // libsmbclient takes a double quote escaped only.
        QTest::newRow("double quote") << QStringLiteral("Qd\"bl2x") << QStringLiteral("Qd%22bl2x");
        QTest::newRow("angle bracket") << QStringLiteral("Lt<Pw3x") << QStringLiteral("Lt<Pw3x");
        QTest::newRow("backtick") << QStringLiteral("Bt`Pw4x") << QStringLiteral("Bt`Pw4x");
    }

    void sharePasswordsStayOutOfTheLogs()
    {
        QFETCH(QString, password);
        QFETCH(QString, typed);
        PrivateSamba samba(password);
        QString why;
        QVERIFY2(samba.start(&why), qPrintable(why));
        QVERIFY(samba.add(MediaFixtures::clip(), QStringLiteral("one.mp4")));
        QVERIFY(samba.add(MediaFixtures::clip(), QStringLiteral("two.mp4")));
        const qint64 engineLogFrom = fileSize(LogFiles::mpvLogPath());
        const qint64 appLogFrom = fileSize(LogFiles::appLogPath());
        MainWindowFixture::useFreshSettingsWithoutResume();

        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        const QString userInfo = PrivateSamba::account() + QLatin1Char(':') + typed;
        const QString one = samba.address(QStringLiteral("private"), QStringLiteral("one.mp4"), userInfo);
        const QString two = samba.address(QStringLiteral("private"), QStringLiteral("two.mp4"), userInfo);
        // The first file opened, the second appended and played as the next.
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        fixture.window()->openFiles({one, two});
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(loaded.last().first().toString(), one);
        QTRY_COMPARE(fixture.engine()->property(MpvProperty::PlaylistCount).toInt(), 2);
        fixture.engine()->command({MpvCommand::PlaylistNext});
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, quenlark::test::kEventPatienceMs);
        QCOMPARE(loaded.last().first().toString(), two);
        // A file the share does not have: libmpv's "Failed to open" line.
        QSignalSpy failed(fixture.engine(), &MpvCore::loadFailed);
        fixture.window()->openFiles({samba.address(QStringLiteral("private"), QStringLiteral("none.mp4"), userInfo)});
        QVERIFY(failed.wait(quenlark::test::kEventPatienceMs));
        fixture.destroy();

        const QString engineLog = fileTextFrom(LogFiles::mpvLogPath(), engineLogFrom);
        const QString appLog = fileTextFrom(LogFiles::appLogPath(), appLogFrom);
        // The logs were written, and name the files libmpv opened.
        QVERIFY2(engineLog.contains(QLatin1String("two.mp4")) && engineLog.contains(QLatin1String("none.mp4")),
                 qPrintable(engineLog.right(4000)));
        QVERIFY(appLog.contains(QLatin1String("one.mp4")));
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(password));
        for (const QString &log : {engineLog, appLog}) {
            for (const QString &secret : {password, typed, encoded}) {
                for (const QString &line : log.split(QLatin1Char('\n')))
                    QVERIFY2(!line.contains(secret), qPrintable(line));
            }
        }
    }
};

QUENLARK_TEST_MAIN(TestMainWindowShareLogs)
#include "tst_mainwindowsharelogs.moc"
