// The title bar and the bottom control deck: outside the picture in a window,
// floating over it in full screen, revealed by the pointer near the edges;
// the idle pointer hides; the video surface's mouse handling.
#include "app/MainWindow.h"

#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/MpvWidget.h"
#include "music/MusicWidget.h"
#include "player/ControlBar.h"
#include "player/OsdWidget.h"
#include "player/ShortcutOverlay.h"
#include "player/TitleBar.h"
#include "sources/NetworkBrowserWidget.h"
#include "tools/ProFeaturesWidget.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {
// Distance in pixels from the window's top or bottom edge within which the pointer counts as
// inside a hover band in full screen. For example, in a 1080-pixel-tall window at y 0, the top
// band is y ≤ 48 and the bottom band is y ≥ 1031, because QRect::bottom() is 1079.
constexpr int kHoverBand = 48;
} // namespace

// Full screen in music mode is not treated as video. There, hideOverlays only hides the title bar,
// and the hover bands and cursor hiding stay off.
bool MainWindow::isFullscreenVideo() const
{
    return fullscreen_ && !musicMode_;
}

// In a window, the layout margins keep the picture between the title bar and the deck. With the
// full-screen overlay, both margins are zero and the overlays float over the picture. The left and
// right margins are kept. Example: title bar 32, deck 80, track surface 40, deck visible gives top
// 32 and bottom 120.
void MainWindow::updateContentSafeInsets(bool fullscreenOverlay)
{
    if (!titleBar_ || !videoOverlayDeck_ || !surfaceLayout_)
        return;
    const QMargins current = surfaceLayout_->contentsMargins();
    int top = 0;
    int bottom = 0;
    if (!fullscreenOverlay) {
        top = titleBar_->height();
        // Shown with the window, not only now: before the first show the
        // insets are already those of the shown window.
        // With the track lists shown above the bar, the picture (and the
        // subtitles libmpv draws at its bottom) ends above them too.
        bottom = videoOverlayDeck_->isVisibleTo(this) ? videoOverlayDeck_->height() + trackSurfaceHeight_ : 0;
    }
    // Margins are set only when they differ, so repeated calls from resizes and show/hide paths
    // cause no needless relayout.
    if (current.top() != top || current.bottom() != bottom)
        surfaceLayout_->setContentsMargins(current.left(), top, current.right(), bottom);
}

void MainWindow::positionTitleBarOverlay()
{
    if (!titleBar_ || !mainSurface_)
        return;
    // The title bar and the top edge strip span the full surface width at y 0. Raising keeps the
    // title bar above the video surface it overlaps.
    titleBar_->setGeometry(0, 0, mainSurface_->width(), titleBar_->height());
    if (fullscreenTopEdge_)
        fullscreenTopEdge_->setGeometry(0, 0, mainSurface_->width(), fullscreenTopEdge_->height());
    titleBar_->raise();
}

void MainWindow::positionVideoOverlayDeck()
{
    if (!videoOverlayDeck_ || !mainSurface_)
        return;
    videoOverlayDeck_->setFixedWidth(mainSurface_->width());
    // The deck is pinned to the surface bottom. std::max stops it going above the top: a 60-pixel
    // surface with an 80-pixel deck gives y 0, not -20.
    videoOverlayDeck_->move(0, std::max(0, mainSurface_->height() - videoOverlayDeck_->height()));
    videoOverlayDeck_->raise();
}

void MainWindow::setTitleBarOverlayMode(bool fullscreenOverlay)
{
    if (!titleBar_ || !mainSurface_)
        return;
    // Insets come before positioning, so the bar is placed against the margins of the new mode.
    updateContentSafeInsets(fullscreenOverlay);
    positionTitleBarOverlay();
}

void MainWindow::setVideoOverlayVisible(bool visible)
{
    if (!videoOverlayDeck_)
        return;
    if (visible) {
        // The deck is shown before the insets are recomputed because updateContentSafeInsets reads
        // isVisibleTo. In the other order, the bottom margin would leave out the deck.
        positionVideoOverlayDeck();
        videoOverlayDeck_->show();
        updateContentSafeInsets(fullscreen_);
        videoOverlayDeck_->raise();
    } else {
        videoOverlayDeck_->hide();
        updateContentSafeInsets(fullscreen_);
    }
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The shortcut overlay always covers the whole video widget. The insets and overlay positions
    // follow the new size after the base class has handled the resize.
    if (shortcutOverlay_ && videoWidget_)
        shortcutOverlay_->setGeometry(videoWidget_->rect());
    updateContentSafeInsets(fullscreen_);
    positionTitleBarOverlay();
    positionVideoOverlayDeck();
}

void MainWindow::resetCursors()
{
    // The window's cursor is unset only when it is blank, so any other shape set on the window
    // stays. The video and music views are always unset.
    if (cursor().shape() == Qt::BlankCursor)
        unsetCursor();
    if (videoWidget_)
        videoWidget_->unsetCursor();
    if (musicView_)
        musicView_->unsetCursor();
}

void MainWindow::showTitleBarOverlay()
{
    if (!titleBar_)
        return;
    positionTitleBarOverlay();
    // The edge strip is hidden because the title bar now covers that area. Marking the overlays
    // shown and stopping the hide timer keeps the pointer visible, since cursorMayHide then
    // returns false.
    if (fullscreenTopEdge_)
        fullscreenTopEdge_->hide();
    titleBar_->show();
    titleBar_->raise();
    overlaysShown_ = true;
    resetCursors();
    if (cursorHideTimer_)
        cursorHideTimer_->stop();
}

void MainWindow::showControlDeck()
{
    if (!controlBar_)
        return;
    // In these modes the deck stays hidden and overlaysShown_ is left unchanged.
    if (musicMode_ || ottMode_) { // the music view has its own controls; the browser has the window
        videoOverlayDeck_->hide();
        updateContentSafeInsets(fullscreen_);
        return;
    }
    positionVideoOverlayDeck();
    videoOverlayDeck_->show();
    updateContentSafeInsets(fullscreen_);
    videoOverlayDeck_->raise();
    overlaysShown_ = true;
    resetCursors();
    if (cursorHideTimer_)
        cursorHideTimer_->stop();
}

// Only the deck is hidden. overlaysShown_ and the band flags are left to the caller.
void MainWindow::hideControlDeck()
{
    if (!videoOverlayDeck_)
        return;
    videoOverlayDeck_->hide();
    updateContentSafeInsets(fullscreen_);
}

void MainWindow::revealOverlays()
{
    // This is used by right-click and the wheel. During full-screen video playback nothing is
    // forced in, and only updateOverlayHover decides what shows.
    if (isFullscreenVideo() && playing_)
        return; // the pointer bands decide there
    showTitleBarOverlay();
    if (!musicMode_)
        showControlDeck();
}

void MainWindow::restoreCursor()
{
    // The cursor is blanked only in full-screen video (hideIdleCursor requires cursorMayHide), so
    // elsewhere there is nothing to restore. Unlike resetCursors, the music view is left alone.
    if (!isFullscreenVideo())
        return;
    if (cursor().shape() == Qt::BlankCursor)
        unsetCursor();
    if (videoWidget_)
        videoWidget_->unsetCursor();
    if (cursorHideTimer_)
        cursorHideTimer_->stop();
}

bool MainWindow::cursorMayHide() const
{
    // The pointer may hide only while video plays in full screen, no overlay is marked shown, and
    // the pointer is in neither band.
    return isFullscreenVideo() && playing_ && !overlaysShown_ && !pointerInTopBand_ && !pointerInBottomBand_;
}

void MainWindow::startCursorHideTimer()
{
    // When hiding is not allowed, any pending hide is cancelled rather than left to fire.
    if (!cursorMayHide()) {
        if (cursorHideTimer_)
            cursorHideTimer_->stop();
        return;
    }
    // The single-shot timer is created on first use. Each call restarts it, so every input event
    // postpones the hide by a full cursorHideMs.
    if (!cursorHideTimer_) {
        cursorHideTimer_ = new QTimer(this);
        cursorHideTimer_->setSingleShot(true);
        cursorHideTimer_->setObjectName(QStringLiteral("cursorHideTimer"));
        connect(cursorHideTimer_, &QTimer::timeout, this, &MainWindow::hideIdleCursor);
    }
    cursorHideTimer_->start(overlayTimings_.cursorHideMs);
}

void MainWindow::hideIdleCursor()
{
    // The conditions are checked again at timeout because they may have changed during the wait.
    // An open pop-up such as a menu keeps the pointer visible.
    if (!cursorMayHide() || QApplication::activePopupWidget())
        return;
    setCursor(Qt::BlankCursor);
    if (videoWidget_)
        videoWidget_->setCursor(Qt::BlankCursor);
}

void MainWindow::updateOverlayHover(const QPoint &globalPos)
{
    if (musicMode_ || !mainSurface_)
        return;
    // Positions outside the window are ignored. The poll timer reports the global pointer position
    // even when it is elsewhere on screen.
    const QRect windowRect(mapToGlobal(QPoint(0, 0)), size());
    if (!windowRect.contains(globalPos))
        return;
    if (!fullscreen_) {
        showTitleBarOverlay();
        showControlDeck();
        return;
    }
    const QPoint local = mainSurface_->mapFromGlobal(globalPos);
    // The pointer also counts as inside a band while it is over a visible title bar or deck, so a
    // bar taller than the band stays up while it is used. The top test is checked first, so it
    // wins when both match.
    const bool inTop = globalPos.y() <= windowRect.top() + kHoverBand
                       || (titleBar_->isVisible() && titleBar_->geometry().contains(local));
    const bool inBottom = globalPos.y() >= windowRect.bottom() - kHoverBand
                          || (videoOverlayDeck_->isVisible() && videoOverlayDeck_->geometry().contains(local));
    if (inTop) {
        // Switching happens only on entering the band: the deck hides and the title bar shows.
        // Further moves inside the band change nothing but keep the hide timer stopped.
        if (!pointerInTopBand_) {
            hideControlDeck();
            showTitleBarOverlay();
        }
        pointerInTopBand_ = true;
        pointerInBottomBand_ = false;
        if (overlayHideTimer_)
            overlayHideTimer_->stop();
        return;
    }
    if (inBottom) {
        if (!pointerInBottomBand_) {
            titleBar_->hide();
            showControlDeck();
        }
        pointerInBottomBand_ = true;
        pointerInTopBand_ = false;
        if (overlayHideTimer_)
            overlayHideTimer_->stop();
        return;
    }
    // Leaving a band always arms the hide timer. Moves in the middle of the screen start it only
    // when it is idle, so constant movement cannot postpone the hide forever.
    const bool wasInBand = pointerInTopBand_ || pointerInBottomBand_;
    pointerInTopBand_ = false;
    pointerInBottomBand_ = false;
    if (overlaysShown_ && overlayHideTimer_ && (wasInBand || !overlayHideTimer_->isActive()))
        overlayHideTimer_->start(overlayTimings_.overlayHideMs);
}

void MainWindow::hideOverlays()
{
    // The browser mode keeps the title bar, because the window belongs to the browser.
    if (ottMode_) {
        titleBar_->show();
        overlaysShown_ = true;
        return;
    }
    if (fullscreen_ && musicMode_) {
        titleBar_->hide();
        overlaysShown_ = false;
        return;
    }
    if (fullscreen_) {
        // With a pop-up open, hiding is retried after popupRearmMs instead of pulling the overlays
        // out from under the menu. A visible tool panel retries after the normal delay.
        if (QApplication::activePopupWidget()) {
            overlayHideTimer_->start(overlayTimings_.popupRearmMs);
            return;
        }
        if (toolPanel_ && toolPanel_->isVisible()) {
            overlayHideTimer_->start(overlayTimings_.overlayHideMs);
            return;
        }
        if (!overlaysShown_ || !playing_)
            return;
        titleBar_->hide();
        // The edge strip takes the title bar's place. eventFilter shows the title bar again when
        // the pointer enters the strip.
        fullscreenTopEdge_->show();
        fullscreenTopEdge_->raise();
        hideControlDeck();
        pointerInTopBand_ = false;
        pointerInBottomBand_ = false;
        overlaysShown_ = false;
        // The band flags are cleared so the next hover counts as entering a band, and cursor
        // hiding may begin.
        startCursorHideTimer();
        return;
    }
    // In a window, a timeout puts the overlays back rather than hiding them.
    titleBar_->show();
    if (!musicMode_) {
        positionVideoOverlayDeck();
        videoOverlayDeck_->show();
        updateContentSafeInsets(fullscreen_);
        videoOverlayDeck_->raise();
    }
    overlaysShown_ = true;
}

void MainWindow::pollCursorForOverlays()
{
    // This runs only for visible full-screen video. Polling QCursor::pos catches pointer moves
    // that never reach the event filter as a mouse-move.
    if (isFullscreenVideo() && isVisible())
        updateOverlayHover(QCursor::pos());
}

void MainWindow::toggleFullscreen()
{
    if (!fullscreen_) {
        // The margins are zeroed before showFullScreen, so the layout already has no insets while
        // the window grows.
        if (titleBar_ && mainSurface_) {
            updateContentSafeInsets(true);
            positionTitleBarOverlay();
        }
        showFullScreen();
        fullscreen_ = true;
        titleBar_->setWindowState(true);
        cursorPollTimer_->start();
        titleBar_->hide();
        positionTitleBarOverlay();
        positionVideoOverlayDeck();
        fullscreenTopEdge_->show();
        fullscreenTopEdge_->raise();
        if (videoOverlayDeck_) {
            videoOverlayDeck_->hide();
            updateContentSafeInsets(true);
        }
        pointerInTopBand_ = false;
        pointerInBottomBand_ = false;
        overlaysShown_ = false;
        if (overlayHideTimer_)
            overlayHideTimer_->stop();
        // This runs once control returns to the event loop. The overlays are placed against the
        // size the window has by then, and only then may the cursor-hide timer start.
        QTimer::singleShot(0, this, [this] {
            positionTitleBarOverlay();
            positionVideoOverlayDeck();
            startCursorHideTimer();
        });
        return;
    }

    // When leaving full screen, no blank pointer or pending hide may survive.
    cursorPollTimer_->stop();
    if (cursorHideTimer_)
        cursorHideTimer_->stop();
    if (cursor().shape() == Qt::BlankCursor)
        unsetCursor();
    videoWidget_->unsetCursor();
    if (titleBar_ && mainSurface_) {
        // The bottom inset stays 0 here because the deck is hidden. showControlDeck below adds it
        // back once the deck is visible.
        updateContentSafeInsets(false);
        positionTitleBarOverlay();
    }
    fullscreenTopEdge_->hide();
    showNormal();
    fullscreen_ = false;
    titleBar_->setWindowState(false);
    showTitleBarOverlay();
    if (!musicMode_)
        showControlDeck();
    QTimer::singleShot(0, this, [this] {
        positionTitleBarOverlay();
        positionVideoOverlayDeck();
    });
}

bool MainWindow::steerProjection(QEvent *event)
{
    const QEvent::Type type = event->type();
    // When the network page is not steering, any drag in progress is dropped and its hand cursor
    // cleared. No event is consumed.
    const bool steering = networkPage_ && networkPage_->isSteeringView();
    if (!steering) {
        if (steerFrom_) {
            steerFrom_.reset();
            videoWidget_->unsetCursor();
        }
        return false;
    }
    switch (type) {
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        setFocus();
        // steerFrom_ holds the last pointer position. Each move drags the view by the difference:
        // a press at (100,50) then a move to (110,45) calls dragView with (10,-5).
        steerFrom_ = press->position();
        videoWidget_->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        const auto *move = static_cast<QMouseEvent *>(event);
        if (!steerFrom_ || !(move->buttons() & Qt::LeftButton))
            return false;
        networkPage_->dragView(move->position() - *steerFrom_, videoWidget_->size());
        steerFrom_ = move->position();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *release = static_cast<QMouseEvent *>(event);
        if (release->button() != Qt::LeftButton || !steerFrom_)
            return false;
        steerFrom_.reset();
        videoWidget_->unsetCursor();
        return true;
    }
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // One standard wheel notch reports 120 units, so one notch zooms by 1.0 and a two-notch
        // turn back by -2.0.
        networkPage_->zoomView(wheel->angleDelta().y() / 120.0);
        return true;
    }
    default:
        return false;
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A tool page's button, check box or slider that was clicked last does
    // not take the player's keys (Space, the arrows, the shortcut table).
    if (event->type() == QEvent::KeyPress && routePlayerKey(watched, static_cast<QKeyEvent *>(event)))
        return true;
    // The chrome handles mouse events only for widgets inside this window, and consumed events
    // stop here.
    if (watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this
        && handleChromeMouse(event))
        return true;

    const QEvent::Type type = event->type();
    const bool input = type == QEvent::MouseMove || type == QEvent::MouseButtonPress
                       || type == QEvent::MouseButtonRelease || type == QEvent::KeyPress
                       || type == QEvent::Wheel;

    // Any input in full-screen video brings the pointer back before anything else handles the
    // event.
    if (isFullscreenVideo() && input)
        restoreCursor();

    if (watched == fullscreenTopEdge_ && isFullscreenVideo()
        && (type == QEvent::Enter || type == QEvent::MouseMove)) {
        // Clearing the flag makes the next hover inside the top band act as a fresh entry. The
        // event is consumed, so the hover update below does not run for it.
        pointerInTopBand_ = false;
        showTitleBarOverlay();
        return true;
    }

    if (isFullscreenVideo() && input) {
        if (type == QEvent::MouseMove) {
            const auto *move = static_cast<QMouseEvent *>(event);
            updateOverlayHover(move->globalPosition().toPoint());
        }
        // Every input restarts the cursor-hide countdown, or cancels it when hiding is not
        // allowed.
        startCursorHideTimer();
    }

    if (watched == videoWidget_) {
        // Steering goes first, so a drag on the projection never also takes focus or opens the
        // menu.
        if (steerProjection(event))
            return true;
        switch (type) {
        case QEvent::MouseButtonPress:
            // Focus moves to the main window so the player's keys work after clicking the picture.
            setFocus();
            break;
        case QEvent::MouseButtonRelease: {
            const auto *release = static_cast<QMouseEvent *>(event);
            if (release->button() == Qt::RightButton) {
                // The overlays are revealed before the menu opens. The release is consumed so the
                // video widget does not also handle it.
                revealOverlays();
                showContextMenu(release->globalPosition().toPoint());
                return true;
            }
            break;
        }
        case QEvent::MouseButtonDblClick: {
            const auto *click = static_cast<QMouseEvent *>(event);
            if (click->button() == Qt::LeftButton) {
                toggleFullscreen();
                return true;
            }
            break;
        }
        case QEvent::Wheel: {
            const auto *wheel = static_cast<QWheelEvent *>(event);
            MpvCore *core = engine();
            if (core) {
                // From the volume as announced (or as the last step asked):
                // a turn of the wheel never waits for a busy libmpv core.
                const int step = wheel->angleDelta().y() > 0 ? 5 : -5;
                // Example: an announced volume of 3 with a downward turn gives -2, which is
                // clamped to 0.
                const int volume = std::clamp(core->announcedVolume() + step, 0, MpvCore::MaxVolume);
                core->setVolume(volume);
                if (osd_)
                    osd_->showVolume(volume, core->announcedMuted());
            }
            // The wheel is always consumed, even without an engine, so the video widget never
            // scrolls.
            revealOverlays();
            return true;
        }
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
