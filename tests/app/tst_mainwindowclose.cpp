// Closing the window tears the engine down cleanly whatever the audio output
// went through during playback.
#include "WindowTestMedia.h"
#include "support/HeadlessEngine.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

using quenlark::test::MainWindowFixture;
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
};

QUENLARK_TEST_MAIN(TestMainWindowClose)
#include "tst_mainwindowclose.moc"
