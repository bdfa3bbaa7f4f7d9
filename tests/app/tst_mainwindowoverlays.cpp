// The title bar and control deck around the picture: outside it in a window,
// floating over it in full screen where the pointer's bands reveal them, the
// idle pointer hiding, and the video surface's mouse handling.
#include "app/MainWindow.h"
#include "app/WindowTestMedia.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "player/OsdWidget.h"
#include "player/TitleBar.h"
#include "support/HeadlessEngine.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "support/Waits.h"
#include "tools/ProFeaturesWidget.h"
#include "web/SplashAdWidget.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

using quenlark::test::MainWindowFixture;
using quenlark::test::WindowTestMedia;
using quenlark::test::mpvText;

namespace {

constexpr int kOverlayHideMs = 150;
constexpr int kCursorHideMs = 200;
constexpr int kPopupRearmMs = 100;

// The sizes a widget is given, in order.
class ResizeRecorder : public QObject
{
public:
    explicit ResizeRecorder(QWidget *widget)
        : QObject(widget)
    {
        widget->installEventFilter(this);
    }
    QList<QSize> sizes;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            sizes.append(static_cast<QResizeEvent *>(event)->size());
        return false;
    }
};

} // namespace

class TestMainWindowOverlays : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fixture_;
    QList<QSize> surfaceSizesUntilReady_;
    int pictureRoomAtReady_ = 0; // the window's height less the title bar and the deck

    MainWindow *window() const { return fixture_->window(); }
    MpvCore *core() const { return fixture_->engine(); }
    MpvWidget *surface() const { return fixture_->surface(); }
    TitleBar *titleBar() const { return window()->findChild<TitleBar *>(); }
    QWidget *deck() const { return window()->findChild<QWidget *>(QStringLiteral("videoOverlayDeck")); }
    QWidget *topStrip() const { return window()->findChild<QWidget *>(QStringLiteral("fullscreenTopEdgeTrigger")); }
    QMargins insets() const { return window()->centralWidget()->layout()->contentsMargins(); }

    // Global points inside the window: near its top, near its bottom, in the middle.
    QPoint windowPoint(int fromTop) const
    {
        const QPoint origin = window()->mapToGlobal(QPoint(0, 0));
        const int y = fromTop >= 0 ? fromTop : window()->height() - 1 + fromTop;
        return origin + QPoint(window()->width() / 2, y);
    }
    QPoint middle() const { return windowPoint(window()->height() / 2); }

    bool cursorBlank() const
    {
        return window()->cursor().shape() == Qt::BlankCursor && surface()->cursor().shape() == Qt::BlankCursor;
    }

    // The idle pointer is only ever blanked by this timer.
    bool cursorHideArmed() const
    {
        auto *timer = window()->findChild<QTimer *>(QStringLiteral("cursorHideTimer"));
        return timer && timer->isActive();
    }

    QTimer *overlayHideTimer() const { return window()->findChild<QTimer *>(QStringLiteral("overlayHideTimer")); }

    // Rests the pointer in the middle and waits until the window has seen it
    // get there (the X server's answer to a round trip comes after the move).
    void restPointerInTheMiddle()
    {
        QCursor::setPos(middle());
        QGuiApplication::sync();
        QCoreApplication::processEvents();
    }

    bool playing()
    {
        if (mpvText(*core(), "idle-active") != QLatin1String("no")
            && !fixture_->openAndWaitLoaded({WindowTestMedia::longWithChapters()}))
            return false;
        core()->setProperty(QStringLiteral("pause"), QStringLiteral("no"));
        // Playing, not only unpaused: the audio output is changed by some
        // tests, and libmpv must have begun the file by then.
        return QTest::qWaitFor([&] { return mpvText(*core(), "pause") == QLatin1String("no")
                                            && mpvText(*core(), "core-idle") == QLatin1String("no"); },
                               quenlark::test::kEventPatienceMs);
    }

    void leaveFullscreen()
    {
        if (window()->isFullscreenMode())
            window()->toggleFullscreen();
    }

    // Full screen while playing, overlays hidden, pointer resting in the middle.
    bool fullscreenPlaying()
    {
        if (!playing())
            return false;
        QCursor::setPos(middle());
        if (!window()->isFullscreenMode())
            window()->toggleFullscreen();
        return QTest::qWaitFor([&] { return titleBar()->isHidden() && deck()->isHidden(); },
                               quenlark::test::kEventPatienceMs);
    }

    void sendWheel(QPoint angleDelta)
    {
        const QPointF local(surface()->width() / 2.0, surface()->height() / 2.0);
        QWheelEvent wheel(local, surface()->mapToGlobal(local), QPoint(), angleDelta, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(surface(), &wheel);
    }

private Q_SLOTS:
    void initTestCase()
    {
        MainWindowFixture::useFreshSettingsWithoutResume();
        QVERIFY(!WindowTestMedia::longWithChapters().isEmpty());
        fixture_ = std::make_unique<MainWindowFixture>();
        window()->setOverlayTimings({kOverlayHideMs, kCursorHideMs, kPopupRearmMs});
        auto *recorder = new ResizeRecorder(surface());
        QVERIFY(fixture_->showAndWaitReady());
        surfaceSizesUntilReady_ = recorder->sizes;
        delete recorder;
        pictureRoomAtReady_ = window()->centralWidget()->height() - titleBar()->height() - 78;
        window()->resize(1000, 700);
        QVERIFY(playing());
    }

    void cleanupTestCase() { fixture_.reset(); }

    void cleanup()
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        leaveFullscreen();
    }

    // A notice longer than the display's usual box widens the box; one wider
    // than the picture is shortened in the middle. Either way the box stays
    // inside the picture and its line is not cut.
    void displayFitsItsNotice()
    {
        OsdWidget *osd = surface()->findChild<OsdWidget *>();
        auto *line = osd->findChild<QLabel *>(QStringLiteral("osdText"));
        QVERIFY(line);
        const auto lineFits = [&] {
            return line->width() >= line->sizeHint().width() && osd->geometry().left() >= 0
                   && osd->geometry().right() < surface()->width();
        };

        // The exclusive-output key's notice (set back afterwards).
        QKeyEvent exclusive(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QApplication::sendEvent(window(), &exclusive);
        const QString notice = osd->text();
        QVERIFY(notice.contains(QStringLiteral("모드")));
        QVERIFY(osd->isVisible());
        QVERIFY(osd->width() > 220);
        QCOMPARE(line->text(), notice);
        QVERIFY(lineFits());
        QApplication::sendEvent(window(), &exclusive);
        QTRY_COMPARE(mpvText(*core(), "audio-exclusive"), QStringLiteral("no"));

        // A short one keeps the usual size.
        osd->showMessage(QStringLiteral("반복: 해제"), 2000);
        QCOMPARE(osd->size(), QSize(220, 64));
        QCOMPARE(line->text(), QStringLiteral("반복: 해제"));

        // Longer than the picture is wide: the middle goes, both ends stay.
        const QString name = QStringLiteral("아주 긴 파일 이름 ").repeated(12) + QStringLiteral("끝.mkv");
        const QString longNotice = QStringLiteral("재생할 수 없습니다: %1 (알 수 없는 파일 형식)").arg(name);
        osd->showMessage(longNotice, 2000);
        QCOMPARE(osd->text(), longNotice);
        QVERIFY(osd->width() <= surface()->width());
        QVERIFY(line->text().startsWith(QStringLiteral("재생할 수 없습니다")));
        QVERIFY(line->text().endsWith(QStringLiteral("(알 수 없는 파일 형식)")));
        QVERIFY(line->text().contains(QChar(0x2026)));
        QVERIFY(lineFits());
    }

    // The first show already gives the picture its size beside the title bar
    // and the control deck: a surface resized after it is shown makes a new
    // framebuffer, and the window is composed twice before the first picture.
    void pictureHasItsSizeFromTheFirstShow()
    {
        QCOMPARE(surfaceSizesUntilReady_.size(), 1);
        QCOMPARE(surfaceSizesUntilReady_.constFirst().height(), pictureRoomAtReady_);
    }

    // The advertisement toast's window is made once the engine is ready, not
    // when an advertisement arrives in the middle of playback.
    void advertisementToastIsMadeAheadOfUse()
    {
        auto *toast = window()->findChild<SplashAdWidget *>();
        QVERIFY(toast);
        QTRY_VERIFY(toast->testAttribute(Qt::WA_WState_Created));
        QVERIFY(toast->isHidden());
    }

    void windowKeepsTheOverlaysOutsideThePicture()
    {
        QTRY_VERIFY(titleBar()->isVisible() && deck()->isVisible());
        QVERIFY(topStrip()->isHidden());
        QCOMPARE(insets().top(), titleBar()->height());
        QCOMPARE(insets().bottom(), 78);
        QTRY_COMPARE(titleBar()->geometry(), QRect(0, 0, window()->centralWidget()->width(), titleBar()->height()));
        QTRY_COMPARE(deck()->geometry(), QRect(0, window()->centralWidget()->height() - 78,
                                               window()->centralWidget()->width(), 78));
        // The pointer never hides in a window, wherever it rests: resting
        // there arms nothing that could blank it.
        restPointerInTheMiddle();
        QVERIFY(!cursorHideArmed());
        QVERIFY(!cursorBlank());
        QVERIFY(titleBar()->isVisible() && deck()->isVisible());
    }

    void bandsRevealOneOverlayAtATime()
    {
        QVERIFY(fullscreenPlaying());
        QCOMPARE(insets().top(), 0);
        QCOMPARE(insets().bottom(), 0);
        QVERIFY(topStrip()->isVisible());

        // Top band: the title bar, not the deck.
        QCursor::setPos(windowPoint(40));
        QTRY_VERIFY(titleBar()->isVisible());
        QVERIFY(deck()->isHidden());
        QVERIFY(topStrip()->isHidden());

        // Bottom band: they swap.
        QCursor::setPos(windowPoint(-10));
        QTRY_VERIFY(deck()->isVisible());
        QVERIFY(titleBar()->isHidden());
        QCOMPARE(deck()->geometry().bottom(), window()->centralWidget()->height() - 1);
        QCOMPARE(insets().bottom(), 0); // floating over the picture

        // Resting in the middle hides the shown overlay after the interval,
        // then the pointer blanks.
        QCursor::setPos(middle());
        QTRY_VERIFY(deck()->isHidden() && titleBar()->isHidden());
        QVERIFY(topStrip()->isVisible());
        QTRY_VERIFY(cursorBlank());

        // Any input gives the pointer back at once and re-arms its timer.
        QMouseEvent move(QEvent::MouseMove, surface()->mapFromGlobal(QPointF(middle())), QPointF(middle()),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(surface(), &move);
        QVERIFY(!cursorBlank());
        QTRY_VERIFY(cursorBlank());
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
        QApplication::sendEvent(window(), &key);
        QVERIFY(!cursorBlank());
        QTRY_VERIFY(cursorBlank());
    }

    void topStripRevealsTheTitleBar()
    {
        QVERIFY(fullscreenPlaying());
        QEvent enter(QEvent::Enter);
        QVERIFY(topStrip()->isVisible());
        QApplication::sendEvent(topStrip(), &enter);
        QVERIFY(titleBar()->isVisible());
        QVERIFY(topStrip()->isHidden());
    }

    void openPopupOrPanelKeepsTheOverlays_data()
    {
        QTest::addColumn<bool>("menu");
        QTest::newRow("context menu") << true;
        QTest::newRow("expert panel") << false;
    }

    void openPopupOrPanelKeepsTheOverlays()
    {
        QFETCH(bool, menu);
        QVERIFY(fullscreenPlaying());
        QCursor::setPos(windowPoint(-10));
        QTRY_VERIFY(deck()->isVisible());

        std::unique_ptr<QMenu> contextMenu;
        if (menu) {
            contextMenu.reset(window()->buildContextMenu());
            contextMenu->popup(middle());
            QTRY_COMPARE(QApplication::activePopupWidget(), contextMenu.get());
        } else {
            window()->toggleProFeatures();
            QVERIFY(window()->findChild<ProFeaturesWidget *>()->isVisible());
        }
        QVERIFY(overlayHideTimer());
        QSignalSpy hideDue(overlayHideTimer(), &QTimer::timeout);
        QCursor::setPos(middle());
        // Several hide intervals pass; the timer keeps re-arming instead.
        QTRY_VERIFY_WITH_TIMEOUT(hideDue.count() >= 4, quenlark::test::kEventPatienceMs);
        QVERIFY(deck()->isVisible());
        QVERIFY(!cursorBlank());

        if (menu)
            contextMenu->close();
        else
            window()->toggleProFeatures();
        QTRY_VERIFY(deck()->isHidden());
    }

    void pausedFullscreenKeepsThePointer()
    {
        QVERIFY(fullscreenPlaying());
        QTRY_VERIFY(cursorBlank());
        core()->pause();
        QTRY_VERIFY(!cursorBlank());
        QTRY_VERIFY(titleBar()->isVisible() && deck()->isVisible());
        // The pointer rests in the middle: the hide interval comes due (more
        // than once), and paused it hides nothing and arms no pointer blanking.
        QVERIFY(overlayHideTimer());
        QSignalSpy hideDue(overlayHideTimer(), &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(hideDue.count() >= 2, quenlark::test::kEventPatienceMs);
        QVERIFY(!cursorHideArmed());
        QVERIFY(!cursorBlank());
        QVERIFY(titleBar()->isVisible() && deck()->isVisible());
        QVERIFY(playing());
    }

    void leavingFullscreenRestoresTheWindow()
    {
        leaveFullscreen();
        const QRect before = window()->geometry();
        QVERIFY(fullscreenPlaying());
        QTRY_VERIFY(cursorBlank());
        window()->toggleFullscreen();
        QVERIFY(!window()->isFullscreenMode());
        QVERIFY(!cursorBlank());
        QVERIFY(titleBar()->isVisible() && deck()->isVisible());
        QVERIFY(topStrip()->isHidden());
        QCOMPARE(insets().top(), titleBar()->height());
        QCOMPARE(insets().bottom(), 78);
        QTRY_COMPARE(window()->geometry(), before);
        restPointerInTheMiddle();
        QVERIFY(!cursorHideArmed());
        QVERIFY(!cursorBlank());
    }

    void pressOnThePictureTakesTheKeyboard()
    {
        // The window's own focus record: other test programs on the same
        // display may hold the active window meanwhile.
        auto *other = new QLineEdit(window()->centralWidget());
        other->show();
        other->setFocus();
        QCOMPARE(window()->focusWidget(), other);
        QTest::mouseClick(surface(), Qt::LeftButton, {}, surface()->rect().center());
        QCOMPARE(window()->focusWidget(), window());
        delete other;
    }

    void doubleClickTogglesFullscreen()
    {
        QVERIFY(!window()->isFullscreenMode());
        QTest::mouseDClick(surface(), Qt::LeftButton, {}, surface()->rect().center());
        QVERIFY(window()->isFullscreenMode());
        QTest::mouseDClick(surface(), Qt::LeftButton, {}, surface()->rect().center());
        QVERIFY(!window()->isFullscreenMode());
    }

    void rightReleaseOpensTheMenu()
    {
        // The menu runs modally inside the release: read it and close it.
        QStringList seen;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *action : menu->actions())
                    seen << action->text();
                menu->close();
                poll.stop();
            }
        });
        poll.start(20);
        QTest::mouseClick(surface(), Qt::RightButton, {}, surface()->rect().center());
        QCOMPARE(seen.size(), 26);
        QCOMPARE(seen.first(), QStringLiteral("파일 열기..."));
        QVERIFY(!QApplication::activePopupWidget());
    }

    void wheelChangesTheVolume_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<int>("expected");
        QTest::newRow("up") << 100 << QPoint(0, 120) << 105;
        QTest::newRow("up capped at 200") << 198 << QPoint(0, 120) << 200;
        QTest::newRow("down") << 100 << QPoint(0, -120) << 95;
        QTest::newRow("down floored at 0") << 3 << QPoint(0, -120) << 0;
        QTest::newRow("horizontal lowers") << 50 << QPoint(120, 0) << 45;
    }

    void wheelChangesTheVolume()
    {
        QFETCH(int, start);
        QFETCH(QPoint, delta);
        QFETCH(int, expected);
        core()->setProperty(QStringLiteral("volume"), QString::number(start));
        core()->setProperty(QStringLiteral("mute"), QStringLiteral("no"));
        QTRY_COMPARE(core()->volume(), start);
        sendWheel(delta);
        QTRY_COMPARE(core()->volume(), expected);
        // The notice follows libmpv's volume event, which may come a little later.
        QTRY_COMPARE(surface()->findChild<OsdWidget *>()->text(), QStringLiteral("볼륨  %1%").arg(expected));
    }

    void wheelInFullscreenLeavesTheOverlays()
    {
        QVERIFY(fullscreenPlaying());
        core()->setProperty(QStringLiteral("volume"), QStringLiteral("100"));
        QTRY_COMPARE(core()->volume(), 100);
        sendWheel(QPoint(0, 120));
        QTRY_COMPARE(core()->volume(), 105);
        QVERIFY(titleBar()->isHidden() && deck()->isHidden());
    }
};

QUENLARK_TEST_MAIN(TestMainWindowOverlays)
#include "tst_mainwindowoverlays.moc"
