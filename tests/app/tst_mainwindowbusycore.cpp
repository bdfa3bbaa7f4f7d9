// The window never waits for libmpv's core. While the core is held busy (as
// a large lyrics file loaded beside a song as its subtitle holds it), the
// music view goes on answering: the spectrum ticks, what libmpv announces
// and what the user does in the view are handled, and nothing on those
// paths asks libmpv in a way that waits. What was asked without waiting
// arrives once the core is free.
#include "engine/MpvCore.h"
#include "music/MusicWidget.h"
#include "music/PlaylistPanel.h"
#include "support/HeldCore.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>

using quenlark::test::HeldCore;
using quenlark::test::kEventPatienceMs;
using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::waitPastInterval;

class TestMainWindowBusyCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void musicViewAnswersWhileTheCoreIsBusy()
    {
        // 30 s, so both songs still play when the core is let go.
        const QString source = MediaFixtures::make(
            QStringLiteral("tagged-30s.flac"),
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:sample_rate=8000:duration=30"), QStringLiteral("-metadata"),
             QStringLiteral("title=바쁜 노래"), QStringLiteral("-c:a"), QStringLiteral("flac")});
        QVERIFY(!source.isEmpty());
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.flac"));
        const QString second = dir.filePath(QStringLiteral("second.flac"));
        QVERIFY(QFile::copy(source, first));
        QVERIFY(QFile::copy(source, second));

        MainWindowFixture::useFreshSettingsWithoutResume();
        MainWindowFixture fixture;
        const MainWindow::PlaybackTimings timings = MainWindowFixture::quickPlayback();
        fixture.window()->setPlaybackTimings(timings);
        QVERIFY(fixture.showAndWaitReady());
        MpvCore *core = fixture.engine();
        QSignalSpy ticks(core, &MpvCore::spectrumReady);
        QVERIFY(fixture.openAndWaitLoaded({first, second}));
        QVERIFY(fixture.window()->isMusicMode());
        auto *music = fixture.window()->findChild<MusicWidget *>();
        QVERIFY(music);
        QTRY_VERIFY_WITH_TIMEOUT(music->trackInfo().filePath == first && !ticks.isEmpty(), kEventPatienceMs);
        music->onRightPanelToggle(2);

        HeldCore hold(core->handle());
        QTRY_VERIFY_WITH_TIMEOUT(hold.held(), kEventPatienceMs);
        QStringList waited;
        MpvCore::setBlockingCallHookForTesting([&](const char *name) { waited << QString::fromUtf8(name); });

        // The spectrum goes on ticking from what libmpv announced.
        ticks.clear();
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 10, kEventPatienceMs);

        // libmpv's announcements reach the view.
        Q_EMIT core->volumeChanged(85);
        QCOMPARE(music->findChild<QSlider *>(QStringLiteral("musicVolumeSlider"))->value(), 85);
        Q_EMIT core->audioFormatChanged(QStringLiteral("flac"), 2, 8000, QStringLiteral("s16 2ch"));
        Q_EMIT core->positionChanged(3.0);
        Q_EMIT core->playbackPaused();
        Q_EMIT core->playbackStarted();

        // The user's clicks in the view: A-B through its three states, mute
        // and back, play/pause, a row of the playlist.
        auto *ab = music->findChild<QPushButton *>(QStringLiteral("musicAbRepeat"));
        for (int i = 0; i < 3; ++i)
            ab->click();
        QCOMPARE(music->abState(), 0);
        auto *mute = music->findChild<QPushButton *>(QStringLiteral("musicMute"));
        mute->click();
        mute->click();
        music->findChild<QPushButton *>(QStringLiteral("musicPlay"))->click();
        Q_EMIT music->playlistPanel()->trackSelected(1);

        // The next song starts: the steps that follow run on the window's
        // timers, and the spectrum goes on.
        Q_EMIT core->fileLoaded(second);
        QVERIFY(waitPastInterval(std::max({timings.musicInfoMs, timings.chaptersMs, timings.mediaTitleMs})));
        ticks.clear();
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 5, kEventPatienceMs);
        // A song ends: whether libmpv goes on is asked after a while.
        Q_EMIT core->playbackEnded();
        QVERIFY(waitPastInterval(timings.endCheckMs));

        MpvCore::setBlockingCallHookForTesting({});
        QVERIFY2(waited.isEmpty(), qPrintable(QStringLiteral("waited for libmpv: ") + waited.join(QStringLiteral(", "))));
        QVERIFY2(hold.held(), "libmpv's core was let go before the checks ended");

        // Asked without waiting, answered once the core is free: the next
        // song's information.
        hold.release();
        QTRY_COMPARE_WITH_TIMEOUT(music->trackInfo().filePath, second, kEventPatienceMs);
        QCOMPARE(music->trackInfo().title, QStringLiteral("바쁜 노래"));
    }
};

QUENLARK_TEST_MAIN(TestMainWindowBusyCore)
#include "tst_mainwindowbusycore.moc"
