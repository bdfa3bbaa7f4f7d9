// The phone remote control of a real main window driving real libmpv on
// 127.0.0.1: the deferred start, the pairing token, commands and their checks,
// the status of the file playing, and a window with the remote switched off or
// without a running engine.
#include "app/MainWindow.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "online/RemoteControlServer.h"
#include "settings/SettingsDialog.h"
#include "support/FreePort.h"
#include "support/LogCapture.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/RawHttpExchange.h"
#include "support/SecretValues.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>


using quenlark::test::LogCapture;
using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;

namespace {

using Reply = quenlark::test::RawHttpReply;
using quenlark::test::rawHttpExchange;

Reply get(quint16 port, const QByteArray &target)
{
    return rawHttpExchange(port, {"GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"});
}

quint16 freePort()
{
    return quenlark::test::laterFreePort();
}

QString longClip()
{
    // 100 s so that a seek to 90.5 s lands inside the file.
    return MediaFixtures::make(
        QStringLiteral("remote-long.mp4"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=160x120:rate=4:duration=100"), QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-g"),
         QStringLiteral("8"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

// The window's remote control on a port of the test's, on 127.0.0.1 only.
void listenLocally(MainWindowFixture &fixture, quint16 port)
{
    fixture.window()->setRemotePort(port);
    fixture.window()->setRemoteAddress(QHostAddress::LocalHost);
}

void setRemoteEnabled(bool enabled)
{
    QSettings store = SettingsStores::player();
    SettingKeys::RemoteEnabled.write(store, enabled);
    store.sync();
}

} // namespace

class TestMainWindowRemote : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QSettings store = SettingsStores::player();
        store.clear();
        store.sync();
    }

    void drivesRealPlayback()
    {
        setRemoteEnabled(true);
        const quint16 port = freePort();
        QVERIFY(port != 0);
        LogCapture log;
        // The deferred step (a second after construction in the player) runs
        // as soon as the event loop does; the port is set before that.
        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        MainWindow *window = fixture.window();
        window->setRemotePort(port);
        window->setRemoteAddress(QHostAddress::LocalHost);
        QVERIFY(fixture.showAndWaitReady());

        QTRY_VERIFY_WITH_TIMEOUT(window->remoteServer() && window->remoteServer()->isListening(),
                                 quenlark::test::kEventPatienceMs);
        QCOMPARE(window->remoteServer()->port(), port);
        QCOMPARE(log.count(QStringLiteral("[Remote] HTTP 리모컨 서버 시작: 포트 %1").arg(port)), 1);
        // The token lives in the secret store, not in a settings file.
        const QString token = quenlark::test::readSecret(SecretStore::RemoteToken);
        QCOMPARE(token.size(), 64);
        QVERIFY(!SettingsStores::player().contains(QStringLiteral("remote/token")));
        const QByteArray t = "token=" + token.toLatin1();

        // A file name that needs escaping in JSON.
        const QString name = QStringLiteral("say \"hi\" \\ back\nline 한국어 🎵.mp4");
        const QString media = QDir::temp().filePath(name);
        QFile::remove(media);
        QVERIFY(QFile::copy(longClip(), media));
        QVERIFY(fixture.openAndWaitLoaded({media}));
        MpvCore *core = fixture.engine();

        QCOMPARE(get(port, "/api/pause?" + t).status, 200);
        QTRY_VERIFY(core->isPaused());

        struct Step
        {
            QByteArray target;
            int status;
            int volumeAfter;
        };
        const QList<Step> volumeSteps{
            {"/api/volume/250?" + t, 200, 200},
            {"/api/volume/-5?" + t, 200, 0},
            {"/api/volume/70?" + t, 200, 70},
            {"/api/volume/abc?" + t, 400, 70},
            {"/api/volume/100", 403, 70},
            {"/api/volume/100?token=0123456789abcdef", 403, 70},
            {"/api/volume/100?x=" + token.toLatin1(), 403, 70},
        };
        for (const Step &step : volumeSteps) {
            const Reply reply = get(port, step.target);
            QVERIFY2(reply.answered, step.target.constData());
            QCOMPARE(reply.status, step.status);
            QCOMPARE(reply.body, step.status == 200 ? QByteArray("{\"ok\":true}") : QByteArray("{\"ok\":false}"));
            QCOMPARE(reply.header("Content-Type"), QByteArray("application/json"));
            QTRY_COMPARE(core->volume(), step.volumeAfter);
        }

        Reply seek = get(port, "/api/seek/90.5?x=1&" + t);
        QCOMPARE(seek.status, 200);
        QTRY_VERIFY2(qAbs(core->position() - 90.5) < 0.3, qPrintable(QString::number(core->position())));
        QCOMPARE(get(port, "/api/seek/abc?" + t).status, 400);
        // Not sent to the start: a seek half a second back, asked for after
        // it, lands at 90.0 (libmpv runs requests in order, and a relative
        // seek adds to a pending absolute one).
        core->command({QStringLiteral("seek"), QStringLiteral("-0.5"), QStringLiteral("relative+exact")});
        QTRY_VERIFY2(qAbs(core->position() - 90.0) < 0.3, qPrintable(QString::number(core->position())));

        for (const QByteArray &target : {QByteArray("/"), QByteArray("/nowhere")}) {
            const Reply page = get(port, target);
            QCOMPARE(page.status, 200);
            QCOMPARE(page.header("Content-Type"), QByteArray("text/html; charset=utf-8"));
            QCOMPARE(page.body, RemoteControlServer::controlPage());
            QCOMPARE(page.header("Content-Length").toInt(), page.body.size());
        }
        // An /api/ path that names nothing is no page: the phone's script and
        // the user see that it failed.
        for (const QByteArray &target : {QByteArray("/api/PLAY?") + t, QByteArray("/api/stop?") + t}) {
            const Reply missing = get(port, target);
            QCOMPARE(missing.status, 404);
            QCOMPARE(missing.header("Content-Type"), QByteArray("application/json"));
            QCOMPARE(missing.body, QByteArray("{\"ok\":false}"));
        }
        // Only reading methods: a form posted from another page, or a HEAD
        // probe, drives nothing.
        for (const QByteArray &method : {QByteArray("POST"), QByteArray("PUT"), QByteArray("HEAD")}) {
            const Reply refused = rawHttpExchange(
                port, {method + " /api/play?" + t + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n"});
            QCOMPARE(refused.status, 405);
            QVERIFY(!refused.header("Allow").isEmpty());
        }
        QVERIFY(core->isPaused()); // none of them was a command

        // The status, asked in two writes that split the request line.
        const Reply status =
            rawHttpExchange(port, {"GET /api/sta", "tus?" + t + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"});
        QCOMPARE(status.status, 200);
        QCOMPARE(status.header("Content-Length").toInt(), status.body.size());
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(status.body, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(object.value(QStringLiteral("title")).toString(), name);
        QCOMPARE(object.value(QStringLiteral("paused")).toBool(false), true);
        QCOMPARE(object.value(QStringLiteral("vol")).toInt(), 70);
        QVERIFY(qAbs(object.value(QStringLiteral("pos")).toDouble() - 90.0) < 0.35);
        QVERIFY(qAbs(object.value(QStringLiteral("dur")).toDouble() - 100.0) < 0.6);

        QCOMPARE(get(port, "/api/toggle?" + t).status, 200);
        QTRY_VERIFY(!core->isPaused());
        QCOMPARE(get(port, "/api/pause?" + t).status, 200);
        QTRY_VERIFY(core->isPaused());

        // A second start keeps the one server.
        RemoteControlServer *first = window->remoteServer();
        window->startRemoteServer();
        QCOMPARE(window->remoteServer(), first);
        QCOMPARE(window->findChildren<RemoteControlServer *>().size(), 1);
        QCOMPARE(log.count(QStringLiteral("[Remote] HTTP 리모컨 서버 시작")), 1);
        QCOMPARE(get(port, "/api/play?" + t).status, 200);

        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(token), qPrintable(line));
        fixture.destroy();
        QFile::remove(media);
    }

    void disabledRemoteRefusesConnections()
    {
        setRemoteEnabled(false);
        const quint16 port = freePort();
        QVERIFY(port != 0);
        MainWindowFixture fixture;
        listenLocally(fixture, port);
        fixture.window()->startRemoteServer(); // the deferred step, run now
        QVERIFY(!fixture.window()->remoteServer());
        QVERIFY(fixture.window()->findChildren<RemoteControlServer *>().isEmpty());
        QVERIFY(!SettingsStores::player().contains(QStringLiteral("remote/token")));

        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!socket.waitForConnected(3000));
        QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
    }

    void withoutEngineNothingIsDone()
    {
        setRemoteEnabled(true);
        const quint16 port = freePort();
        QVERIFY(port != 0);
        MainWindowFixture fixture; // never shown: the engine is not initialised
        fixture.window()->setRemotePort(port);
        fixture.window()->setRemoteAddress(QHostAddress::LocalHost);
        fixture.window()->startRemoteServer();
        QTRY_VERIFY(fixture.window()->remoteServer() && fixture.window()->remoteServer()->isListening());
        const QByteArray t = "token=" + quenlark::test::readSecret(SecretStore::RemoteToken).toLatin1();

        QCOMPARE(get(port, "/api/toggle?" + t).status, 503);
        const Reply volume = get(port, "/api/volume/50?" + t);
        QCOMPARE(volume.status, 503);
        QCOMPARE(volume.body, QByteArray("{\"ok\":false}"));
        QCOMPARE(get(port, "/api/volume/abc?" + t).status, 400);
        QCOMPARE(get(port, "/api/toggle").status, 403);

        const Reply status = get(port, "/api/status?" + t);
        QCOMPARE(status.status, 200);
        const QJsonObject object = QJsonDocument::fromJson(status.body).object();
        QCOMPARE(object.value(QStringLiteral("pos")).toDouble(-1), 0.0);
        QCOMPARE(object.value(QStringLiteral("dur")).toDouble(-1), 0.0);
        QCOMPARE(object.value(QStringLiteral("paused")).toBool(false), true);
        QCOMPARE(object.value(QStringLiteral("vol")).toInt(-1), 0);
        QCOMPARE(object.value(QStringLiteral("title")).toString(QStringLiteral("x")), QString());
    }

    // Applying the settings starts and stops the server at once, and the
    // settings page says what the server does.
    void applyingTheSettingStartsAndStopsTheServer()
    {
        setRemoteEnabled(false);
        const quint16 port = freePort();
        QVERIFY(port != 0);
        MainWindowFixture fixture;
        listenLocally(fixture, port);
        fixture.window()->startRemoteServer(); // the start-up step: off
        QVERIFY(!fixture.window()->remoteServer());

        // Through the settings dialog, as the user does: tick, Apply, untick, Apply.
        QStringList states;
        bool listeningAfterOn = false;
        bool refusedAfterOff = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<SettingsDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll.stop();
            auto *remote = dialog->findChild<QCheckBox *>();
            for (QCheckBox *check : dialog->findChildren<QCheckBox *>())
                if (check->text() == QStringLiteral("리모컨 서버 활성화 (포트 7373)"))
                    remote = check;
            auto *state = dialog->findChild<QLabel *>(QStringLiteral("settingsRemoteState"));
            auto *apply = dialog->findChild<QPushButton *>(QStringLiteral("btnApply"));
            states << state->text();
            remote->setChecked(true);
            apply->click();
            // The server listens once its pairing token has come from the
            // secret store (at once when it came before).
            (void)QTest::qWaitFor([&] { return state->text() != states.first(); }, quenlark::test::kEventPatienceMs);
            states << state->text();
            const QByteArray token = quenlark::test::readSecret(SecretStore::RemoteToken).toUtf8();
            listeningAfterOn = get(port, "/api/status?token=" + token).status == 200;
            remote->setChecked(false);
            apply->click();
            states << state->text();
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            refusedAfterOff = !socket.waitForConnected(3000);
            dialog->reject();
        });
        poll.start(20);
        fixture.window()->onSettingsRequested();
        QCOMPARE(states, (QStringList{QStringLiteral("리모컨 서버 꺼짐"),
                                      QStringLiteral("● 리모컨 서버 실행 중: 위 주소로 접속하세요."),
                                      QStringLiteral("리모컨 서버 꺼짐")}));
        QVERIFY(listeningAfterOn);
        QVERIFY(refusedAfterOff);
        QVERIFY(!fixture.window()->remoteServer());

        // A port taken by another program is said, and tried again at the next Apply.
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost, port));
        setRemoteEnabled(true);
        fixture.window()->applyRemoteSetting();
        QVERIFY(fixture.window()->remoteServer() && !fixture.window()->remoteServer()->isListening());
        squatter.close();
        fixture.window()->applyRemoteSetting();
        QVERIFY(fixture.window()->remoteServer() && fixture.window()->remoteServer()->isListening());
    }

    void portInUseLeavesAnIdleServer()
    {
        setRemoteEnabled(true);
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
        MainWindowFixture fixture;
        fixture.window()->setRemotePort(squatter.serverPort());
        fixture.window()->setRemoteAddress(QHostAddress::LocalHost);
        LogCapture log;
        fixture.window()->startRemoteServer();
        fixture.window()->startRemoteServer(); // while the token is read: no second server
        QTRY_VERIFY(fixture.window()->remoteServer());
        QVERIFY(!fixture.window()->remoteServer()->isListening());
        QCOMPARE(log.count(QStringLiteral("[Remote]")), 0);
        fixture.window()->startRemoteServer(); // no retry, no second server
        QCOMPARE(fixture.window()->findChildren<RemoteControlServer *>().size(), 1);
    }
};

QUENLARK_TEST_MAIN(TestMainWindowRemote)
#include "tst_mainwindowremote.moc"
