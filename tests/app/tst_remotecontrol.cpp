// The phone remote control over real sockets on 127.0.0.1: pairing, routing,
// argument parsing and the exact response format.
#include "app/RemoteControlServer.h"
#include "engine/SettingsStores.h"
#include "support/TestEnv.h"

#include <QSignalSpy>
#include <QTcpSocket>

#include <sys/stat.h>

class TestRemoteControl : public QObject
{
    Q_OBJECT

    struct Reply
    {
        // Stays 0 when the connection failed, so any status comparison then fails.
        int status = 0;
        QByteArray headers;
        QByteArray body;
    };

    // Sends one request and collects the whole answer (the server closes).
    Reply send(RemoteControlServer &server, const QByteArray &request, bool split = false)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        // An unreachable server gives an empty Reply within 3 s instead of hanging the case.
        if (!socket.waitForConnected(3000))
            return {};
        // The first 10 bytes go out alone and the rest 50 ms later, so the server gets the request
        // in at least two reads and must keep what it has until the request is whole.
        if (split) {
            socket.write(request.left(10));
            socket.flush();
            QTest::qWait(50);
            socket.write(request.mid(10));
        } else {
            socket.write(request);
        }
        socket.flush();
        QByteArray all;
        QElapsedTimer clock;
        clock.start();
        // The end of the answer is known only by the server closing the socket, so the loop reads
        // until the state leaves ConnectedState or 5 s pass.
        while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 5000) {
            QTest::qWait(10);
            all += socket.readAll();
        }
        // Bytes that arrived together with the close are picked up here.
        all += socket.readAll();
        Reply reply;
        // The blank line separates the headers from the body; the 4 skipped bytes are the CR LF CR
        // LF itself.
        const qsizetype split2 = all.indexOf("\r\n\r\n");
        reply.headers = all.left(split2);
        reply.body = all.mid(split2 + 4);
        // In "HTTP/1.1 403 Forbidden" bytes 9 to 11 are "403", which toInt turns into 403.
        reply.status = all.mid(9, 3).toInt();
        return reply;
    }

    static QByteArray get(const QByteArray &target, const QString &token = {})
    {
        // The token follows an unrelated cookie, so the server has to pick qltoken out of several
        // pairs.
        QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!token.isEmpty())
            request += "Cookie: other=1; qltoken=" + token.toLatin1() + "\r\n";
        return request + "\r\n";
    }

    // Pairs a device through the real flow and returns its token.
    QString pair(RemoteControlServer &server)
    {
        QSignalSpy asked(&server, &RemoteControlServer::pairingRequested);
        const Reply request = send(server, get("/pair/request"));
        // Exactly one pairingRequested is expected; none or several give an empty token, which
        // callers check.
        if (asked.count() != 1)
            return {};
        // The signal's first argument is the request id that approvePairing and /pair/status both
        // take.
        const QString id = asked.first().at(0).toString();
        server.approvePairing(id);
        const Reply status = send(server, get("/pair/status?id=" + id.toLatin1()));
        // The token is read from the response headers: the text after "qltoken=" up to the first
        // ';', so "qltoken=ab12; ..." gives "ab12".
        const qsizetype at = status.headers.indexOf("qltoken=");
        if (at < 0)
            return {};
        return QString::fromLatin1(status.headers.mid(at + 8).split(';').first());
    }

private Q_SLOTS:
    // Paired devices are kept in the player store, so clearing it stops one case's pairing from
    // carrying into the next.
    void init() { SettingsStores::player().clear(); }

    void unpairedDevicesCannotControl()
    {
        RemoteControlServer server;
        QVERIFY(server.listen(0, QHostAddress::LocalHost));
        QSignalSpy commands(&server, &RemoteControlServer::commandReceived);
        const Reply api = send(server, get("/api/toggle"));
        QCOMPARE(api.status, 403);
        QVERIFY(api.body.contains("페어링 필요"));
        // A well-formed token that was never paired is refused like no token, and neither refusal
        // emits a command.
        const Reply forged = send(server, get("/api/toggle", QStringLiteral("0123456789abcdef")));
        QCOMPARE(forged.status, 403);
        QCOMPARE(commands.count(), 0);
        // The root page answers unpaired devices too, but only with the pairing prompt and without
        // the control links.
        const Reply page = send(server, get("/"));
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("PC에서 이 기기의 연결을 허용해 주세요."));
        QVERIFY(!page.body.contains("/api/toggle"));
    }

    void rejectedPairingGivesNothing()
    {
        RemoteControlServer server;
        QVERIFY(server.listen(0, QHostAddress::LocalHost));
        QSignalSpy asked(&server, &RemoteControlServer::pairingRequested);
        send(server, get("/pair/request"));
        send(server, get("/pair/request")); // a second ask reuses the waiting request
        QCOMPARE(asked.count(), 1);
        const QString id = asked.first().at(0).toString();
        // The signal's second argument is the address the request came from.
        QCOMPARE(asked.first().at(1).toString(), QStringLiteral("127.0.0.1"));
        QVERIFY(send(server, get("/pair/status?id=" + id.toLatin1())).body.contains("waiting"));
        server.rejectPairing(id);
        const Reply status = send(server, get("/pair/status?id=" + id.toLatin1()));
        QVERIFY(status.body.contains("rejected"));
        // A rejected request sets no cookie and leaves the remembered device list empty.
        QVERIFY(!status.headers.contains("Set-Cookie"));
        QVERIFY(SettingsStores::player().value(QStringLiteral("remote/paired_devices")).toStringList().isEmpty());
    }

    void pairedDeviceDrivesPlayback_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("command");
        QTest::addColumn<double>("argument");
        QTest::newRow("play") << QByteArray("/api/play") << int(RemoteControlServer::Command::Play) << 0.0;
        QTest::newRow("pause") << QByteArray("/api/pause") << int(RemoteControlServer::Command::Pause) << 0.0;
        QTest::newRow("toggle") << QByteArray("/api/toggle") << int(RemoteControlServer::Command::Toggle) << 0.0;
        QTest::newRow("next") << QByteArray("/api/next") << int(RemoteControlServer::Command::Next) << 0.0;
        QTest::newRow("prev") << QByteArray("/api/prev") << int(RemoteControlServer::Command::Prev) << 0.0;
        // Text after the number, here a query, is dropped: "/api/seek/90.5?x=1" still gives 90.5.
        QTest::newRow("seek with query") << QByteArray("/api/seek/90.5?x=1") << int(RemoteControlServer::Command::Seek) << 90.5;
        QTest::newRow("seek not a number") << QByteArray("/api/seek/abc") << int(RemoteControlServer::Command::Seek) << 0.0;
        // The volume argument is clamped to 0–200, so 250 arrives as 200 and -5 as 0; text that is
        // not a number gives 0, as "seek/abc" does.
        QTest::newRow("volume above") << QByteArray("/api/volume/250") << int(RemoteControlServer::Command::Volume) << 200.0;
        QTest::newRow("volume negative") << QByteArray("/api/volume/-5") << int(RemoteControlServer::Command::Volume) << 0.0;
        QTest::newRow("volume text") << QByteArray("/api/volume/abc") << int(RemoteControlServer::Command::Volume) << 0.0;
        QTest::newRow("volume 70") << QByteArray("/api/volume/70") << int(RemoteControlServer::Command::Volume) << 70.0;
    }

    void pairedDeviceDrivesPlayback()
    {
        QFETCH(QByteArray, target);
        QFETCH(int, command);
        QFETCH(double, argument);
        RemoteControlServer server;
        QVERIFY(server.listen(0, QHostAddress::LocalHost));
        const QString token = pair(server);
        QVERIFY(!token.isEmpty());
        QSignalSpy commands(&server, &RemoteControlServer::commandReceived);
        // Sent in two pieces so each route is also checked against a request that arrives split.
        const Reply reply = send(server, get(target, token), /*split=*/true);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("{\"ok\":true}"));
        QCOMPARE(commands.count(), 1);
        // The enum comes back in a QVariant; comparing as int matches the table's int column.
        QCOMPARE(int(commands.first().at(0).value<RemoteControlServer::Command>()), command);
        QCOMPARE(commands.first().at(1).toDouble(), argument);
    }

    void pairingIsRememberedHashedAndPrivate()
    {
        QString token;
        {
            RemoteControlServer server;
            QVERIFY(server.listen(0, QHostAddress::LocalHost));
            token = pair(server);
        }
        // The first server is already destroyed here, so what is checked is what it left in the
        // store.
        QSettings store = SettingsStores::player();
        const QStringList hashes = store.value(QStringLiteral("remote/paired_devices")).toStringList();
        QCOMPARE(hashes.size(), 1);
        // What is stored does not contain the token's text, so the store alone does not give a
        // usable token.
        QVERIFY(!hashes.first().contains(token));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(store.fileName()).constData(), &st), 0);
        // 0600 means only the owner may read or write the file that holds the hashes.
        QCOMPARE(int(st.st_mode & 0777), 0600);

        RemoteControlServer again; // a later run still knows the device
        QVERIFY(again.listen(0, QHostAddress::LocalHost));
        QVERIFY(again.isPaired(token));
        // A Bearer header instead of the cookie, and no Host line, is also accepted as proof of
        // pairing.
        QByteArray bearer = "GET /api/status HTTP/1.1\r\nAuthorization: Bearer " + token.toLatin1() + "\r\n\r\n";
        QCOMPARE(send(again, bearer).status, 200);
    }

    void statusAndPageFormat()
    {
        RemoteControlServer server;
        QVERIFY(server.listen(0, QHostAddress::LocalHost));
        server.setStatusProvider([] {
            RemoteControlServer::Status s;
            s.position = 12.34;
            s.duration = 60;
            s.paused = false;
            s.volume = 85;
            s.title = QStringLiteral("say \"hi\".mkv");
            return s;
        });
        const QString token = pair(server);
        const Reply status = send(server, get("/api/status", token));
        // The expected body rounds the position to one decimal (12.34 to 12.3), prints the
        // duration 60 as 60.0, keeps the volume whole and turns the title's double quotes into
        // single ones.
        QCOMPARE(status.body, QByteArray("{\"pos\":12.3,\"dur\":60.0,\"paused\":false,\"vol\":85,\"title\":\"say 'hi'.mkv\"}"));
        QVERIFY(status.headers.startsWith("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "));
        QVERIFY(status.headers.contains("Access-Control-Allow-Origin: *\r\nConnection: close"));

        // "/api/PLAY" in capitals is answered with the HTML remote page, not taken as the play
        // command.
        const Reply page = send(server, get("/api/PLAY", token));
        QVERIFY(page.headers.contains("Content-Type: text/html; charset=utf-8"));
        QVERIFY(page.body.contains("<title>푸레담솔 리모컨</title>"));
        QVERIFY(page.body.contains("/api/volume/130"));
        // The length counts UTF-8 bytes of the Korean text and emoji.
        QVERIFY(page.headers.contains("Content-Length: " + QByteArray::number(page.body.size())));
        // More UTF-8 bytes than UTF-16 units proves the page has non-ASCII text, so a length
        // counted in characters would have been too short.
        QVERIFY(page.body.size() > QString::fromUtf8(page.body).size());
    }

    void responseFormat()
    {
        // response() is static and needs no server; "ok" gives Content-Length 2.
        QCOMPARE(RemoteControlServer::response("application/json", "ok"),
                 QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                            "Access-Control-Allow-Origin: *\r\nConnection: close\r\n\r\nok"));
    }
};

QUENLARK_TEST_MAIN(TestRemoteControl)
#include "tst_remotecontrol.moc"
