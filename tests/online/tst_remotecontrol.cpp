// The phone remote control over real sockets on 127.0.0.1: the pairing token,
// routing and argument checks, the status JSON, the response format, requests
// in pieces, slow and oversized requests, and the stored token.
#include "base/SettingsStores.h"
#include "online/RemoteControlServer.h"
#include "support/LogCapture.h"
#include "support/RawHttpExchange.h"
#include "support/SecretValues.h"
#include "support/TestEnv.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <vector>

using quenlark::test::LogCapture;

namespace {

// 64 lower-case hex characters, the same shape tokenIsMadeOnceAndKeptInTheSecretStore expects of a
// generated token. Rows cut, extend or split it to probe the comparison.
const QString kToken = QStringLiteral("4f1c2a9b8e7d6c5b4a39281706f5e4d3c2b1a09f8e7d6c5b4a3928170605f4e3");

using Reply = quenlark::test::RawHttpReply;
using quenlark::test::rawHttpExchange;

// Appends the Host header and the blank line to requestLine and sends everything as one piece.
Reply get(quint16 port, const QByteArray &requestLine)
{
    return rawHttpExchange(port, {requestLine + "\r\nHost: 127.0.0.1\r\n\r\n"});
}

// One request from a chosen local address (127.0.0.2 is as much this
// computer as 127.0.0.1, but another address to the server).
Reply getFrom(const QHostAddress &source, quint16 port, const QByteArray &requestLine)
{
    // Binding before connecting makes source the peer address the server sees. A failed bind or
    // connect returns a default Reply whose answered is false.
    QTcpSocket socket;
    if (!socket.bind(source))
        return {};
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return {};
    socket.write(requestLine + "\r\nHost: 127.0.0.1\r\n\r\n");
    socket.flush();
    // The server runs on this thread: wait with its events flowing.
    QByteArray raw;
    QDeadlineTimer deadline(20000);
    // Reads until the server closes the connection or 20 seconds pass. QTest::qWait keeps the
    // event loop running, so the server on this thread can read the request and answer it.
    while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        QTest::qWait(5);
        raw += socket.readAll();
    }
    raw += socket.readAll();
    Reply reply;
    // Only answered and status are filled in. The status is taken from bytes 9 to 11 of a line
    // such as "HTTP/1.1 200 OK".
    reply.answered = raw.startsWith("HTTP/");
    reply.status = raw.mid(9, 3).toInt();
    return reply;
}

// text is taken by value, so replace changes a copy. Every %T becomes the token, so "token=%Tx"
// becomes the token followed by x.
QByteArray withToken(QByteArray text, const QString &token = kToken)
{
    return text.replace("%T", token.toLatin1());
}

using Sockets = std::vector<std::unique_ptr<QTcpSocket>>;

// Opens `count` connections that send nothing, from `source`, one after the
// other with the server's events flowing (so its accept queue never fills).
bool openIdle(Sockets &into, const QHostAddress &source, quint16 port, int count)
{
    // Each socket is moved into `into` before its wait. Sockets already opened stay owned by the
    // vector when a later one fails, and the function returns false at the first failure.
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        if (!socket->bind(source))
            return false;
        socket->connectToHost(QHostAddress::LocalHost, port);
        QTcpSocket *raw = socket.get();
        into.push_back(std::move(socket));
        // Waits for each connection to be established before opening the next, so the server has
        // accepted it first.
        if (!QTest::qWaitFor([raw] { return raw->state() == QAbstractSocket::ConnectedState; },
                             quenlark::test::kEventPatienceMs))
            return false;
    }
    return true;
}

// Counts the sockets the server has closed: they have fallen back to UnconnectedState.
int closedCount(const Sockets &sockets)
{
    return int(std::count_if(sockets.cbegin(), sockets.cend(), [](const auto &socket) {
        return socket->state() == QAbstractSocket::UnconnectedState;
    }));
}

} // namespace

// Each test builds its own Server on a system-chosen port. init empties the player settings store,
// so tests on the stored token start without a key left behind by an earlier test.
class TestRemoteControl : public QObject
{
    Q_OBJECT

    struct Server
    {
        // Wraps a server holding kToken with a handler that records every command as
        // "Name:argument" and returns engine. With engine false the handler is still called, but
        // the request is answered 503.
        RemoteControlServer server{kToken};
        bool engine = true;
        QStringList calls;

        Server()
        {
            server.setCommandHandler([this](RemoteControlServer::Command command, double argument) {
                // The name is the Command enumerator's key. The double argument is formatted by
                // QString::arg, so 0 prints as "0" and 90.5 as "90.5", matching the expected call
                // strings.
                calls << QStringLiteral("%1:%2")
                             .arg(QString::fromLatin1(QMetaEnum::fromType<RemoteControlServer::Command>()
                                                          .valueToKey(int(command))))
                             .arg(argument);
                return engine;
            });
        }
        // Port 0 lets the system choose, and LocalHost keeps the server on 127.0.0.1.
        bool listen() { return server.listen(0, QHostAddress::LocalHost); }
        quint16 port() const { return server.port(); }
    };

    // The pairing token as the player reads it.
    QString tokenNow()
    {
        // readToken answers through a callback later on the event loop. The wait below returns an
        // empty string if no answer comes within kEventPatienceMs.
        QString token;
        bool done = false;
        RemoteControlServer::readToken(this, [&](const QString &t, const QString &) {
            token = t;
            done = true;
        });
        (void)QTest::qWaitFor([&] { return done; }, quenlark::test::kEventPatienceMs);
        return token;
    }

private Q_SLOTS:
    void init()
    {
        // Clearing and syncing the player store removes any "remote/token" left over, which
        // earlierTokenMovesToTheSecretStore then writes on purpose.
        QSettings store = SettingsStores::player();
        store.clear();
        store.sync();
    }

    void routesRequests_data()
    {
        QTest::addColumn<QByteArray>("requestLine");
        QTest::addColumn<bool>("engine");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // "page" for the control page
        QTest::addColumn<QString>("call");

        const QByteArray ok = "{\"ok\":true}";
        const QByteArray notOk = "{\"ok\":false}";
        auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
        row("play") << QByteArray("GET /api/play?token=%T HTTP/1.1") << true << 200 << ok << "Play:0";
        row("pause") << QByteArray("GET /api/pause?token=%T HTTP/1.1") << true << 200 << ok << "Pause:0";
        row("toggle") << QByteArray("GET /api/toggle?token=%T HTTP/1.1") << true << 200 << ok << "Toggle:0";
        row("next") << QByteArray("GET /api/next?token=%T HTTP/1.1") << true << 200 << ok << "Next:0";
        row("prev") << QByteArray("GET /api/prev?token=%T HTTP/1.1") << true << 200 << ok << "Prev:0";
        // Only GET, and HEAD as its own test shows, are allowed. Any other method gets 405 with an
        // Allow header, even on the page.
        row("post is refused") << QByteArray("POST /api/play?token=%T HTTP/1.1") << true << 405 << notOk << "";
        row("put on the page is refused") << QByteArray("PUT / HTTP/1.1") << true << 405 << notOk << "";
        // The method is matched with its case, so "get" is not GET.
        row("lower-case method is refused") << QByteArray("get /api/play?token=%T HTTP/1.1") << true << 405 << notOk << "";
        // seek takes its number from the path segment. The token is found as a query parameter
        // whether it comes first or after other parameters.
        row("seek with a query") << QByteArray("GET /api/seek/90.5?x=1&token=%T HTTP/1.1") << true << 200 << ok << "Seek:90.5";
        row("seek token first") << QByteArray("GET /api/seek/12?token=%T&x=1 HTTP/1.1") << true << 200 << ok << "Seek:12";
        row("seek not a number") << QByteArray("GET /api/seek/abc?token=%T HTTP/1.1") << true << 400 << notOk << "";
        // nan and inf would parse as doubles, but they are refused like text.
        row("seek nan") << QByteArray("GET /api/seek/nan?token=%T HTTP/1.1") << true << 400 << notOk << "";
        row("seek inf") << QByteArray("GET /api/seek/inf?token=%T HTTP/1.1") << true << 400 << notOk << "";
        row("seek empty") << QByteArray("GET /api/seek/?token=%T HTTP/1.1") << true << 400 << notOk << "";
        // Volume is clamped to 0 through 200: 250 and 99999999999 become 200, and -5 becomes 0. A
        // fraction or an extra path segment gets 400.
        row("volume above range") << QByteArray("GET /api/volume/250?token=%T HTTP/1.1") << true << 200 << ok << "Volume:200";
        row("volume negative") << QByteArray("GET /api/volume/-5?token=%T HTTP/1.1") << true << 200 << ok << "Volume:0";
        row("volume 70") << QByteArray("GET /api/volume/70?token=%T HTTP/1.1") << true << 200 << ok << "Volume:70";
        row("volume huge") << QByteArray("GET /api/volume/99999999999?token=%T HTTP/1.1") << true << 200 << ok << "Volume:200";
        row("volume text") << QByteArray("GET /api/volume/abc?token=%T HTTP/1.1") << true << 400 << notOk << "";
        row("volume fraction") << QByteArray("GET /api/volume/70.5?token=%T HTTP/1.1") << true << 400 << notOk << "";
        row("volume extra path") << QByteArray("GET /api/volume/70/1?token=%T HTTP/1.1") << true << 400 << notOk << "";
        // Without an engine the handler is still called and recorded, and the answer is 503.
        row("no engine: toggle") << QByteArray("GET /api/toggle?token=%T HTTP/1.1") << false << 503 << notOk << "Toggle:0";
        row("no engine: volume") << QByteArray("GET /api/volume/50?token=%T HTTP/1.1") << false << 503 << notOk << "Volume:50";
        // The number is checked before the handler runs, so a bad number gets 400 and no call even
        // without an engine.
        row("no engine: bad number") << QByteArray("GET /api/volume/abc?token=%T HTTP/1.1") << false << 400 << notOk << "";
        row("upper case is no command") << QByteArray("GET /api/PLAY?token=%T HTTP/1.1") << true << 404 << notOk << "";
        row("unknown api path") << QByteArray("GET /api/stop?token=%T HTTP/1.1") << true << 404 << notOk << "";
        // An unknown command is 404 whether or not the engine is there.
        row("api root") << QByteArray("GET /api/?token=%T HTTP/1.1") << true << 404 << notOk << "";
        row("unknown api path, no engine") << QByteArray("GET /api/stop?token=%T HTTP/1.1") << false << 404 << notOk << "";
        // Paths outside /api serve the control page with or without a token.
        row("root without token") << QByteArray("GET / HTTP/1.1") << true << 200 << QByteArray("page") << "";
        row("pairing address") << QByteArray("GET /?token=%T HTTP/1.1") << true << 200 << QByteArray("page") << "";
        row("other path") << QByteArray("GET /index.html HTTP/1.1") << true << 200 << QByteArray("page") << "";
        // A line with no method and path is answered like an unknown method: 405.
        row("garbage line") << QByteArray("hello") << true << 405 << notOk << "";
        // These rows accept no token except an exact parameter named "token" in the query.
        // Missing, shorter, longer, renamed or in the path all give 403.
        row("no token") << QByteArray("GET /api/toggle HTTP/1.1") << true << 403 << notOk << "";
        row("wrong token") << QByteArray("GET /api/toggle?token=0123456789abcdef HTTP/1.1") << true << 403 << notOk << "";
        row("token cut short") << QByteArray("GET /api/toggle?token=" + kToken.left(63).toLatin1() + " HTTP/1.1") << true << 403 << notOk << "";
        row("token with extra") << QByteArray("GET /api/toggle?token=%Tx HTTP/1.1") << true << 403 << notOk << "";
        row("token under another name") << QByteArray("GET /api/toggle?tok=%T HTTP/1.1") << true << 403 << notOk << "";
        row("token outside the query") << QByteArray("GET /api/toggle/%T HTTP/1.1") << true << 403 << notOk << "";
        // The token is checked before the route. /api/PLAY without a token is 403; with one it is
        // the 404 of the earlier row.
        row("status without token") << QByteArray("GET /api/status HTTP/1.1") << true << 403 << notOk << "";
        row("upper case without token") << QByteArray("GET /api/PLAY HTTP/1.1") << true << 403 << notOk << "";
        // A carriage return that ends no line is refused wherever it stands.
        const QByteArray half = kToken.left(32).toLatin1(), rest = kToken.mid(32).toLatin1();
        row("bare CR inside the token") << QByteArray("GET /api/play?token=" + half + '\r' + rest + " HTTP/1.1") << true
                                        << 400 << notOk << "";
        row("bare CR in the path") << QByteArray("GET /api/pl\ray?token=%T HTTP/1.1") << true << 400 << notOk << "";
        row("bare CR for a space") << QByteArray("GET\r/api/play?token=%T HTTP/1.1") << true << 400 << notOk << "";
        row("bare CR in the method") << QByteArray("HE\rAD /api/play?token=%T HTTP/1.1") << true << 400 << notOk << "";
        row("bare CR on the page") << QByteArray("GET /\r HTTP/1.1") << true << 400 << notOk << "";
        row("bare CR in a header") << QByteArray("GET /api/play?token=%T HTTP/1.1\r\nX-A: a\rb") << true << 400 << notOk << "";
        row("CR before the line's CR LF") << QByteArray("GET /api/play?token=%T HTTP/1.1\r") << true << 400 << notOk << "";
        // A real CR LF pair ending a header line is accepted and the command runs.
        row("CR LF in a header is fine") << QByteArray("GET /api/play?token=%T HTTP/1.1\r\nX-A: a") << true << 200 << ok << "Play:0";
    }

    void routesRequests()
    {
        QFETCH(QByteArray, requestLine);
        QFETCH(bool, engine);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, call);
        Server s;
        s.engine = engine;
        QVERIFY(s.listen());
        // withToken substitutes the token, and get adds the Host header and the blank line.
        const Reply reply = get(s.port(), withToken(requestLine));
        QVERIFY(reply.answered);
        QCOMPARE(reply.status, status);
        // An empty call column means the handler must not have run at all.
        QCOMPARE(s.calls, call.isEmpty() ? QStringList() : QStringList{call});
        const bool page = body == "page";
        if (page)
            QCOMPARE(reply.body, RemoteControlServer::controlPage());
        else
            QCOMPARE(reply.body, body);
        // The reason phrase the server is expected to send for each status used in the rows.
        static const QHash<int, QByteArray> reasons{{200, "OK"},        {400, "Bad Request"},
                                                    {403, "Forbidden"}, {404, "Not Found"},
                                                    {405, "Method Not Allowed"}, {503, "Service Unavailable"}};
        // The whole head, in order: status line, Content-Type, Content-Length, Allow on 405 only,
        // and Connection: close. Comparing it whole makes any further header fail.
        const QByteArray expectedHead = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasons.value(status)
            + "\r\nContent-Type: " + (page ? "text/html; charset=utf-8" : "application/json")
            + "\r\nContent-Length: " + QByteArray::number(reply.body.size())
            + (status == 405 ? "\r\nAllow: GET, HEAD" : "") + "\r\nConnection: close";
        QCOMPARE(reply.head, expectedHead); // no wildcard cross-origin header
    }

    // HEAD gets the head GET would get and no body; it never runs a command.
    void headAnswersWithoutBody_data()
    {
        QTest::addColumn<QByteArray>("requestLine");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("allow");
        QTest::addColumn<int>("length"); // -1: the control page's length

        QTest::newRow("page") << QByteArray("HEAD / HTTP/1.1") << 200 << QByteArray() << -1;
        // The length that GET /api/status would send for a default Status.
        QTest::newRow("status") << QByteArray("HEAD /api/status?token=%T HTTP/1.1") << 200 << QByteArray()
                                << int(RemoteControlServer::statusJson({}).size());
        // HEAD on a command gets 405 with "Allow: GET". Its length of 12 is the size of
        // {"ok":false}: 1 + 4 + 1 + 5 + 1 bytes.
        QTest::newRow("command") << QByteArray("HEAD /api/play?token=%T HTTP/1.1") << 405 << QByteArray("GET") << 12;
        QTest::newRow("volume") << QByteArray("HEAD /api/volume/10?token=%T HTTP/1.1") << 405 << QByteArray("GET") << 12;
        QTest::newRow("unknown") << QByteArray("HEAD /api/stop?token=%T HTTP/1.1") << 404 << QByteArray() << 12;
        QTest::newRow("no token") << QByteArray("HEAD /api/play HTTP/1.1") << 403 << QByteArray() << 12;
    }

    void headAnswersWithoutBody()
    {
        QFETCH(QByteArray, requestLine);
        QFETCH(int, status);
        QFETCH(QByteArray, allow);
        QFETCH(int, length);
        Server s;
        QVERIFY(s.listen());
        const Reply reply = get(s.port(), withToken(requestLine));
        QVERIFY(reply.answered);
        QCOMPARE(reply.status, status);
        // No body follows, yet Content-Length still gives the size GET would send.
        QCOMPARE(reply.body, QByteArray());
        QCOMPARE(reply.header("Allow"), allow);
        QCOMPARE(reply.header("Content-Length").toInt(),
                 length < 0 ? int(RemoteControlServer::controlPage().size()) : length);
        QCOMPARE(s.calls, QStringList());
    }

    void statusJsonCarriesAnyTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("empty") << QString();
        QTest::newRow("quotes") << QStringLiteral("say \"hi\" 'there'.mkv");
        // Lone backslashes, doubled ones and an escaped quote must all come back unchanged after
        // JSON parsing.
        QTest::newRow("backslashes") << QStringLiteral("a\\b\\\\c\\\".mkv");
        QTest::newRow("newlines and tabs") << QStringLiteral("line one\nline two\r\tend.mp4");
        QTest::newRow("korean and emoji") << QStringLiteral("한국어 제목 🎵 노래.flac");
        QTest::newRow("markup") << QStringLiteral("</script><img src=x onerror=alert(1)>.mp4");
        // Control characters U+0007 and U+0001 must be escaped for the body to parse at all.
        QTest::newRow("control character") << QStringLiteral("bell\u0007null-ish\u0001.mp4");
    }

    void statusJsonCarriesAnyTitle()
    {
        QFETCH(QString, title);
        Server s;
        QVERIFY(s.listen());
        // The provider is called for the status request, and the lambda keeps its own copy of the
        // row's title.
        s.server.setStatusProvider([title] {
            RemoteControlServer::Status status;
            status.position = 12.34;
            status.duration = 3599.96;
            status.paused = false;
            status.volume = 85;
            status.title = title;
            return status;
        });
        const Reply reply = get(s.port(), withToken("GET /api/status?token=%T HTTP/1.1"));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(reply.header("Content-Length").toInt(), reply.body.size());
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject object = document.object();
        QCOMPARE(object.value(QStringLiteral("title")).toString(), title);
        // Times are rounded to one decimal: 12.34 becomes 12.3 and 3599.96 becomes 3600.0.
        QCOMPARE(object.value(QStringLiteral("pos")).toDouble(), 12.3);
        QCOMPARE(object.value(QStringLiteral("dur")).toDouble(), 3600.0);
        QCOMPARE(object.value(QStringLiteral("paused")).toBool(true), false);
        QCOMPARE(object.value(QStringLiteral("vol")).toInt(), 85);
        // The title's newline arrives escaped, never as a raw byte in the body.
        QVERIFY(!reply.body.contains('\n'));
        QCOMPARE(s.calls, QStringList());
    }

    void statusWithoutProviderIsNeutral()
    {
        Server s;
        QVERIFY(s.listen());
        const Reply reply = get(s.port(), withToken("GET /api/status?token=%T HTTP/1.1"));
        const QJsonObject object = QJsonDocument::fromJson(reply.body).object();
        // Each fallback differs from the expected value, so every key must be present with its
        // neutral value: 0, 0, paused true, 0 and an empty title.
        QCOMPARE(object.value(QStringLiteral("pos")).toDouble(-1), 0.0);
        QCOMPARE(object.value(QStringLiteral("dur")).toDouble(-1), 0.0);
        QCOMPARE(object.value(QStringLiteral("paused")).toBool(false), true);
        QCOMPARE(object.value(QStringLiteral("vol")).toInt(-1), 0);
        QCOMPARE(object.value(QStringLiteral("title")).toString(QStringLiteral("x")), QString());
    }

    void pageIsStaticAndSendsTheToken()
    {
        Server s;
        QVERIFY(s.listen());
        const Reply reply = get(s.port(), withToken("GET /?token=%T HTTP/1.1"));
        QCOMPARE(reply.status, 200);
        const QByteArray page = reply.body;
        // Content-Length counts the UTF-8 bytes of the Korean text and emoji.
        QCOMPARE(reply.header("Content-Length").toInt(), page.size());
        // The page holds more UTF-8 bytes than UTF-16 units, so it contains multibyte text, and
        // the Content-Length above counts bytes.
        QVERIFY(page.size() > QString::fromUtf8(page).size());
        // The page is the same for every caller and does not carry the token. The script below
        // takes it from the address instead.
        QVERIFY(!page.contains(kToken.toLatin1()));
        QVERIFY(page.contains("<title>푸레담솔 리모컨</title>"));
        QVERIFY(page.contains("🎵 푸레담솔 리모컨"));
        QVERIFY(page.contains(">연결됨<"));
        // The links are plain paths; the page's script adds the token to each one.
        for (const char *link : {"/api/prev", "/api/toggle", "/api/next", "/api/volume/70", "/api/volume/100",
                                 "/api/volume/130"})
            QVERIFY2(page.contains(QByteArray("href=\"") + link + '"'), link);
        // The token comes from the page's own address and goes out with every call.
        QVERIFY(page.contains("new URLSearchParams(location.search).get('token')"));
        QVERIFY(page.contains("fetch(u('/api/status'))"));
        QVERIFY(page.contains("a.setAttribute('href',u(a.getAttribute('href')))"));
        // Texts from the player never go through HTML parsing.
        QVERIFY(page.contains("textContent"));
        QVERIFY(!page.contains("innerHTML"));
        QVERIFY(!page.contains("document.write"));
    }

    void requestInPiecesIsAnswered_data()
    {
        // rawHttpExchange sends the pieces one by one, so the server has to join a request that
        // arrives in parts.
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QString>("call");
        QTest::newRow("request line split") << QList<QByteArray>{"GET /api/vol", "ume/70?token=%T HTTP/1.1\r\nHost: x\r\n\r\n"}
                                            << "Volume:70";
        QTest::newRow("blank line apart") << QList<QByteArray>{"GET /api/seek/5?token=%T HTTP/1.1\r\n", "Host: x\r\n", "\r\n"}
                                          << "Seek:5";
        // Bare LF line endings are accepted for an HTTP/1.0 request.
        QTest::newRow("bare line feeds") << QList<QByteArray>{"GET /api/next?token=%T HTTP/1.0\n", "\n"} << "Next:0";
    }

    void requestInPiecesIsAnswered()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QString, call);
        Server s;
        QVERIFY(s.listen());
        for (QByteArray &piece : pieces)
            piece = withToken(piece);
        const Reply reply = rawHttpExchange(s.port(), pieces);
        QVERIFY(reply.answered);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("{\"ok\":true}"));
        QCOMPARE(s.calls, QStringList{call});
    }

    // Where the head ends decides whether a carriage return ends a line: the
    // server looks at the blank line too.
    void carriageReturnsAroundTheBlankLine_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("CR LF ends") << withToken("GET /api/play?token=%T HTTP/1.1\r\nHost: x\r\n\r\n") << 200;
        QTest::newRow("LF ends") << withToken("GET /api/play?token=%T HTTP/1.0\nHost: x\n\n") << 200;
        QTest::newRow("CR LF then LF") << withToken("GET /api/play?token=%T HTTP/1.0\r\n\n") << 200;
        // The CR right after "Host: x" is followed by another CR, not by LF, so it ends no line
        // and the request gets 400.
        QTest::newRow("bare CR before the end") << withToken("GET /api/play?token=%T HTTP/1.1\r\nHost: x\r\r\n\r\n") << 400;
        QTest::newRow("bare CR before LF LF") << withToken("GET /api/play?token=%T HTTP/1.0\r\r\n\n") << 400;
    }
    void carriageReturnsAroundTheBlankLine()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        Server s;
        QVERIFY(s.listen());
        const Reply reply = rawHttpExchange(s.port(), {request});
        QVERIFY(reply.answered);
        QCOMPARE(reply.status, status);
        QCOMPARE(s.calls, status == 200 ? QStringList{QStringLiteral("Play:0")} : QStringList());
    }

    void slowAndOversizedRequestsAreDropped_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("timeoutMs");
        // The short timeout closes the unfinished request; the size rows keep
        // the default timeout (longer than the test waits), so the cap closes them.
        QTest::newRow("never finished")
            << withToken("GET /api/toggle?token=%T HTTP/1.1\r\nHost: x\r\n") << 150;
        QTest::newRow("head too long")
            << withToken("GET /api/toggle?token=%T HTTP/1.1\r\nX-Pad: " + QByteArray(9000, 'a') + "\r\n\r\n")
            << RemoteControlServer::DefaultRequestTimeoutMs;
        QByteArray justOver = withToken("GET /api/toggle?token=%T HTTP/1.1\r\nX-Pad: ");
        // Pads to one byte past the cap: the fixed part, plus MaxRequestBytes minus that part
        // minus 3, plus the 4 bytes of CR LF CR LF, gives MaxRequestBytes + 1.
        justOver += QByteArray(RemoteControlServer::MaxRequestBytes - justOver.size() - 3, 'a') + "\r\n\r\n";
        QTest::newRow("head one byte over") << justOver << RemoteControlServer::DefaultRequestTimeoutMs;
        // 20000 bytes with no line break; only the size cap can end it.
        QTest::newRow("endless line") << QByteArray(20000, 'G') << RemoteControlServer::DefaultRequestTimeoutMs;
    }

    void slowAndOversizedRequestsAreDropped()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, timeoutMs);
        Server s;
        s.server.setRequestTimeout(timeoutMs);
        QVERIFY(s.listen());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, s.port());
        QVERIFY(socket.waitForConnected(3000));
        socket.write(request);
        socket.flush();
        // Waits for the server to close the connection, by timeout or by size cap.
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, quenlark::test::kEventPatienceMs);
        // The connection closes without an HTTP answer, and no command runs.
        QVERIFY(!socket.readAll().startsWith("HTTP/"));
        QCOMPARE(s.calls, QStringList());
        // The server keeps serving others.
        QCOMPARE(get(s.port(), withToken("GET /api/play?token=%T HTTP/1.1")).status, 200);
    }

    // A flood of connections that never send a byte (the idle timeout far
    // off): the oldest give way to new ones, so the process holds a bounded
    // number of them and the phone's request is still answered.
    void floodOfIdleConnectionsGivesWay()
    {
        Server s;
        // With a 600000 ms timeout, idle connections are never closed by the timeout during the
        // test; only the bound closes them.
        s.server.setRequestTimeout(600000);
        QVERIFY(s.listen());
        constexpr int extra = 8;
        Sockets flood;
        // Opens MaxConnections plus 8 silent connections, one at a time, all from 127.0.0.1.
        QVERIFY(openIdle(flood, QHostAddress::LocalHost, s.port(), RemoteControlServer::MaxConnections + extra));
        // Exactly 8 are closed, and the loop below shows they are the first 8 opened: the oldest
        // give way.
        QTRY_COMPARE_WITH_TIMEOUT(closedCount(flood), extra, quenlark::test::kEventPatienceMs);
        for (int i = 0; i < extra; ++i)
            QCOMPARE(flood.at(i)->state(), QAbstractSocket::UnconnectedState);
        // This request opens one more connection, so one more flood socket must be closed
        // afterwards, as the count of extra + 1 checks.
        QCOMPARE(get(s.port(), withToken("GET /api/play?token=%T HTTP/1.1")).status, 200);
        QCOMPARE(s.calls, QStringList{QStringLiteral("Play:0")});
        QTRY_COMPARE_WITH_TIMEOUT(closedCount(flood), extra + 1, quenlark::test::kEventPatienceMs);
    }

    // A phone holds a connection open (as browsers do before they send) while
    // idle connections flood in from one or from several other addresses: the
    // flood takes only its own places, the phone's request on the connection
    // it held is answered and carried out, and the server still holds no
    // more than its bound.
    void floodDoesNotTakeThePhonesPlace_data()
    {
        QTest::addColumn<int>("floodingAddresses");
        QTest::newRow("one address floods") << 1;
        QTest::newRow("eight addresses flood") << 8;
    }

    void floodDoesNotTakeThePhonesPlace()
    {
        QFETCH(int, floodingAddresses);
        Server s;
        s.server.setRequestTimeout(600000);
        QVERIFY(s.listen());
        const QHostAddress phoneAddress(QStringLiteral("127.0.0.2"));
        Sockets phone;
        QVERIFY(openIdle(phone, phoneAddress, s.port(), 1));

        constexpr int extra = 40;
        const int total = RemoteControlServer::MaxConnections + extra;
        Sockets flood;
        for (int i = 0; i < total; ++i) {
            const QHostAddress source(QStringLiteral("127.0.1.%1").arg(1 + i % floodingAddresses));
            QVERIFY(openIdle(flood, source, s.port(), 1));
        }
        // Room was made for every newcomer beyond the bound, each time by a
        // flooding address.
        QTRY_COMPARE_WITH_TIMEOUT(closedCount(flood), extra + 1, quenlark::test::kEventPatienceMs);
        // The phone's connection is older than every flood socket, yet it is still open.
        QCOMPARE(phone.front()->state(), QAbstractSocket::ConnectedState);

        phone.front()->write(withToken("GET /api/toggle?token=%T HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        phone.front()->flush();
        QByteArray reply;
        QVERIFY(QTest::qWaitFor([&] {
            reply += phone.front()->readAll();
            return phone.front()->state() == QAbstractSocket::UnconnectedState;
        }, quenlark::test::kEventPatienceMs));
        reply += phone.front()->readAll();
        // Bytes 9 to 11 of the answer hold the status code.
        QCOMPARE(reply.mid(9, 3), QByteArray("200"));
        QCOMPARE(s.calls, QStringList{QStringLiteral("Toggle:0")});
    }

    void headUpToTheCapIsServed()
    {
        Server s;
        QVERIFY(s.listen());
        QByteArray request = withToken("GET /api/play?token=%T HTTP/1.1\r\nX-Pad: ");
        // Pads to exactly the cap: the fixed part, plus MaxRequestBytes minus that part minus 4,
        // plus the 4-byte terminator. That is one byte less than the "head one byte over" row.
        request += QByteArray(RemoteControlServer::MaxRequestBytes - request.size() - 4, 'a') + "\r\n\r\n";
        QCOMPARE(request.size(), RemoteControlServer::MaxRequestBytes);
        const Reply reply = rawHttpExchange(s.port(), {request});
        QCOMPARE(reply.status, 200);
        QCOMPARE(s.calls, QStringList{QStringLiteral("Play:0")});
    }

    void serverWithoutTokenRefusesEveryCall()
    {
        // A server given an empty token refuses every API call with 403, even one whose token
        // parameter is empty too.
        RemoteControlServer server{QString()};
        bool called = false;
        // The handler returns the assignment, so called becomes true if the handler ever runs.
        server.setCommandHandler([&called](RemoteControlServer::Command, double) { return called = true; });
        QVERIFY(server.listen(0, QHostAddress::LocalHost));
        QCOMPARE(get(server.port(), "GET /api/play?token= HTTP/1.1").status, 403);
        QCOMPARE(get(server.port(), "GET /api/play HTTP/1.1").status, 403);
        QVERIFY(!called);
    }

    void tokenComparison_data()
    {
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("presented");
        QTest::addColumn<bool>("match");
        QTest::newRow("same") << kToken << kToken << true;
        QTest::newRow("last character differs") << kToken << kToken.left(63) + QLatin1Char('0') << false;
        QTest::newRow("first character differs") << kToken << QLatin1Char('0') + kToken.mid(1) << false;
        QTest::newRow("prefix") << kToken << kToken.left(32) << false;
        QTest::newRow("longer") << kToken << kToken + QLatin1Char('0') << false;
        QTest::newRow("empty presented") << kToken << QString() << false;
        // Two empty strings do not match: an empty expected token matches nothing.
        QTest::newRow("empty expected") << QString() << QString() << false;
        QTest::newRow("case matters") << QStringLiteral("abcdef") << QStringLiteral("ABCDEF") << false;
    }

    void tokenComparison()
    {
        QFETCH(QString, expected);
        QFETCH(QString, presented);
        QFETCH(bool, match);
        QCOMPARE(RemoteControlServer::tokenMatches(expected, presented), match);
    }

    // The token is made once, kept in the secret store and nowhere else;
    // callers asking at the same time get the same one; a store without a
    // token gets a fresh one.
    void tokenIsMadeOnceAndKeptInTheSecretStore()
    {
        // Stores an empty value, which the test then treats as a store without a token.
        QVERIFY(quenlark::test::putSecret(SecretStore::RemoteToken, QString()));
        LogCapture log;
        QStringList answers;
        for (int i = 0; i < 2; ++i) {
            // Two reads are started back to back, before either one is answered.
            RemoteControlServer::readToken(this, [&answers](const QString &token, const QString &error) {
                QVERIFY2(error.isEmpty(), qPrintable(error));
                answers << token;
            });
        }
        // Neither callback has run yet, so answers arrive later from the event loop and never
        // during readToken.
        QVERIFY(answers.isEmpty()); // never on the caller's stack
        QTRY_COMPARE(answers.size(), 2);
        const QString token = answers.first();
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(token).hasMatch(), qPrintable(token));
        QCOMPARE(answers.last(), token);
        QCOMPARE(quenlark::test::readSecret(SecretStore::RemoteToken), token);
        QCOMPARE(tokenNow(), token);
        // The token is not written into the player settings under "remote/token".
        QVERIFY(!SettingsStores::player().contains(QStringLiteral("remote/token")));
        // No captured log line contains the token.
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(token), qPrintable(line));

        QVERIFY(quenlark::test::putSecret(SecretStore::RemoteToken, QString()));
        const QString second = tokenNow();
        QCOMPARE(second.size(), 64);
        // After the store is emptied again, a fresh 64-character token is made that differs from
        // the first.
        QVERIFY(second != token);
    }

    // A token an earlier version kept in the player store stays the same (the
    // phones paired with it keep working) and leaves the store.
    void earlierTokenMovesToTheSecretStore()
    {
        QVERIFY(quenlark::test::putSecret(SecretStore::RemoteToken, QString()));
        // 64 'a' characters, a value from the same 64-character alphabet that generated tokens
        // use.
        const QString old = QString(64, QLatin1Char('a'));
        {
            QSettings store = SettingsStores::player();
            store.setValue(QStringLiteral("remote/token"), old);
            store.sync();
        }
        QCOMPARE(tokenNow(), old);
        QCOMPARE(quenlark::test::readSecret(SecretStore::RemoteToken), old);
        QSettings store = SettingsStores::player();
        store.sync();
        QVERIFY(!store.contains(QStringLiteral("remote/token")));
        QFile file(store.fileName());
        // Either the settings file cannot be opened or its raw bytes no longer contain the old
        // token.
        QVERIFY(!file.open(QIODevice::ReadOnly) || !file.readAll().contains(old.toLatin1()));
    }

    void pairingAddresses()
    {
        QCOMPARE(RemoteControlServer::pairingAddress(QStringLiteral("192.168.0.7"), 7373, QStringLiteral("ab12")),
                 QStringLiteral("http://192.168.0.7:7373/?token=ab12"));
        const QString token = QString(64, QLatin1Char('c'));
        const QStringList addresses = RemoteControlServer::pairingAddresses(token);
        // Every address must be http to an IPv4 host on port 7373 when no port is given, carry
        // exactly the token, and start with a first octet other than 127, so no loopback address
        // is offered.
        const QRegularExpression shape(QStringLiteral("^http://(\\d+)\\.\\d+\\.\\d+\\.\\d+:7373/\\?token=")
                                       + token + QLatin1Char('$'));
        for (const QString &address : addresses) {
            const QRegularExpressionMatch match = shape.match(address);
            QVERIFY2(match.hasMatch(), qPrintable(address));
            QVERIFY2(match.captured(1) != QLatin1String("127"), qPrintable(address));
        }
        // No address appears twice.
        QCOMPARE(addresses.size(), QSet<QString>(addresses.begin(), addresses.end()).size());
        // A port passed in replaces 7373 in every address.
        for (const QString &address : RemoteControlServer::pairingAddresses(token, 8080))
            QVERIFY(address.contains(QLatin1String(":8080/?token=")));
    }

    // Repeated wrong tokens from one address slow that address down, and no
    // other. The delay is set far beyond the test's own limits, so "held" can
    // be told from "answered" without timing anything: while a request waits,
    // a request from another address is answered.
    void wrongTokensSlowTheirAddressDown_data()
    {
        QTest::addColumn<int>("wrongBefore");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("status"); // when answered
        const QByteArray wrong = withToken("GET /api/status?token=%Tx HTTP/1.1");
        const QByteArray right = withToken("GET /api/status?token=%T HTTP/1.1");
        QTest::newRow("below the limit, a wrong token is answered") << 2 << wrong << false << 403;
        QTest::newRow("below the limit, the right token is answered") << 2 << right << false << 200;
        QTest::newRow("at the limit, a wrong token waits") << 3 << wrong << true << 0;
        QTest::newRow("at the limit, even the right token waits") << 3 << right << true << 0;
        QTest::newRow("at the limit, the page waits as well") << 3 << QByteArray("GET / HTTP/1.1") << true << 0;
        QTest::newRow("at the limit, a request without a token waits")
            << 3 << QByteArray("GET /api/play HTTP/1.1") << true << 0;
    }

    void wrongTokensSlowTheirAddressDown()
    {
        QFETCH(int, wrongBefore);
        QFETCH(QByteArray, request);
        QFETCH(bool, held);
        QFETCH(int, status);
        Server s;
        // By the rows, two wrong tokens leave requests answered and three hold them. The 600000 ms
        // values keep any delay far beyond what the test waits.
        s.server.setThrottle({3, 600000, 600000, 4, 600000});
        QVERIFY(s.listen());
        for (int i = 0; i < wrongBefore; ++i)
            QCOMPARE(get(s.port(), withToken("GET /api/play?token=wrong%T HTTP/1.1")).status, 403);

        QTcpSocket waiting;
        waiting.connectToHost(QHostAddress::LocalHost, s.port());
        QVERIFY(waiting.waitForConnected(3000));
        waiting.write(request + "\r\nHost: 127.0.0.1\r\n\r\n");
        waiting.flush();
        if (held)
            QTRY_COMPARE_WITH_TIMEOUT(s.server.waitingRequests(), 1, quenlark::test::kEventPatienceMs);

        // Another address is served meanwhile.
        QCOMPARE(getFrom(QHostAddress(QStringLiteral("127.0.0.2")), s.port(),
                         withToken("GET /api/status?token=%T HTTP/1.1"))
                     .status,
                 200);
        if (held) {
            QCOMPARE(waiting.state(), QAbstractSocket::ConnectedState);
            // A held request keeps its connection open and has received nothing.
            QCOMPARE(waiting.bytesAvailable(), 0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(waiting.bytesAvailable() > 0 || waiting.state() == QAbstractSocket::UnconnectedState,
                                     quenlark::test::kEventPatienceMs);
            // An unheld request is answered, or its connection closed, and the status is read from
            // bytes 9 to 11.
            QCOMPARE(waiting.readAll().mid(9, 3).toInt(), status);
        }
        // No command ran: the rows ask for status and the page, and the held requests never reach
        // the handler.
        QCOMPARE(s.calls, QStringList{});
    }

    void slowedAnswersComeAndTheRightTokenClearsTheCount()
    {
        Server s;
        // Delays of 20 and 40 ms, so slowed answers still arrive within the wait of get.
        s.server.setThrottle({2, 20, 40, 4, 600000});
        QVERIFY(s.listen());
        // Three wrong tokens, each still answered 403 despite the short delays.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(get(s.port(), withToken("GET /api/play?token=wrong%T HTTP/1.1")).status, 403);
        // Slowed, but answered: a wrong token still gets its refusal ...
        QCOMPARE(get(s.port(), withToken("GET /api/play?token=wrong%T HTTP/1.1")).status, 403);
        // ... and the right one its answer, which clears the count.
        QCOMPARE(get(s.port(), withToken("GET /api/play?token=%T HTTP/1.1")).status, 200);
        // Only the request with the right token ran a command.
        QCOMPARE(s.calls, QStringList{QStringLiteral("Play:0")});

        // From now on a delay far beyond the test's limits: the address starts
        // afresh, so its next wrong tokens up to the limit are answered at once.
        s.server.setThrottle({2, 600000, 600000, 4, 600000});
        // Two wrong tokens are answered at once even with 600000 ms delays, so the right token
        // reset the count for this address.
        QCOMPARE(get(s.port(), withToken("GET /api/play?token=wrong%T HTTP/1.1")).status, 403);
        QCOMPARE(get(s.port(), withToken("GET /api/play?token=wrong%T HTTP/1.1")).status, 403);
    }

    void onlyAFewRequestsOfASlowedAddressWait()
    {
        Server s;
        // By the comments below, one wrong token is enough to slow the address, and at most two of
        // its requests may wait.
        s.server.setThrottle({1, 600000, 600000, 2, 600000});
        QVERIFY(s.listen());
        QCOMPARE(get(s.port(), withToken("GET /api/play?token=wrong%T HTTP/1.1")).status, 403);
        std::vector<std::unique_ptr<QTcpSocket>> waiting;
        for (int i = 0; i < 3; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, s.port());
            QVERIFY(socket->waitForConnected(3000));
            socket->write(withToken("GET /api/play?token=%T HTTP/1.1\r\nHost: x\r\n\r\n"));
            socket->flush();
            waiting.push_back(std::move(socket));
        }
        // The third is dropped unanswered; the first two keep waiting.
        QTRY_COMPARE_WITH_TIMEOUT(waiting.at(2)->state(), QAbstractSocket::UnconnectedState, quenlark::test::kEventPatienceMs);
        // The first two requests are held and counted; the third has been dropped.
        QCOMPARE(s.server.waitingRequests(), 2);
        QCOMPARE(waiting.at(2)->readAll(), QByteArray());
        QCOMPARE(waiting.at(0)->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(waiting.at(1)->state(), QAbstractSocket::ConnectedState);
        // A client that gives up frees its place for the next request.
        waiting.at(0)->abort();
        // Aborting a held connection removes it from the count.
        QTRY_COMPARE_WITH_TIMEOUT(s.server.waitingRequests(), 1, quenlark::test::kEventPatienceMs);
        QTcpSocket next;
        next.connectToHost(QHostAddress::LocalHost, s.port());
        QVERIFY(next.waitForConnected(3000));
        next.write(withToken("GET /api/play?token=%T HTTP/1.1\r\nHost: x\r\n\r\n"));
        next.flush();
        // The new request takes the place that was freed, bringing the count back to 2.
        QTRY_COMPARE_WITH_TIMEOUT(s.server.waitingRequests(), 2, quenlark::test::kEventPatienceMs);
        QCOMPARE(next.state(), QAbstractSocket::ConnectedState);
        // None of the held play requests reached the handler.
        QCOMPARE(s.calls, QStringList{});
    }

    void tokenNeverReachesTheLog()
    {
        // Captures the log for as long as it is alive, so lines from the server below are
        // recorded.
        LogCapture log;
        Server s;
        QVERIFY(s.listen());
        get(s.port(), withToken("GET /api/play?token=%T HTTP/1.1"));
        get(s.port(), withToken("GET /api/play?token=%Tx HTTP/1.1"));
        get(s.port(), withToken("GET /?token=%T HTTP/1.1"));
        // The right token, a wrong token with the real one inside it, and the pairing page: no
        // logged line contains the token.
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(kToken), qPrintable(line));
    }
};

QUENLARK_TEST_MAIN(TestRemoteControl)
#include "tst_remotecontrol.moc"
