// Credentialed playback (a WebDAV file, a Google Drive stream): the address is
// followed through its redirects by the player's own client before libmpv
// opens it. A server on 127.0.0.1 sends the player on to a second one on
// 127.0.0.2, which logs what reaches it: the credential never does, and the
// outcome is a file that plays without it or a message in Korean.
#include "base/HttpHeaders.h"
#include "engine/MpvCore.h"
#include "online/StreamResolver.h"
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
        for (LoopbackHttpServer *server : {&home_, &elsewhere_}) {
            server->clearRoutes();
            server->clearRequests();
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
            // Asked for one byte only.
            QCOMPARE(server.requests().last().headers.value("range"), QByteArray("bytes=0-0"));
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
