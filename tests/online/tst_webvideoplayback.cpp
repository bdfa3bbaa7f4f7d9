// Web video end to end: the main window hands the yt-dlp it found to libmpv's
// web-video hook, which runs it (a logging wrapper around the distribution's
// yt-dlp) on a loopback page, and libmpv plays the clip the page names.
#include "app/MainWindow.h"
#include "engine/MpvCore.h"
#include "online/YtdlpManager.h"
#include "platform/LogFiles.h"
#include "base/SettingsStores.h"
#include "support/DescendantCommandLines.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QFile>
#include <QHostAddress>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QHash>
#include <QTimer>

#include <algorithm>

using quenlark::test::LogCapture;
using quenlark::test::LoopbackHttpServer;
using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;

namespace {
// A web address plays only after yt-dlp (a Python program of its own) has
// read its page: a sanitizer build beside two others on the same cores has
// taken over a minute for that.
constexpr int kWebLoadPatienceMs = 3 * quenlark::test::kEventPatienceMs;
} // namespace

class TestWebVideoPlayback : public QObject
{
    Q_OBJECT

    QByteArray savedPath_;

    // The clip as a loopback server sends it (empty when it cannot be made).
    // The test server answers no ranges: the index must come first.
    // Whether libmpv announced a length over 1.5 s: read from its reports, not
    // from the engine afterwards, since the 2 s clip may have played to its
    // end (and the length gone with it) before a busy machine looks.
    static bool lengthAnnounced(const QSignalSpy &lengths)
    {
        return std::any_of(lengths.cbegin(), lengths.cend(),
                           [](const QList<QVariant> &report) { return report.at(0).toDouble() > 1.5; });
    }

    static LoopbackHttpServer::Response clipResponse()
    {
        const QString clip = MediaFixtures::make(
            QStringLiteral("clip-faststart.mp4"),
            {QStringLiteral("-i"), MediaFixtures::clip(), QStringLiteral("-c"), QStringLiteral("copy"),
             QStringLiteral("-movflags"), QStringLiteral("+faststart")});
        QFile file(clip);
        LoopbackHttpServer::Response response;
        if (!clip.isEmpty() && file.open(QIODevice::ReadOnly))
            response.body = file.readAll();
        response.contentType = "video/mp4";
        return response;
    }

    // Collects, every 5 ms while it runs, the command lines of this test's
    // descendants.
    struct CommandLineWatch
    {
        QList<QByteArray> seen;
        QTimer timer;
        CommandLineWatch()
        {
            timer.setInterval(5);
            QObject::connect(&timer, &QTimer::timeout, [this] {
                for (const quenlark::test::CommandLine &process : quenlark::test::descendantCommandLines())
                    if (!seen.contains(process.line))
                        seen << process.line;
            });
            timer.start();
        }
    };

    // The clip cut into HLS segments: the media playlist (its segments
    // named "seg<n>.ts") and each segment's bytes by name.
    static bool hlsSegments(QByteArray *playlist, QHash<QString, QByteArray> *segments)
    {
        const QString folder = MediaFixtures::segmented(QStringLiteral("hls"));
        QFile file(folder + QStringLiteral("/index.m3u8"));
        if (folder.isEmpty() || !file.open(QIODevice::ReadOnly))
            return false;
        *playlist = file.readAll();
        for (const QString &name : QDir(folder).entryList({QStringLiteral("seg*.ts")})) {
            QFile segment(folder + QLatin1Char('/') + name);
            if (!segment.open(QIODevice::ReadOnly))
                return false;
            segments->insert(name, segment.readAll());
        }
        return !segments->isEmpty();
    }

    // Opens `address` in `window` as a user would: "typed" in the address
    // dialog (Ctrl+U), typed with "ytdl://" in front ("ytdl"), on the
    // "command line", by a "second start" (what it hands the running
    // player), in a "playlist file" opened or a "dropped playlist file"
    // (written in `lists`).
    static bool openAs(MainWindow *window, const QString &way, const QString &address, const QTemporaryDir &lists)
    {
        if (way == QLatin1String("typed") || way == QLatin1String("ytdl")) {
            window->openUrl(way == QLatin1String("ytdl") ? QStringLiteral("ytdl://") + address : address);
            return true;
        }
        if (way == QLatin1String("command line")) {
            window->openStartupFiles({address});
            return true;
        }
        if (way == QLatin1String("second start")) {
            window->openFiles({address});
            return true;
        }
        QFile list(lists.filePath(QStringLiteral("web.m3u")));
        if (!list.open(QIODevice::WriteOnly))
            return false;
        list.write("#EXTM3U\n" + address.toUtf8() + '\n');
        list.close();
        if (way == QLatin1String("playlist file")) {
            window->openFiles({list.fileName()});
            return true;
        }
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(list.fileName())});
        const QPoint at = window->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QCoreApplication::sendEvent(window, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        return true;
    }

    // Both debug logs as they lie on disk.
    static QString debugLogs()
    {
        QString all;
        for (const QString &path : {LogFiles::appLogPath(), LogFiles::mpvLogPath()}) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll());
        }
        return all;
    }

    // Every file of this test's settings folder, as it lies on disk.
    static QByteArray settingsOnDisk()
    {
        QByteArray all;
        QDirIterator files(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

private Q_SLOTS:
    void initTestCase()
    {
        savedPath_ = qgetenv("PATH");
        // Both debug logs are written, and read for secrets like the rest.
        qputenv("QUENLARK_DEBUG", "1");
    }
    void cleanupTestCase() { qputenv("PATH", savedPath_); }

    void pagePlaysThroughYtdlp()
    {
        const QString ytdlp = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
        QVERIFY2(!ytdlp.isEmpty(), "the distribution's yt-dlp is part of the set-up");
        LoopbackHttpServer::Response media = clipResponse();
        QVERIFY(!media.body.isEmpty());

        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", QStringLiteral("/watch/page.html"),
                     QByteArray("<html><head><title>Clip</title></head><body>"
                                "<video src=\"/media/clip.mp4\" controls></video></body></html>"),
                     "text/html; charset=utf-8");
        server.route("GET", QStringLiteral("/media/clip.mp4"), media);
        server.route("HEAD", QStringLiteral("/media/clip.mp4"), media);

        // The wrapper is the yt-dlp the player finds: it notes each call (its
        // arguments, and the address it is handed on its input) and runs the
        // real program.
        QTemporaryDir tools;
        QVERIFY(tools.isValid());
        const QString log = tools.filePath(QStringLiteral("calls.log"));
        const QString wrapper = tools.filePath(QStringLiteral("yt-dlp"));
        {
            QFile script(wrapper);
            QVERIFY(script.open(QIODevice::WriteOnly));
            const QByteArray calls = "'" + QFile::encodeName(log) + "'";
            const QByteArray real = "'" + QFile::encodeName(ytdlp) + "'";
            script.write("#!/bin/sh\nprintf 'args: %s\\n' \"$*\" >> " + calls + "\ncase \" $* \" in *' --batch-file - '*)\n"
                         "  read -r address\n  printf 'input: %s\\n' \"$address\" >> " + calls + "\n"
                         "  printf '%s\\n' \"$address\" | " + real + " \"$@\"\n  exit $?;;\nesac\nexec " + real
                         + " \"$@\"\n");
        }
        QVERIFY(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", QFile::encodeName(tools.path()) + ':' + savedPath_);

        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        QVERIFY(fixture.showAndWaitReady());
        QTRY_VERIFY(fixture.window()->findChild<YtdlpManager *>());

        // "ytdl://" makes libmpv's hook run yt-dlp first, whatever the address.
        const QString page = server.baseUrl().toString() + QStringLiteral("/watch/page.html");
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        QSignalSpy lengths(fixture.engine(), &MpvCore::durationChanged);
        fixture.window()->openUrl(QStringLiteral("ytdl://") + page);
        QVERIFY(loaded.wait(kWebLoadPatienceMs));

        QFile calls(log);
        QVERIFY(calls.open(QIODevice::ReadOnly));
        // The page came on yt-dlp's input, never on its command line.
        const QByteArray noted = calls.readAll();
        QVERIFY2(noted.contains("input: " + page.toUtf8() + '\n'), noted.constData());
        for (const QByteArray &line : noted.split('\n'))
            QVERIFY2(!line.startsWith("args: ") || !line.contains(page.toUtf8()), line.constData());
        bool mediaFetched = false;
        for (const auto &request : server.requests())
            mediaFetched |= request.path == QLatin1String("/media/clip.mp4") && request.method == "GET";
        QVERIFY2(mediaFetched, "libmpv did not open the clip the page names");
        QCOMPARE(loaded.first().at(0).toString(), QStringLiteral("ytdl://") + page);
        // The length comes in its own report, which may follow the load.
        QTRY_VERIFY(lengthAnnounced(lengths));
    }

    // A page opened with a user, a password and a token, that sets a cookie
    // and whose video leads to another server: by an HLS playlist on the
    // page's server listing segments on the other, or by a redirect. However
    // the address comes in, the other server gets none of the page's secrets
    // (no user, password, token, cookie, nor the page's path) on any
    // request, no command line of a program the player starts shows them,
    // and neither do the logs or the settings; the player sends the page's
    // server no cookie either, and the video plays.
    void pageSecretsStayWithThePage_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("hls");
        QTest::newRow("typed, HLS segments elsewhere") << "typed" << true;
        QTest::newRow("typed, redirected elsewhere") << "typed" << false;
        QTest::newRow("typed with ytdl://, HLS segments elsewhere") << "ytdl" << true;
        QTest::newRow("typed with ytdl://, redirected elsewhere") << "ytdl" << false;
        QTest::newRow("command line") << "command line" << false;
        QTest::newRow("second start") << "second start" << true;
        QTest::newRow("playlist file") << "playlist file" << true;
        QTest::newRow("dropped playlist file") << "dropped playlist file" << false;
    }

    void pageSecretsStayWithThePage()
    {
        QFETCH(QString, way);
        QFETCH(bool, hls);
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("yt-dlp")).isEmpty(),
                 "the distribution's yt-dlp is part of the set-up");
        LoopbackHttpServer home;
        QVERIFY(home.start());
        LoopbackHttpServer other;
        QVERIFY(other.start(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        const QByteArray elsewhere = other.baseUrl().toEncoded();

        const QByteArray video = hls ? "/media/hls.m3u8" : "/media/clip.mp4";
        LoopbackHttpServer::Response page;
        page.body = "<html><head><title>Clip</title></head><body><video src=\"" + video
                    + "\" controls></video></body></html>";
        page.contentType = "text/html; charset=utf-8";
        page.headers = {{"Set-Cookie", "sess=COOKIESECRET; Path=/"}};
        home.route("GET", QStringLiteral("/page/page.html"), page);
        if (hls) {
            QByteArray playlist;
            QHash<QString, QByteArray> segments;
            QVERIFY(hlsSegments(&playlist, &segments));
            for (auto it = segments.cbegin(); it != segments.cend(); ++it) {
                playlist.replace('\n' + it.key().toUtf8() + '\n',
                                 '\n' + elsewhere + "/seg/" + it.key().toUtf8() + '\n');
                LoopbackHttpServer::Response segment;
                segment.body = it.value();
                segment.contentType = "video/mp2t";
                other.route("GET", QStringLiteral("/seg/") + it.key(), segment);
            }
            home.route("GET", QString::fromLatin1(video), playlist, "application/vnd.apple.mpegurl");
        } else {
            const LoopbackHttpServer::Response file = clipResponse();
            QVERIFY(!file.body.isEmpty());
            const QUrl target(QString::fromLatin1(elsewhere + video));
            home.route("GET", QString::fromLatin1(video), LoopbackHttpServer::redirect(target));
            home.route("HEAD", QString::fromLatin1(video), LoopbackHttpServer::redirect(target));
            other.route("GET", QString::fromLatin1(video), file);
            other.route("HEAD", QString::fromLatin1(video), file);
        }

        LogCapture log;
        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        QVERIFY(fixture.showAndWaitReady());
        // Besides a token by a name known for one, parameters by names no
        // list knows, whose values are secrets too.
        const QString address = QStringLiteral("http://bob:hunter2@127.0.0.1:%1/page/page.html?token=SECRETQ"
                                               "&st=STSECRET1&X-Amz-Signature=AMZSECRET2&hmac=HMACSECRET3&x=1")
                                    .arg(home.port());
        CommandLineWatch watch;
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        QSignalSpy lengths(fixture.engine(), &MpvCore::durationChanged);
        QTemporaryDir lists;
        QVERIFY(openAs(fixture.window(), way, address, lists));
        QVERIFY(loaded.wait(kWebLoadPatienceMs));
        watch.timer.stop();
        // The length comes in its own report, which may follow the load.
        QTRY_VERIFY(lengthAnnounced(lengths));
        fixture.destroy(); // the settings are written out

        const QList<QByteArray> secrets{QByteArray("hunter2"), QByteArray("SECRETQ"), QByteArray("COOKIESECRET"),
                                        QByteArray("STSECRET1"), QByteArray("AMZSECRET2"), QByteArray("HMACSECRET3"),
                                        QByteArray("Ym9iOmh1bnRlcjI") /* "bob:hunter2" in Base64 */};
        bool ytdlpSeen = false;
        for (const QByteArray &line : std::as_const(watch.seen)) {
            ytdlpSeen |= line.contains("yt-dlp");
            for (const QByteArray &secret : secrets)
                QVERIFY2(!line.contains(secret), line.constData());
        }
        QVERIFY2(ytdlpSeen, "yt-dlp was seen running");
        for (const QString &line : log.lines()) {
            for (const QByteArray &secret : secrets)
                QVERIFY2(!line.contains(QString::fromLatin1(secret)), qPrintable(line));
        }
        const QString logs = debugLogs();
        QVERIFY(logs.contains(QStringLiteral("st=***&X-Amz-Signature=***&hmac=***&x=***")));
        for (const QByteArray &secret : secrets) {
            const qsizetype at = logs.indexOf(QString::fromLatin1(secret));
            QVERIFY2(at < 0, qPrintable(logs.mid(std::max<qsizetype>(0, at - 300), 400)));
        }
        const QByteArray settings = settingsOnDisk();
        // A web address, "ytdl://" in front or not, gets no recent-file entry,
        // resume position or statistic.
        QVERIFY2(!settings.contains("page.html"), settings.constData());
        for (const QByteArray &secret : secrets)
            QVERIFY2(!settings.contains(secret), settings.constData());

        QVERIFY(!other.requests().isEmpty());
        for (const auto &request : other.requests()) {
            QVERIFY2(!request.target.contains("page") && !request.target.contains("SECRETQ"), request.target.constData());
            for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
                for (const QByteArray &secret : secrets + QList<QByteArray>{"bob", "/page", "sess="})
                    QVERIFY2(!it.value().contains(secret), (it.key() + ": " + it.value()).constData());
            }
        }
        // libavformat's requests (it asks for stream metadata; yt-dlp, which
        // keeps its own cookies, does not) carry no cookie, not even to the
        // page's server: with libavformat, one cannot go there without the
        // cookies that server sets going to the other as well.
        bool videoAsked = false;
        for (const auto &request : home.requests()) {
            if (!request.headers.contains("icy-metadata"))
                continue;
            videoAsked |= request.path == QString::fromLatin1(video);
            QVERIFY2(request.headers.value("cookie").isEmpty(), request.headers.value("cookie").constData());
        }
        QVERIFY2(videoAsked, "the player asked the page's server for the video");
    }

    // A page opened with a user, a password and a token, whose video is on
    // another server: that server gets no part of them, in the Referer yt-dlp
    // names the page by or in any other header; the page's own server got
    // what it was given for it.
    void pageSecretsStayOffAnotherServer()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("yt-dlp")).isEmpty(),
                 "the distribution's yt-dlp is part of the set-up");
        const LoopbackHttpServer::Response file = clipResponse();
        QVERIFY(!file.body.isEmpty());
        LoopbackHttpServer home;
        QVERIFY(home.start());
        LoopbackHttpServer media;
        QVERIFY(media.start(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        const QString video = media.baseUrl().toString() + QStringLiteral("/media/clip.mp4");
        home.route("GET", QStringLiteral("/page.html"),
                   "<html><head><title>Clip</title></head><body><video src=\"" + video.toUtf8()
                       + "\" controls></video></body></html>",
                   "text/html; charset=utf-8");
        media.route("GET", QStringLiteral("/media/clip.mp4"), file);
        media.route("HEAD", QStringLiteral("/media/clip.mp4"), file);

        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        QVERIFY(fixture.showAndWaitReady());
        QTRY_VERIFY(fixture.window()->findChild<YtdlpManager *>());
        const QString page = QStringLiteral("http://bob:hunter2@127.0.0.1:%1/page.html?token=SECRET&x=1").arg(home.port());
        // While libmpv's hook runs yt-dlp, every command line it starts is
        // read as another user would read it.
        CommandLineWatch watch;
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        fixture.window()->openUrl(page);
        QVERIFY(loaded.wait(kWebLoadPatienceMs));
        watch.timer.stop();

        bool ytdlpSeen = false;
        for (const QByteArray &line : std::as_const(watch.seen)) {
            ytdlpSeen |= line.contains("yt-dlp");
            for (const QByteArray &secret : {QByteArray("hunter2"), QByteArray("SECRET")})
                QVERIFY2(!line.contains(secret), line.constData());
        }
        QVERIFY2(ytdlpSeen, "yt-dlp was seen running");

        bool pageAsked = false;
        for (const auto &request : home.requests())
            pageAsked |= request.path == QLatin1String("/page.html")
                         && request.query.queryItemValue(QStringLiteral("token")) == QLatin1String("SECRET");
        QVERIFY(pageAsked);
        QVERIFY(!media.requests().isEmpty());
        bool referred = false;
        for (const auto &request : media.requests()) {
            QCOMPARE(request.path, QStringLiteral("/media/clip.mp4"));
            for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
                for (const QByteArray &secret : {QByteArray("hunter2"), QByteArray("bob"), QByteArray("SECRET"),
                                                QByteArray("Ym9iOmh1bnRlcjI") /* "bob:hunter2" in Base64 */})
                    QVERIFY2(!it.value().contains(secret), (it.key() + ": " + it.value()).constData());
            }
            if (request.headers.contains("referer")) {
                referred = true;
                QCOMPARE(request.headers.value("referer"), home.baseUrl().toString().toUtf8() + '/');
            }
        }
        QVERIFY2(referred, "the video's server is still told where it is shown");
    }

    // Cookies that a server sets while a video plays (a redirect to another
    // server, the first hop of a chain that ends there, an HLS list whose key
    // and segments are there) are not carried to that other server: not for
    // an address opened as it is or from a list, nor for one found on a page
    // (yt-dlp, which asks the list itself, hands its cookie on as well).
    void responseCookiesStayWithTheirServer_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("page"); // the page the video is found on; empty: the video's address itself
        QTest::addColumn<QString>("video");
        QTest::newRow("typed list, key and segments elsewhere") << "typed" << "" << "/hls/list.m3u8";
        QTest::newRow("typed redirect elsewhere") << "typed" << "" << "/media/moved.mp4";
        QTest::newRow("typed chain, first hop at home") << "typed" << "" << "/media/chain.mp4";
        QTest::newRow("list in a playlist file") << "playlist file" << "" << "/hls/list.m3u8";
        QTest::newRow("page, video redirected elsewhere") << "typed" << "/page/moved.html" << "/media/moved.mp4";
        QTest::newRow("page with ytdl://, video chained") << "ytdl" << "/page/chain.html" << "/media/chain.mp4";
        QTest::newRow("page, its list's key and segments elsewhere") << "typed" << "/page/list.html" << "/hls/list.m3u8";
        QTest::newRow("page by second start, its list elsewhere")
            << "second start" << "/page/list.html" << "/hls/list.m3u8";
    }

    void responseCookiesStayWithTheirServer()
    {
        QFETCH(QString, way);
        QFETCH(QString, page);
        QFETCH(QString, video);
        LoopbackHttpServer home;
        QVERIFY(home.start());
        LoopbackHttpServer other;
        QVERIFY(other.start(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        const QByteArray elsewhere = other.baseUrl().toEncoded();
        const QList<QByteArray> cookies{"HLSCOOKIE1", "MOVEDCOOKIE2", "CHAINCOOKIE3"};

        // The list, its AES key and its segments on the other server; the
        // list sets a cookie.
        const QString folder = MediaFixtures::segmented(QStringLiteral("hls-aes"));
        QFile listFile(folder + QStringLiteral("/index.m3u8"));
        QVERIFY(!folder.isEmpty() && listFile.open(QIODevice::ReadOnly));
        LoopbackHttpServer::Response list;
        list.body = listFile.readAll();
        list.body.replace("URI=\"key.bin\"", "URI=\"" + elsewhere + "/hls/key.bin\"");
        list.body.replace("\nseg", "\n" + elsewhere + "/hls/seg");
        list.contentType = "application/vnd.apple.mpegurl";
        list.headers = {{"Set-Cookie", "hls=HLSCOOKIE1; Path=/"}};
        home.route("GET", QStringLiteral("/hls/list.m3u8"), list);
        other.serveFolder(QStringLiteral("/hls/"), folder);
        // A redirect to the other server that sets a cookie; a chain whose
        // first hop, on this server, does.
        const LoopbackHttpServer::Response file = clipResponse();
        QVERIFY(!file.body.isEmpty());
        other.route("GET", QStringLiteral("/media/clip.mp4"), file);
        other.route("HEAD", QStringLiteral("/media/clip.mp4"), file);
        const QUrl target(QString::fromLatin1(elsewhere + "/media/clip.mp4"));
        LoopbackHttpServer::Response moved = LoopbackHttpServer::redirect(target);
        moved.headers << qMakePair(QByteArray("Set-Cookie"), QByteArray("moved=MOVEDCOOKIE2; Path=/"));
        LoopbackHttpServer::Response chain = LoopbackHttpServer::redirect(home.baseUrl().toString() + QStringLiteral("/media/chain2.mp4"));
        chain.headers << qMakePair(QByteArray("Set-Cookie"), QByteArray("chain=CHAINCOOKIE3; Path=/"));
        for (const QByteArray &method : {QByteArray("GET"), QByteArray("HEAD")}) {
            home.route(method, QStringLiteral("/media/moved.mp4"), moved);
            home.route(method, QStringLiteral("/media/chain.mp4"), chain);
            home.route(method, QStringLiteral("/media/chain2.mp4"), LoopbackHttpServer::redirect(target));
        }
        if (!page.isEmpty()) {
            home.route("GET", page,
                       "<html><head><title>Clip</title></head><body><video src=\"" + video.toUtf8()
                           + "\" controls></video></body></html>",
                       "text/html; charset=utf-8");
        }

        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        QVERIFY(fixture.showAndWaitReady());
        QTRY_VERIFY(fixture.window()->findChild<YtdlpManager *>());
        const QString address = home.baseUrl().toString() + (page.isEmpty() ? video : page);
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        QSignalSpy lengths(fixture.engine(), &MpvCore::durationChanged);
        QTemporaryDir lists;
        QVERIFY(openAs(fixture.window(), way, address, lists));
        QVERIFY(loaded.wait(kWebLoadPatienceMs));
        // The length comes in its own report, which may follow the load.
        QTRY_VERIFY(lengthAnnounced(lengths));

        // The cookie was set, and the other server was asked (for the key too).
        bool setCookie = false;
        for (const auto &request : home.requests())
            setCookie |= request.path == video;
        QVERIFY(setCookie);
        bool keyAsked = false;
        for (const auto &request : other.requests()) {
            keyAsked |= request.path == QLatin1String("/hls/key.bin");
            for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
                for (const QByteArray &cookie : cookies)
                    QVERIFY2(!it.value().contains(cookie),
                             (request.path.toUtf8() + " " + it.key() + ": " + it.value()).constData());
            }
        }
        QVERIFY(!other.requests().isEmpty());
        QVERIFY(keyAsked || !video.endsWith(QLatin1String(".m3u8")));
    }
};

QUENLARK_TEST_MAIN(TestWebVideoPlayback)
#include "tst_webvideoplayback.moc"
