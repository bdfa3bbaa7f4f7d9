// Web-video manager: which addresses need yt-dlp, and where yt-dlp is found.
#include "online/YtdlpManager.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

class TestYtdlpManager : public QObject
{
    Q_OBJECT

    QByteArray savedPath_;

    static bool writeProgram(const QString &path, bool executable)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            perms |= QFile::ExeOwner;
        return f.setPermissions(perms);
    }

private Q_SLOTS:
    void initTestCase() { savedPath_ = qgetenv("PATH"); }

    void init()
    {
        QFile::remove(YtdlpManager::bundledToolPath());
        // An empty search path unless a test gives one, so the host's own
        // yt-dlp (if any) never decides a result.
        qputenv("PATH", QByteArray());
    }

    void cleanup()
    {
        QFile::remove(YtdlpManager::bundledToolPath());
        qputenv("PATH", savedPath_);
    }

    void addressClassification_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("needs");
        QTest::addColumn<bool>("youtube");
        QTest::newRow("https file on any host") << "https://example.com/video.mp4" << true << false;
        QTest::newRow("http address") << "http://10.0.0.2:8080/live" << true << false;
        QTest::newRow("local matroska") << "/home/user/movie.mkv" << false << false;
        QTest::newRow("local hls manifest") << "/home/user/stream.m3u8" << true << false;
        QTest::newRow("dash manifest path") << "/srv/media/live.mpd" << true << false;
        QTest::newRow("youtube without scheme") << "youtube.com/watch?v=abc" << true << true;
        QTest::newRow("youtube short link") << "https://youtu.be/abc" << true << true;
        QTest::newRow("youtube host in capitals") << "YOUTUBE.COM/watch?v=abc" << false << false;
        QTest::newRow("capital host with scheme") << "https://WWW.YOUTUBE.COM/watch?v=abc" << true << false;
        QTest::newRow("scheme in capitals") << "HTTP://example.com/a.mp4" << false << false;
        QTest::newRow("twitch without scheme") << "twitch.tv/somechannel" << true << false;
        QTest::newRow("soundcloud") << "soundcloud.com/artist/track" << true << false;
        QTest::newRow("rtsp camera") << "rtsp://cam.local/stream" << true << false;
        QTest::newRow("rtmp") << "rtmp://server/app/key" << true << false;
        QTest::newRow("mms") << "mms://server/stream" << true << false;
        QTest::newRow("ftp") << "ftp://host/file.mkv" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }

    void addressClassification()
    {
        QFETCH(QString, address);
        QTEST(YtdlpManager::needsYtdlp(address), "needs");
        QTEST(YtdlpManager::isYoutubeUrl(address), "youtube");
    }

    void nothingFound()
    {
        YtdlpManager manager;
        QVERIFY(!manager.isAvailable());
        QCOMPARE(manager.ytdlpPath(), QString());
    }

    void foundOnSearchPath()
    {
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString program = bin.path() + QStringLiteral("/yt-dlp");
        QVERIFY(writeProgram(program, true));
        qputenv("PATH", QFile::encodeName(QStringLiteral("/nonexistent:") + bin.path()));

        YtdlpManager manager;
        QVERIFY(manager.isAvailable());
        QCOMPARE(manager.ytdlpPath(), program);
    }

    void programFolderWinsOverSearchPath()
    {
        QTemporaryDir bin;
        QVERIFY(writeProgram(bin.path() + QStringLiteral("/yt-dlp"), true));
        qputenv("PATH", QFile::encodeName(bin.path()));
        QVERIFY(writeProgram(YtdlpManager::bundledToolPath(), true));

        YtdlpManager manager;
        QCOMPARE(manager.ytdlpPath(), YtdlpManager::bundledToolPath());
        QVERIFY(manager.isAvailable());
    }

    void programFolderCopyThatCannotRunIsSkipped()
    {
        QVERIFY(writeProgram(YtdlpManager::bundledToolPath(), false));
        YtdlpManager manager;
        QVERIFY(!manager.isAvailable());
        QCOMPARE(manager.ytdlpPath(), QString());

        QTemporaryDir bin;
        QVERIFY(writeProgram(bin.path() + QStringLiteral("/yt-dlp"), true));
        qputenv("PATH", QFile::encodeName(bin.path()));
        QCOMPARE(manager.ytdlpPath(), bin.path() + QStringLiteral("/yt-dlp"));
    }

    void downloadReportsFailureOnceAndCanBeRetried()
    {
        YtdlpManager manager;
        QSignalSpy failed(&manager, &YtdlpManager::downloadFailed);
        QSignalSpy ready(&manager, &YtdlpManager::ytdlpReady);
        manager.downloadYtdlp();
        manager.downloadYtdlp(); // ignored while the first is outstanding
        QCOMPARE(failed.count(), 0); // reported asynchronously, like a real transfer
        QVERIFY(failed.wait(30000));
        QCoreApplication::sendPostedEvents(); // a second report would be queued by now
        QCOMPARE(failed.count(), 1);
        QVERIFY(!failed.at(0).at(0).toString().isEmpty());
        QCOMPARE(ready.count(), 0);
        QVERIFY(!QFile::exists(YtdlpManager::bundledToolPath()));

        manager.downloadYtdlp();
        QVERIFY(failed.wait(30000));
        QCOMPARE(failed.count(), 2);
    }
};

QUENLARK_TEST_MAIN(TestYtdlpManager)
#include "tst_ytdlpmanager.moc"
