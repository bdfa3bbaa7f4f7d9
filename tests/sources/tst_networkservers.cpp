// The network page against real servers on 127.0.0.1: a private Samba server
// (smbd with its own configuration, port and state folders) whose guest share
// libmpv plays from, whose private share refuses the wrong password and whose
// connections the test drops midway, and rclone's WebDAV server with Basic
// authentication, browsed by the page and played through the real main window.
#include "app/MainWindow.h"
#include "app/WindowTestMedia.h"
#include "engine/MpvCore.h"
#include "engine/PlaybackQueue.h"
#include "online/SMTCManager.h"
#include "player/OsdWidget.h"
#include "sources/NetworkBrowserWidget.h"
#include "sources/WebDavListing.h"
#include "support/FileBytes.h"
#include "support/HeadlessEngine.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackPorts.h"
#include "support/MainWindowFixture.h"
#include "support/MeasureCounter.h"
#include "support/MediaFixtures.h"
#include "support/PrivateBus.h"
#include "support/PrivateSamba.h"
#include "support/TestEnv.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMenu>

#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>


using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::PrivateSamba;
using quenlark::test::WindowTestMedia;

namespace {

const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("p@ss:w rd");

// Whether a shared library of that file name is loaded in this process.
bool libraryLoaded(const char *fileName)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QByteArray("/") + fileName);
}

// A server process the test started, stopped when the test ends.
struct ServerProcess
{
    QProcess process;
    ~ServerProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(quenlark::test::kEventPatienceMs))
                process.kill();
            process.waitForFinished(quenlark::test::kEventPatienceMs);
        }
    }
};

// Starts rclone's WebDAV server with Basic authentication on the "media"
// folder of `root` (its configuration file beside it), on a free port;
// empty on success, else why not. *base is the server's address.
QString serveWebDav(ServerProcess &server, const QDir &root, QString *base)
{
    const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
    if (rclone.isEmpty())
        return QStringLiteral("rclone is missing");
    const quint16 port = quenlark::test::freeLoopbackPort();
    if (!port)
        return QStringLiteral("no free port");
    *base = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    const QString folder = root.filePath(QStringLiteral("media"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RCLONE_CONFIG"), root.filePath(QStringLiteral("rclone.conf")));
    server.process.setProcessEnvironment(env);
    server.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.process.start(rclone, {QStringLiteral("serve"), QStringLiteral("webdav"), folder, QStringLiteral("--addr"),
                                  QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--user"), kUser,
                                  QStringLiteral("--pass"), kPassword});
    if (!server.process.waitForStarted(quenlark::test::kEventPatienceMs))
        return QStringLiteral("rclone did not start");
    QElapsedTimer waited;
    waited.start();
    while (!quenlark::test::acceptsConnections(port) && server.process.state() == QProcess::Running
           && waited.elapsed() < quenlark::test::kEventPatienceMs)
        QTest::qWait(20);
    return server.process.state() == QProcess::Running && quenlark::test::acceptsConnections(port)
        ? QString()
        : QStringLiteral("rclone stopped at start");
}

bool copyInto(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

template <typename T>
T *child(QWidget &page, const char *name)
{
    return page.findChild<T *>(QString::fromLatin1(name));
}

// Fills the page's WebDAV form and presses 연결.
void connectWebDav(NetworkBrowserWidget &page, const QString &base)
{
    child<QLineEdit>(page, "webDavUrlEdit")->setText(base);
    child<QLineEdit>(page, "webDavUserEdit")->setText(kUser);
    child<QLineEdit>(page, "webDavPassEdit")->setText(kPassword);
    for (QPushButton *button : page.findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("🔗  연결"))
            button->click();
    }
}

// The main window's network page, connected to the WebDAV server at
// `base`: its file list once it says it found `count` files, else null.
QListWidget *listedWebDav(MainWindowFixture &fixture, const QString &base, int count)
{
    fixture.showToolPage(QStringLiteral("네트워크"));
    auto *page = fixture.window()->findChild<NetworkBrowserWidget *>();
    if (!page)
        return nullptr;
    connectWebDav(*page, base);
    auto *status = child<QLabel>(*page, "webDavStatusLabel");
    const QString found = QStringLiteral("파일 %1개 발견").arg(count);
    if (!QTest::qWaitFor([&] { return status->text() == found; }, quenlark::test::kEventPatienceMs)) {
        qWarning() << "[Test] the page says" << status->text();
        return nullptr;
    }
    return child<QListWidget>(*page, "webDavFileList");
}

// Two minutes of small video: far more than libmpv reads ahead, so a server
// that goes away midway is met while the file plays.
QString longClip()
{
    return MediaFixtures::make(QStringLiteral("share-long-120s.mp4"),
                               {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc2=size=160x120:rate=25:duration=120"), QStringLiteral("-f"),
                                QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=frequency=440:duration=120"), QStringLiteral("-c:v"),
                                QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                                QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-pix_fmt"),
                                QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                                QStringLiteral("-shortest")});
}

// The desktop's media controls as a client reads them: the player's
// PlaybackStatus on the session bus (asked without blocking the loop the
// player answers on).
QString mprisStatus(const QString &service)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus");
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(get));
    if (!watcher.isFinished()) {
        QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
        finished.wait(quenlark::test::kEventPatienceMs);
    }
    const QDBusMessage reply = watcher.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
}

} // namespace

class TestNetworkServers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        quenlark::test::clearPlayerStores();
    }

    void sambaSharePlaysToItsEnd()
    {
        PrivateSamba samba;
        QString why;
        QVERIFY2(samba.start(&why), qPrintable(why));
        QVERIFY(samba.add(MediaFixtures::clip(), QStringLiteral("clip one.mp4")));
        const quint16 port = samba.port();

        // The page's path form, as the user types it, through the real engine.
        quenlark::test::useHeadlessVideo();
        MpvCore core;
        QVERIFY(core.initialize(0));
        NetworkBrowserWidget page(&core);
        connect(&page, &NetworkBrowserWidget::openFileRequested, &core,
                [&core](const QString &path) { core.loadFile(path); });
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        QSignalSpy failed(&core, &MpvCore::loadFailed);
        QSignalSpy ended(&core, &MpvCore::playbackEnded);
        const QString address = QStringLiteral("smb://127.0.0.1:%1/share/clip one.mp4").arg(port);
        // Samba's client libraries come in with the first share opened, not
        // with the player.
        QVERIFY(!libraryLoaded("libsmbclient.so"));
        child<QLineEdit>(page, "smbPathEdit")->setText(QStringLiteral("\\\\127.0.0.1:%1\\share\\clip one.mp4").arg(port));
        page.onSmbConnect();
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs) || !loaded.isEmpty());
        QCOMPARE(loaded.constFirst().at(0).toString(), address);
        QCOMPARE(core.currentPath(), address);
        QVERIFY(libraryLoaded("libsmbclient.so"));
        QVERIFY(ended.wait(quenlark::test::kEventPatienceMs) || !ended.isEmpty());
        QVERIFY(failed.isEmpty());
        QVERIFY(qAbs(core.property(QStringLiteral("duration")).toDouble() - 2.0) < 0.2
                || core.duration() == 0.0); // read after the end, when libmpv may have let go

        // A file that is not on the share fails as a load, not silently.
        core.loadFile(QStringLiteral("smb://127.0.0.1:%1/share/missing.mp4").arg(port));
        QVERIFY(failed.wait(quenlark::test::kEventPatienceMs) || !failed.isEmpty());
    }

    // What the user is told when a share's file cannot be opened: the reason
    // the server gave, not only that it could not be opened.
    void aShareSaysWhyItRefused_data()
    {
        QTest::addColumn<QString>("share");
        QTest::addColumn<QString>("userInfo");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason"); // empty: it plays
        const QString refused = QStringLiteral("접근이 거부됨: 사용자 이름과 비밀번호를 확인하세요");
        const QString account = PrivateSamba::account();
        QTest::newRow("right password") << QStringLiteral("private")
                                        << account + QLatin1Char(':')
                                               + QString::fromLatin1(QUrl::toPercentEncoding(PrivateSamba::password()))
                                        << QStringLiteral("clip.mp4") << QString();
        QTest::newRow("wrong password") << QStringLiteral("private") << account + QStringLiteral(":wrong")
                                        << QStringLiteral("clip.mp4") << refused;
        QTest::newRow("guest on a private share") << QStringLiteral("private") << QString()
                                                  << QStringLiteral("clip.mp4") << refused;
        QTest::newRow("no such file") << QStringLiteral("share") << QString() << QStringLiteral("missing.mp4")
                                      << QStringLiteral("공유 폴더에 파일이 없음");
    }

    void aShareSaysWhyItRefused()
    {
        QFETCH(QString, share);
        QFETCH(QString, userInfo);
        QFETCH(QString, name);
        QFETCH(QString, reason);
        PrivateSamba samba;
        QString why;
        QVERIFY2(samba.start(&why), qPrintable(why));
        QVERIFY(samba.add(MediaFixtures::clip(), QStringLiteral("clip.mp4")));
        quenlark::test::useHeadlessVideo();
        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        QSignalSpy failed(&core, &MpvCore::loadFailed);
        QSignalSpy told(&core, &MpvCore::errorOccurred);
        core.loadFile(samba.address(share, name, userInfo));
        QTRY_VERIFY(!loaded.isEmpty() || !failed.isEmpty());
        if (reason.isEmpty()) {
            QVERIFY(failed.isEmpty());
            return;
        }
        QCOMPARE(failed.constFirst().at(1).toString(), reason);
        QTRY_VERIFY(!told.isEmpty());
        const QString notice = told.constLast().at(0).toString();
        QVERIFY2(notice.contains(reason), qPrintable(notice));
        // The notice names the file, never the password in its address.
        QVERIFY(notice.contains(name));
        QVERIFY(!notice.contains(QStringLiteral("wrong")) && !notice.contains(PrivateSamba::password()));
    }

    // The server goes away while a file plays: libmpv reads that as the end
    // of the file, but the file was not played to its end. The user is told,
    // and the player (the desktop's media controls too) stops.
    void aShareLostMidPlayStops()
    {
        quenlark::test::PrivateBus bus;
        if (bus.address().isEmpty())
            QSKIP("no dbus-daemon to run a private bus");
        // The window's media controls join this test's own bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        const QString clip = longClip();
        QVERIFY(!clip.isEmpty());
        PrivateSamba samba;
        QString why;
        QVERIFY2(samba.start(&why), qPrintable(why));
        QVERIFY(samba.add(clip, QStringLiteral("long.mp4")));

        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        auto *controls = window->findChild<SMTCManager *>();
        QVERIFY(controls);
        QTRY_VERIFY(controls->isInitialized());
        MpvCore *core = fixture.engine();
        QSignalSpy started(core, &MpvCore::playbackStarted);
        QSignalSpy failed(core, &MpvCore::loadFailed);
        QSignalSpy ended(core, &MpvCore::playbackEnded);
        const QString address = samba.address(QStringLiteral("share"), QStringLiteral("long.mp4"));
        window->openFiles({address});
        QTRY_VERIFY(!started.isEmpty());
        QTRY_COMPARE(mprisStatus(controls->serviceName()), QStringLiteral("Playing"));
        QTRY_VERIFY(core->position() > 0.2);

        QVERIFY(samba.dropConnections() > 0);
        QVERIFY(failed.wait(quenlark::test::kEventPatienceMs) || !failed.isEmpty());
        QCOMPARE(failed.constFirst().at(0).toString(), address);
        QCOMPARE(failed.constFirst().at(1).toString(), QStringLiteral("네트워크 연결이 끊김"));
        QVERIFY(ended.isEmpty());
        QCOMPARE(window->findChild<OsdWidget *>()->text(),
                 QStringLiteral("네트워크 파일과의 연결이 끊겨 재생을 멈췄습니다: long.mp4"));
        QTRY_COMPARE(mprisStatus(controls->serviceName()), QStringLiteral("Stopped"));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // A found subtitle is saved beside its video, which a file on a share
    // does not offer: the menu entry says so instead of doing nothing.
    void subtitleSearchExplainsAShare()
    {
        PrivateSamba samba;
        QString why;
        QVERIFY2(samba.start(&why), qPrintable(why));
        QVERIFY(samba.add(MediaFixtures::clip(), QStringLiteral("clip.mp4")));
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.openAndWaitLoaded({samba.address(QStringLiteral("share"), QStringLiteral("clip.mp4"))}));
        const std::unique_ptr<QMenu> menu(fixture.window()->buildContextMenu());
        QMenu *subtitles = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->menu() && action->text() == QStringLiteral("자막"))
                subtitles = action->menu();
        }
        QVERIFY(subtitles);
        QAction *search = subtitles->actions().constFirst();
        QCOMPARE(search->text(), QStringLiteral("자막 자동 검색 (OpenSubtitles)"));
        QVERIFY(!search->isEnabled());
        QCOMPARE(search->toolTip(), QStringLiteral("네트워크 주소의 파일은 자막을 영상 옆에 저장할 수 없어 자동 검색을 쓸 수 없습니다"));
        QVERIFY(subtitles->toolTipsVisible());
    }

    void webDavServerBrowsedAndPlayed()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QDir dir(root.path());
        QVERIFY(dir.mkpath(QStringLiteral("media")));
        // Long enough to be still playing when it is looked at, however busy
        // the machine: a file that ended leaves nothing playing to check.
        const QString matroska = WindowTestMedia::longWithChapters();
        QVERIFY(!matroska.isEmpty());
        const QString film = MediaFixtures::make(
            QStringLiteral("webdav-long.mp4"),
            {QStringLiteral("-i"), matroska, QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"),
             QStringLiteral("0:a"), QStringLiteral("-c"), QStringLiteral("copy")});
        QVERIFY(!film.isEmpty());
        QVERIFY(copyInto(film, dir.filePath(QStringLiteral("media/a b.mp4"))));
        QVERIFY(copyInto(matroska, dir.filePath(QStringLiteral("media/한글.mkv"))));
        QFile notes(dir.filePath(QStringLiteral("media/notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not media");
        notes.close();
        ServerProcess server;
        QString base;
        const QString why = serveWebDav(server, dir, &base);
        QVERIFY2(why.isEmpty(), qPrintable(why));

        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        QListWidget *files = listedWebDav(fixture, base, 2);
        QVERIFY(files);
        QStringList names;
        for (int i = 0; i < files->count(); ++i)
            names << files->item(i)->text().section(QStringLiteral("  "), 1);
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("a b.mp4"), QStringLiteral("한글.mkv")}));

        MpvCore *core = fixture.engine();
        for (int i = 0; i < files->count(); ++i) {
            const QString name = files->item(i)->text().section(QStringLiteral("  "), 1);
            const QString expected = base + QString::fromLatin1(QUrl::toPercentEncoding(name));
            QSignalSpy started(core, &MpvCore::playbackStarted);
            QSignalSpy failed(core, &MpvCore::loadFailed);
            Q_EMIT files->itemDoubleClicked(files->item(i));
            QTRY_VERIFY(!started.isEmpty() || !failed.isEmpty());
            QVERIFY2(failed.isEmpty(), qPrintable(name));
            QCOMPARE(core->currentPath(), expected);
            // No credential in what libmpv, the queue or the title know.
            const QString path = core->property(QStringLiteral("path")).toString();
            QVERIFY(!path.contains(kUser) && !path.contains(QStringLiteral("p%40ss")));
            for (const PlaybackQueue::Entry &entry : window->queue()->entries()) {
                QVERIFY(!entry.url.contains(kUser));
                QCOMPARE(entry.url, expected);
                // The server's authorisation travels with this entry as a header.
                QCOMPARE(entry.headers, (HttpHeaders{HttpHeaderFields::basicAuthorization(kUser, kPassword)}));
            }
            QVERIFY(!window->windowTitle().contains(kUser));
            // The title reads the file's name as written, not percent-encoded.
            QTRY_COMPARE(window->windowTitle(), QStringLiteral("푸레담솔 — %1").arg(name));
        }

        // Without the header rclone refuses the file: the header is what let it in.
        QSignalSpy failed(core, &MpvCore::loadFailed);
        core->loadFile(base + QStringLiteral("a%20b.mp4"));
        QVERIFY(failed.wait(quenlark::test::kEventPatienceMs) || !failed.isEmpty());
    }

    // A file on the WebDAV server, named like a film, that is an HLS list of
    // segments on another server (a shared folder holds what others put
    // there). Played from the page, it does not play and the notice says
    // why; the other server never gets the WebDAV login. The server's own
    // films still play.
    void aWebDavListNamingAnotherServerDoesNotGetTheLogin()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QDir dir(root.path());
        QVERIFY(dir.mkpath(QStringLiteral("media")));
        const QString hls = MediaFixtures::segmented(QStringLiteral("hls"));
        QVERIFY(!hls.isEmpty());
        quenlark::test::LoopbackHttpServer other;
        QVERIFY(other.start(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        other.serveFolder(QStringLiteral("/seg/"), hls);
        const QByteArray list = quenlark::test::readAll(hls + QStringLiteral("/index.m3u8"))
                                    .replace("\nseg", "\n" + other.baseUrl().toEncoded() + "/seg/seg");
        QVERIFY(list.contains("127.0.0.2"));
        QVERIFY(quenlark::test::writeFile(dir.filePath(QStringLiteral("media/film.mp4")), list));
        QVERIFY(copyInto(MediaFixtures::clip(), dir.filePath(QStringLiteral("media/real.mp4"))));
        ServerProcess server;
        QString base;
        const QString why = serveWebDav(server, dir, &base);
        QVERIFY2(why.isEmpty(), qPrintable(why));

        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        QVERIFY(fixture.showAndWaitReady());
        QListWidget *files = listedWebDav(fixture, base, 2);
        QVERIFY(files);
        const auto row = [files](const QString &name) {
            for (int i = 0; i < files->count(); ++i) {
                if (files->item(i)->text().endsWith(QStringLiteral("  ") + name))
                    return files->item(i);
            }
            return static_cast<QListWidgetItem *>(nullptr);
        };
        QVERIFY(row(QStringLiteral("film.mp4")) && row(QStringLiteral("real.mp4")));

        MpvCore *core = fixture.engine();
        QSignalSpy failed(core, &MpvCore::loadFailed);
        Q_EMIT files->itemDoubleClicked(row(QStringLiteral("film.mp4")));
        QTRY_VERIFY(!failed.isEmpty() || !other.requests().isEmpty());
        const QByteArray login = HttpHeaderFields::basicAuthorization(kUser, kPassword).value.mid(6).toLatin1();
        for (const auto &request : other.requests()) {
            for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
                QVERIFY2(it.key() != "authorization", request.target.constData());
                QVERIFY2(!it.value().contains(login) && !it.value().contains(kUser.toUtf8()),
                         (it.key() + ": " + it.value()).constData());
            }
        }
        QTRY_VERIFY(!failed.isEmpty());
        QCOMPARE(fixture.window()->findChild<OsdWidget *>()->text(),
                 QStringLiteral("재생할 수 없습니다: film.mp4 (인증이 필요한 서버의 재생 목록(HLS·DASH·M3U·CUE·EDL)은 열지 않음: "
                                "목록이 가리키는 다른 주소에 인증 정보가 전해질 수 있음)"));

        QSignalSpy started(core, &MpvCore::playbackStarted);
        Q_EMIT files->itemDoubleClicked(row(QStringLiteral("real.mp4")));
        QVERIFY(started.wait(quenlark::test::kEventPatienceMs) || !started.isEmpty());
    }

    // A folder of 26,000 films and songs: the page lists its first rows,
    // measuring one row for all of them (each measure of a row laid out its
    // colour-emoji symbol again, which held the window for seconds), and
    // its rows read as before.
    void aLargeFolderIsMeasuredOncePerShape()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QDir dir(root.path());
        QVERIFY(dir.mkpath(QStringLiteral("media")));
        const int files = 26000;
        for (int i = 0; i < files; ++i) {
            QFile empty(dir.filePath(QStringLiteral("media/%1 %2").arg(i % 2 ? QStringLiteral("Song") : QStringLiteral("Film"))
                                         .arg(i) + (i % 2 ? QStringLiteral(".mp3") : QStringLiteral(".mkv"))));
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        ServerProcess server;
        QString base;
        const QString why = serveWebDav(server, dir, &base);
        QVERIFY2(why.isEmpty(), qPrintable(why));

        NetworkBrowserWidget page(nullptr);
        page.resize(1000, 700);
        auto *tabs = page.findChild<QTabWidget *>();
        QVERIFY(tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i).contains(QStringLiteral("WebDAV")))
                tabs->setCurrentIndex(i);
        }
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *list = child<QListWidget>(page, "webDavFileList");
        const quenlark::test::MeasureCounter counter(list);
        connectWebDav(page, base);
        QTRY_VERIFY_WITH_TIMEOUT(child<QLabel>(page, "webDavStatusLabel")->text().startsWith(QStringLiteral("파일")),
                                 quenlark::test::kEventPatienceMs);
        QCOMPARE(child<QLabel>(page, "webDavStatusLabel")->text(),
                 QStringLiteral("파일 %1개 발견 — 너무 많아 처음 %2개만 표시합니다").arg(files).arg(WebDavListing::MaxRows));
        QCOMPARE(list->count(), int(WebDavListing::MaxRows));
        // Laid out, drawn at the top, scrolled to the end and drawn there.
        list->viewport()->repaint();
        list->scrollToBottom();
        list->viewport()->repaint();
        QVERIFY(counter.painted() > 0);
        QVERIFY2(counter.measured() < 100, qPrintable(QString::number(counter.measured())));
        // The rows still read as a symbol, two blanks and the name.
        QSet<QString> kinds;
        for (int i = 0; i < list->count(); ++i) {
            const QString text = list->item(i)->text();
            kinds << text.section(QStringLiteral("  "), 0, 0);
            const QString name = text.section(QStringLiteral("  "), 1);
            QVERIFY2(name.startsWith(QStringLiteral("Film ")) || name.startsWith(QStringLiteral("Song ")), qPrintable(text));
        }
        QCOMPARE(kinds, (QSet<QString>{QStringLiteral("🎬"), QStringLiteral("🎵")}));
    }
};

QUENLARK_TEST_MAIN(TestNetworkServers)
#include "tst_networkservers.moc"
