// The network page against real servers on 127.0.0.1: a private Samba server
// (smbd with its own configuration, port and state folders) whose guest share
// libmpv plays from, and rclone's WebDAV server with Basic authentication,
// browsed by the page and played through the real main window.
#include "app/MainWindow.h"
#include "engine/MpvCore.h"
#include "engine/PlaybackQueue.h"
#include "sources/NetworkBrowserWidget.h"
#include "support/HeadlessEngine.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/SambaServer.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;

namespace {

const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("p@ss:w rd");

// Whether a shared library of that file name is loaded in this process.
bool libraryLoaded(const char *fileName)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QByteArray("/") + fileName);
}

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool accepting(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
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
        quenlark::test::SambaServer samba;
        QString why;
        QVERIFY2(samba.start(&why), qPrintable(why));
        QVERIFY(copyInto(MediaFixtures::clip(), QDir(samba.shareFolder()).filePath(QStringLiteral("clip one.mp4"))));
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

    void webDavServerBrowsedAndPlayed()
    {
        const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        QVERIFY2(!rclone.isEmpty(), "rclone is missing");
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QDir dir(root.path());
        QVERIFY(dir.mkpath(QStringLiteral("media")));
        QVERIFY(copyInto(MediaFixtures::clip(), dir.filePath(QStringLiteral("media/a b.mp4"))));
        QVERIFY(copyInto(MediaFixtures::mkvTracks(), dir.filePath(QStringLiteral("media/한글.mkv"))));
        QFile notes(dir.filePath(QStringLiteral("media/notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not media");
        notes.close();
        const quint16 port = freePort();
        QVERIFY(port);
        ServerProcess server;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RCLONE_CONFIG"), dir.filePath(QStringLiteral("rclone.conf")));
        server.process.setProcessEnvironment(env);
        server.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.process.start(rclone, {QStringLiteral("serve"), QStringLiteral("webdav"), dir.filePath(QStringLiteral("media")),
                                      QStringLiteral("--addr"), QStringLiteral("127.0.0.1:%1").arg(port),
                                      QStringLiteral("--user"), kUser, QStringLiteral("--pass"), kPassword});
        QVERIFY(server.process.waitForStarted(quenlark::test::kEventPatienceMs));
        QTRY_VERIFY(accepting(port) || server.process.state() == QProcess::NotRunning);
        QVERIFY2(server.process.state() == QProcess::Running, "rclone stopped at start");

        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        window->toggleProFeatures();
        auto *page = window->findChild<NetworkBrowserWidget *>();
        QVERIFY(page);
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        child<QLineEdit>(*page, "webDavUrlEdit")->setText(base);
        child<QLineEdit>(*page, "webDavUserEdit")->setText(kUser);
        child<QLineEdit>(*page, "webDavPassEdit")->setText(kPassword);
        for (QPushButton *button : page->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("🔗  연결"))
                button->click();
        }
        QTRY_COMPARE(child<QLabel>(*page, "webDavStatusLabel")->text(), QStringLiteral("파일 2개 발견"));
        auto *files = child<QListWidget>(*page, "webDavFileList");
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
};

QUENLARK_TEST_MAIN(TestNetworkServers)
#include "tst_networkservers.moc"
