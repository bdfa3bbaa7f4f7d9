// The frameless window's own chrome: resize borders, the first-show placement,
// and the system events that matter to playback (sleep, audio devices,
// displays). The window system does the moving and resizing where it can;
// the geometry code below is the fallback when there is no window manager.
#include "app/MainWindow.h"

#include "app/WindowChrome.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "platform/SleepWatcher.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtDebug>

EdgeZone MainWindow::hitTestEdge(const QPoint &pos) const
{
    return WindowChrome::hitTestEdge(pos, size(), isMaximized(), fullscreen_ || isFullScreen());
}

void MainWindow::setupSystemEvents()
{
    sleepWatcher_ = new SleepWatcher(this);
    connect(sleepWatcher_, &SleepWatcher::aboutToSleep, this, [this] {
        qInfo() << "[MainWindow] 절전 진입 감지 → libmpv render context 정지";
        onSystemSuspending();
        sleepWatcher_->releaseSleepDelay(); // rendering is stopped: the system may sleep now
    });
    connect(sleepWatcher_, &SleepWatcher::resumed, this, [this] {
        qInfo() << "[MainWindow] 절전 복귀 감지 → 렌더링·오디오 출력 복구 예약";
        onSystemResumed();
    });
    sleepWatcher_->start();

    connect(engine(), &MpvCore::audioDevicesChanged, this, [this] {
        qInfo() << "[MainWindow] 오디오 장치 변경 감지 → 출력 정책 복구 예약";
        onAudioDevicesChanged();
    });

    const auto displayChanged = [this] {
        qInfo() << "[MainWindow] 디스플레이 구성 변경 감지 → 렌더링 갱신 예약";
        onDisplayChanged();
    };
    const auto watchScreen = [this, displayChanged](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, this, displayChanged);
    };
    for (QScreen *screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [watchScreen, displayChanged](QScreen *screen) {
        watchScreen(screen);
        displayChanged();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, displayChanged);
}

void MainWindow::setEdgeCursor(EdgeZone zone)
{
    if (zone == EdgeZone::None) {
        if (edgeCursorActive_) {
            QGuiApplication::restoreOverrideCursor();
            edgeCursorActive_ = false;
        }
        return;
    }
    const QCursor shape(WindowChrome::cursorForZone(zone));
    if (edgeCursorActive_) {
        QGuiApplication::changeOverrideCursor(shape);
    } else {
        QGuiApplication::setOverrideCursor(shape);
        edgeCursorActive_ = true;
    }
}

// Mouse events anywhere in the window pass here first: child widgets cover the
// border bands, so the window itself never sees presses there.
bool MainWindow::handleChromeMouse(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Leave) {
        // The resize cursor is set for the whole application: it must not
        // follow the pointer out of the window or onto a menu or pop-up.
        if (edgeCursorActive_ && !resizing_) {
            const QWidget *under = QApplication::widgetAt(QCursor::pos());
            if (!under || under->window() != this)
                setEdgeCursor(EdgeZone::None);
        }
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint global = mouse->globalPosition().toPoint();

    if (resizing_) {
        if (type == QEvent::MouseMove) {
            const QPoint travel = global - resizePressGlobal_;
            if (const auto geometry = WindowChrome::resizedGeometry(resizeZone_, resizeStartGeometry_, travel.x(),
                                                                    travel.y(), minimumSize()))
                setGeometry(*geometry);
            return true;
        }
        if (type == QEvent::MouseButtonRelease && mouse->button() != Qt::RightButton) {
            resizing_ = false;
            resizeZone_ = EdgeZone::None;
            return true;
        }
        return false;
    }

    const QPoint local = mapFromGlobal(global);
    if (!rect().contains(local)) {
        if (type == QEvent::MouseMove)
            setEdgeCursor(EdgeZone::None);
        return false;
    }
    const EdgeZone zone = hitTestEdge(local);
    if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        setEdgeCursor(zone);
        return false;
    }
    if (type != QEvent::MouseButtonPress || mouse->button() != Qt::LeftButton || zone == EdgeZone::None)
        return false;

    QWindow *handle = windowHandle();
    if (handle && handle->startSystemResize(WindowChrome::edgesForZone(zone)))
        return true;
    // No window manager to do it: resize by hand until the release.
    resizing_ = true;
    resizeZone_ = zone;
    resizePressGlobal_ = global;
    resizeStartGeometry_ = geometry();
    return true;
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    // Presses that reach the window itself were already judged by the chrome
    // filter; the base handling keeps focus and drags as usual.
    QMainWindow::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    QMainWindow::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        showContextMenu(event->globalPosition().toPoint());
        return;
    }
    resizing_ = false;
    resizeZone_ = EdgeZone::None;
    QMainWindow::mouseReleaseEvent(event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    QTimer::singleShot(0, this, [this] {
        updateContentSafeInsets(fullscreen_);
        positionTitleBarOverlay();
        positionVideoOverlayDeck();
    });
}
