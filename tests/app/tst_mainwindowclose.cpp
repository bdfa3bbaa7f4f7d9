// Closing the window tears the engine down cleanly whatever the audio output
// went through during playback, and at once while a share hangs.
#include "WindowTestMedia.h"
#include "base/SettingKeys.h"
#include "engine/EngineTeardown.h"
#include "support/HeadlessEngine.h"
#include "support/MainWindowFixture.h"
#include "support/PrivateSamba.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QFileInfo>

using quenlark::test::MainWindowFixture;
using quenlark::test::PrivateSamba;
using quenlark::test::WindowTestMedia;
using quenlark::test::mpvText;

class TestMainWindowClose : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void closeAfterExclusiveOutputSwitched_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::newRow("paused") << true;
        QTest::newRow("playing") << false;
    }

    // libmpv 0.35 crashed when the close handling changed the audio output
    // options after exclusive output had been switched during playback.
    void closeAfterExclusiveOutputSwitched()
    {
        QFETCH(bool, paused);
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        // The switch is made once the file plays: output changes asked while
        // a file is still opening wait for playback to begin.
        QSignalSpy started(fixture.engine(), &MpvCore::playbackStarted);
        QVERIFY(fixture.openAndWaitLoaded({WindowTestMedia::longWithChapters()}));
        QVERIFY(!started.isEmpty() || started.wait(quenlark::test::kEventPatienceMs));
        if (paused) {
            fixture.engine()->pause();
            QTRY_VERIFY_WITH_TIMEOUT(fixture.engine()->isPaused(), quenlark::test::kEventPatienceMs);
        }
        // The switch reopens the audio output; the window closes once libmpv
        // reported the output again.
        QSignalSpy format(fixture.engine(), &MpvCore::audioFormatChanged);
        fixture.engine()->setAudioExclusive(true);
        QCOMPARE(mpvText(*fixture.engine(), "audio-exclusive"), QStringLiteral("yes"));
        QVERIFY(format.wait(quenlark::test::kEventPatienceMs));
        fixture.close();
        QVERIFY(!fixture.engine()->isInitialized());
        fixture.destroy();
    }
    // A share that stops answering while its file plays (its server process
    // stopped, as a hung NAS) holds libmpv's teardown until the server's
    // time-out. The window closes without waiting for it; the settings are
    // saved before, and the teardown ends on its own once the share answers.
    void closeWhileAShareHangs()
    {
        PrivateSamba samba;
        QString why;
        QVERIFY2(samba.start(&why), qPrintable(why));
        const QString clip = WindowTestMedia::longWithChapters();
        QVERIFY(samba.add(clip, QStringLiteral("long") + QLatin1Char('.') + QFileInfo(clip).suffix()));
        // The functions before ended engines of their own, whose teardown a
        // busy machine may still be finishing: this one counts its own alone.
        QVERIFY(quenlark::test::awaitEngineTeardowns());
        QCOMPARE(EngineTeardown::pending(), 0);

        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MpvCore *core = fixture.engine();
        QSignalSpy started(core, &MpvCore::playbackStarted);
        fixture.window()->openFiles(
            {samba.address(QStringLiteral("share"), QStringLiteral("long.") + QFileInfo(clip).suffix())});
        QTRY_VERIFY(!started.isEmpty());
        QTRY_VERIFY(core->position() > 0.5);
        QVERIFY(samba.stopConnections() > 0);

        fixture.close();
        QVERIFY(!fixture.window()->isVisible());
        QVERIFY(!core->isInitialized());
        // Closing did not wait for libmpv, which still waits on the share.
        QCOMPARE(EngineTeardown::pending(), 1);
        QSettings player = SettingsStores::player();
        QVERIFY(player.contains(SettingKeys::WindowSize.name));

        samba.resume();
        QTRY_COMPARE(EngineTeardown::pending(), 0);
        fixture.destroy();
    }
};

QUENLARK_TEST_MAIN(TestMainWindowClose)
#include "tst_mainwindowclose.moc"
