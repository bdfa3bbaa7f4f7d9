// Per-file HTTP headers: credentials reach the server with the request of
// their own entry, while "path", the playlist and the logs keep the bare
// address; headers libmpv cannot carry are refused.
#include "base/HttpHeaders.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "engine/PlaybackQueue.h"
#include "support/HeadlessEngine.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QSignalSpy>

using quenlark::test::LoopbackHttpServer;
using quenlark::test::MediaFixtures;

class TestMpvLoadHeaders : public QObject
{
    Q_OBJECT

    LoopbackHttpServer server_;

    // Collects every recorded request whose path matches exactly, in the order the server recorded
    // them. An empty list means the engine has not asked for that path yet, which the QTRY checks
    // below poll on.
    QList<LoopbackHttpServer::Request> requestsFor(const QString &path) const
    {
        QList<LoopbackHttpServer::Request> found;
        for (const LoopbackHttpServer::Request &request : server_.requests()) {
            if (request.path == path)
                found << request;
        }
        return found;
    }

private Q_SLOTS:
    // Starts the loopback server once for all tests and serves the same WAV bytes under three
    // paths. The two under /dav are loaded with headers in the tests, while /open never is, so its
    // requests show whether any header leaked across entries.
    void initTestCase()
    {
        QVERIFY(server_.start());
        QFile tone(MediaFixtures::toneWav());
        QVERIFY(tone.open(QIODevice::ReadOnly));
        const QByteArray wav = tone.readAll();
        for (const char *path : {"/dav/a.wav", "/dav/b.wav", "/open/c.wav"})
            server_.route("GET", QString::fromLatin1(path), wav, "audio/wav");
    }

    void init()
    {
        quenlark::test::clearPlayerStores();
        quenlark::test::useHeadlessVideo();
        // The engine of the row before may still read from the server: its
        // last requests are not this row's.
        QVERIFY(quenlark::test::awaitEngineTeardowns({&server_}));
        // Clearing only after the teardown wait keeps late requests from the earlier engine out of
        // this row's list; clearing first would let them slip back in.
        server_.clearRequests();
    }

    void headersTravelWithTheirEntryOnly()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        const QString a = server_.baseUrl().toString() + QStringLiteral("/dav/a.wav");
        const QString b = server_.baseUrl().toString() + QStringLiteral("/dav/b.wav");
        const QString c = server_.baseUrl().toString() + QStringLiteral("/open/c.wav");
        // The user name is non-ASCII and the password holds a colon and a space. The encoding must
        // therefore be UTF-8, and only the first colon may separate user from password.
        const HttpHeader basic = HttpHeaderFields::basicAuthorization(QStringLiteral("사용자"), QStringLiteral("p:ss wörd"));
        const HttpHeader bearer = HttpHeaderFields::bearerAuthorization(QStringLiteral("ya29.token-value"));

        quenlark::test::LogCapture log;
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        // The first call replaces the playlist (false) and the next two append (true), giving a,
        // b, c in that order. Entry c is loaded with no headers at all.
        QVERIFY(core.loadFile(a, false, {basic, {QStringLiteral("X-Quenlark-Test"), QStringLiteral("one two")}}));
        QVERIFY(core.loadFile(b, true, {bearer}));
        QVERIFY(core.loadFile(c, true));

        // Each entry is requested with its own headers and no other's.
        QTRY_VERIFY_WITH_TIMEOUT(!requestsFor(QStringLiteral("/dav/a.wav")).isEmpty(), 60000);
        const LoopbackHttpServer::Request first = requestsFor(QStringLiteral("/dav/a.wav")).first();
        QCOMPARE(first.headers.value("authorization"), basic.value.toUtf8());
        // mid(6) drops the six characters of "Basic " so the rest is the Base64 payload. Decoding
        // it must give the user, a colon, then the password, byte for byte.
        QCOMPARE(QByteArray::fromBase64(basic.value.mid(6).toLatin1()), QStringLiteral("사용자:p:ss wörd").toUtf8());
        QCOMPARE(first.headers.value("x-quenlark-test"), QByteArray("one two"));

        // The signal may already have fired while the requests were polled, so the spy's count is
        // checked before waiting.
        QVERIFY(loaded.count() > 0 || loaded.wait(60000));
        QCOMPARE(loaded.at(0).at(0).toString(), a);
        QCOMPARE(core.currentPath(), a);
        QStringList playlist;
        // Playlist filenames must be the bare URLs, with nothing of the headers attached.
        for (const QVariant &entry : core.property(QStringLiteral("playlist")).toList())
            playlist << entry.toMap().value(QStringLiteral("filename")).toString();
        QCOMPARE(playlist, (QStringList{a, b, c}));

        QTRY_VERIFY_WITH_TIMEOUT(!requestsFor(QStringLiteral("/dav/b.wav")).isEmpty(), 60000);
        const LoopbackHttpServer::Request second = requestsFor(QStringLiteral("/dav/b.wav")).first();
        QCOMPARE(second.headers.value("authorization"), QByteArray("Bearer ya29.token-value"));
        // The custom header given with a must not carry over to b.
        QVERIFY(!second.headers.contains("x-quenlark-test"));
        QTRY_VERIFY_WITH_TIMEOUT(!requestsFor(QStringLiteral("/open/c.wav")).isEmpty(), 60000);
        QVERIFY(!requestsFor(QStringLiteral("/open/c.wav")).first().headers.contains("authorization"));

        // Nothing of the credentials reached a log line.
        for (const QString &secret : {basic.value.mid(6), QStringLiteral("ya29"), QStringLiteral("Authorization")})
            QCOMPARE(log.count(secret), 0);
        core.shutdown();
    }

    // Each row pairs a header name and value that must be refused: a comma, line break, carriage
    // return or NUL in the value, or a name that is empty, non-ASCII or holds a colon or space.
    void headersLibmpvCannotCarryAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("comma in the value") << "Authorization" << "Bearer a,b";
        QTest::newRow("line feed") << "Authorization" << "Basic abc\nX-Injected: 1";
        QTest::newRow("carriage return") << "Authorization" << "Basic abc\r";
        QTest::newRow("NUL") << "Authorization" << QStringLiteral("Basic a") + QChar(0) + QStringLiteral("b");
        QTest::newRow("colon in the name") << "Authorization:" << "x";
        QTest::newRow("space in the name") << "Auth orization" << "x";
        QTest::newRow("empty name") << "" << "x";
        QTest::newRow("non-ASCII name") << "인증" << "x";
    }
    void headersLibmpvCannotCarryAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        const HttpHeader bad{name, value};
        QVERIFY(!HttpHeaderFields::isAcceptable(bad));
        // ok starts true so the check below proves that loadOption set it to false; one bad header
        // among good ones empties the whole option.
        bool ok = true;
        QCOMPARE(HttpHeaderFields::loadOption({HttpHeaderFields::bearerAuthorization(QStringLiteral("t")), bad}, &ok),
                 QString());
        QVERIFY(!ok);

        MpvCore core;
        QVERIFY(core.initialize(0));
        const QString url = server_.baseUrl().toString() + QStringLiteral("/dav/a.wav");
        quenlark::test::LogCapture log;
        QSignalSpy errors(&core, &MpvCore::errorOccurred);
        // A refused load must return false, emit exactly one error, add nothing to the playlist
        // and log the warning once.
        QVERIFY(!core.loadFile(url, false, {bad}));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(core.property(QStringLiteral("playlist")).toList().size(), 0);
        QCOMPARE(log.count(QStringLiteral("전달할 수 없는 HTTP 헤더")), 1);
        // Accepted ones go through.
        QVERIFY(core.loadFile(url, false, {HttpHeaderFields::bearerAuthorization(QStringLiteral("t"))}));
        QTRY_VERIFY_WITH_TIMEOUT(!requestsFor(QStringLiteral("/dav/a.wav")).isEmpty(), 60000);
        core.shutdown();
    }

    // The queue holds the headers for loading, but a saved playlist does not.
    void savedPlaylistsLeaveHeadersOut()
    {
        PlaybackQueue::Entry entry;
        // The entry is only saved and queued, never played, so this address is never requested.
        entry.url = QStringLiteral("https://dav.example/a.flac");
        entry.headers = {HttpHeaderFields::basicAuthorization(QStringLiteral("u"), QStringLiteral("secret-pass"))};
        // Saves and reloads by name: the URL survives the round trip while the headers are
        // dropped.
        QVERIFY(PlaybackQueue::savePlaylist(QStringLiteral("목록"), {entry}));
        const QList<PlaybackQueue::Entry> loaded = PlaybackQueue::loadSavedPlaylist(QStringLiteral("목록"));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.at(0).url, entry.url);
        QVERIFY(loaded.at(0).headers.isEmpty());
        // sync flushes the defaults store to disk so the raw file text can be searched, not only
        // what loadSavedPlaylist returns.
        QSettings defaults = SettingsStores::defaults();
        defaults.sync();
        QFile file(defaults.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        QVERIFY(!stored.contains(entry.headers.at(0).value.mid(6).toLatin1()));
        QVERIFY(!stored.contains("Authorization"));

        // The in-memory queue still hands back the headers unchanged, so only persistence drops
        // them.
        PlaybackQueue queue;
        queue.setQueue({entry}, 0);
        QCOMPARE(queue.currentEntry().headers, entry.headers);
    }
};

QUENLARK_TEST_MAIN(TestMpvLoadHeaders)
#include "tst_mpvloadheaders.moc"
