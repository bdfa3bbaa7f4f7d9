// Last.fm client against a loopback Last.fm: the signed scrobble (signature,
// field order and encoding), success and failure, the feeder's play-time
// threshold on an injected clock, and the desktop token sign-in.
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "online/ScrobbleManager.h"
#include "platform/SecretStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/SecretValues.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

using quenlark::test::kEventPatienceMs;
using quenlark::test::LoopbackHttpServer;
using quenlark::test::putSecret;
using quenlark::test::readSecret;

namespace {

// Canned reply with one scrobble accepted and none ignored. Tests that expect a `scrobbled` signal
// route POST /2.0/ to this body.
const QByteArray kAccepted =
    "{\"scrobbles\":{\"scrobble\":{\"ignoredMessage\":{\"code\":\"0\",\"#text\":\"\"}},"
    "\"@attr\":{\"accepted\":1,\"ignored\":0}}}";

// Builds a JSON response with any status. It is used where a test needs the body to come back with
// a status it picks, such as 403 or 500, rather than the plain body form of `route`.
LoopbackHttpServer::Response answer(int status, const QByteArray &body)
{
    LoopbackHttpServer::Response response;
    response.status = status;
    response.body = body;
    response.contentType = "application/json";
    return response;
}

// A clock the test moves by hand.
struct FakeClock
{
    // Monotonic milliseconds, the only value `advance` moves. Play time is measured on it, so each
    // `advance` call stands for that much playback.
    qint64 ms = 1000;
    // Wall-clock seconds, never advanced. Every scrobble therefore carries 1700000000, which lets
    // the tests compare the timestamp field with the start of the track.
    qint64 unixSeconds = 1700000000;
    ScrobbleManager::Clock clock()
    {
        // The lambdas capture `this`, so the FakeClock must outlive the client. `init` assigns a
        // fresh FakeClock to the same member instead of making a new object, so the captured
        // address stays valid.
        return {[this] { return ms; }, [this] { return unixSeconds; }};
    }
    void advance(qint64 step) { ms += step; }
};

// Requests the client has started and not yet seen answered (a request
// made by the call just before is one of them).
int repliesOpen(ScrobbleManager &client)
{
    // Returns -1 when the client has no network manager child. That keeps a missing manager apart
    // from "no requests open", which is 0.
    auto *network = client.findChild<QNetworkAccessManager *>();
    if (!network)
        return -1;
    // Only unfinished replies count. A finished reply that has not been deleted yet is still a
    // child, so counting all children would over-report.
    const QList<QNetworkReply *> replies = network->findChildren<QNetworkReply *>();
    return int(std::count_if(replies.cbegin(), replies.cend(), [](QNetworkReply *r) { return !r->isFinished(); }));
}

QList<std::pair<QByteArray, QByteArray>> fields(const QByteArray &body)
{
    // Pairs are kept in body order and still percent-encoded. Tests compare both the order of the
    // names and the raw encoded values.
    QList<std::pair<QByteArray, QByteArray>> list;
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        list.append({pair.left(eq), pair.mid(eq + 1)});
    }
    return list;
}

QString md5(const QString &text)
{
    // Hashes the UTF-8 bytes and returns lowercase hex, the same form the client puts in api_sig.
    // This lets a test rebuild a signature from the raw strings.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

class TestScrobbleManager : public QObject
{
    Q_OBJECT

    LoopbackHttpServer *server_ = nullptr;
    // Shared by the test and every client it builds through `client()`.
    FakeClock clock_;

    void configure(bool enabled, const QString &sessionKey)
    {
        QSettings account = SettingsStores::account();
        // Clears the account store first so that settings written by an earlier test cannot leak
        // into this one.
        account.clear();
        SettingKeys::LastfmEnabled.write(account, enabled);
        // Both endpoints point at the loopback server. The paths /2.0/ and /api/auth/ are the ones
        // the routes and the URL checks expect.
        SettingKeys::LastfmApiUrl.write(account, server_->baseUrl().toString() + QStringLiteral("/2.0/"));
        SettingKeys::LastfmAuthUrl.write(account, server_->baseUrl().toString() + QStringLiteral("/api/auth/"));
        // Syncs to disk before the client reads the settings.
        account.sync();
        // An empty session key is stored as well. `noSessionKeyNoRequest` and the sign-in tests
        // rely on starting with none.
        QVERIFY(putSecret(SecretStore::LastfmSessionKey, sessionKey));
    }

    // A client on the fake clock with its secrets read.
    std::unique_ptr<ScrobbleManager> client()
    {
        auto made = std::make_unique<ScrobbleManager>();
        made->setClock(clock_.clock());
        made->loadCredentials();
        // Wrapped in a void lambda because QTRY_VERIFY_WITH_TIMEOUT expands to a bare `return;` on
        // failure, which cannot compile inside a function returning unique_ptr. Loading finishes
        // asynchronously, hence the polling wait.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(made->credentialsLoaded(), kEventPatienceMs); }();
        return made;
    }

private Q_SLOTS:
    void init()
    {
        // A new server per test function, parented to the test object. Its routes and recorded
        // requests therefore start empty each time.
        server_ = new LoopbackHttpServer(this);
        QVERIFY(server_->start());
        clock_ = FakeClock{};
    }

    void cleanup()
    {
        delete server_;
        server_ = nullptr;
    }

    // Pins `signature` to a fixed digest. Any change to how names are sorted, concatenated or
    // hashed shows up here, even when the other tests agree with themselves.
    void goldenSignature()
    {
        // No album, an empty session key: the names in order, then the secret.
        const ScrobbleManager::Params params{{"method", "track.scrobble"}, {"track", "Title"},
                                             {"artist", "Artist"},         {"timestamp", "1700000000"},
                                             {"api_key", ScrobbleManager::DefaultApiKey},
                                             {"sk", ""},                   {"format", "json"}};
        QCOMPARE(ScrobbleManager::signature(params, ScrobbleManager::DefaultApiSecret),
                 QStringLiteral("5a9f4b69a6b2c6791ba4fa19fcc62dab"));
    }

    void signedScrobbleFields_data()
    {
        QTest::addColumn<QString>("album");
        QTest::addColumn<QByteArrayList>("names");
        // The album holds Hangul and a "+" so that both the encoding and the signing of a
        // non-ASCII, reserved-character value are exercised.
        QTest::newRow("with album") << QStringLiteral("앨범+1")
                                    << QByteArrayList{"album", "api_key", "api_sig", "artist", "format",
                                                      "method", "sk", "timestamp", "track"};
        // The expected names are in alphabetical order and api_sig is among them. With an empty
        // album, no album field is sent at all.
        QTest::newRow("no album, no album field")
            << QString()
            << QByteArrayList{"api_key", "api_sig", "artist", "format", "method", "sk", "timestamp", "track"};
    }

    void signedScrobbleFields()
    {
        QFETCH(QString, album);
        QFETCH(QByteArrayList, names);
        configure(true, QStringLiteral("sk-1"));
        server_->route("POST", QStringLiteral("/2.0/"), kAccepted);
        auto scrobbler = client();
        QSignalSpy done(scrobbler.get(), &ScrobbleManager::scrobbled);

        const QString title = QStringLiteral("사랑 & A+B");
        // The track lasts 100 s. The 50000 ms advance is exactly half of it, which
        // `feederCountsPlayTimeOnly` shows to be the send point for this length.
        scrobbler->startTrack(title, QStringLiteral("가수"), album, 100, true);
        clock_.advance(50000);
        scrobbler->checkProgress();
        QVERIFY(done.wait(kEventPatienceMs));

        // Exactly one request must have been sent, so the test can inspect that one body.
        QCOMPARE(server_->requests().size(), 1);
        const LoopbackHttpServer::Request request = server_->requests().first();
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Quenlark/6.17.0"));
        const auto sent = fields(request.body);
        QByteArrayList sentNames;
        QMap<QByteArray, QByteArray> values;
        for (const auto &[name, value] : sent) {
            sentNames << name;
            values.insert(name, value);
        }
        // Compares the whole ordered list, so an extra, missing or reordered field fails here.
        QCOMPARE(sentNames, names);
        // Fully encoded UTF-8: "&" and "+" travel as %26 and %2B.
        QCOMPARE(values.value("track"), QByteArray("%EC%82%AC%EB%9E%91%20%26%20A%2BB"));
        QCOMPARE(values.value("artist"), QByteArray("%EA%B0%80%EC%88%98"));
        QCOMPARE(values.value("timestamp"), QByteArray("1700000000"));
        QCOMPARE(values.value("sk"), QByteArray("sk-1"));
        QCOMPARE(values.value("format"), QByteArray("json"));
        // The signed text uses the raw, unencoded values, while the body carries them encoded. The
        // format field is sent but left out of this text, and the comparison only passes if the
        // client also omits it.
        QString signedText;
        if (!album.isEmpty())
            signedText += QStringLiteral("album") + album;
        signedText += QStringLiteral("api_key") + ScrobbleManager::DefaultApiKey + QStringLiteral("artist가수")
                      + QStringLiteral("methodtrack.scrobblesksk-1timestamp1700000000track") + title
                      + ScrobbleManager::DefaultApiSecret;
        QCOMPARE(QString::fromLatin1(values.value("api_sig")), md5(signedText));
    }

    void successOnce()
    {
        configure(true, QStringLiteral("sk-1"));
        server_->route("POST", QStringLiteral("/2.0/"), kAccepted);
        auto scrobbler = client();
        QSignalSpy done(scrobbler.get(), &ScrobbleManager::scrobbled);
        QSignalSpy failed(scrobbler.get(), &ScrobbleManager::error);
        scrobbler->startTrack(QStringLiteral("t"), QStringLiteral("a"), QString(), 100, true);
        clock_.advance(60000);
        // A second check before the reply arrives must not start a second request. The
        // `requests().size()` of 1 below confirms this.
        scrobbler->checkProgress();
        scrobbler->checkProgress();
        QVERIFY(done.wait(kEventPatienceMs));
        // The signal carries the title, then the artist.
        QCOMPARE(done.first(), (QVariantList{QStringLiteral("t"), QStringLiteral("a")}));
        QVERIFY(scrobbler->isScrobbled());
        // A second timeout and more progress send nothing.
        scrobbler->onScrobbleTimer();
        clock_.advance(60000);
        scrobbler->checkProgress();
        // Zero open replies together with one recorded request shows that neither the timer nor
        // further progress sent anything after success.
        QCOMPARE(repliesOpen(*scrobbler), 0);
        QCOMPARE(server_->requests().size(), 1);
        QCOMPARE(done.size(), 1);
        QCOMPARE(failed.size(), 0);
    }

    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // For the 500 and non-JSON cases no exact message is expected; only the common prefix is
        // checked.
        QTest::newRow("HTTP 500") << 500 << QByteArray("<html>down</html>") << QString();
        QTest::newRow("error body") << 200 << QByteArray(R"({"error":9,"message":"Invalid session key"})")
                                    << QStringLiteral("Last.fm API 오류: Invalid session key");
        // An error body is reported from its message even when the status is 403, not just with
        // 200.
        QTest::newRow("error body with 403") << 403 << QByteArray(R"({"error":9,"message":"Invalid session key"})")
                                             << QStringLiteral("Last.fm API 오류: Invalid session key");
        // A 200 reply with zero accepted counts as a failure, and the ignored message's text is
        // what gets reported.
        QTest::newRow("none accepted")
            << 200
            << QByteArray("{\"scrobbles\":{\"scrobble\":{\"ignoredMessage\":{\"code\":\"1\",\"#text\":"
                          "\"Artist ignored\"}},\"@attr\":{\"accepted\":0,\"ignored\":1}}}")
            << QStringLiteral("Last.fm API 오류: Artist ignored");
        QTest::newRow("not JSON") << 200 << QByteArray("ok") << QString();
    }

    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        configure(true, QStringLiteral("sk-1"));
        server_->route("POST", QStringLiteral("/2.0/"), answer(status, body));
        auto scrobbler = client();
        QSignalSpy done(scrobbler.get(), &ScrobbleManager::scrobbled);
        QSignalSpy failed(scrobbler.get(), &ScrobbleManager::error);
        scrobbler->startTrack(QStringLiteral("t"), QStringLiteral("a"), QString(), 100, true);
        clock_.advance(50000);
        scrobbler->checkProgress();
        // Waits for the error. The size check that follows rules out a second report of the same
        // failure.
        QVERIFY(failed.wait(kEventPatienceMs));
        QCOMPARE(failed.size(), 1);
        const QString reported = failed.first().first().toString();
        QVERIFY(reported.startsWith(QStringLiteral("Last.fm API 오류: ")));
        if (!message.isEmpty())
            QCOMPARE(reported, message);
        QVERIFY(!scrobbler->isScrobbled());
        QCOMPARE(done.size(), 0);
        // No retry.
        clock_.advance(50000);
        scrobbler->checkProgress();
        scrobbler->onScrobbleTimer();
        QCOMPARE(repliesOpen(*scrobbler), 0);
        QCOMPARE(server_->requests().size(), 1);
    }

    // The signed form carries the session key: a redirect to another host is
    // refused, whichever kind, and said so; the other host hears nothing.
    void sessionKeyStaysWithTheService_data()
    {
        QTest::addColumn<int>("status");
        // The two codes differ in what a following client would send: a 307 resends the POST,
        // while a 301 turns it into a GET. Both routes on the other server answer, so a request
        // that got through in either form would be recorded.
        QTest::newRow("307 keeps the form") << 307;
        QTest::newRow("301 turns it into a GET") << 301;
    }
    void sessionKeyStaysWithTheService()
    {
        QFETCH(int, status);
        LoopbackHttpServer elsewhere;
        QVERIFY(elsewhere.start(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        elsewhere.route("POST", QStringLiteral("/2.0/"), kAccepted);
        elsewhere.route("GET", QStringLiteral("/2.0/"), kAccepted);
        configure(true, QStringLiteral("sk-1"));
        // The redirect is an absolute URL to the other server's /2.0/.
        server_->route("POST", QStringLiteral("/2.0/"),
                       LoopbackHttpServer::redirect(elsewhere.baseUrl().resolved(QUrl(QStringLiteral("/2.0/"))), status));
        auto scrobbler = client();
        QSignalSpy failed(scrobbler.get(), &ScrobbleManager::error);
        scrobbler->startTrack(QStringLiteral("t"), QStringLiteral("a"), QString(), 100, true);
        clock_.advance(50000);
        scrobbler->checkProgress();
        QVERIFY(failed.wait(kEventPatienceMs));
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("Last.fm API 오류: 서버가 다른 서버(127.0.0.2:%1)로 넘기려 해 중단했습니다. "
                                "인증 정보는 처음 주소의 서버에만 보냅니다.")
                     .arg(elsewhere.port()));
        QVERIFY(!scrobbler->isScrobbled());
        // Only the original POST reached the configured server, and the other host recorded
        // nothing.
        QCOMPARE(server_->requests().size(), 1);
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void noSessionKeyNoRequest()
    {
        configure(true, QString());
        server_->route("POST", QStringLiteral("/2.0/"), kAccepted);
        auto scrobbler = client();
        QVERIFY(scrobbler->sessionKey().isEmpty());
        QSignalSpy failed(scrobbler.get(), &ScrobbleManager::error);
        scrobbler->startTrack(QStringLiteral("t"), QStringLiteral("a"), QString(), 100, true);
        clock_.advance(50000);
        scrobbler->checkProgress();
        // Checked without waiting: with no session key the error is already emitted inside
        // `checkProgress`, and no request is started.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(repliesOpen(*scrobbler), 0);
        QVERIFY(server_->requests().isEmpty());
    }

    void feederCountsPlayTimeOnly()
    {
        configure(true, QStringLiteral("sk-1"));
        server_->route("POST", QStringLiteral("/2.0/"), kAccepted);
        auto scrobbler = client();
        QSignalSpy done(scrobbler.get(), &ScrobbleManager::scrobbled);

        scrobbler->startTrack(QStringLiteral("t"), QStringLiteral("a"), QString(), 100, true);
        // Trace for a 100 s track: 30000 ms played, then 120000 ms paused and not counted, then
        // 19999 ms more. That gives 49999 ms, one short of the 50000 ms half. The final 1 ms tips
        // it over and opens the request.
        clock_.advance(30000);
        scrobbler->checkProgress();
        scrobbler->setPlaying(false);
        clock_.advance(120000); // paused: not counted
        scrobbler->checkProgress();
        scrobbler->setPlaying(true);
        clock_.advance(19999);
        scrobbler->checkProgress();
        QCOMPARE(scrobbler->playedMs(), 49999);
        QCOMPARE(repliesOpen(*scrobbler), 0);
        clock_.advance(1);
        scrobbler->checkProgress();
        QCOMPARE(repliesOpen(*scrobbler), 1);
        QVERIFY(done.wait(kEventPatienceMs));
        // The timestamp is the track's start.
        QCOMPARE(fields(server_->requests().first().body).value(6).second, QByteArray("1700000000"));
    }

    void feederThresholds_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("duration");
        // A threshold of -1 means no request at any amount of play time.
        QTest::addColumn<qint64>("threshold"); // -1: never
        // Tracks of 25 s and 30 s are never sent, so 30 s itself is still too short.
        QTest::newRow("25 s track never") << true << 25.0 << qint64(-1);
        QTest::newRow("30 s track never") << true << 30.0 << qint64(-1);
        // A 600 s track is sent at 240000 ms, not at its half of 300000 ms. The send point is
        // capped at four minutes.
        QTest::newRow("10 min track at 4 min") << true << 600.0 << qint64(240000);
        // 100 s would otherwise send at 50 s; disabling scrobbling must stop that.
        QTest::newRow("switched off") << false << 100.0 << qint64(-1);
    }

    void feederThresholds()
    {
        QFETCH(bool, enabled);
        QFETCH(double, duration);
        QFETCH(qint64, threshold);
        configure(enabled, QStringLiteral("sk-1"));
        server_->route("POST", QStringLiteral("/2.0/"), kAccepted);
        auto scrobbler = client();
        scrobbler->startTrack(QStringLiteral("t"), QStringLiteral("a"), QString(), duration, true);
        // Checks both sides of the threshold: one millisecond short opens nothing, and the exact
        // value opens one request.
        if (threshold > 0) {
            clock_.advance(threshold - 1);
            scrobbler->checkProgress();
            QCOMPARE(repliesOpen(*scrobbler), 0);
            clock_.advance(1);
            scrobbler->checkProgress();
            QCOMPARE(repliesOpen(*scrobbler), 1);
        } else {
            // An hour of play plus a timer tick covers both paths by which a send could start.
            clock_.advance(3600 * 1000);
            scrobbler->checkProgress();
            scrobbler->onScrobbleTimer();
            QCOMPARE(repliesOpen(*scrobbler), 0);
        }
    }

    void endedTrackIsNotScrobbled()
    {
        configure(true, QStringLiteral("sk-1"));
        // No route is set on purpose. Any request the client started would still show up as an
        // open reply.
        auto scrobbler = client();
        scrobbler->startTrack(QStringLiteral("t"), QStringLiteral("a"), QString(), 100, true);
        clock_.advance(20000);
        scrobbler->endTrack(); // another file, a stop or the end
        clock_.advance(100000);
        scrobbler->checkProgress();
        // Playback resuming before the next track is known must not keep counting for the ended
        // track.
        scrobbler->setPlaying(true); // the next file starts before its track information
        clock_.advance(100000);
        scrobbler->checkProgress();
        scrobbler->onScrobbleTimer();
        QCOMPARE(repliesOpen(*scrobbler), 0);
    }

    void signInStoresTheSessionAsASecret()
    {
        configure(true, QString());
        server_->route("POST", QStringLiteral("/2.0/"), QByteArray(R"({"token":"tok-123"})"));
        // The session is refused once (not yet allowed), then given.
        int sessionAsks = 0;
        // Swaps the route each time a getSession request arrives, inside `requestReceived`. The
        // first getSession is answered with the 403 refusal and the second with the session. A
        // request is recognised by its method field in the raw body.
        connect(server_, &LoopbackHttpServer::requestReceived, this,
                [&](const LoopbackHttpServer::Request &request) {
                    if (!request.body.contains("method=auth.getSession"))
                        return;
                    ++sessionAsks;
                    if (sessionAsks == 1)
                        server_->route("POST", QStringLiteral("/2.0/"),
                                       answer(403, R"({"error":14,"message":"This token has not been authorized"})"));
                    else
                        server_->route("POST", QStringLiteral("/2.0/"),
                                       QByteArray(R"({"session":{"name":"user","key":"sk-secret-42","subscriber":0}})"));
                });

        auto scrobbler = client();
        // Polls every 1 ms, at most 50 times. The refusal is retried almost at once and the test
        // ends well within the wait.
        scrobbler->setTiming({.sessionPollMs = 1, .sessionPollLimit = 50});
        QList<QUrl> opened;
        // Records the opened URL and reports success, standing in for a browser.
        scrobbler->setUrlOpener([&](const QUrl &url) {
            opened << url;
            return true;
        });
        QSignalSpy fetched(scrobbler.get(), &ScrobbleManager::sessionKeyFetched);
        QSignalSpy failed(scrobbler.get(), &ScrobbleManager::error);
        scrobbler->startSignIn();
        QVERIFY(fetched.wait(kEventPatienceMs));
        QCOMPARE(failed.size(), 0);
        // Two asks: the refused one, then the one that succeeded. A refusal therefore keeps the
        // polling going rather than ending the sign-in.
        QCOMPARE(sessionAsks, 2);
        QCOMPARE(scrobbler->sessionKey(), QStringLiteral("sk-secret-42"));
        QVERIFY(!scrobbler->isSigningIn());

        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().path(), QStringLiteral("/api/auth/"));
        const QUrlQuery query(opened.first());
        QCOMPARE(query.queryItemValue(QStringLiteral("token")), QStringLiteral("tok-123"));
        QCOMPARE(query.queryItemValue(QStringLiteral("api_key")), ScrobbleManager::DefaultApiKey);

        // The token request and the session requests are signed.
        const auto first = fields(server_->requests().first().body);
        QCOMPARE(first.value(0).first, QByteArray("api_key"));
        QCOMPARE(QString::fromLatin1(first.value(1).second),
                 md5(QStringLiteral("api_key") + ScrobbleManager::DefaultApiKey + QStringLiteral("methodauth.getToken")
                     + ScrobbleManager::DefaultApiSecret));

        // Kept as a secret, nowhere in the settings files.
        QCOMPARE(readSecret(SecretStore::LastfmSessionKey), QStringLiteral("sk-secret-42"));
        QVERIFY(!SettingsStores::account().contains(QStringLiteral("lastfm/session_key")));
        // Walks every file under the XDG_CONFIG_HOME directory, recursively, and fails on the
        // first one that contains the key. The failure message names that file.
        QDirIterator files(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains("sk-secret-42"), qPrintable(file.fileName()));
        }

        // A new client reads it back; logout forgets it.
        auto again = client();
        QCOMPARE(again->sessionKey(), QStringLiteral("sk-secret-42"));
        again->clearSessionKey();
        QVERIFY(again->sessionKey().isEmpty());
        // `sessionKey` is empty immediately, but removal from the secret store completes later,
        // hence the polling wait.
        QTRY_VERIFY_WITH_TIMEOUT(readSecret(SecretStore::LastfmSessionKey).isEmpty(), kEventPatienceMs);
    }

    void signInFailures()
    {
        // Scrobbling switched off: the secrets are read for the sign-in only.
        configure(false, QString());
        server_->route("POST", QStringLiteral("/2.0/"),
                       answer(403, R"({"error":10,"message":"Invalid API key"})"));
        // Built without `client()`, so credentials are never loaded up front. The check below
        // shows that `startSignIn` works without them.
        auto scrobbler = std::make_unique<ScrobbleManager>();
        QVERIFY(!scrobbler->credentialsLoaded());
        bool openerCalled = false;
        scrobbler->setUrlOpener([&](const QUrl &) { return openerCalled = true; });
        QSignalSpy failed(scrobbler.get(), &ScrobbleManager::error);
        scrobbler->startSignIn();
        // An error on getToken ends the sign-in before any browser is opened.
        QVERIFY(failed.wait(kEventPatienceMs));
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Last.fm API 오류: Invalid API key"));
        QVERIFY(!openerCalled);
        QVERIFY(!scrobbler->isSigningIn());

        // A browser that cannot be opened ends the sign-in too.
        server_->route("POST", QStringLiteral("/2.0/"), QByteArray(R"({"token":"t"})"));
        // The token arrives this time, but the opener fails. `failed.wait` waits for a new
        // emission beyond the first one.
        scrobbler->setUrlOpener([](const QUrl &) { return false; });
        scrobbler->startSignIn();
        QVERIFY(failed.wait(kEventPatienceMs));
        QVERIFY(!scrobbler->isSigningIn());
        // One request from each attempt. The failed open starts no getSession polling.
        QCOMPARE(server_->requests().size(), 2);
    }

    void authorisationAddress()
    {
        configure(false, QString());
        auto scrobbler = client();
        const QUrl url = scrobbler->authUrl();
        QCOMPARE(url.path(), QStringLiteral("/api/auth/"));
        // The address carries the API key and a callback, with no token.
        QCOMPARE(url.query(), QStringLiteral("api_key=%1&cb=quenlark://lastfm-auth").arg(ScrobbleManager::DefaultApiKey));
    }
};

QUENLARK_TEST_MAIN(TestScrobbleManager)
#include "tst_scrobblemanager.moc"
