// The compact and mini players standing in for the main window in music mode,
// and the multi-view page borrowing the main video surface, driven through the
// real main window with a real engine under Xvfb.
#include "app/MainWindow.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "kit/ClickSeekSlider.h"
#include "music/MusicWidget.h"
#include "player/CompactPlayerWidget.h"
#include "player/MiniPlayerWidget.h"
#include "player/MultiViewWidget.h"
#include "support/HeadlessEngine.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <cmath>
#include <cstdlib>

using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;

namespace {

// 6 s stereo FLAC at 48 kHz with title and artist tags.
QString taggedFlac()
{
    return MediaFixtures::make(
        QStringLiteral("popup-tagged.flac"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=660:sample_rate=48000:duration=6"), QStringLiteral("-ac"),
         QStringLiteral("2"), QStringLiteral("-sample_fmt"), QStringLiteral("s16"), QStringLiteral("-metadata"),
         QStringLiteral("title=Quiet Tone"), QStringLiteral("-metadata"), QStringLiteral("artist=Lab Band"),
         QStringLiteral("-c:a"), QStringLiteral("flac")});
}

// 6 s stereo 16-bit PCM WAV with a different title tag.
QString taggedWav()
{
    return MediaFixtures::make(
        QStringLiteral("popup-second.wav"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=330:sample_rate=44100:duration=6"), QStringLiteral("-ac"),
         QStringLiteral("2"), QStringLiteral("-metadata"), QStringLiteral("title=Second Song"),
         QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
}

// 30 s of solid red video, so the surface's pixels prove it draws the picture.
QString redClip()
{
    return MediaFixtures::make(QStringLiteral("popup-red-30s.mp4"),
                               {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("color=c=red:size=320x240:rate=10:duration=30"),
                                QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                                QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("10"),
                                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

template <typename T>
T *topLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<T *>(w))
            return found;
    }
    return nullptr;
}

template <typename T>
bool anyTopLevelVisible()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<T *>(w) && w->isVisible())
            return true;
    }
    return false;
}

QPushButton *buttonWithText(QWidget *parent, const QString &text)
{
    for (QPushButton *b : parent->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

bool hasLabel(QWidget *parent, const QString &text)
{
    for (QLabel *l : parent->findChildren<QLabel *>()) {
        if (l->text() == text)
            return true;
    }
    return false;
}

bool nearRed(const QColor &c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

QColor centrePixel(MpvWidget *surface)
{
    const QImage image = surface->grabFramebuffer();
    if (image.isNull())
        return {};
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The window manager's close button: a spontaneous close event on the native window.
bool windowManagerClose(QWidget *w)
{
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QCoreApplication::sendEvent(w->windowHandle(), &close);
    return close.isAccepted();
}

} // namespace

class TestMainWindowPopups : public QObject
{
    Q_OBJECT

    // Shows the window, opens the files (the first one in music mode), pauses
    // and waits until the music view holds the first track's record.
    static bool enterMusicMode(MainWindowFixture &fixture, const QStringList &files)
    {
        if (!fixture.showAndWaitReady() || !fixture.openAndWaitLoaded(files))
            return false;
        fixture.engine()->pause();
        auto *music = fixture.window()->findChild<MusicWidget *>();
        if (!fixture.window()->isMusicMode() || !music)
            return false;
        return QTest::qWaitFor([&] { return music->trackInfo().filePath == files.first(); },
                               quenlark::test::kEventPatienceMs);
    }

    static bool seekAndWait(MpvCore *core, double seconds)
    {
        core->seek(seconds, false);
        // Paused, the engine may report a little before the target (audio
        // still buffered), so "near" is good enough; once libmpv has finished
        // the seek the position stays where it is.
        return QTest::qWaitFor(
            [&] {
                return std::abs(core->position() - seconds) < 0.25
                       && quenlark::test::mpvText(*core, "seeking") == QLatin1String("no");
            },
            quenlark::test::kEventPatienceMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(!taggedFlac().isEmpty());
        QVERIFY(!taggedWav().isEmpty());
        QVERIFY(!redClip().isEmpty());
    }

    void init()
    {
        QSettings p = SettingsStores::player();
        p.clear();
    }

    void cleanup()
    {
        // Nothing may outlive its main window.
        QCOMPARE(topLevel<CompactPlayerWidget>(), nullptr);
        QCOMPARE(topLevel<MiniPlayerWidget>(), nullptr);
    }

    void popupsOpenOnlyInMusicMode_data()
    {
        QTest::addColumn<QString>("face");
        QTest::newRow("video mode") << "video";
        QTest::newRow("streaming browser") << "streaming";
        QTest::newRow("catalogue page") << "catalogue";
    }

    void popupsOpenOnlyInMusicMode()
    {
        QFETCH(QString, face);
        MainWindowFixture fixture;
        MainWindow *window = fixture.window();
        if (face == QLatin1String("video")) {
            QVERIFY(fixture.showAndWaitReady());
            QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::clip()}));
        } else {
            QVERIFY(enterMusicMode(fixture, {taggedFlac()}));
            if (face == QLatin1String("streaming"))
                window->switchToOttMode();
            else
                window->showOriginalsPage();
        }
        QVERIFY(!window->isMusicMode());

        window->toggleCompactPlayer();
        window->toggleMiniPlayer();
        QVERIFY(!anyTopLevelVisible<CompactPlayerWidget>());
        QVERIFY(!anyTopLevelVisible<MiniPlayerWidget>());
        QVERIFY(window->isVisible());
    }

    void compactIsFilledFromTheEngineWhenShown()
    {
        MainWindowFixture fixture;
        MainWindow *window = fixture.window();
        QVERIFY(enterMusicMode(fixture, {taggedFlac(), taggedWav()}));
        QVERIFY(seekAndWait(fixture.engine(), 3.0));

        window->toggleCompactPlayer();
        auto *compact = topLevel<CompactPlayerWidget>();
        QVERIFY(compact);
        QVERIFY(QTest::qWaitForWindowExposed(compact));
        QVERIFY(!window->isVisible());
        QVERIFY(compact->parentWidget() == nullptr);

        // The music view's record, whole.
        QVERIFY(hasLabel(compact, QStringLiteral("Quiet Tone")));
        QVERIFY(hasLabel(compact, QStringLiteral("Lab Band")));
        QVERIFY(hasLabel(compact, QStringLiteral("FLAC  ·  48.0kHz  ·  16bit  ·  Stereo")));
        // Position and duration, and the paused state.
        QVERIFY(hasLabel(compact, QStringLiteral("0:03")));
        QVERIFY(hasLabel(compact, QStringLiteral("0:06")));
        auto *seek = compact->findChild<ClickSeekSlider *>();
        QVERIFY(seek);
        // The engine's last position event may still be on its way: the slider
        // settles on where the paused engine stands.
        QTRY_VERIFY2_WITH_TIMEOUT(std::abs(seek->value() - fixture.engine()->position() / 6.0 * 1000.0) <= 2.0,
                                  qPrintable(QString::number(seek->value())), quenlark::test::kEventPatienceMs);
        QVERIFY(buttonWithText(compact, QStringLiteral("▶")));
        // The engine's playlist (asked for without waiting), current entry highlighted.
        auto *list = compact->findChild<QListWidget *>();
        QVERIFY(list);
        QTRY_COMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QStringLiteral("popup-tagged"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("popup-second"));
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(list->item(0)->foreground().color(), QColor(0, 200, 180));

        // Afterwards position and play state follow the engine.
        QVERIFY(seekAndWait(fixture.engine(), 1.0));
        QTRY_VERIFY(hasLabel(compact, QStringLiteral("0:01")));
        fixture.engine()->play();
        QTRY_VERIFY(buttonWithText(compact, QStringLiteral("⏸")));

        // And the track: the next one it plays is the one it names.
        QSignalSpy loaded(fixture.engine(), &MpvCore::fileLoaded);
        Q_EMIT list->itemDoubleClicked(list->item(1));
        QTRY_COMPARE(loaded.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(hasLabel(compact, QStringLiteral("Second Song")), quenlark::test::kEventPatienceMs);
        QVERIFY(!hasLabel(compact, QStringLiteral("Quiet Tone")));
        QTRY_COMPARE(list->currentRow(), 1); // and its list marks it
        QTRY_COMPARE(list->item(1)->foreground().color(), QColor(0, 200, 180));
    }

    void compactControlsDriveTheEngine()
    {
        MainWindowFixture fixture;
        MainWindow *window = fixture.window();
        MpvCore *core = fixture.engine();
        QVERIFY(enterMusicMode(fixture, {taggedFlac(), taggedWav()}));
        window->toggleCompactPlayer();
        auto *compact = topLevel<CompactPlayerWidget>();
        QVERIFY(compact);
        QVERIFY(QTest::qWaitForWindowExposed(compact));

        // Play button: pause toggle.
        QVERIFY(core->isPaused());
        buttonWithText(compact, QStringLiteral("▶"))->click();
        QTRY_VERIFY(!core->isPaused());
        core->pause();
        QTRY_VERIFY(buttonWithText(compact, QStringLiteral("▶")));

        // Seek slider: absolute seek over the stored duration.
        auto *seek = compact->findChild<ClickSeekSlider *>();
        seek->setSliderDown(true);
        seek->setSliderPosition(250); // a quarter of 6 s
        seek->setSliderDown(false);
        QTRY_VERIFY(std::abs(core->position() - 1.5) < 0.3);

        // Volume slider (the one that is not the seek slider): engine volume.
        QSlider *volume = nullptr;
        for (QSlider *s : compact->findChildren<QSlider *>()) {
            if (!qobject_cast<ClickSeekSlider *>(s))
                volume = s;
        }
        QVERIFY(volume);
        volume->setValue(37);
        QTRY_COMPARE(core->volume(), 37);

        // Next, previous, and a double click on a playlist row.
        QSignalSpy loaded(core, &MpvCore::fileLoaded);
        buttonWithText(compact, QStringLiteral("⏭"))->click();
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(loaded.last().at(0).toString(), taggedWav());
        buttonWithText(compact, QStringLiteral("⏮"))->click();
        QTRY_COMPARE(loaded.count(), 2);
        QCOMPARE(loaded.last().at(0).toString(), taggedFlac());
        auto *list = compact->findChild<QListWidget *>();
        core->pause();
        QTRY_VERIFY(core->isPaused()); // nothing advances on its own from here
        // A double click on a playlist row (the list's own reaction is the widget's business).
        Q_EMIT list->itemDoubleClicked(list->item(1));
        QTRY_COMPARE(loaded.count(), 3);
        QCOMPARE(loaded.last().at(0).toString(), taggedWav());
    }

    void miniShowsThePlayingTrackAndFollowsFileChanges()
    {
        MainWindowFixture fixture;
        MainWindow *window = fixture.window();
        MpvCore *core = fixture.engine();
        QVERIFY(enterMusicMode(fixture, {taggedFlac(), taggedWav()}));
        window->toggleMiniPlayer();
        auto *mini = topLevel<MiniPlayerWidget>();
        QVERIFY(mini);
        QVERIFY(QTest::qWaitForWindowExposed(mini));
        QVERIFY(!window->isVisible());
        QVERIFY(mini->parentWidget() == nullptr);

        // Never the fixed sample texts.
        QVERIFY(hasLabel(mini, QStringLiteral("Quiet Tone")));
        QVERIFY(hasLabel(mini, QStringLiteral("Lab Band")));
        QVERIFY(hasLabel(mini, QStringLiteral("FLAC")));
        QVERIFY(!hasLabel(mini, QStringLiteral("트랙 제목")));
        QVERIFY(!hasLabel(mini, QStringLiteral("아티스트")));
        QVERIFY(buttonWithText(mini, QStringLiteral("▶")));

        // The strip's next button changes the file; the strip follows it.
        QSignalSpy loaded(core, &MpvCore::fileLoaded);
        buttonWithText(mini, QStringLiteral("⏭"))->click();
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(loaded.last().at(0).toString(), taggedWav());
        QTRY_VERIFY_WITH_TIMEOUT(hasLabel(mini, QStringLiteral("Second Song")), quenlark::test::kEventPatienceMs);
        QVERIFY(hasLabel(mini, QStringLiteral("PCM_S16LE")));
        QVERIFY(!hasLabel(mini, QStringLiteral("Quiet Tone")));
        QVERIFY(!hasLabel(mini, QStringLiteral("FLAC")));
        QTRY_VERIFY(buttonWithText(mini, QStringLiteral("⏸")));

        // Its seek request reaches the engine.
        core->pause();
        QTRY_VERIFY(buttonWithText(mini, QStringLiteral("▶")));
        auto *seek = mini->findChild<QSlider *>();
        QVERIFY(seek);
        seek->setSliderDown(true);
        seek->setSliderPosition(500); // half of 6 s
        seek->setSliderDown(false);
        QTRY_VERIFY(std::abs(core->position() - 3.0) < 0.3);
        QTRY_VERIFY(hasLabel(mini, QStringLiteral("00:03")));

        // Previous and the play button.
        buttonWithText(mini, QStringLiteral("⏮"))->click();
        QTRY_COMPARE(loaded.count(), 2);
        QCOMPARE(loaded.last().at(0).toString(), taggedFlac());
        core->pause();
        QTRY_VERIFY(buttonWithText(mini, QStringLiteral("▶")));
        buttonWithText(mini, QStringLiteral("▶"))->click();
        QTRY_VERIFY(!core->isPaused());
        QTRY_VERIFY(buttonWithText(mini, QStringLiteral("⏸")));
    }

    void toggleAndExpandReturnToTheMainWindow_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("byButton"); // else toggled again by the window
        QTest::newRow("compact, toggled again") << true << false;
        QTest::newRow("compact, expand button") << true << true;
        QTest::newRow("mini, toggled again") << false << false;
        QTest::newRow("mini, back-to-main button") << false << true;
    }

    void toggleAndExpandReturnToTheMainWindow()
    {
        QFETCH(bool, compact);
        QFETCH(bool, byButton);
        MainWindowFixture fixture;
        MainWindow *window = fixture.window();
        QVERIFY(enterMusicMode(fixture, {taggedFlac()}));
        auto toggle = [&] { compact ? window->toggleCompactPlayer() : window->toggleMiniPlayer(); };

        toggle();
        QWidget *player = compact ? static_cast<QWidget *>(topLevel<CompactPlayerWidget>())
                                  : static_cast<QWidget *>(topLevel<MiniPlayerWidget>());
        QVERIFY(player);
        QVERIFY(QTest::qWaitForWindowExposed(player));
        QVERIFY(!window->isVisible());
        if (compact)
            QVERIFY(QTest::qWaitForWindowActive(player));

        if (byButton)
            buttonWithText(player, QStringLiteral("⊞"))->click();
        else
            toggle();
        QVERIFY(!player->isVisible());
        QVERIFY(window->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(window));

        // Kept and shown again, not built a second time.
        toggle();
        QCOMPARE(compact ? static_cast<QWidget *>(topLevel<CompactPlayerWidget>())
                         : static_cast<QWidget *>(topLevel<MiniPlayerWidget>()),
                 player);
        QVERIFY(player->isVisible());
        QVERIFY(!window->isVisible());
    }

    void windowManagerCloseBringsTheMainWindowBack_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("compact") << true;
        QTest::newRow("mini") << false;
    }

    void windowManagerCloseBringsTheMainWindowBack()
    {
        QFETCH(bool, compact);
        MainWindowFixture fixture;
        MainWindow *window = fixture.window();
        QVERIFY(enterMusicMode(fixture, {taggedFlac()}));
        compact ? window->toggleCompactPlayer() : window->toggleMiniPlayer();
        QWidget *player = compact ? static_cast<QWidget *>(topLevel<CompactPlayerWidget>())
                                  : static_cast<QWidget *>(topLevel<MiniPlayerWidget>());
        QVERIFY(player);
        QVERIFY(QTest::qWaitForWindowExposed(player));
        QVERIFY(!window->isVisible());

        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        QVERIFY(!windowManagerClose(player));
        QVERIFY(!player->isVisible());
        QVERIFY(window->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents(); // anything the close posted
        QCOMPARE(lastClosed.count(), 0);
        QVERIFY(!fixture.engine()->currentPath().isEmpty()); // still loaded, nothing shut down
    }

    void expandWorksAfterTheModeChangedBehindThePlayer()
    {
        // A video arrives (from another instance, the remote, ...) while the
        // compact player stands in for the window: the way back must still work.
        MainWindowFixture fixture;
        MainWindow *window = fixture.window();
        QVERIFY(enterMusicMode(fixture, {taggedFlac()}));
        window->toggleCompactPlayer();
        auto *compact = topLevel<CompactPlayerWidget>();
        QVERIFY(compact);
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::clip()}));
        QVERIFY(!window->isMusicMode());

        buttonWithText(compact, QStringLiteral("⊞"))->click();
        QVERIFY(!compact->isVisible());
        QVERIFY(window->isVisible());
        // Outside music mode it does not open again.
        window->toggleCompactPlayer();
        QVERIFY(!compact->isVisible());
        QVERIFY(window->isVisible());
    }

    void windowDeletesItsPopups()
    {
        MainWindowFixture fixture;
        MainWindow *window = fixture.window();
        QVERIFY(enterMusicMode(fixture, {taggedFlac()}));
        window->toggleCompactPlayer();
        QPointer<CompactPlayerWidget> compact = topLevel<CompactPlayerWidget>();
        window->toggleCompactPlayer();
        window->toggleMiniPlayer(); // left showing
        QPointer<MiniPlayerWidget> mini = topLevel<MiniPlayerWidget>();
        QVERIFY(compact && mini);
        QVERIFY(mini->isVisible());
        fixture.engine()->play();

        fixture.destroy();
        QVERIFY(compact.isNull());
        QVERIFY(mini.isNull());
        // Engine signals arriving late must find nothing dangling.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    void mainSurfaceReturnsWhenMultiViewEnds_data()
    {
        QTest::addColumn<bool>("bySingleLayout"); // else by entering video mode
        QTest::newRow("single layout") << true;
        QTest::newRow("video mode") << false;
    }

    void mainSurfaceReturnsWhenMultiViewEnds()
    {
        QFETCH(bool, bySingleLayout);
        MainWindowFixture fixture;
        MainWindow *window = fixture.window();
        MpvWidget *surface = fixture.surface();
        QWidget *container = surface->parentWidget();
        auto *stack = qobject_cast<QStackedWidget *>(container->parentWidget());
        QVERIFY(stack);
        QCOMPARE(stack->currentWidget(), container);
        QVERIFY(fixture.showAndWaitReady());
        surface->core()->setProperty(QStringLiteral("keepaspect"), false);
        QVERIFY(fixture.openAndWaitLoaded({redClip()}));
        QTRY_VERIFY_WITH_TIMEOUT(nearRed(centrePixel(surface)), quenlark::test::kEventPatienceMs);
        // Held on a red frame from here: the checks below see redrawn pixels.
        fixture.engine()->pause();

        window->toggleMultiView(MultiViewSideBySide);
        auto *page = window->findChild<MultiViewWidget *>();
        QVERIFY(page);
        QCOMPARE(stack->currentWidget(), page);
        QCOMPARE(surface->parentWidget(), page);
        QCOMPARE(page->currentLayout(), MultiViewSideBySide);
        QCOMPARE(page->secondaryCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(nearRed(centrePixel(surface)), quenlark::test::kEventPatienceMs);

        // A file dropped into the further view plays there while it can be seen.
        MpvWidget *further = page->secondaryView(0);
        page->loadSecondaryFile(redClip(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(further->core() && !further->core()->currentPath().isEmpty(), quenlark::test::kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(!further->core()->isPaused(), quenlark::test::kEventPatienceMs);

        if (bySingleLayout)
            window->toggleMultiView(MultiViewSingle);
        else
            window->switchToVideoMode();

        QCOMPARE(stack->currentWidget(), container);
        QCOMPARE(surface->parentWidget(), container);
        QVERIFY(!page->isVisible());
        QTRY_VERIFY(surface->isVisible());
        QTRY_COMPARE(surface->size(), container->size());
        // The further view no longer shows: it must not keep playing unseen.
        QTRY_VERIFY(further->core()->isPaused());
        // And the main surface draws the video again.
        QTRY_VERIFY_WITH_TIMEOUT(nearRed(centrePixel(surface)), quenlark::test::kEventPatienceMs);

        // The next multi-view request takes the surface in again.
        window->toggleMultiView(MultiViewPip);
        QCOMPARE(stack->currentWidget(), page);
        QCOMPARE(surface->parentWidget(), page);
        QTRY_VERIFY(surface->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!further->core()->isPaused(), quenlark::test::kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(nearRed(centrePixel(surface)), quenlark::test::kEventPatienceMs);
    }
};

QUENLARK_TEST_MAIN(TestMainWindowPopups)
#include "tst_mainwindowpopups.moc"
