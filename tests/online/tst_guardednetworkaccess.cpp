// The one redirect rule of every web client: a request that carries a
// credential follows redirects on its own origin only; one without follows
// anywhere but from https to plain http. Tried against a server on 127.0.0.1
// that sends clients on to a second one on 127.0.0.2, which logs what reaches it.
#include "engine/GuardedNetworkAccess.h"
#include "engine/NetworkErrorText.h"
#include "engine/ReplyLimits.h"
#include "support/LoopbackHttpServer.h"
#include "support/PeakMemory.h"
#include "support/TestEnv.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>

using quenlark::test::LoopbackHttpServer;

namespace {

// 512 MiB is far beyond every limit used here, so such a body never ends on its own before the
// client stops it. Only rows of this size go on to the bytes-sent and memory checks.
constexpr qint64 endlessBody()
{
    return 512 * ReplyLimits::MiB;
}

} // namespace

// Two loopback servers live for the whole test case. init resets their routes and request logs
// before every test, so requests() counts only the traffic of the current test.
class TestGuardedNetworkAccess : public QObject
{
    Q_OBJECT

    LoopbackHttpServer first_;
    // Listens on 127.0.0.2. That address is this computer too, but it is another host in a URL, so
    // a redirect from first_ to second_ crosses origins.
    LoopbackHttpServer second_;

    // The spy is created before isFinished is checked, so a finish in between is still recorded.
    // The reply is returned whether or not it finished in time, and callers check isFinished
    // themselves.
    QNetworkReply *finished(QNetworkReply *reply)
    {
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            (void)done.wait(quenlark::test::kEventPatienceMs);
        return reply;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(first_.start());
        // Port 0 lets the system choose a free port. Tests read it back through baseUrl() and
        // port().
        QVERIFY(second_.start(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    }

    void init()
    {
        first_.clearRoutes();
        first_.clearRequests();
        second_.clearRoutes();
        second_.clearRequests();
        // Fixed destinations: /there on second_ answers "elsewhere" and /here on first_ answers
        // "home", for both GET and POST. The body of a reply therefore tells which server answered
        // it.
        second_.route("GET", QStringLiteral("/there"), QByteArray("elsewhere"), "text/plain");
        second_.route("POST", QStringLiteral("/there"), QByteArray("elsewhere"), "text/plain");
        first_.route("GET", QStringLiteral("/here"), QByteArray("home"), "text/plain");
        first_.route("POST", QStringLiteral("/here"), QByteArray("home"), "text/plain");
    }

    void sameOrigin_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("same address") << "https://h/x" << "https://h/y?z" << true;
        // Host letters are compared without regard to case, and naming the scheme's default port
        // 443 counts as naming no port.
        QTest::newRow("default port named") << "https://h/x" << "https://H:443/y" << true;
        QTest::newRow("other port") << "http://h:8080/x" << "http://h/x" << false;
        QTest::newRow("other scheme") << "https://h/x" << "http://h/x" << false;
        QTest::newRow("other host") << "http://127.0.0.1:80/" << "http://127.0.0.2:80/" << false;
        // A sub-domain is another host, so it is another origin.
        QTest::newRow("sub-domain") << "https://api.h/x" << "https://h/x" << false;
    }
    void sameOrigin()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QTEST(GuardedNetworkAccess::sameOrigin(QUrl(a), QUrl(b)), "same");
    }

    // A hop is judged by where it starts and ends and by what the request carries.
    void mayFollow_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("allowed");
        // Rows marked "plain" carry no credential and no mark. They may go anywhere except from
        // https down to http, or to a scheme other than http and https, such as file.
        QTest::newRow("plain, elsewhere") << QByteArray() << false << "https://a/x" << "https://b/y" << true;
        QTest::newRow("plain, downgrade") << QByteArray() << false << "https://a/x" << "http://a/x" << false;
        QTest::newRow("plain, upgrade") << QByteArray() << false << "http://a/x" << "https://b/x" << true;
        QTest::newRow("plain, other scheme") << QByteArray() << false << "https://a/x" << "file:///etc/passwd" << false;
        QTest::newRow("authorization, same origin") << QByteArray("Authorization") << false << "https://a/x"
                                                    << "https://a/y" << true;
        QTest::newRow("authorization, elsewhere") << QByteArray("Authorization") << false << "https://a/x"
                                                  << "https://b/x" << false;
        // The two addresses differ only in the port (8443 against the default), which is enough to
        // hold back a request carrying Api-Key.
        QTest::newRow("api key, other port") << QByteArray("Api-Key") << false << "https://a/x" << "https://a:8443/x"
                                             << false;
        QTest::newRow("client secret") << QByteArray("X-Naver-Client-Secret") << false << "https://a/x"
                                       << "https://b/x" << false;
        QTest::newRow("cookie") << QByteArray("Cookie") << false << "https://a/x" << "https://b/x" << false;
        // Only credential headers keep a request on its origin. Cache-Control carries nothing
        // secret, so it may follow elsewhere.
        QTest::newRow("harmless header") << QByteArray("Cache-Control") << false << "https://a/x" << "https://b/x"
                                         << true;
        QTest::newRow("secret body") << QByteArray() << true << "https://a/x" << "https://b/x" << false;
        // markSecret acts like a credential header: the hop is refused on another origin and
        // allowed on the same one.
        QTest::newRow("secret body, same origin") << QByteArray() << true << "https://a/x" << "https://a/z" << true;
    }
    void mayFollow()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, marked);
        QFETCH(QString, from);
        QFETCH(QString, to);
        // The request's own URL is also the start of the hop, as on the first hop of a redirect
        // chain.
        QNetworkRequest request{QUrl(from)};
        // An empty header column means no header is set. Only the header's name decides the
        // outcome; the value "value" plays no part.
        if (!header.isEmpty())
            request.setRawHeader(header, "value");
        if (marked)
            GuardedNetworkAccess::markSecret(request);
        QTEST(GuardedNetworkAccess::mayFollow(request, QUrl(from), QUrl(to)), "allowed");
    }

    // Through a real manager: a credential never reaches the second host,
    // whatever kind of redirect is sent, and the reply says why it ended.
    void credentialsStayHome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("post");
        // 301 and 302 are sent to GET requests. 307 and 308 keep the method and the body, so they
        // are sent to POST requests. Every one of them must be refused toward second_.
        QTest::newRow("302 GET") << 302 << false;
        QTest::newRow("301 GET") << 301 << false;
        QTest::newRow("307 POST") << 307 << true;
        QTest::newRow("308 POST") << 308 << true;
    }
    void credentialsStayHome()
    {
        QFETCH(int, status);
        QFETCH(bool, post);
        const QUrl there = second_.baseUrl().resolved(QUrl(QStringLiteral("/there")));
        first_.route(post ? "POST" : "GET", QStringLiteral("/moved"), LoopbackHttpServer::redirect(there, status));
        GuardedNetworkAccess network;
        QNetworkRequest request(first_.baseUrl().resolved(QUrl(QStringLiteral("/moved"))));
        // The Authorization header alone makes this request carry a credential.
        request.setRawHeader("Authorization", "DeepL-Auth-Key key-value");
        QNetworkReply *reply = finished(post ? network.post(request, QByteArray("text=x"))
                                             : network.get(request));
        QVERIFY(reply->isFinished());
        // The refusal shows up as InsecureRedirectError. refusedRedirect returns the address that
        // was not followed, and the text names the host and port of second_.
        QCOMPARE(reply->error(), QNetworkReply::InsecureRedirectError);
        QCOMPARE(GuardedNetworkAccess::refusedRedirect(reply), there);
        QCOMPARE(networkErrorText(reply),
                 QStringLiteral("서버가 다른 서버(127.0.0.2:%1)로 넘기려 해 중단했습니다. "
                                "인증 정보는 처음 주소의 서버에만 보냅니다.")
                     .arg(second_.port()));
        // first_ saw only the original request and second_ saw nothing, so the hop is refused
        // before any connection to the other host.
        QCOMPARE(first_.requests().size(), 1);
        QVERIFY(second_.requests().isEmpty());
        delete reply;
    }

    // A body marked as secret (a token exchange) is held home like a header.
    void markedBodyStaysHome()
    {
        const QUrl there = second_.baseUrl().resolved(QUrl(QStringLiteral("/there")));
        first_.route("POST", QStringLiteral("/token"), LoopbackHttpServer::redirect(there, 307));
        GuardedNetworkAccess network;
        QNetworkRequest request(first_.baseUrl().resolved(QUrl(QStringLiteral("/token"))));
        // No credential header is set here; the secret mark alone keeps the token exchange from
        // following the 307.
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        GuardedNetworkAccess::markSecret(request);
        QNetworkReply *reply = finished(network.post(request, QByteArray("refresh_token=R1")));
        QCOMPARE(reply->error(), QNetworkReply::InsecureRedirectError);
        QVERIFY(second_.requests().isEmpty());
        delete reply;
    }

    // On its own origin the credential follows; without one any host is fine.
    void followsWhatIsSafe()
    {
        GuardedNetworkAccess network;
        // Redirects /local to /here on the same server with the helper's default status, so the
        // hop stays on the origin.
        first_.route("GET", QStringLiteral("/local"), LoopbackHttpServer::redirect(first_.baseUrl().resolved(QUrl(QStringLiteral("/here")))));
        QNetworkRequest withKey(first_.baseUrl().resolved(QUrl(QStringLiteral("/local"))));
        withKey.setRawHeader("Api-Key", "os-key");
        QNetworkReply *home = finished(network.get(withKey));
        QCOMPARE(home->error(), QNetworkReply::NoError);
        QCOMPARE(home->readAll(), QByteArray("home"));
        // The last request logged on first_ is the followed hop to /here, and it still carries the
        // key. The server's log is looked up by the lower-case header name.
        QCOMPARE(first_.requests().last().headers.value("api-key"), QByteArray("os-key"));
        delete home;

        first_.route("GET", QStringLiteral("/cdn"), LoopbackHttpServer::redirect(second_.baseUrl().resolved(QUrl(QStringLiteral("/there")))));
        QNetworkReply *away = finished(network.get(QNetworkRequest(first_.baseUrl().resolved(QUrl(QStringLiteral("/cdn"))))));
        QCOMPARE(away->error(), QNetworkReply::NoError);
        QCOMPARE(away->readAll(), QByteArray("elsewhere"));
        // Exactly one request reached second_: the followed hop.
        QCOMPARE(second_.requests().size(), 1);
        delete away;
    }

    // Servers close the connection after a redirect (as this one does): the
    // hops on the request's own origin are made every time, with and without
    // a credential, and the reply carries the last one's answer.
    void chainsOnTheOriginArriveEveryTime()
    {
        GuardedNetworkAccess network;
        first_.route("GET", QStringLiteral("/one"), LoopbackHttpServer::redirect(first_.baseUrl().resolved(QUrl(QStringLiteral("/two")))));
        first_.route("GET", QStringLiteral("/two"), LoopbackHttpServer::redirect(first_.baseUrl().resolved(QUrl(QStringLiteral("/here")))));
        // Forty rounds through /one, then /two, then /here. The key is set on even rounds only.
        // Each hop runs over a connection the server has just closed, and every round must still
        // end in the final answer.
        for (int i = 0; i < 40; ++i) {
            QNetworkRequest request(first_.baseUrl().resolved(QUrl(QStringLiteral("/one"))));
            if (i % 2 == 0)
                request.setRawHeader("Api-Key", "os-key");
            QNetworkReply *reply = finished(network.get(request));
            QVERIFY(reply->isFinished());
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            // Status 200, rather than a redirect status, shows that the reply carries the last
            // hop's answer and not an intermediate one.
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            QCOMPARE(reply->readAll(), QByteArray("home"));
            delete reply;
        }
    }

    // A request that handles its own redirects keeps doing so.
    void manualPolicyIsLeftAlone()
    {
        first_.route("GET", QStringLiteral("/moved"), LoopbackHttpServer::redirect(second_.baseUrl().resolved(QUrl(QStringLiteral("/there")))));
        GuardedNetworkAccess network;
        QNetworkRequest request(first_.baseUrl().resolved(QUrl(QStringLiteral("/moved"))));
        // With ManualRedirectPolicy the reply stops at the 302 itself, with no error and no
        // refusal, even though the target is another origin.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = finished(network.get(request));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
        // An invalid QUrl means that no redirect was refused.
        QVERIFY(!GuardedNetworkAccess::refusedRedirect(reply).isValid());
        // The text still describes the move, with the host and port taken from the redirect's
        // target, even though the request itself did not fail.
        QCOMPARE(networkErrorText(reply), QStringLiteral("서버가 다른 주소로 옮겨졌습니다 (HTTP 302): 127.0.0.2:%1")
                                              .arg(second_.port()));
        QVERIFY(second_.requests().isEmpty());
        delete reply;
    }

    // What a failed request says, for the answers a user meets.
    void errorTexts_data()
    {
        QTest::addColumn<int>("status"); // 0: nothing listens
        QTest::addColumn<QString>("text");
        QTest::newRow("wrong key") << 401 << "인증에 실패했습니다 (HTTP 401). API 키를 확인하세요.";
        QTest::newRow("missing") << 404 << "서버에 그 주소의 파일이 없습니다 (HTTP 404)";
        QTest::newRow("too many") << 429 << "요청이 너무 많습니다 (HTTP 429). 잠시 후 다시 시도하세요.";
        QTest::newRow("server error") << 500 << "서버가 요청을 처리하지 못했습니다 (HTTP 500)";
        // A 301 sent without a Location header, so the expected text names no address.
        QTest::newRow("moved without an address") << 301 << "서버가 다른 주소로 옮겨졌습니다 (HTTP 301)";
        QTest::newRow("nobody there") << 0 << "서버에 연결할 수 없습니다";
    }
    void errorTexts()
    {
        QFETCH(int, status);
        // A Response with only its status set. Status 0 is routed as well, but that row's request
        // goes to port 9 instead of this server.
        LoopbackHttpServer::Response answer;
        answer.status = status;
        first_.route("GET", QStringLiteral("/answer"), answer);
        const QUrl url = status == 0 ? QUrl(QStringLiteral("http://127.0.0.1:9/answer"))
                                     : first_.baseUrl().resolved(QUrl(QStringLiteral("/answer")));
        GuardedNetworkAccess network;
        QNetworkReply *reply = finished(network.get(QNetworkRequest(url)));
        QTEST(networkErrorText(reply), "text");
        delete reply;
    }

    // A body past its limit is stopped as it arrives, whether the server
    // announces its length or not: the reply ends with the limit in words,
    // the server gets to send little more than the limit, and the process
    // never holds the body. One at the limit arrives whole.
    void bodiesPastTheirLimitAreStopped_data()
    {
        // A limit of 0 means setBodyLimit is not called, so the default ReplyLimits::ServiceAnswer
        // applies. That row expects the text to name 8MB.
        QTest::addColumn<qint64>("limit"); // 0: the request names none
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("announced");
        QTest::addColumn<QString>("text"); // empty: the body arrives
        constexpr qint64 endless = endlessBody();
        QTest::newRow("announced") << 64 * ReplyLimits::KiB << endless << true
                                   << "서버의 응답이 너무 커서 받지 않았습니다 (64KB 초과)";
        QTest::newRow("streamed without a length") << 64 * ReplyLimits::KiB << endless << false
                                                   << "서버의 응답이 너무 커서 받지 않았습니다 (64KB 초과)";
        QTest::newRow("no limit named") << qint64(0) << endless << false
                                        << "서버의 응답이 너무 커서 받지 않았습니다 (8MB 초과)";
        // The limit is 65536 bytes. This row sends 65537 and must be stopped; the next row sends
        // exactly 65536 and must arrive whole.
        QTest::newRow("one byte over") << 64 * ReplyLimits::KiB << 64 * ReplyLimits::KiB + 1 << false
                                       << "서버의 응답이 너무 커서 받지 않았습니다 (64KB 초과)";
        QTest::newRow("at the limit") << 64 * ReplyLimits::KiB << 64 * ReplyLimits::KiB << false << "";
    }
    void bodiesPastTheirLimitAreStopped()
    {
        QFETCH(qint64, limit);
        QFETCH(qint64, size);
        QFETCH(bool, announced);
        QFETCH(QString, text);
        LoopbackHttpServer::Response answer;
        answer.body = "{\"name\":\"x\"}";
        answer.generatedBodyBytes = size;
        // Without Content-Length the client cannot refuse the body up front and has to count it as
        // it arrives.
        answer.omitContentLength = !announced;
        first_.route("GET", QStringLiteral("/big"), answer);
        QNetworkRequest request(first_.baseUrl().resolved(QUrl(QStringLiteral("/big"))));
        if (limit > 0)
            GuardedNetworkAccess::setBodyLimit(request, limit);
        // The limit in force. For example, 64 * KiB gives 65536, and 0 falls back to
        // ServiceAnswer.
        const qint64 effective = limit > 0 ? limit : ReplyLimits::ServiceAnswer;

        // Resets the peak resident measure, so that growth measured afterwards belongs to this
        // request alone.
        QVERIFY(quenlark::test::resetPeakResident());
        const qint64 before = quenlark::test::peakResidentBytes();
        GuardedNetworkAccess network;
        QNetworkReply *reply = finished(network.get(request));
        QVERIFY(reply->isFinished());
        if (text.isEmpty()) {
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QVERIFY(!GuardedNetworkAccess::endedTooLarge(reply));
            // A body exactly at the limit arrives whole: all size bytes are readable.
            QCOMPARE(reply->readAll().size(), size);
            delete reply;
            return;
        }
        QVERIFY(GuardedNetworkAccess::endedTooLarge(reply));
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QCOMPARE(networkErrorText(reply), text);
        // The reply buffers at most one byte past the limit. With 64 KiB that is at most 65537
        // bytes.
        QVERIFY(reply->bytesAvailable() <= effective + 1);
        delete reply;
        // Only the 512 MiB rows go on. For smaller bodies the server has sent everything anyway,
        // so what it sent says nothing about when the client stopped.
        if (size < endlessBody())
            return;
        // What the server could hand over before the client stopped: the
        // limit, plus what the connection's buffers hold.
        QVERIFY2(first_.generatedBytesSent() < effective + 32 * ReplyLimits::MiB,
                 qPrintable(QString::number(first_.generatedBytesSent())));
        // Growth of peak resident memory since the reset. A 512 MiB body held whole would exceed
        // the limit plus 64 MiB of slack.
        const qint64 grown = quenlark::test::peakResidentBytes() - before;
        // The memory check runs only where the platform's peak measure reflects what the process
        // keeps.
        if (quenlark::test::kPeakShowsWhatIsKept)
            QVERIFY2(grown < effective + 64 * ReplyLimits::MiB, qPrintable(QString::number(grown)));
    }

    // A server that sends a client round in circles: said in words.
    void redirectLoopIsNamed()
    {
        // /a and /b redirect to each other, so the chain never reaches a real answer.
        first_.route("GET", QStringLiteral("/a"), LoopbackHttpServer::redirect(first_.baseUrl().resolved(QUrl(QStringLiteral("/b")))));
        first_.route("GET", QStringLiteral("/b"), LoopbackHttpServer::redirect(first_.baseUrl().resolved(QUrl(QStringLiteral("/a")))));
        GuardedNetworkAccess network;
        QNetworkRequest request(first_.baseUrl().resolved(QUrl(QStringLiteral("/a"))));
        // A cap of 6 hops ends the loop quickly. endedInLoop tells this end apart from the other
        // failures.
        request.setMaximumRedirectsAllowed(6);
        QNetworkReply *reply = finished(network.get(request));
        QVERIFY(GuardedNetworkAccess::endedInLoop(reply));
        QCOMPARE(networkErrorText(reply), QStringLiteral("서버가 주소를 계속 다른 곳으로 넘겨 중단했습니다 (리디렉션 반복)"));
        delete reply;
    }
};

QUENLARK_TEST_MAIN(TestGuardedNetworkAccess)
#include "tst_guardednetworkaccess.moc"
