// The expert tool panel of the real main window: its pages, their wiring and
// the play-statistics page.
#include "app/MainWindow.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "music/OriginalsWidget.h"
#include "platform/CaptureInputs.h"
#include "platform/ProgramLocator.h"
#include "player/OsdWidget.h"
#include "settings/AudioAdvancedWidget.h"
#include "settings/ShortcutConfigWidget.h"
#include "settings/VideoAdvancedWidget.h"
#include "sources/CloudDriveBrowserWidget.h"
#include "sources/CloudDriveManager.h"
#include "sources/MediaLibraryWidget.h"
#include "sources/NetworkBrowserWidget.h"
#include "support/FileBytes.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestEnv.h"
#include "tools/ChapterWidget.h"
#include "tools/ProFeaturesWidget.h"
#include "tools/ScreenRecorder.h"
#include "tools/VoiceControlWidget.h"
#include "tools/WhisperWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QChildEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QWheelEvent>

using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;

namespace {

// QObject::receivers is protected; a pointer to it taken in a derived class
// may be applied to any QObject.
struct ReceiverCount : QObject
{
    // Counts the connections made to one signal of any object. The signal is given in SIGNAL()
    // form, as in SIGNAL(positionChanged(double)). The tests use this to show that opening a page
    // or toggling the panel connects a signal exactly as often as they expect, and no more.
    static int of(const QObject *object, const char *signal)
    {
        // Taking &ReceiverCount::receivers here is allowed because the protected member is reached
        // through the derived class. The result is a pointer to QObject's own const member, so the
        // ->* call works on a plain QObject that is not a ReceiverCount.
        return (object->*(&ReceiverCount::receivers))(signal);
    }
};

// The last thirteen tabs of the tool panel, in their order. The tests compare this list only
// against the tail of the tab bar, so any tabs placed before these do not affect the check.
const QStringList kPageTitles{
    QStringLiteral("AI 자막"),          QStringLiteral("화질 개선"),       QStringLiteral("챕터/북마크"),
    QStringLiteral("하이엔드 오디오"),  QStringLiteral("하이엔드 비디오"), QStringLiteral("네트워크"),
    QStringLiteral("미디어 라이브러리"), QStringLiteral("자막 편집기"),     QStringLiteral("재생 통계"),
    QStringLiteral("⌨ 단축키"),         QStringLiteral("🎥 화면 녹화"),    QStringLiteral("🎙 음성 제어"),
    QStringLiteral("☁ 클라우드")};

// The v360 options libmpv runs the 360-degree view with, by name.
QVariantMap projectionParams(MpvCore &core)
{
    // Goes through libmpv's "vf" chain, whose entries are maps holding at least a "label" and a
    // "params" map. It returns the params of the entry labelled "projection".
    for (const QVariant &entry : core.property(QStringLiteral("vf")).toList()) {
        const QVariantMap filter = entry.toMap();
        if (filter.value(QStringLiteral("label")).toString() == QLatin1String("projection"))
            return filter.value(QStringLiteral("params")).toMap();
    }
    return {};
}

// Sends one synthetic mouse event straight to the widget, at a point in its own coordinates. The
// global position is worked out from that point.
void sendMouse(QWidget *target, QEvent::Type type, const QPointF &at, Qt::MouseButtons buttons)
{
    // For a move, the button that caused the event must be NoButton. For a press or a release it
    // is the left button. The last argument gives the buttons still held, so a drag is a press,
    // moves with LeftButton held, and a release with NoButton held.
    QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Returns the panel's tab texts in tab order. Because this is a fresh copy each time, a test can
// compare the list before and after toggles.
QStringList tabTitles(ProFeaturesWidget *panel)
{
    QStringList titles;
    for (int i = 0; i < panel->tabWidget()->count(); ++i)
        titles << panel->tabWidget()->tabText(i);
    return titles;
}

} // namespace

// Drives the tool panel of a real main window: which pages are built and when, what they wire into
// the engine and the window, their layout at several window sizes, the cloud, statistics, speech
// and recording pages. Each test builds its own fixture, and init wipes the player's stores first.
class TestMainWindowTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Clears the stores so that settings written by one test (library folders, calibrations,
        // statistics records) never reach the window of the next.
        quenlark::test::clearPlayerStores();
    }

    // Opening the panel adds every tab but builds no page (the library's
    // scan with it): each page is built when its tab is first shown, once.
    // The shortcut page follows right after the panel's first frame.
    void pagesAreBuiltWhenFirstShown()
    {
        {
            // The settings object is scoped so it goes out of scope before the window starts and
            // reads the store. It gives the library page a folder to scan once it is built.
            QSettings player = SettingsStores::player();
            player.setValue(QStringLiteral("library/folders"), QStringList{QDir::tempPath()});
        }
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        window->toggleProFeatures();
        auto *panel = window->findChild<ProFeaturesWidget *>();
        QVERIFY(panel && panel->isVisible());
        // Only the tail of the tab list is compared, with kPageTitles.size() taken from the end.
        QCOMPARE(tabTitles(panel).mid(tabTitles(panel).size() - kPageTitles.size()), kPageTitles);
        QCOMPARE(panel->tabWidget()->currentIndex(), 0);
        // Each page below is expected to be absent right after the panel opens, even though its
        // tab already exists.
        QVERIFY(!window->findChild<MediaLibraryWidget *>());
        QVERIFY(!window->findChild<NetworkBrowserWidget *>());
        QVERIFY(!window->findChild<WhisperWidget *>());
        QVERIFY(!window->findChild<ChapterWidget *>());
        QVERIFY(!window->findChild<ScreenRecorder *>());
        QVERIFY(!window->findChild<CloudDriveBrowserWidget *>());
        QVERIFY(!window->findChild<OriginalsWidget *>());
        // The shortcut page is the one exception: it appears on its own shortly after the panel,
        // without its tab being shown.
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<ShortcutConfigWidget *>(), quenlark::test::kEventPatienceMs);

        QWidget *library = fixture.showToolPage(QStringLiteral("미디어 라이브러리"));
        QVERIFY(library);
        auto *page = window->findChild<MediaLibraryWidget *>();
        QVERIFY(page);
        QVERIFY(library->isAncestorOf(page));
        QVERIFY(page->isVisible());
        // This waits until the library's status text has been set, which shows that building the
        // page also started its scan of the folder stored above.
        QTRY_VERIFY(page->findChild<QLabel *>(QStringLiteral("libraryStatus"))->text().startsWith(QStringLiteral("비디오")));
        QVERIFY(!window->findChild<NetworkBrowserWidget *>());
        // Shown again, the same page.
        fixture.showToolPage(QStringLiteral("네트워크"));
        fixture.showToolPage(QStringLiteral("미디어 라이브러리"));
        // Switching to the network tab and back must reuse the existing widgets. Exactly one
        // library page and one network page exist afterwards.
        QCOMPARE(window->findChildren<MediaLibraryWidget *>().size(), 1);
        QCOMPARE(window->findChildren<NetworkBrowserWidget *>().size(), 1);

        // A bookmark asked for before its page was shown is kept: the page
        // is built for it.
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::clip()}));
        // The chapter page has never been shown at this point. The bookmark request must build it
        // and record the bookmark rather than drop it.
        window->onChapterBookmark();
        auto *chapters = window->findChild<ChapterWidget *>();
        QVERIFY(chapters);
        // Exactly one chapter marked as a bookmark shows that the request was applied once.
        QCOMPARE(std::count_if(chapters->chapters().cbegin(), chapters->chapters().cend(),
                               [](const ChapterWidget::Chapter &c) { return c.isBookmark; }),
                 1);
    }

    // What the advanced pages keep goes into the engine when the panel
    // first opens (P), before their tabs are looked at: the stored display
    // calibration and the room correction.
    void storedCalibrationsApplyWhenThePanelOpens_data()
    {
        // Says which libmpv chain property ("vf" or "af") the page's segment should appear in.
        QTest::addColumn<QString>("chain"); // libmpv's filter chain
        QTest::addColumn<QString>("label"); // the page's segment in it
        // Each row pairs a chain with the label that the advanced page's filter carries in it.
        QTest::newRow("3D LUT") << "vf" << "lut";
        QTest::newRow("room correction") << "af" << "room";
    }

    void storedCalibrationsApplyWhenThePanelOpens()
    {
        QFETCH(QString, chain);
        QFETCH(QString, label);
        // The directory lives until the end of the test, so the LUT file stays on disk while the
        // engine loads it.
        QTemporaryDir dir;
        {
            QSettings player = SettingsStores::player();
            if (chain == QLatin1String("vf")) {
                const QString cube = dir.filePath(QStringLiteral("monitor.cube"));
                // A 2x2x2 cube has eight entries. Entry i takes its three 0/1 values from bits 0,
                // 1 and 2 of i, so i=5 writes "1 0 1" and i=6 writes "0 1 1".
                QByteArray table = "LUT_3D_SIZE 2\n";
                for (int i = 0; i < 8; ++i)
                    table += QByteArray::number(i & 1) + ' ' + QByteArray::number((i >> 1) & 1) + ' '
                             + QByteArray::number((i >> 2) & 1) + '\n';
                QVERIFY(quenlark::test::writeFile(cube, table));
                player.setValue(QStringLiteral("video_advanced/lut_path"), cube);
                player.setValue(QStringLiteral("video_advanced/lut_enabled"), true);
            } else {
                // The audio row instead stores an impulse response file and turns convolution on.
                player.setValue(QStringLiteral("audio_advanced/ir_path"), MediaFixtures::impulseWav());
                player.setValue(QStringLiteral("audio_advanced/conv_enabled"), true);
            }
        }
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MpvCore *core = fixture.engine();
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::clip()}));
        // Looping the clip keeps it playing, so the filter chains stay in place during the waits
        // below.
        core->setProperty(QStringLiteral("loop-file"), QStringLiteral("inf"));
        // Reads the labels of the chosen chain afresh on each call. A QTRY can therefore watch the
        // chain change.
        const auto labels = [core, chain] {
            QStringList found;
            for (const QVariant &entry : core->property(chain).toList())
                found << entry.toMap().value(QStringLiteral("label")).toString();
            return found;
        };
        // Before the panel opens, the stored calibration must not be in the chain. This proves
        // that opening the panel is what applies it.
        QVERIFY(!labels().contains(label));

        QTest::keyClick(fixture.window(), Qt::Key_P);
        auto *panel = fixture.window()->findChild<ProFeaturesWidget *>();
        QVERIFY(panel && panel->isVisible());
        // The panel stays on its first tab, so the advanced pages' tabs were never looked at when
        // the segment turns up.
        QCOMPARE(panel->tabWidget()->currentIndex(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(labels().contains(label), quenlark::test::kEventPatienceMs);
    }

    // The first opening draws the panel before the pages it builds for that
    // opening (the advanced pages, the shortcut page): those follow within
    // moments, one at a time with the window's timers run between them, so
    // the opening holds the window for the panel alone.
    void firstOpeningDrawsThePanelBeforeItsPages()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        // Records in one list, in the order they happen, each paint of the panel and each widget
        // added under the object named "toolPageHolder".
        struct Order : QObject
        {
            QStringList seen;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Paint && qobject_cast<ProFeaturesWidget *>(watched))
                    seen << QStringLiteral("panel drawn");
                // Only widget children count as "page built". Non-widget children added to the
                // holder, such as layouts or timers, are ignored.
                if (event->type() == QEvent::ChildAdded && watched->objectName() == QLatin1String("toolPageHolder")
                    && static_cast<QChildEvent *>(event)->child()->isWidgetType())
                    seen << QStringLiteral("page built");
                // Returning false lets every event reach its target as usual. The filter only
                // watches.
                return false;
            }
        } order;
        // A 1 ms precise timer appends "timer" when it fires. The result shows whether the event
        // loop ran timers between two logged events.
        const QString tick = QStringLiteral("timer");
        QTimer clock; // stands for the window's own clocks and animations
        clock.setTimerType(Qt::PreciseTimer);
        connect(&clock, &QTimer::timeout, this, [&order, &tick] {
            // Ticks are recorded only after the first logged event, and never twice in a row. For
            // example, "panel drawn, timer, page built, timer, page built" keeps one tick per gap.
            if (!order.seen.isEmpty() && order.seen.constLast() != tick)
                order.seen << tick;
        });
        // The filter is installed on the application, so it sees events for every object,
        // including ones created after this point.
        qApp->installEventFilter(&order);
        clock.start(1);
        window->toggleProFeatures();
        // The advanced audio page, the advanced video page and the shortcut page are the pages
        // built for the first opening. The wait ends when all three exist.
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<AudioAdvancedWidget *>() && window->findChild<VideoAdvancedWidget *>()
                                     && window->findChild<ShortcutConfigWidget *>(),
                                 quenlark::test::kEventPatienceMs);
        // The filter and the clock are removed before the list is read, so nothing is appended
        // during the checks.
        qApp->removeEventFilter(&order);
        clock.stop();
        const QString seen = order.seen.join(QStringLiteral(", "));
        QVERIFY(order.seen.contains(QStringLiteral("panel drawn")));
        QVERIFY2(order.seen.indexOf(QStringLiteral("panel drawn")) < order.seen.indexOf(QStringLiteral("page built")),
                 qPrintable(seen));
        // Exactly three widget children are expected, one for each of the three pages awaited
        // above.
        QCOMPARE(order.seen.count(QStringLiteral("page built")), 3);
        // Between the pages (the clock may not be due yet when the first comes).
        const qsizetype first = order.seen.indexOf(QStringLiteral("page built"));
        // Each "page built" after the first must directly follow a tick. A sequence like "panel
        // drawn, page built, timer, page built, timer, page built" passes, while two pages built
        // back to back fail.
        for (qsizetype i = order.seen.indexOf(QStringLiteral("page built"), first + 1); i >= 0;
             i = order.seen.indexOf(QStringLiteral("page built"), i + 1))
            QVERIFY2(order.seen.at(i - 1) == tick, qPrintable(seen));
    }

    void tenTogglesGiveOneTabPerPage()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        window->toggleProFeatures();
        auto *panel = window->findChild<ProFeaturesWidget *>();
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        // Records the tab list after the first opening. Later toggles must leave it exactly the
        // same.
        const QStringList first = tabTitles(panel);
        QVERIFY(first.size() >= kPageTitles.size());
        QCOMPARE(first.mid(first.size() - kPageTitles.size()), kPageTitles);
        // Every page, shown once.
        for (const QString &title : kPageTitles)
            QVERIFY(fixture.showToolPage(title));

        MpvCore *core = fixture.engine();
        // Counts the engine's position connections after every page has been shown once. Ten
        // toggles must not add any.
        const int positionReceivers = ReceiverCount::of(core, SIGNAL(positionChanged(double)));
        // One toggle opened the panel and nine more close it again, ten in all, so it ends hidden.
        for (int i = 0; i < 9; ++i)
            window->toggleProFeatures();
        QVERIFY(panel->isHidden()); // ten toggles: closed again
        QCOMPARE(tabTitles(panel), first);
        for (const QString &title : kPageTitles)
            QCOMPARE(tabTitles(panel).count(title), 1);
        // A single panel, one recorder and one cloud manager exist, so reopening the panel did not
        // rebuild any of them.
        QCOMPARE(window->findChildren<ProFeaturesWidget *>().size(), 1);
        QCOMPARE(window->findChildren<ScreenRecorder *>().size(), 1);
        QCOMPARE(window->findChildren<CloudDriveManager *>().size(), 1);
        QCOMPARE(ReceiverCount::of(core, SIGNAL(positionChanged(double))), positionReceivers);

        auto *recorder = window->findChild<ScreenRecorder *>();
        // The recorder's signals each have one receiver, so each emit below produces a single
        // message on the OSD.
        QCOMPARE(ReceiverCount::of(recorder, SIGNAL(recordingStarted(QString))), 1);
        Q_EMIT recorder->recordingStarted(QStringLiteral("/tmp/rec.mp4"));
        QCOMPARE(window->findChild<OsdWidget *>()->text(), QStringLiteral("🔴 화면 녹화 시작"));
        Q_EMIT recorder->recordingStopped(QStringLiteral("/tmp/videos/rec 1.mp4"));
        // The OSD shows only the file name of the stopped recording's path, keeping its space.
        QCOMPARE(window->findChild<OsdWidget *>()->text(), QStringLiteral("✅ 녹화 완료: rec 1.mp4"));
        QCOMPARE(ReceiverCount::of(recorder, SIGNAL(recordingError(QString))), 1);
        // The OSD says what the page says: an interruption is no "녹화 오류".
        Q_EMIT recorder->recordingError(QStringLiteral("녹화가 중단되었습니다: 녹화하던 창이 다시 만들어졌습니다"));
        QCOMPARE(window->findChild<OsdWidget *>()->text(),
                 QStringLiteral("⚠ 녹화가 중단되었습니다: 녹화하던 창이 다시 만들어졌습니다"));

        // "일시정지" pauses and "재생" plays whatever the state was: said
        // twice, neither toggles back. The volume after them is applied
        // after them, so its arrival means both have been.
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::clip()}));
        core->setProperty(QStringLiteral("loop-file"), QStringLiteral("inf"));
        // Looping keeps the clip from ending, so "paused" can only come from the voice commands.
        QTRY_VERIFY(!core->isPaused());
        auto *voice = window->findChild<VoiceControlWidget *>();
        QVERIFY(voice);
        Q_EMIT voice->commandPause();
        Q_EMIT voice->commandPause();
        // The volume command is handled after the two pauses, so once the volume reads 37 both
        // pauses have been handled. If a second pause undid the first, the player would not be
        // paused.
        Q_EMIT voice->commandVolume(37);
        QTRY_COMPARE(core->volume(), 37);
        QTRY_VERIFY(core->isPaused());
        Q_EMIT voice->commandPlay();
        Q_EMIT voice->commandPlay();
        Q_EMIT voice->commandVolume(38);
        QTRY_COMPARE(core->volume(), 38);
        QTRY_VERIFY(!core->isPaused());

        // "재생 중 자동 청취" follows the engine: listening while it plays.
        QTemporaryDir dir;
        const QString recogniser = dir.filePath(QStringLiteral("whisper"));
        QVERIFY(quenlark::test::writeProgram(recogniser, "#!/bin/sh\necho\n"));
        VoiceControlWidget::Programs programs;
        programs.ffmpeg = ProgramLocator::locate(QStringLiteral("ffmpeg"));
        programs.recogniser = recogniser;
        programs.modelsFolder = dir.path();
        programs.chunkPath = dir.filePath(QStringLiteral("chunk.wav"));
        voice->setPrograms(programs);
        // Synthetic capture inputs give the voice page audio to listen to without a real device.
        voice->setCaptureInputs(CaptureInputs(CaptureInputs::Mode::Synthetic));
        voice->findChild<QCheckBox *>(QStringLiteral("autoListen"))->setChecked(true);
        QTRY_VERIFY2(voice->isListening(), qPrintable(voice->statusText()));
        // Pausing the engine stops automatic listening, and playing starts it again. This shows
        // that the checkbox follows the engine's play state.
        Q_EMIT voice->commandPause();
        QTRY_VERIFY(!voice->isListening());
        Q_EMIT voice->commandPlay();
        QTRY_VERIFY(voice->isListening());
        // Listening is stopped by hand so the capture does not outlive the fixture.
        voice->stopListening();
    }

    // The 360-degree view's text promises a drag turns it and the wheel
    // zooms it: over the video surface, while the view is on, they do (and
    // the wheel leaves the volume alone).
    void dragAndWheelSteerThe360View_data()
    {
        // The drag is split into four equal moves from the centre of the surface. A drag of (120,
        // 0) moves the pointer to 30, 60, 90 and then 120 px.
        QTest::addColumn<QPointF>("drag");   // pixels, as the pointer moves
        QTest::addColumn<int>("notches");    // wheel, positive away from the user
        QTest::addColumn<double>("yawSign"); // of the view after the gesture
        // For pitch, a value of -90 or 90 is compared exactly, while any other value is only
        // checked for its sign or for zero.
        QTest::addColumn<double>("pitch");   // -90 or 90 when pinned at a pole, else its sign
        // Each wheel notch moves the field of view by 5 degrees from 95. One notch away gives 90,
        // two back give 105, and a hundred back stop at 140.
        QTest::addColumn<double>("fov");
        QTest::newRow("drag right looks left") << QPointF(120, 0) << 0 << -1.0 << 0.0 << 95.0;
        QTest::newRow("drag left looks right") << QPointF(-120, 0) << 0 << 1.0 << 0.0 << 95.0;
        QTest::newRow("drag down looks up") << QPointF(0, 60) << 0 << 0.0 << 1.0 << 95.0;
        // A 20000 px upward drag turns the view well past the floor. The pitch is expected to stop
        // at -90.
        QTest::newRow("a long drag up stops at the floor") << QPointF(0, -20000) << 0 << 0.0 << -90.0 << 95.0;
        QTest::newRow("wheel away zooms in") << QPointF() << 1 << 0.0 << 0.0 << 90.0;
        QTest::newRow("wheel back twice zooms out") << QPointF() << -2 << 0.0 << 0.0 << 105.0;
        QTest::newRow("zoom stops at its widest") << QPointF() << -100 << 0.0 << 0.0 << 140.0;
    }

    void dragAndWheelSteerThe360View()
    {
        QFETCH(QPointF, drag);
        QFETCH(int, notches);
        QFETCH(double, yawSign);
        QFETCH(double, pitch);
        QFETCH(double, fov);
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        MpvCore *core = fixture.engine();
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::clip()}));
        core->setProperty(QStringLiteral("loop-file"), QStringLiteral("inf"));
        // The 360-degree view is turned on from the network page, so that page is built and shown
        // first.
        fixture.showToolPage(QStringLiteral("네트워크"));
        auto *page = window->findChild<NetworkBrowserWidget *>();
        QVERIFY(page);
        page->findChild<QCheckBox *>(QStringLiteral("vrCheckBox"))->setChecked(true);
        // The filter has been installed once libmpv reports the starting field of view of 95.
        // projectionParams reads 0 until then.
        QTRY_COMPARE(projectionParams(*core).value(QStringLiteral("d_fov")).toDouble(), 95.0);
        // The volume is taken before the gestures. A wheel handled by the view must leave it
        // unchanged.
        const int volume = core->volume();

        QWidget *video = fixture.surface();
        const QPointF start(video->width() / 2.0, video->height() / 2.0);
        if (!drag.isNull()) {
            sendMouse(video, QEvent::MouseButtonPress, start, Qt::LeftButton);
            // In steps, as a hand moves.
            for (int step = 1; step <= 4; ++step)
                sendMouse(video, QEvent::MouseMove, start + drag * step / 4.0, Qt::LeftButton);
            sendMouse(video, QEvent::MouseButtonRelease, start + drag, Qt::NoButton);
        }
        // Sends one wheel event of 120 units (one notch) for each notch, in the sign's direction.
        // The test sends nothing when the row has no notches.
        for (int i = 0; i < std::abs(notches); ++i) {
            QWheelEvent wheel(start, video->mapToGlobal(start), QPoint(), QPoint(0, notches > 0 ? 120 : -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(video, &wheel);
        }

        // The view's own state is checked first, then what libmpv runs. Yaw and pitch are compared
        // within 0.01 and the field of view exactly.
        const ProjectionView &view = page->view();
        QCOMPARE(view.fov(), fov);
        QVERIFY2(yawSign == 0 ? view.yaw() == 0 : view.yaw() * yawSign > 0, qPrintable(QString::number(view.yaw())));
        if (std::abs(pitch) == 90)
            QCOMPARE(view.pitch(), pitch);
        else
            QVERIFY2(pitch == 0 ? view.pitch() == 0 : view.pitch() * pitch > 0, qPrintable(QString::number(view.pitch())));
        // libmpv runs the filter with that view.
        QTRY_VERIFY2(std::abs(projectionParams(*core).value(QStringLiteral("yaw")).toDouble() - view.yaw()) < 0.01
                         && std::abs(projectionParams(*core).value(QStringLiteral("pitch")).toDouble() - view.pitch()) < 0.01
                         && projectionParams(*core).value(QStringLiteral("d_fov")).toDouble() == view.fov(),
                     qPrintable(QVariant(projectionParams(*core)).toString()));
        QCOMPARE(core->volume(), volume);

        // Off, the surface's own gestures are back: the wheel sets the volume.
        page->findChild<QCheckBox *>(QStringLiteral("vrCheckBox"))->setChecked(false);
        QWheelEvent wheel(start, video->mapToGlobal(start), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(video, &wheel);
        // With the view off, one notch back on the surface lowers the volume by 5. This shows the
        // surface's own wheel handling is back.
        QTRY_COMPARE(core->volume(), volume - 5);
    }

    // Every tab of the network page shows its fields, lists, buttons and
    // status at once in the tool panel, from the default window up to a
    // maximised 1600x1000 one: nothing below the fold, no scrolling.
    void networkPageFitsTheWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("default 1152x720") << QSize(1152, 720);
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("1600x1000") << QSize(1600, 1000);
    }

    void networkPageFitsTheWindow()
    {
        QFETCH(QSize, window);
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        // The window is resized after it is shown, and the test waits until its size is really the
        // requested one before the page is laid out.
        fixture.window()->resize(window);
        QTRY_COMPARE(fixture.window()->size(), window);
        auto *scroller = qobject_cast<QScrollArea *>(fixture.showToolPage(QStringLiteral("네트워크")));
        QVERIFY(scroller);
        auto *page = fixture.window()->findChild<NetworkBrowserWidget *>();
        QVERIFY(page);
        auto *tabs = page->findChild<QTabWidget *>();
        QVERIFY(tabs);
        // Finds widgets by object name. The button helper finds a button by its text when it has
        // no name, and returns nullptr when none matches, which the checks below then catch.
        const auto named = [page](const QString &name) { return page->findChild<QWidget *>(name); };
        const auto button = [page](const QString &text) -> QWidget * {
            for (QPushButton *candidate : page->findChildren<QPushButton *>())
                if (candidate->text() == text)
                    return candidate;
            return nullptr;
        };
        // Lists the controls that must be in view on each tab, one list per tab in tab order. The
        // count check below ties the number of tabs to this list.
        const QList<QList<QWidget *>> shown{
            {named("smbPathEdit"), button("열기"), button("즐겨찾기 추가"), named("smbFavoritesList"),
             button("즐겨찾기 제거"), named("smbStatusLabel")},
            {named("webDavUrlEdit"), named("webDavUserEdit"), named("webDavPassEdit"), button("🔗  연결"),
             button("💾  저장"), named("webDavFavoritesList"), button("⭐ 현재 서버 추가"), button("🗑 삭제"),
             named("webDavStatusLabel"), named("webDavFileList"), button("▶  선택 파일 재생")},
            {named("vrCheckBox"), named("projectionCombo"), named("vrStatusLabel")},
            {named("castIpEdit"), named("castButton"), button("크롬캐스트 자동 검색"), named("castStatusLabel")},
        };
        QCOMPARE(tabs->count(), int(shown.size()));
        for (int tab = 0; tab < tabs->count(); ++tab) {
            // Switching the tab and flushing posted events lets the layout settle before the
            // scroll bar and the positions are read.
            tabs->setCurrentIndex(tab);
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
            QWidget *viewport = scroller->viewport();
            // A scroll bar maximum of 0 means the page fits with no vertical scrolling.
            QCOMPARE(scroller->verticalScrollBar()->maximum(), 0);
            for (QWidget *widget : shown.at(tab)) {
                QVERIFY(widget);
                QVERIFY2(widget->isVisible(), qPrintable(widget->objectName()));
                // The widget's rectangle is mapped into the viewport's coordinates. It must lie
                // wholly inside the viewport, not only overlap it.
                const QRect area(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
                QVERIFY2(viewport->rect().contains(area),
                         qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 outside %6x%7 (tab %8)")
                                        .arg(widget->objectName().isEmpty() ? widget->metaObject()->className()
                                                                            : widget->objectName())
                                        .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())
                                        .arg(viewport->width()).arg(viewport->height()).arg(tabs->tabText(tab))));
            }
            // The lists keep room for a few rows.
            for (QWidget *widget : shown.at(tab)) {
                // Each list must keep at least 48 px of height, enough for a few rows, instead of
                // being squeezed to fit the layout.
                if (qobject_cast<QListWidget *>(widget))
                    QVERIFY2(widget->height() >= 48, qPrintable(widget->objectName()));
            }
        }
    }

    void aCloudFileOpensOnce()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        fixture.showToolPage(QStringLiteral("☁ 클라우드"));
        auto *manager = fixture.window()->findChild<CloudDriveManager *>();
        auto *browser = fixture.window()->findChild<CloudDriveBrowserWidget *>();
        QVERIFY(manager && browser);
        // queueChanged counts the files that actually reached the playback queue, and
        // fileRequested counts the browser's requests.
        QSignalSpy opened(fixture.window()->queue(), &PlaybackQueue::queueChanged);
        QSignalSpy requested(browser, &CloudDriveBrowserWidget::fileRequested);

        // The manager's ready address opens only through the browser's request.
        const qint64 requests = fixture.window()->playRequestCount();
        // The manager's ready address must reach the window only through the browser's request.
        // The window's play requests must equal the browser's requests, whether that is zero or
        // one, never a second path.
        Q_EMIT manager->downloadUrlReady(MediaFixtures::clip(), QStringLiteral("clip.mp4"));
        QCOMPARE(fixture.window()->playRequestCount() - requests, qint64(requested.count()));

        // Each browser request leads to exactly one queue change.
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), requested.count(), quenlark::test::kEventPatienceMs);

        opened.clear();
        const qint64 before = fixture.window()->playRequestCount();
        Q_EMIT browser->fileRequested(MediaFixtures::clip2(), QStringLiteral("clip2.mp4"));
        // A direct request from the browser adds exactly one play request and makes the requested
        // file current, with no headers.
        QCOMPARE(fixture.window()->playRequestCount() - before, 1);
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, quenlark::test::kEventPatienceMs);
        QCOMPARE(fixture.window()->queue()->currentEntry().url, MediaFixtures::clip2());
        QVERIFY(fixture.window()->queue()->currentEntry().headers.isEmpty());

        // A drive's access header travels with its own entry, not in the address.
        const HttpHeader bearer = HttpHeaderFields::bearerAuthorization(QStringLiteral("drive-token"));
        // The access header is passed beside the address. The current entry must carry it in its
        // own headers list.
        Q_EMIT browser->fileRequested(MediaFixtures::clip(), QStringLiteral("clip.mp4"), {bearer});
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 2, quenlark::test::kEventPatienceMs);
        QCOMPARE(fixture.window()->queue()->currentEntry().url, MediaFixtures::clip());
        QCOMPARE(fixture.window()->queue()->currentEntry().headers, HttpHeaders{bearer});

        // A pre-authorised download address names the file by its path; its
        // token never becomes the title.
        Q_EMIT browser->fileRequested(QStringLiteral("http://127.0.0.1:9/dl/download.aspx?tempauth=eyJ.secret.part"),
                                      QStringLiteral("a.mkv"));
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 3, quenlark::test::kEventPatienceMs);
        QCOMPARE(fixture.window()->queue()->currentEntry().title, QStringLiteral("download"));
    }

    void statisticsPageListsTheNewestHundred()
    {
        // 150 records stored in an order unrelated to their times; the newest
        // one has no path and is dropped.
        const QDateTime base(QDate(2024, 3, 1), QTime(8, 0, 0));
        int total = 0;
        {
            QSettings s = SettingsStores::player();
            for (int i = 0; i < 150; ++i) {
                // Since 53 and 150 have no common factor, (i*53)%150 gives each i its own group
                // from g000 to g149 in a scrambled order. For example, i=1 goes to g053, i=2 to
                // g106 and i=3 to g009.
                const QString group = QStringLiteral("stats/g%1/").arg((i * 53) % 150, 3, 10, QLatin1Char('0'));
                // Record 149 has the latest time but a blank path. It must be dropped rather than
                // shown at the top.
                const bool blank = i == 149;
                s.setValue(group + QStringLiteral("path"),
                           blank ? QString() : QStringLiteral("/media/file%1.mkv").arg(i, 3, 10, QLatin1Char('0')));
                s.setValue(group + QStringLiteral("count"), i + 1);
                s.setValue(group + QStringLiteral("last_played"), base.addSecs(i * 3600).toString(Qt::ISODate));
                // The total sums i+1 over the 149 kept records, i from 0 to 148, which is
                // 149*150/2 = 11175.
                if (!blank)
                    total += i + 1;
            }
        }
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        fixture.showToolPage(QStringLiteral("재생 통계"));
        auto *table = fixture.window()->findChild<QTableWidget *>(QStringLiteral("playStatsTable"));
        QVERIFY(table);
        QCOMPARE(table->columnCount(), 3);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("파일명"));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("재생 횟수"));
        QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("마지막 재생"));
        // Only the newest hundred of the 149 kept records are listed.
        QCOMPARE(table->rowCount(), 100);
        for (int row = 0; row < 100; ++row) {
            // Row 0 is record 148 and row 99 is record 49, whatever groups they were stored under.
            const int i = 148 - row; // newest first
            // The first column shows only the file name. The full path is in its tooltip.
            QCOMPARE(table->item(row, 0)->text(), QStringLiteral("file%1.mkv").arg(i, 3, 10, QLatin1Char('0')));
            QCOMPARE(table->item(row, 0)->toolTip(), QStringLiteral("/media/file%1.mkv").arg(i, 3, 10, QLatin1Char('0')));
            QCOMPARE(table->item(row, 1)->text(), QString::number(i + 1));
            QCOMPARE(table->item(row, 2)->text(), base.addSecs(i * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        }
        auto *summary = fixture.window()->findChild<QLabel *>(QStringLiteral("playStatsSummary"));
        QVERIFY(summary);
        QCOMPARE(summary->text(), QStringLiteral("전체 재생 기록: 149개 파일  |  누적 재생 횟수: %1회").arg(total));

        // The same records, read for the exports: all of them, newest first.
        QSettings store = SettingsStores::player();
        // Reading for export is not limited to a hundred. All 149 kept records come back, newest
        // first, from 148 down to 0.
        const QList<MainWindow::PlayStatRow> rows = MainWindow::readPlayStats(store);
        QCOMPARE(rows.size(), 149);
        QCOMPARE(rows.first().path, QStringLiteral("/media/file148.mkv"));
        QCOMPARE(rows.last().path, QStringLiteral("/media/file000.mkv"));
    }

    // An export the user sends to a folder that takes no file (a read-only
    // disk): the window says which file, why and what to do, and no file is
    // there.
    void statisticsExportToAnUnwritableFolderSaysWhy_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::newRow("CSV") << QStringLiteral("CSV 내보내기") << QStringLiteral("stats.csv");
        QTest::newRow("JSON") << QStringLiteral("JSON 내보내기") << QStringLiteral("stats.json");
    }

    void statisticsExportToAnUnwritableFolderSaysWhy()
    {
        QFETCH(QString, button);
        QFETCH(QString, name);
        quenlark::test::ReadOnlyFolder disk;
        // When no read-only folder can be made, the test is skipped rather than failed.
        if (!disk.isReady())
            QSKIP("a read-only disk of the test's own needs root");
        const QString target = disk.filePath(name);
        {
            // A single record is enough to give the export something to write.
            QSettings s = SettingsStores::player();
            s.setValue(QStringLiteral("stats/g1/path"), QStringLiteral("/media/song.mp3"));
            s.setValue(QStringLiteral("stats/g1/count"), 3);
            s.setValue(QStringLiteral("stats/g1/last_played"), QStringLiteral("2024-03-01T08:00:00"));
        }
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        QWidget *page = fixture.showToolPage(QStringLiteral("재생 통계"));
        QVERIFY(page);
        QPushButton *exportButton = nullptr;
        for (QPushButton *candidate : page->findChildren<QPushButton *>()) {
            if (candidate->text() == button)
                exportButton = candidate;
        }
        QVERIFY(exportButton);

        // The user names the file in the save dialog (which runs its own
        // loop) and accepts it.
        bool answered = false;
        // click() below only returns after the save dialog's own event loop ends. This timer runs
        // inside that loop and answers the dialog.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // The flag makes sure the dialog is answered only once, even if the timer fires again
            // before it closes.
            if (!dialog || answered)
                return;
            answered = true;
            dialog->setDirectory(disk.path());
            dialog->selectFile(name);
            static_cast<QDialog *>(dialog)->accept(); // the dialog's own, as its save button does
        });
        poll.start(20);
        exportButton->click();
        // click() has returned, so the dialog was found and accepted while the button's handler
        // ran.
        QVERIFY(answered);

        QMessageBox *box = nullptr;
        // The failure message box is found by its object name among the window's children and must
        // be visible.
        QTRY_VERIFY_WITH_TIMEOUT((box = fixture.window()->findChild<QMessageBox *>(QStringLiteral("playStatsExportFailed")))
                                     && box->isVisible(),
                                 quenlark::test::kEventPatienceMs);
        QCOMPARE(box->windowTitle(), QStringLiteral("저장 실패"));
        // The message names the full target path, then the reason, then what the user should do.
        QCOMPARE(box->text(), QStringLiteral("재생 통계를 내보낼 수 없습니다:\n") + target
                                  + QStringLiteral("\n읽기 전용 디스크에는 저장할 수 없습니다\n쓸 수 있는 다른 폴더를 골라 다시 시도하세요."));
        // The refused export must leave no file behind, not even an empty one.
        QVERIFY(!QFileInfo::exists(target));
        box->close();
    }

    // The speech page shows all of its settings page without scrolling in
    // the tool panel of the default, a 1280x800 and a 1600x1000 window: the
    // start button, the progress and the preview in view.
    void speechPageFitsTheWindow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1152x720") << QSize(1152, 720);
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("1600x1000") << QSize(1600, 1000);
    }
    void speechPageFitsTheWindow()
    {
        QFETCH(QSize, window);
        MainWindowFixture fixture;
        // Here the window is resized before it is shown, unlike the network test, which resizes it
        // afterwards.
        fixture.window()->resize(window);
        QVERIFY(fixture.showAndWaitReady());
        QTRY_COMPARE(fixture.window()->size(), window);
        QVERIFY(fixture.showToolPage(QStringLiteral("AI 자막")));
        auto *whisper = fixture.window()->findChild<WhisperWidget *>();
        QVERIFY(whisper);
        QScrollArea *scroller = nullptr; // the tool panel's, around the page
        // Walks up from the speech page to the nearest scroll area around it, which is the tool
        // panel's.
        for (QWidget *up = whisper->parentWidget(); up && !scroller; up = up->parentWidget())
            scroller = qobject_cast<QScrollArea *>(up);
        QVERIFY(scroller);
        QTRY_VERIFY(whisper->isVisible());
        QCoreApplication::processEvents();
        // Neither scroll bar may have any range, so the whole page is visible without scrolling in
        // either direction.
        QCOMPARE(scroller->verticalScrollBar()->maximum(), 0);
        QCOMPARE(scroller->horizontalScrollBar()->maximum(), 0);
        const QRect shown = scroller->viewport()->rect();
        const QList<QWidget *> parts{whisper->findChild<QPushButton *>(QStringLiteral("btnStart")),
                                     whisper->findChild<QProgressBar *>(),
                                     whisper->findChild<QLabel *>(QStringLiteral("preview")),
                                     whisper->findChild<QLabel *>(QStringLiteral("whisperStatus"))};
        for (QWidget *part : parts) {
            QVERIFY(part);
            const QRect where(part->mapTo(scroller->viewport(), QPoint(0, 0)), part->size());
            QVERIFY2(shown.contains(where), qPrintable(part->objectName()));
        }
    }

    void whisperOpensTheNeverBuiltPanel()
    {
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::clip()}));
        // The panel has never been built at this point. toggleWhisper must build it itself.
        QVERIFY(!fixture.window()->findChild<ProFeaturesWidget *>());
        fixture.window()->toggleWhisper(true);
        auto *panel = fixture.window()->findChild<ProFeaturesWidget *>();
        QVERIFY(panel && panel->isVisible());
        auto *whisper = fixture.window()->findChild<WhisperWidget *>();
        QVERIFY(whisper);
        // The newly built speech page already knows the file that is playing.
        QCOMPARE(whisper->currentFile(), MediaFixtures::clip());
        // The page's start button goes through the window, with the file.
        QCOMPARE(ReceiverCount::of(whisper, SIGNAL(toggleRequested(bool))), 1);
        // With the page built, switching off leaves the panel as it is.
        fixture.window()->toggleWhisper(false);
        QVERIFY(panel->isVisible());
        QCOMPARE(tabTitles(panel).count(QStringLiteral("AI 자막")), 1);
    }

    // Always on top (T) and full screen and back give the window a new
    // native window: the window's recording grabs the one it has when it
    // starts, with real ffmpeg on this test's own display.
    void windowRecordingFollowsTheWindow_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::newRow("always on top") << QList<int>{Qt::Key_T};
        QTest::newRow("full screen and back") << QList<int>{Qt::Key_F11, Qt::Key_F11};
    }

    void windowRecordingFollowsTheWindow()
    {
        QFETCH(QList<int>, keys);
        QTemporaryDir videos;
        QVERIFY(videos.isValid());
        MainWindowFixture fixture;
        QVERIFY(fixture.showAndWaitReady());
        MainWindow *window = fixture.window();
        QVERIFY(fixture.showToolPage(QStringLiteral("🎥 화면 녹화")));
        auto *recorder = window->findChild<ScreenRecorder *>();
        QVERIFY(recorder);
        recorder->setVideosFolder(videos.path());
        // The recorder's default target must be the window, so the recording grabs the main
        // window's native window.
        QCOMPARE(recorder->findChild<QComboBox *>(QStringLiteral("recTarget"))->currentData().toString(),
                 QStringLiteral("window"));
        for (int key : keys) {
            QTest::keyClick(window, Qt::Key(key));
            // After each key, the test waits until the window is shown again, because T and F11
            // give it a new native window.
            QVERIFY(QTest::qWaitForWindowExposed(window, quenlark::test::kEventPatienceMs));
        }

        QSignalSpy started(recorder, &ScreenRecorder::recordingStarted);
        QSignalSpy stopped(recorder, &ScreenRecorder::recordingStopped);
        QSignalSpy failed(recorder, &ScreenRecorder::recordingError);
        recorder->toggleRecording();
        QVERIFY(started.wait(quenlark::test::kEventPatienceMs));
        // ffmpeg reports its first frames, or fails.
        QTRY_VERIFY(recorder->ffmpegMessages().contains("time=00:00:0") || !failed.isEmpty());
        QVERIFY2(failed.isEmpty(), recorder->ffmpegMessages().constData());
        recorder->toggleRecording();
        QTRY_VERIFY(!stopped.isEmpty() || !failed.isEmpty());
        QVERIFY2(failed.isEmpty(), recorder->ffmpegMessages().constData());
        // The stopped signal carries the path of the recording. The file must not be empty.
        QVERIFY(QFileInfo(stopped.at(0).at(0).toString()).size() > 0);
    }
};

QUENLARK_TEST_MAIN(TestMainWindowTools)
#include "tst_mainwindowtools.moc"
