// Credentialed playback (a WebDAV file, a Google Drive stream): the address is
// followed through its redirects by the player's own client before libmpv
// opens it. A server on 127.0.0.1 sends the player on to a second one on
// 127.0.0.2, which logs what reaches it: the credential never does, and the
// outcome is a file that plays without it or a message in Korean.
#include "base/HttpHeaders.h"
#include "engine/MpvCore.h"
#include "online/StreamResolver.h"
#include "support/FileBytes.h"
#include "support/HeadlessEngine.h"
#include "support/LoopbackHttpServer.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QSignalSpy>

using quenlark::test::LoopbackHttpServer;
using quenlark::test::MediaFixtures;

namespace {

LoopbackHttpServer::Response status(int code)
{
    LoopbackHttpServer::Response response;
    response.status = code;
    response.body = "no";
    response.contentType = "text/plain";
    return response;
}

} // namespace

class TestStreamResolver : public QObject
{
    Q_OBJECT

    LoopbackHttpServer home_;
    LoopbackHttpServer elsewhere_;
    QByteArray wav_;
    const HttpHeader basic_ = HttpHeaderFields::basicAuthorization(QStringLiteral("alice"), QStringLiteral("Dav-Pa55"));
    const HttpHeader bearer_ = HttpHeaderFields::bearerAuthorization(QStringLiteral("ya29.drive-token"));

    QUrl at(const LoopbackHttpServer &server, const QString &path) const
    {
        return server.baseUrl().resolved(QUrl(path));
    }

    StreamResolver::Outcome resolve(const QUrl &url, const HttpHeaders &headers)
    {
        StreamResolver resolver;
        StreamResolver::Outcome outcome;
        bool done = false;
        resolver.resolve(url.toString(), headers, this, [&](const StreamResolver::Outcome &o) {
            outcome = o;
            done = true;
        });
        [&] { QTRY_VERIFY(done); }();
        return outcome;
    }

    static bool anyCredential(const QList<LoopbackHttpServer::Request> &requests)
    {
        for (const auto &request : requests) {
            if (request.headers.contains("authorization"))
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(home_.start());
        QVERIFY(elsewhere_.start(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        QFile tone(MediaFixtures::toneWav());
        QVERIFY(tone.open(QIODevice::ReadOnly));
        wav_ = tone.readAll();
        quenlark::test::useHeadlessVideo();
    }

    void init()
    {
        // The row before may have ended an engine that still reads from these
        // servers (its last ranged reads, on the teardown's own thread): what
        // it sends is not this row's.
        QVERIFY(quenlark::test::awaitEngineTeardowns({&home_, &elsewhere_}));
        for (LoopbackHttpServer *server : {&home_, &elsewhere_}) {
            server->clearRoutes();
            server->clearRequests();
            server->requireAuthorization({});
        }
    }

    // What the player does with each kind of answer.
    void outcomes_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("finalPath"); // on the server that answers
        QTest::addColumn<bool>("keepsHeaders");
        QTest::addColumn<QString>("error");
        QTest::newRow("straight answer") << "direct" << true << "home:/dav/a.wav" << true << QString();
        QTest::newRow("moved on the same server") << "same" << true << "home:/dav/new/a.wav" << true << QString();
        QTest::newRow("pre-signed elsewhere") << "presigned" << true << "elsewhere:/signed/a.wav" << false << QString();
        QTest::newRow("elsewhere wants the credential")
            << "wants" << false << QString() << false
            << "서버가 다른 서버(127.0.0.2:%1)로 넘기려 해 중단했습니다. 인증 정보는 처음 주소의 서버에만 보냅니다.";
        QTest::newRow("redirect loop") << "loop" << false << QString() << false
                                       << "서버가 주소를 계속 다른 곳으로 넘겨 중단했습니다 (리디렉션 반복)";
        QTest::newRow("wrong password") << "refused" << false << QString() << false
                                        << "서버가 접근을 거부했습니다 (HTTP 401). 사용자명과 비밀번호나 로그인 상태를 확인하세요.";
        QTest::newRow("not there") << "missing" << false << QString() << false
                                   << "서버에 그 주소의 파일이 없습니다 (HTTP 404)";
        QTest::newRow("not a web address") << "scheme" << false << QString() << false
                                           << "서버가 웹 주소가 아닌 곳(file)으로 넘기려 해 중단했습니다";
    }
    void outcomes()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, ok);
        QFETCH(QString, finalPath);
        QFETCH(bool, keepsHeaders);
        QFETCH(QString, error);
        const QString start = QStringLiteral("/dav/a.wav");
        if (scenario == QLatin1String("direct")) {
            home_.route("GET", start, wav_, "audio/wav");
        } else if (scenario == QLatin1String("same")) {
            home_.route("GET", start, LoopbackHttpServer::redirect(QUrl(QStringLiteral("/dav/new/a.wav"))));
            home_.route("GET", QStringLiteral("/dav/new/a.wav"), wav_, "audio/wav");
        } else if (scenario == QLatin1String("presigned")) {
            home_.route("GET", start, LoopbackHttpServer::redirect(at(elsewhere_, QStringLiteral("/signed/a.wav"))));
            elsewhere_.route("GET", QStringLiteral("/signed/a.wav"), wav_, "audio/wav");
        } else if (scenario == QLatin1String("wants")) {
            home_.route("GET", start, LoopbackHttpServer::redirect(at(elsewhere_, QStringLiteral("/private/a.wav"))));
            elsewhere_.route("GET", QStringLiteral("/private/a.wav"), status(401));
        } else if (scenario == QLatin1String("loop")) {
            home_.route("GET", start, LoopbackHttpServer::redirect(at(elsewhere_, QStringLiteral("/b"))));
            elsewhere_.route("GET", QStringLiteral("/b"), LoopbackHttpServer::redirect(at(home_, start)));
        } else if (scenario == QLatin1String("refused")) {
            home_.route("GET", start, status(401));
        } else if (scenario == QLatin1String("missing")) {
            home_.route("GET", start, status(404));
        } else {
            home_.route("GET", start, LoopbackHttpServer::redirect(QUrl(QStringLiteral("file:///etc/passwd"))));
        }

        const StreamResolver::Outcome outcome = resolve(at(home_, start), {basic_});
        QCOMPARE(outcome.ok, ok);
        QCOMPARE(outcome.error, error.contains(QLatin1String("%1")) ? error.arg(elsewhere_.port()) : error);
        if (ok) {
            const QStringList where = finalPath.split(QLatin1Char(':'));
            const LoopbackHttpServer &server = where.at(0) == QLatin1String("home") ? home_ : elsewhere_;
            QCOMPARE(outcome.url, at(server, where.at(1)).toString());
            QCOMPARE(outcome.headers, keepsHeaders ? HttpHeaders{basic_} : HttpHeaders{});
            // Asked for one byte only; with the credential, for the first
            // bytes that tell what the file is.
            QCOMPARE(server.requests().last().headers.value("range"),
                     keepsHeaders ? QByteArray("bytes=0-511") : QByteArray("bytes=0-0"));
        }
        // The home server heard the credential on every request; the other never.
        for (const auto &request : home_.requests())
            QCOMPARE(request.headers.value("authorization"), basic_.value.toLatin1());
        QVERIFY(!anyCredential(elsewhere_.requests()));
    }

    // Drive streaming end to end: the drive sends the player to a pre-signed
    // address on another host; libmpv plays it without the token, and the
    // other host never sees it.
    void aDriveStreamPlaysWithoutItsTokenElsewhere()
    {
        home_.route("GET", QStringLiteral("/drive/v3/files/g1"),
                    LoopbackHttpServer::redirect(at(elsewhere_, QStringLiteral("/content/g1?sig=abc"))));
        elsewhere_.route("GET", QStringLiteral("/content/g1"), wav_, "audio/wav");
        const StreamResolver::Outcome outcome =
            resolve(at(home_, QStringLiteral("/drive/v3/files/g1?alt=media")), {bearer_});
        QVERIFY(outcome.ok);
        QVERIFY(outcome.headers.isEmpty());

        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        QVERIFY(core.loadFile(outcome.url, false, outcome.headers));
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QVERIFY(elsewhere_.requests().size() >= 2); // ours, then libmpv's
        QVERIFY(!anyCredential(elsewhere_.requests()));
        core.shutdown();
    }

    // A file on a server that wants a login, played with its credential as
    // the main window plays it (resolved, then loaded with what the resolver
    // kept). Whatever the file names, wherever, and whatever it is called,
    // the other server never gets the credential: not with an HLS segment,
    // key or variant list, a DASH segment, an EDL part, nor a segment's
    // redirect. Such a file does not play, and the user is told why. A plain
    // file plays, its server hearing the credential on each of libmpv's
    // requests, the ranged ones made to read on included.
    void credentialGoesOnlyToItsServer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("credential");
        QTest::addColumn<QString>("reason"); // empty: it plays
        const QString streaming = QStringLiteral("인증이 필요한 서버의 재생 목록(HLS·DASH·M3U·CUE·EDL)은 열지 않음: "
                                                 "목록이 가리키는 다른 주소에 인증 정보가 전해질 수 있음");
        QTest::newRow("HLS segments elsewhere, named as a film") << "hls-segments" << "basic" << streaming;
        QTest::newRow("HLS key elsewhere") << "hls-key" << "basic" << streaming;
        QTest::newRow("HLS variant list elsewhere") << "hls-variant" << "basic" << streaming;
        QTest::newRow("HLS segment redirected elsewhere") << "hls-redirect" << "basic" << streaming;
        QTest::newRow("DASH segments elsewhere, drive token") << "dash" << "bearer" << streaming;
        // libmpv's own list readers refuse these silently, as a format
        // they do not know: the user gets the reason the streams get.
        QTest::newRow("EDL part elsewhere") << "edl" << "basic" << streaming;
        QTest::newRow("CUE sheet's file elsewhere") << "cue" << "basic" << streaming;
        QTest::newRow("M3U's files elsewhere, drive token") << "m3u" << "bearer" << streaming;
        QTest::newRow("plain MP4, read in ranges") << "mp4" << "basic" << QString();
        QTest::newRow("plain MP4 from a drive") << "mp4" << "bearer" << QString();
    }
    void credentialGoesOnlyToItsServer()
    {
        QFETCH(QString, kind);
        QFETCH(QString, credential);
        QFETCH(QString, reason);
        const HttpHeader header = credential == QLatin1String("basic") ? basic_ : bearer_;
        home_.requireAuthorization(header.value.toLatin1());
        const QByteArray elsewhere = elsewhere_.baseUrl().toEncoded();
        const QString hls = MediaFixtures::segmented(QStringLiteral("hls"));
        QVERIFY(!hls.isEmpty());
        const QByteArray playlist = quenlark::test::readAll(hls + QStringLiteral("/index.m3u8"));
        QVERIFY(playlist.contains("\nseg0.ts\n"));
        const QByteArray hlsType = "application/vnd.apple.mpegurl";
        QString start = QStringLiteral("/dav/list.m3u8");
        if (kind == QLatin1String("hls-segments")) {
            // Named and typed as a film: what the server sends decides.
            start = QStringLiteral("/dav/film.mp4");
            LoopbackHttpServer::Response list;
            list.body = QByteArray(playlist).replace("\nseg", "\n" + elsewhere + "/seg/seg");
            list.contentType = "video/mp4";
            home_.route("GET", start, list);
            elsewhere_.serveFolder(QStringLiteral("/seg/"), hls);
        } else if (kind == QLatin1String("hls-key")) {
            home_.route("GET", start,
                        QByteArray(playlist).replace(
                            "#EXTM3U\n", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + elsewhere + "/key\"\n"),
                        hlsType);
            home_.serveFolder(QStringLiteral("/dav/"), hls);
            elsewhere_.route("GET", QStringLiteral("/key"), QByteArray(16, 'k'), "application/octet-stream");
        } else if (kind == QLatin1String("hls-variant")) {
            home_.route("GET", start,
                        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=300000\n" + elsewhere + "/var/index.m3u8\n", hlsType);
            elsewhere_.serveFolder(QStringLiteral("/var/"), hls);
        } else if (kind == QLatin1String("hls-redirect")) {
            home_.route("GET", start, playlist, hlsType);
            home_.serveFolder(QStringLiteral("/dav/"), hls);
            home_.route("GET", QStringLiteral("/dav/seg1.ts"),
                        LoopbackHttpServer::redirect(at(elsewhere_, QStringLiteral("/seg/seg1.ts"))));
            elsewhere_.serveFolder(QStringLiteral("/seg/"), hls);
        } else if (kind == QLatin1String("dash")) {
            const QString dash = MediaFixtures::segmented(QStringLiteral("dash"));
            QVERIFY(!dash.isEmpty());
            start = QStringLiteral("/drive/film.mpd");
            QByteArray manifest = quenlark::test::readAll(dash + QStringLiteral("/index.mpd"));
            QVERIFY(manifest.contains("<Period"));
            manifest.replace("<Period", "<BaseURL>" + elsewhere + "/dash/</BaseURL>\n<Period");
            home_.route("GET", start, manifest, "application/dash+xml");
            elsewhere_.serveFolder(QStringLiteral("/dash/"), dash);
        } else if (kind == QLatin1String("edl")) {
            start = QStringLiteral("/dav/film.edl");
            home_.route("GET", start, "# mpv EDL v0\n" + elsewhere + "/clip.mp4,0,1\n", "text/plain");
            elsewhere_.route("GET", QStringLiteral("/clip.mp4"), quenlark::test::readAll(MediaFixtures::clip()),
                             "video/mp4");
        } else if (kind == QLatin1String("cue")) {
            start = QStringLiteral("/dav/album.cue");
            home_.route("GET", start,
                        "FILE \"" + elsewhere + "/clip.mp4\" MP4\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
                        "application/x-cue");
            elsewhere_.route("GET", QStringLiteral("/clip.mp4"), quenlark::test::readAll(MediaFixtures::clip()),
                             "video/mp4");
        } else if (kind == QLatin1String("m3u")) {
            start = QStringLiteral("/drive/songs.m3u");
            home_.route("GET", start, "#EXTM3U\n" + elsewhere + "/clip.mp4\n", "audio/x-mpegurl");
            elsewhere_.route("GET", QStringLiteral("/clip.mp4"), quenlark::test::readAll(MediaFixtures::clip()),
                             "video/mp4");
        } else {
            // Its index at the end, past what the first answer is read for:
            // libavformat asks again from further on.
            const QString film = MediaFixtures::make(
                QStringLiteral("index-at-end.mp4"),
                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("testsrc2=size=640x360:rate=25:duration=4"), QStringLiteral("-c:v"),
                 QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                 QStringLiteral("-b:v"), QStringLiteral("8M"), QStringLiteral("-g"), QStringLiteral("25")});
            QVERIFY(!film.isEmpty());
            start = QStringLiteral("/dav/film.mp4");
            LoopbackHttpServer::Response file;
            file.body = quenlark::test::readAll(film);
            QVERIFY(file.body.size() > 1024 * 1024);
            file.contentType = "video/mp4";
            file.ranges = true;
            home_.route("GET", start, file);
        }

        const StreamResolver::Outcome outcome = resolve(at(home_, start), {header});
        QVERIFY(outcome.ok);
        QCOMPARE(outcome.headers, HttpHeaders{header});
        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        QSignalSpy failed(&core, &MpvCore::loadFailed);
        QVERIFY(core.loadFile(outcome.url, false, outcome.headers));
        QTRY_VERIFY(!loaded.isEmpty() || !failed.isEmpty());

        // Not the credential, nor any part of it, in any header the other
        // server was sent.
        const QList<QByteArray> secrets{QByteArrayLiteral("Dav-Pa55"), QByteArrayLiteral("alice"),
                                        basic_.value.mid(6).toLatin1(), QByteArrayLiteral("drive-token")};
        for (const auto &request : elsewhere_.requests()) {
            QVERIFY2(!request.headers.contains("authorization"), request.target.constData());
            for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
                for (const QByteArray &secret : secrets)
                    QVERIFY2(!it.value().contains(secret), (it.key() + ": " + it.value()).constData());
            }
        }
        // What the user gets.
        if (reason.isEmpty()) {
            QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(1).toString()));
            bool rangedOn = false;
            for (const auto &request : home_.requests()) {
                if (request.headers.value("user-agent").startsWith("libmpv"))
                    rangedOn |= request.headers.value("range").startsWith("bytes=")
                                && !request.headers.value("range").startsWith("bytes=0-");
            }
            QVERIFY2(rangedOn, "libavformat read the file on from further in");
        } else {
            QVERIFY2(loaded.isEmpty(), "a file naming other addresses played with the credential");
            QCOMPARE(failed.constFirst().at(1).toString(), reason);
        }
        // Its own server heard it on each of libmpv's requests.
        int fromLibmpv = 0;
        for (const auto &request : home_.requests()) {
            if (!request.headers.value("user-agent").startsWith("libmpv"))
                continue;
            ++fromLibmpv;
            QCOMPARE(request.headers.value("authorization"), header.value.toLatin1());
        }
        QVERIFY(fromLibmpv > 0);
        core.shutdown();
    }

    // The first bytes of a file tell a list libmpv's own readers open (and,
    // with a credential, refuse without a word), whatever the file is called.
    void listsAreToldByTheirFirstBytes_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("list");
        QTest::newRow("EDL") << QByteArray("# mpv EDL v0\nhttp://elsewhere/clip.mp4,0,1\n") << true;
        QTest::newRow("EDL address") << QByteArray("edl://clip.mp4,0,1;") << true;
        QTest::newRow("M3U after a byte-order mark") << QByteArray("\xEF\xBB\xBF#EXTM3U\nsong.mp3\n") << true;
        QTest::newRow("PLS") << QByteArray("[Playlist]\nFile1=http://elsewhere/a.mp3\n") << true;
        QTest::newRow("CUE sheet") << QByteArray("REM GENRE Pop\nFILE \"album.flac\" WAVE\n  TRACK 01 AUDIO\n") << true;
        QTest::newRow("HLS list (libavformat's)")
            << QByteArray("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\nseg0.ts\n") << false;
        QTest::newRow("DASH manifest (libavformat's)") << QByteArray("<?xml version=\"1.0\"?>\n<MPD>") << false;
        QTest::newRow("MP4") << QByteArray("\0\0\0\x20" "ftypisom\0\0\x02\0", 16) << false;
        QTest::newRow("text naming a file") << QByteArray("FILE of notes\nnothing else\n") << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void listsAreToldByTheirFirstBytes()
    {
        QFETCH(QByteArray, head);
        QTEST(StreamResolver::namesAddresses(head), "list");
    }

    // A file asked for with its credential says, by its first bytes, that it
    // is such a list, however it is named; a pre-signed copy elsewhere is
    // asked for one byte without the credential, and nothing is said of it.
    void theResolverTellsAListNamedAsAFilm()
    {
        home_.route("GET", QStringLiteral("/dav/film.mp4"),
                    QByteArray("# mpv EDL v0\n") + elsewhere_.baseUrl().toEncoded() + "/clip.mp4,0,1\n", "video/mp4");
        home_.route("GET", QStringLiteral("/dav/signed.mp4"),
                    LoopbackHttpServer::redirect(at(elsewhere_, QStringLiteral("/copy.mp4"))));
        elsewhere_.route("GET", QStringLiteral("/copy.mp4"), QByteArray("#EXTM3U\nx.mp3\n"), "video/mp4");

        StreamResolver::Outcome outcome = resolve(at(home_, QStringLiteral("/dav/film.mp4")), {basic_});
        QVERIFY(outcome.ok);
        QVERIFY(outcome.namesAddresses);
        QCOMPARE(outcome.headers, HttpHeaders{basic_});
        QVERIFY(elsewhere_.requests().isEmpty());

        outcome = resolve(at(home_, QStringLiteral("/dav/signed.mp4")), {basic_});
        QVERIFY(outcome.ok);
        QVERIFY(outcome.headers.isEmpty());
        QVERIFY(!outcome.namesAddresses); // opened without the credential, libmpv reads it whole
        QCOMPARE(elsewhere_.requests().last().headers.value("range"), QByteArray("bytes=0-0"));
    }

    // libmpv itself follows no redirect for a file that carries headers: a
    // server that answered the player's question directly but sends libmpv
    // elsewhere gets nothing played, and libmpv asks the other host nothing.
    void libmpvFollowsNoRedirectWithHeaders()
    {
        const QString path = QStringLiteral("/dav/fickle.wav");
        home_.route("GET", path, wav_, "audio/wav");
        const StreamResolver::Outcome outcome = resolve(at(home_, path), {basic_});
        QVERIFY(outcome.ok);
        QCOMPARE(outcome.headers, HttpHeaders{basic_});
        home_.route("GET", path, LoopbackHttpServer::redirect(at(elsewhere_, QStringLiteral("/stolen.wav"))));
        elsewhere_.route("GET", QStringLiteral("/stolen.wav"), wav_, "audio/wav");

        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy failed(&core, &MpvCore::loadFailed);
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        QVERIFY(core.loadFile(outcome.url, false, outcome.headers));
        QVERIFY(failed.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(loaded.count(), 0);
        // libmpv's yt-dlp fallback may try the address after libmpv gave up:
        // it is sent on without any of the file's headers.
        QVERIFY(!anyCredential(elsewhere_.requests()));
        for (const auto &request : elsewhere_.requests())
            QVERIFY(!request.headers.value("user-agent").startsWith("libmpv"));
        core.shutdown();
    }
};

QUENLARK_TEST_MAIN(TestStreamResolver)
#include "tst_streamresolver.moc"
