// Web-video manager: which addresses need yt-dlp, and where yt-dlp is found.
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "online/YtdlpManager.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

using quenlark::test::LoopbackHttpServer;

// Each slot runs between init and cleanup, which clear both tool copies, the server's routes and
// request log, and the search path, so no result depends on an earlier test or on the host
// machine.
class TestYtdlpManager : public QObject
{
    Q_OBJECT

    QByteArray savedPath_;
    // Started once in initTestCase and shared by every test; only its routes and recorded requests
    // are reset per test.
    LoopbackHttpServer server_;

    // Stands in as the downloaded tool; its SHA-256 is what checksumList lists, so a body equal to
    // it passes verification.
    static QByteArray toolBytes() { return QByteArray("#!/bin/sh\necho yt-dlp 2026.01.01\n"); }

    // Builds a list in sha256sum layout, digest, two spaces, then name. A decoy line of 64 'a'
    // characters for yt-dlp.exe comes first, so the manager must pick the entry by name. Passing
    // name "yt-dlp_linux" yields a list with no "yt-dlp" entry at all.
    static QByteArray checksumList(const QByteArray &tool, const QByteArray &name = "yt-dlp")
    {
        const QByteArray digest = QCryptographicHash::hash(tool, QCryptographicHash::Sha256).toHex();
        return QByteArray(64, 'a') + "  yt-dlp.exe\n" + digest + "  " + name + "\n";
    }

    static QByteArray fileBytes(const QString &path)
    {
        QFile file(path);
        // A missing or unreadable file reads as empty, so comparisons against a tool that was
        // never written fail rather than crash.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static bool writeProgram(const QString &path, bool executable)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        // Only the owner bits are set, so the executable flag alone decides whether the manager
        // treats the copy as runnable.
        QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            perms |= QFile::ExeOwner;
        return f.setPermissions(perms);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Saved once, because init blanks PATH before every test and cleanup must put the real
        // value back.
        savedPath_ = qgetenv("PATH");
        QVERIFY(server_.start());
    }

    void init()
    {
        // Removed before and after each test, so a copy left by one test can never win the lookup
        // in the next.
        QFile::remove(YtdlpManager::bundledToolPath());
        QFile::remove(YtdlpManager::userToolPath());
        server_.clearRoutes();
        server_.clearRequests();
        QSettings player = SettingsStores::player();
        // Point both download addresses at the loopback server; the paths /latest/yt-dlp and /sums
        // are the ones each download test routes, so no test ever reaches a real host.
        player.setValue(SettingKeys::YtdlpDownloadUrl.storedName(), server_.baseUrl().toString() + QStringLiteral("/latest/yt-dlp"));
        player.setValue(SettingKeys::YtdlpChecksumsUrl.storedName(), server_.baseUrl().toString() + QStringLiteral("/sums"));
        // Flushed so that the QSettings the manager opens sees these values.
        player.sync();
        // An empty search path unless a test gives one, so the host's own
        // yt-dlp (if any) never decides a result.
        qputenv("PATH", QByteArray());
    }

    void cleanup()
    {
        QFile::remove(YtdlpManager::bundledToolPath());
        QFile::remove(YtdlpManager::userToolPath());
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
        // A local path still needs the tool when it names an HLS or DASH manifest, unlike the .mkv
        // row above.
        QTest::newRow("local hls manifest") << "/home/user/stream.m3u8" << true << false;
        QTest::newRow("dash manifest path") << "/srv/media/live.mpd" << true << false;
        QTest::newRow("youtube without scheme") << "youtube.com/watch?v=abc" << true << true;
        QTest::newRow("youtube short link") << "https://youtu.be/abc" << true << true;
        // Without a scheme, capital letters make both answers false, while the https row below is
        // needed but not YouTube: the table pins case-sensitive host and scheme matching.
        QTest::newRow("youtube host in capitals") << "YOUTUBE.COM/watch?v=abc" << false << false;
        QTest::newRow("capital host with scheme") << "https://WWW.YOUTUBE.COM/watch?v=abc" << true << false;
        QTest::newRow("scheme in capitals") << "HTTP://example.com/a.mp4" << false << false;
        QTest::newRow("twitch without scheme") << "twitch.tv/somechannel" << true << false;
        QTest::newRow("soundcloud") << "soundcloud.com/artist/track" << true << false;
        QTest::newRow("rtsp camera") << "rtsp://cam.local/stream" << true << false;
        QTest::newRow("rtmp") << "rtmp://server/app/key" << true << false;
        QTest::newRow("mms") << "mms://server/stream" << true << false;
        // ftp is the one scheme in the table that does not need the tool.
        QTest::newRow("ftp") << "ftp://host/file.mkv" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }

    void addressClassification()
    {
        QFETCH(QString, address);
        // QTEST compares against the data column of that name, so one row checks both classifiers.
        QTEST(YtdlpManager::needsYtdlp(address), "needs");
        QTEST(YtdlpManager::isYoutubeUrl(address), "youtube");
    }

    void nothingFound()
    {
        // With PATH blank and both copies removed by init, no candidate exists and the path comes
        // back empty.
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
        // The missing first directory checks that lookup moves past entries that do not exist.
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
        // Both copies exist and are runnable; the program-folder copy is expected to win.
        QVERIFY(writeProgram(YtdlpManager::bundledToolPath(), true));

        YtdlpManager manager;
        QCOMPARE(manager.ytdlpPath(), YtdlpManager::bundledToolPath());
        QVERIFY(manager.isAvailable());
    }

    void programFolderCopyThatCannotRunIsSkipped()
    {
        // Written without the owner execute bit, so it must be skipped rather than returned.
        QVERIFY(writeProgram(YtdlpManager::bundledToolPath(), false));
        YtdlpManager manager;
        QVERIFY(!manager.isAvailable());
        QCOMPARE(manager.ytdlpPath(), QString());

        QTemporaryDir bin;
        QVERIFY(writeProgram(bin.path() + QStringLiteral("/yt-dlp"), true));
        qputenv("PATH", QFile::encodeName(bin.path()));
        // The same manager now finds the PATH copy, so ytdlpPath resolves at each call rather than
        // at construction.
        QCOMPARE(manager.ytdlpPath(), bin.path() + QStringLiteral("/yt-dlp"));
    }

    void userCopyComesLast()
    {
        QVERIFY(QDir().mkpath(QFileInfo(YtdlpManager::userToolPath()).absolutePath()));
        QVERIFY(writeProgram(YtdlpManager::userToolPath(), true));
        YtdlpManager manager;
        // The user copy is found when it is the only one, yet a PATH copy added later is
        // preferred, giving the order program folder, search path, user folder.
        QCOMPARE(manager.ytdlpPath(), YtdlpManager::userToolPath());

        QTemporaryDir bin;
        QVERIFY(writeProgram(bin.path() + QStringLiteral("/yt-dlp"), true));
        qputenv("PATH", QFile::encodeName(bin.path()));
        QCOMPARE(manager.ytdlpPath(), bin.path() + QStringLiteral("/yt-dlp"));
    }

    void redirectedDownloadIsVerifiedAndInstalled()
    {
        const QByteArray tool = toolBytes();
        server_.route("GET", QStringLiteral("/sums"), checksumList(tool));
        LoopbackHttpServer::Response moved;
        moved.status = 302;
        // A relative redirect, so the manager must resolve and follow it to reach the tool bytes.
        moved.headers = {{"Location", "/v2026.1/yt-dlp"}};
        server_.route("GET", QStringLiteral("/latest/yt-dlp"), moved);
        server_.route("GET", QStringLiteral("/v2026.1/yt-dlp"), tool, "application/octet-stream");

        YtdlpManager manager;
        QSignalSpy progress(&manager, &YtdlpManager::downloadProgress);
        QSignalSpy ready(&manager, &YtdlpManager::ytdlpReady);
        QSignalSpy failed(&manager, &YtdlpManager::downloadFailed);
        manager.downloadYtdlp();
        QVERIFY(ready.wait(30000));
        QVERIFY(failed.isEmpty());
        QCOMPARE(ready.at(0).at(0).toString(), YtdlpManager::userToolPath());
        QCOMPARE(progress.first().at(0).toInt(), 0);
        QCOMPARE(progress.last().at(0).toInt(), 100);
        // Progress must begin at 0 exactly once and end at 100; a second 0 would mean the redirect
        // restarted the reported download.
        int zeros = 0;
        for (const auto &signal : progress)
            zeros += signal.at(0).toInt() == 0;
        QCOMPARE(zeros, 1);

        QCOMPARE(fileBytes(YtdlpManager::userToolPath()), tool);
        QVERIFY(QFileInfo(YtdlpManager::userToolPath()).isExecutable());
        // The tool is first written to path plus ".tmp"; that file must be gone once the final
        // copy is in place.
        QVERIFY(!QFile::exists(YtdlpManager::userToolPath() + QStringLiteral(".tmp")));
        QCOMPARE(manager.ytdlpPath(), YtdlpManager::userToolPath());
        // Every request, the checksum list and both hops of the download, must carry the same
        // user-agent; header names are stored lowercase.
        for (const auto &request : server_.requests())
            QCOMPARE(request.headers.value("user-agent"), QByteArray("Quenlark/1.1"));
    }

    void failedDownloadKeepsTheOldTool_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("listedFor");
        QTest::addColumn<bool>("blockTemporary");
        QTest::addColumn<QString>("error");
        // Each row fails at a different step: empty body, digest mismatch, no entry for the name,
        // and a temporary path that cannot be written because a folder occupies it.
        QTest::newRow("empty body") << QByteArray() << QByteArray() << false << QStringLiteral("빈 응답");
        QTest::newRow("checksum mismatch") << QByteArray("#!/bin/sh\necho tampered\n") << toolBytes() << false
                                           << QStringLiteral("체크섬 불일치");
        QTest::newRow("not in the list") << toolBytes() << QByteArray("other") << false
                                         << QStringLiteral("체크섬 목록에");
        QTest::newRow("write fails") << toolBytes() << toolBytes() << true << QStringLiteral("파일 쓰기 실패: ");
    }

    void failedDownloadKeepsTheOldTool()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, listedFor);
        QFETCH(bool, blockTemporary);
        QFETCH(QString, error);
        QVERIFY(QDir().mkpath(QFileInfo(YtdlpManager::userToolPath()).absolutePath()));
        QVERIFY(writeProgram(YtdlpManager::userToolPath(), true));
        const QByteArray old = fileBytes(YtdlpManager::userToolPath());
        const QString temporary = YtdlpManager::userToolPath() + QStringLiteral(".tmp");
        if (blockTemporary)
            QVERIFY(QDir().mkpath(temporary)); // a folder where the file would go
        server_.route("GET", QStringLiteral("/sums"),
                      listedFor == "other" ? checksumList(toolBytes(), "yt-dlp_linux") : checksumList(listedFor));
        server_.route("GET", QStringLiteral("/latest/yt-dlp"), body, "application/octet-stream");

        YtdlpManager manager;
        QSignalSpy ready(&manager, &YtdlpManager::ytdlpReady);
        QSignalSpy failed(&manager, &YtdlpManager::downloadFailed);
        manager.downloadYtdlp();
        QVERIFY(failed.wait(30000));
        // Only the prefix is compared, since a message such as the write failure carries detail
        // after it; the full text is shown when the check fails.
        QVERIFY2(failed.at(0).at(0).toString().startsWith(error), qPrintable(failed.at(0).at(0).toString()));
        QVERIFY(ready.isEmpty());
        // The earlier tool keeps its bytes and execute bit whatever step failed.
        QCOMPARE(fileBytes(YtdlpManager::userToolPath()), old);
        QVERIFY(QFileInfo(YtdlpManager::userToolPath()).isExecutable());
        QCOMPARE(QFileInfo(temporary).isDir(), blockTemporary); // no half-written file left

        // Not busy any more: a new call starts a new download.
        server_.clearRequests();
        // A second call must reach the server again, showing a failure clears the busy state.
        manager.downloadYtdlp();
        QVERIFY(failed.wait(30000));
        QVERIFY(!server_.requests().isEmpty());
        if (blockTemporary)
            QVERIFY(QDir(temporary).removeRecursively());
    }

    void callWhileBusyEmitsNothing()
    {
        LoopbackHttpServer::Response held;
        held.body = checksumList(toolBytes());
        held.contentType = "text/plain";
        // The /sums response is held back until releaseHeld, keeping the first download in
        // progress for as long as the test needs.
        held.holdBody = true;
        server_.route("GET", QStringLiteral("/sums"), held);
        server_.route("GET", QStringLiteral("/latest/yt-dlp"), toolBytes(), "application/octet-stream");

        YtdlpManager manager;
        QSignalSpy progress(&manager, &YtdlpManager::downloadProgress);
        QSignalSpy ready(&manager, &YtdlpManager::ytdlpReady);
        manager.downloadYtdlp();
        // The first call reports progress at once, before any reply arrives.
        QCOMPARE(progress.size(), 1);
        // Waits until the checksum request has actually reached the server, so the second call
        // surely lands while busy.
        QTRY_COMPARE(server_.requests().size(), 1);
        manager.downloadYtdlp();
        // The call made while busy adds no progress, and the count of /sums requests below shows
        // it started no second download.
        QCOMPARE(progress.size(), 1);
        server_.releaseHeld();
        QVERIFY(ready.wait(30000));
        QCOMPARE(ready.size(), 1);
        int sums = 0;
        for (const auto &request : server_.requests())
            sums += request.path == QLatin1String("/sums");
        QCOMPARE(sums, 1);
    }

    void plainHttpElsewhereIsRefused()
    {
        QSettings player = SettingsStores::player();
        // Plain http to a host other than the loopback server used by the other tests.
        player.setValue(SettingKeys::YtdlpDownloadUrl.storedName(), QStringLiteral("http://example.org/yt-dlp"));
        player.sync();
        YtdlpManager manager;
        QSignalSpy failed(&manager, &YtdlpManager::downloadFailed);
        manager.downloadYtdlp();
        QVERIFY(failed.wait(30000));
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("네트워크 요청 실패"));
        // The /sums address still points at the loopback server, so an empty log shows the
        // checksum list was not fetched either.
        QVERIFY(server_.requests().isEmpty());
    }
};

QUENLARK_TEST_MAIN(TestYtdlpManager)
#include "tst_ytdlpmanager.moc"
