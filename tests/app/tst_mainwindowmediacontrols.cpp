// The desktop's media controls of the real main window, read and driven with
// playerctl on a private session bus: a file opened before the controls are
// attached (as a file manager starts the player) shows its status, tags and
// cover once they are, play-pause acts on it, and each later track is shown
// with its own cover. Once the queue has ended they say that nothing plays.
#include "app/MainWindow.h"
#include "engine/MpvCore.h"
#include "music/MusicWidget.h"
#include "platform/MprisService.h"
#include "player/MiniPlayerWidget.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/Playerctl.h"
#include "support/PrivateBus.h"
#include "support/SilentServer.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::PrivateBus;

namespace {

constexpr int kWaitMs = quenlark::test::kEventPatienceMs;

// 30 s of tone whose tag names the title and artist and holds a cover of one
// colour ("red", "blue").
QString taggedSong(const QString &colour, const QString &title, const QString &artist)
{
    return MediaFixtures::make(
        QStringLiteral("controls-%1.mp3").arg(colour),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=440:sample_rate=44100:duration=30"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=%1:s=48x48:d=0.1").arg(colour),
         QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-map"), QStringLiteral("0:a"),
         QStringLiteral("-map"), QStringLiteral("1:v"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
         QStringLiteral("-c:v"), QStringLiteral("png"), QStringLiteral("-disposition:v"),
         QStringLiteral("attached_pic"), QStringLiteral("-id3v2_version"), QStringLiteral("3"),
         QStringLiteral("-metadata"), QStringLiteral("title=") + title, QStringLiteral("-metadata"),
         QStringLiteral("artist=") + artist});
}

// The colour of a cover file named by an MPRIS art address: "red", "blue",
// "none" when there is no address, "unreadable" otherwise.
QString coverColour(const QString &artUrl)
{
    if (artUrl.isEmpty())
        return QStringLiteral("none");
    const QImage image(QUrl(artUrl).toLocalFile());
    if (image.isNull())
        return QStringLiteral("unreadable");
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    if (c.red() > 180 && c.green() < 80 && c.blue() < 80)
        return QStringLiteral("red");
    if (c.blue() > 180 && c.red() < 80 && c.green() < 80)
        return QStringLiteral("blue");
    return c.name();
}

} // namespace

class TestMainWindowMediaControls : public QObject
{
    Q_OBJECT

    PrivateBus bus_;
    QString player_; // the player's name as playerctl knows it

    // playerctl against the private bus for this window's player.
    QString playerctl(const QStringList &arguments, bool *ok = nullptr)
    {
        return quenlark::test::Playerctl(bus_, player_).run(arguments, ok);
    }

    QString metadata(const QString &key) { return playerctl({QStringLiteral("metadata"), key}); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty(),
                 "playerctl is installed by scripts/setup.sh");
        if (!bus_.start())
            QSKIP("no dbus-daemon to run a private bus");
        // The window's session bus is this test's own.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
        QDBusConnection session = QDBusConnection::sessionBus();
        QVERIFY(session.isConnected());
        QDBusConnection probe = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("probe"));
        QDBusMessage owner = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
        owner << session.baseService();
        QVERIFY2(probe.call(owner).arguments().value(0).toBool(), "the session bus is the private one");
        QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
        player_ = MprisService::serviceNameFor(QCoreApplication::applicationPid())
                      .mid(QStringLiteral("org.mpris.MediaPlayer2.").size());
    }

    void init() { quenlark::test::clearPlayerStores(); }

    void fileOpenedBeforeTheControlsAndCoversPerTrack()
    {
        const QString red = taggedSong(QStringLiteral("red"), QStringLiteral("빨간 노래"), QStringLiteral("가수 하나"));
        const QString blue = taggedSong(QStringLiteral("blue"), QStringLiteral("파란 노래"), QStringLiteral("가수 둘"));
        const QString video = MediaFixtures::clip();
        QVERIFY(!red.isEmpty() && !blue.isEmpty() && !video.isEmpty());

        // The controls attach when the test says, after the first file plays:
        // the order a slow start gives every file named on the command line.
        MainWindow::StartupTimings startup;
        startup.mediaControlsMs = 24 * 3600 * 1000;
        MainWindowFixture fixture(false, startup);
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        MpvCore *core = fixture.engine();
        QSignalSpy loaded(core, &MpvCore::fileLoaded);
        QSignalSpy started(core, &MpvCore::playbackStarted);
        fixture.window()->openFiles({red, blue, video});
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && !started.isEmpty(), kWaitMs);
        QVERIFY(fixture.window()->isMusicMode());
        bool ok = true;
        playerctl({QStringLiteral("status")}, &ok);
        QVERIFY(!ok); // no controls yet

        fixture.window()->attachMediaControls();
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(metadata(QStringLiteral("xesam:title")), QStringLiteral("빨간 노래"), kWaitMs);
        QCOMPARE(metadata(QStringLiteral("xesam:artist")), QStringLiteral("가수 하나"));
        QTRY_COMPARE_WITH_TIMEOUT(coverColour(metadata(QStringLiteral("mpris:artUrl"))), QStringLiteral("red"),
                                  kWaitMs);

        // The desktop's play-pause button acts on the file.
        QSignalSpy paused(core, &MpvCore::playbackPaused);
        playerctl({QStringLiteral("play-pause")}, &ok);
        QVERIFY(ok);
        QTRY_VERIFY_WITH_TIMEOUT(!paused.isEmpty(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"), kWaitMs);
        const int startsBefore = int(started.size());
        playerctl({QStringLiteral("play-pause")}, &ok);
        QVERIFY(ok);
        QTRY_VERIFY_WITH_TIMEOUT(started.size() > startsBefore, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"), kWaitMs);

        // Each later track comes with its own cover, or none.
        const QList<QPair<QString, QString>> later{{QStringLiteral("파란 노래"), QStringLiteral("blue")},
                                                   {QFileInfo(video).fileName(), QStringLiteral("none")}};
        for (const auto &[title, colour] : later) {
            playerctl({QStringLiteral("next")}, &ok);
            QVERIFY(ok);
            QTRY_COMPARE_WITH_TIMEOUT(metadata(QStringLiteral("xesam:title")), title, kWaitMs);
            QCOMPARE(coverColour(metadata(QStringLiteral("mpris:artUrl"))), colour);
        }
    }

    // When the last file of the queue has ended nothing plays: the desktop's
    // controls say so, their play-pause plays the queue again at once, and
    // the mini player shows ▶ as the music view does.
    // The desktop's controls name what the window names: a file that fails
    // to open, or an address still being opened, leaves no earlier track's
    // title on them, nor its length.
    void aFailedOrPendingOpenNamesNoEarlierTrack()
    {
        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        MpvCore *core = fixture.engine();
        const QString song = taggedSong(QStringLiteral("red"), QStringLiteral("빨간 노래"), QStringLiteral("가수 하나"));
        QTemporaryDir dir;
        const QString broken = dir.filePath(QStringLiteral("깨진 노래.mp3"));
        {
            QFile file(broken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(64 * 1024, '\x5a'));
        }
        // The song's 30 s, in microseconds, as libmpv measured them.
        const auto songLength = [&] { return metadata(QStringLiteral("mpris:length")).toLongLong() / 1000000; };
        QVERIFY(fixture.openAndWaitLoaded({song}));
        QTRY_COMPARE_WITH_TIMEOUT(metadata(QStringLiteral("xesam:title")), QStringLiteral("빨간 노래"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(songLength(), 30, kWaitMs);

        QSignalSpy failed(core, &MpvCore::loadFailed);
        fixture.window()->openFiles({broken});
        QVERIFY(!failed.isEmpty() || failed.wait(kWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return playerctl({QStringLiteral("status")}) == QLatin1String("Stopped"); },
                                kWaitMs));
        QCOMPARE(metadata(QStringLiteral("xesam:title")), QStringLiteral("깨진 노래"));
        QCOMPARE(metadata(QStringLiteral("xesam:artist")), QString());
        // No one measured the broken file: it has no length, not the song's.
        QCOMPARE(metadata(QStringLiteral("mpris:length")), QString());
        QCOMPARE(core->announced("duration").toDouble(), 0.0);

        QVERIFY(fixture.openAndWaitLoaded({song}));
        QTRY_COMPARE_WITH_TIMEOUT(metadata(QStringLiteral("xesam:title")), QStringLiteral("빨간 노래"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(songLength(), 30, kWaitMs);
        quenlark::test::SilentServer silent;
        QVERIFY(silent.listen());
        fixture.window()->openUrl(QStringLiteral("http://127.0.0.1:%1/never.mp4").arg(silent.port()));
        QVERIFY(QTest::qWaitFor([&] { return metadata(QStringLiteral("xesam:title")).isEmpty(); }, kWaitMs));
        QVERIFY(playerctl({QStringLiteral("status")}) != QLatin1String("Playing"));
        QTRY_VERIFY_WITH_TIMEOUT(!silent.held().isEmpty(), kWaitMs); // libmpv waits on the address
        QCOMPARE(metadata(QStringLiteral("mpris:length")), QString());
    }

    // The music view, as the title bar: a track just opened shows its name
    // and nothing of the track before (title, artist, badges, cover) while
    // its own information is still being read.
    void theMusicViewKeepsNothingOfTheTrackBefore()
    {
        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        const QString red = taggedSong(QStringLiteral("red"), QStringLiteral("빨간 노래"), QStringLiteral("가수 하나"));
        const QString blue = taggedSong(QStringLiteral("blue"), QStringLiteral("파란 노래"), QStringLiteral("가수 둘"));
        QVERIFY(!red.isEmpty() && !blue.isEmpty());
        QVERIFY(fixture.openAndWaitLoaded({red}));
        auto *music = fixture.window()->findChild<MusicWidget *>();
        QVERIFY(music);
        const auto text = [music](const char *name) { return music->findChild<QLabel *>(QLatin1String(name))->text(); };
        const auto hidden = [music](const char *name) { return music->findChild<QLabel *>(QLatin1String(name))->isHidden(); };
        QTRY_COMPARE_WITH_TIMEOUT(text("musicArtist"), QStringLiteral("가수 하나"), kWaitMs);
        QCOMPARE(text("musicTitle"), QStringLiteral("빨간 노래"));
        QTRY_VERIFY_WITH_TIMEOUT(!music->findChild<QLabel *>(QStringLiteral("musicAlbumArt"))->pixmap().isNull(), kWaitMs);
        QVERIFY(!hidden("musicCodecBadge"));

        // The next track's information is held back: what shows meanwhile.
        MainWindow::PlaybackTimings held = MainWindowFixture::quickPlayback();
        held.musicInfoMs = 10 * kWaitMs;
        fixture.window()->setPlaybackTimings(held);
        QVERIFY(fixture.openAndWaitLoaded({blue}));
        QTRY_COMPARE_WITH_TIMEOUT(text("musicTitle"), QFileInfo(blue).fileName(), kWaitMs);
        QCOMPARE(text("musicArtist"), QString());
        QVERIFY(hidden("musicCodecBadge"));
        QCOMPARE(text("musicAlbumArt"), QStringLiteral("♪"));
        QVERIFY(music->findChild<QLabel *>(QStringLiteral("musicAlbumArt"))->pixmap().isNull());
        QVERIFY(music->trackInfo().filePath.isEmpty());
    }

    void theEndOfTheQueueIsStopped()
    {
        MainWindowFixture fixture(false, MainWindowFixture::quickStartup());
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        MpvCore *core = fixture.engine();
        QSignalSpy started(core, &MpvCore::playbackStarted);
        QSignalSpy ended(core, &MpvCore::playbackEnded);
        const QString song = taggedSong(QStringLiteral("red"), QStringLiteral("빨간 노래"), QStringLiteral("가수 하나"));
        QVERIFY(fixture.openAndWaitLoaded({song}));
        QVERIFY(fixture.window()->isMusicMode());
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"), kWaitMs);
        fixture.window()->toggleMiniPlayer();
        QPushButton *play = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *mini = qobject_cast<MiniPlayerWidget *>(top))
                for (QPushButton *button : mini->findChildren<QPushButton *>())
                    if (button->text() == QStringLiteral("⏸") || button->text() == QStringLiteral("▶"))
                        play = button;
        QVERIFY(play);
        QTRY_COMPARE_WITH_TIMEOUT(play->text(), QStringLiteral("⏸"), kWaitMs);

        core->seek(29.0); // a second before its end
        QVERIFY(!ended.isEmpty() || ended.wait(kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(play->text(), QStringLiteral("▶"), kWaitMs);
        // Asked until the limit has passed on the clock (each answer takes a
        // process start, which the retry macros do not count).
        QVERIFY(QTest::qWaitFor([&] { return playerctl({QStringLiteral("status")}) == QLatin1String("Stopped"); },
                                kWaitMs));

        // One press plays the queue again.
        const int startsBefore = int(started.size());
        bool ok = false;
        playerctl({QStringLiteral("play-pause")}, &ok);
        QVERIFY(ok);
        QTRY_VERIFY_WITH_TIMEOUT(started.size() > startsBefore, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(play->text(), QStringLiteral("⏸"), kWaitMs);
    }
};

QUENLARK_TEST_MAIN(TestMainWindowMediaControls)
#include "tst_mainwindowmediacontrols.moc"
