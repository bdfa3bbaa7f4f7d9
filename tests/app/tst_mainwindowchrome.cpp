// The frameless main window's own resize borders under Xvfb without a window
// manager: the window system cannot resize it there, so a drag in a border
// band resizes it by hand; hovering a band shows the matching cursor. And the
// title the window system shows is the window's own.
#include "app/AppIdentitySetup.h"
#include "app/MainWindow.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "support/FileBytes.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <xcb/xcb.h>
// After xcb.h: the native interface names xcb's connection type.
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>

using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;

namespace {

// The title the X server holds for a window (_NET_WM_NAME), as a window
// manager or a task bar reads it.
QString shownTitle(QWindow *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window || !window->handle())
        return QStringLiteral("(no X11 window)");
    xcb_connection_t *c = x11->connection();
    const auto atom = [c](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window->winId()), atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 4096),
        nullptr);
    if (!reply)
        return {};
    const QString title = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                            xcb_get_property_value_length(reply));
    std::free(reply);
    return title;
}

} // namespace

class TestMainWindowChrome : public QObject
{
    Q_OBJECT

    static constexpr QRect kStart{300, 200, 900, 600};

    // Delivers a mouse event the way the window system would: to the widget
    // under the point, with the given global position.
    static void sendMouse(QWidget *window, QWidget *target, QEvent::Type type, const QPoint &global,
                          Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, target->mapFromGlobal(QPointF(global)), window->mapFromGlobal(QPointF(global)),
                          QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    static QWidget *widgetAt(QWidget *window, const QPoint &pos)
    {
        QWidget *child = window->childAt(pos);
        return child ? child : window;
    }

    static bool placeWindow(MainWindow *window)
    {
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return false;
        window->setGeometry(kStart);
        return QTest::qWaitFor([window] { return window->geometry() == kStart; }, quenlark::test::kEventPatienceMs);
    }

    static Qt::CursorShape overrideShape()
    {
        const QCursor *cursor = QGuiApplication::overrideCursor();
        return cursor ? cursor->shape() : Qt::ArrowCursor;
    }

private Q_SLOTS:
    void dragInBorderResizes_data()
    {
        QTest::addColumn<QPoint>("press");          // window coordinates
        QTest::addColumn<QList<QPoint>>("travels");  // pointer travel since the press
        QTest::addColumn<QList<QRect>>("expected"); // geometry after each move
        // Window 300,200 900x600, minimum 640x420.
        QTest::newRow("left edge widens and moves left")
            << QPoint(5, 300) << QList<QPoint>{{-40, 0}, {-60, 7}}
            << QList<QRect>{{260, 200, 940, 600}, {240, 200, 960, 600}};
        QTest::newRow("10 px from the left is still the band")
            << QPoint(10, 300) << QList<QPoint>{{-15, 0}} << QList<QRect>{{285, 200, 915, 600}};
        QTest::newRow("11 px from the left is not")
            << QPoint(11, 300) << QList<QPoint>{{-40, 0}} << QList<QRect>{kStart};
        QTest::newRow("right band, 889 of 900")
            << QPoint(889, 300) << QList<QPoint>{{25, -9}} << QList<QRect>{{300, 200, 925, 600}};
        QTest::newRow("top left keeps the bottom right corner")
            << QPoint(3, 4) << QList<QPoint>{{-20, -30}} << QList<QRect>{{280, 170, 920, 630}};
        QTest::newRow("bottom right")
            << QPoint(895, 595) << QList<QPoint>{{30, 20}} << QList<QRect>{{300, 200, 930, 620}};
        QTest::newRow("top edge over the title bar")
            << QPoint(450, 2) << QList<QPoint>{{0, 50}} << QList<QRect>{{300, 250, 900, 550}};
        QTest::newRow("below the minimum width nothing changes until the pointer comes back")
            << QPoint(5, 300) << QList<QPoint>{{261, 0}, {300, 0}, {100, 0}}
            << QList<QRect>{kStart, kStart, {400, 200, 800, 600}};
        QTest::newRow("below the minimum height nothing changes")
            << QPoint(450, 598) << QList<QPoint>{{0, -181}, {0, -180}}
            << QList<QRect>{kStart, {300, 200, 900, 420}};
    }

    void dragInBorderResizes()
    {
        QFETCH(QPoint, press);
        QFETCH(QList<QPoint>, travels);
        QFETCH(QList<QRect>, expected);
        MainWindowFixture fixture;
        MainWindow *window = fixture.window();
        QVERIFY(placeWindow(window));

        QWidget *target = widgetAt(window, press);
        const QPoint start = window->mapToGlobal(press);
        sendMouse(window, target, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        for (int i = 0; i < travels.size(); ++i) {
            sendMouse(window, target, QEvent::MouseMove, start + travels.at(i), Qt::NoButton, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), expected.at(i), quenlark::test::kEventPatienceMs);
            if (expected.at(i) == kStart) {
                // A geometry wrongly asked for has come back from the X server.
                QGuiApplication::sync();
                QCOMPARE(window->geometry(), kStart);
            }
        }
        const QRect last = window->geometry();
        sendMouse(window, target, QEvent::MouseButtonRelease, start + travels.last(), Qt::LeftButton,
                  Qt::NoButton);
        // The resize ends with the release.
        sendMouse(window, target, QEvent::MouseMove, start + travels.last() + QPoint(-70, -70), Qt::NoButton,
                  Qt::NoButton);
        QGuiApplication::sync();
        QCOMPARE(window->geometry(), last);
    }

    void rightButtonDoesNotResize()
    {
        MainWindowFixture fixture;
        MainWindow *window = fixture.window();
        QVERIFY(placeWindow(window));
        QWidget *target = widgetAt(window, QPoint(5, 300));
        const QPoint start = window->mapToGlobal(QPoint(5, 300));
        sendMouse(window, target, QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
        sendMouse(window, target, QEvent::MouseMove, start - QPoint(50, 0), Qt::NoButton, Qt::RightButton);
        QGuiApplication::sync();
        QCOMPARE(window->geometry(), kStart);
    }

    void hoverShowsTheBandCursor_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("shape");
        const int none = Qt::ArrowCursor;
        QTest::newRow("left 10") << QPoint(10, 300) << int(Qt::SizeHorCursor);
        QTest::newRow("left 11") << QPoint(11, 300) << none;
        QTest::newRow("right 889") << QPoint(889, 300) << int(Qt::SizeHorCursor);
        QTest::newRow("right 888") << QPoint(888, 300) << none;
        QTest::newRow("top") << QPoint(450, 10) << int(Qt::SizeVerCursor);
        QTest::newRow("bottom") << QPoint(450, 589) << int(Qt::SizeVerCursor);
        QTest::newRow("top left") << QPoint(0, 0) << int(Qt::SizeFDiagCursor);
        QTest::newRow("top right") << QPoint(899, 10) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom left") << QPoint(10, 599) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom right") << QPoint(890, 590) << int(Qt::SizeFDiagCursor);
    }

    void hoverShowsTheBandCursor()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, shape);
        MainWindowFixture fixture;
        MainWindow *window = fixture.window();
        QVERIFY(placeWindow(window));
        const QPoint middle(450, 300);
        sendMouse(window, widgetAt(window, pos), QEvent::MouseMove, window->mapToGlobal(pos), Qt::NoButton,
                  Qt::NoButton);
        QCOMPARE(int(overrideShape()), shape);
        QCOMPARE(QGuiApplication::overrideCursor() != nullptr, shape != Qt::ArrowCursor);
        // Back inside, the window's cursor is unset again.
        sendMouse(window, widgetAt(window, middle), QEvent::MouseMove, window->mapToGlobal(middle), Qt::NoButton,
                  Qt::NoButton);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void resizeCursorDoesNotLeaveWithThePointer()
    {
        MainWindowFixture fixture;
        MainWindow *window = fixture.window();
        QVERIFY(placeWindow(window));
        const QPoint edge(3, 300);
        QWidget *target = widgetAt(window, edge);
        sendMouse(window, target, QEvent::MouseMove, window->mapToGlobal(edge), Qt::NoButton, Qt::NoButton);
        QCOMPARE(overrideShape(), Qt::SizeHorCursor);

        // Leaving for another widget of the window keeps it.
        QCursor::setPos(window->mapToGlobal(edge));
        QTRY_COMPARE(QCursor::pos(), window->mapToGlobal(edge));
        QEvent stillInside(QEvent::Leave);
        QApplication::sendEvent(target, &stillInside);
        QCOMPARE(overrideShape(), Qt::SizeHorCursor);

        // Out of the window it goes.
        QCursor::setPos(window->geometry().topLeft() - QPoint(100, 100));
        QTRY_VERIFY(!window->geometry().contains(QCursor::pos()));
        QEvent left(QEvent::Leave);
        QApplication::sendEvent(target, &left);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void maximisedOrFullScreenWindowHasNoBands()
    {
        MainWindowFixture fixture;
        MainWindow *window = fixture.window();
        QVERIFY(placeWindow(window));
        for (const bool fullScreen : {false, true}) {
            if (fullScreen)
                window->toggleFullscreen();
            else
                window->showMaximized();
            QTRY_VERIFY(fullScreen ? window->isFullscreenMode() : window->isMaximized());
            QGuiApplication::sync(); // the new geometry has come back from the X server
            const QRect before = window->geometry();
            const QPoint edge(2, window->height() / 2);
            QWidget *target = widgetAt(window, edge);
            const QPoint global = window->mapToGlobal(edge);
            sendMouse(window, target, QEvent::MouseMove, global, Qt::NoButton, Qt::NoButton);
            QVERIFY(!QGuiApplication::overrideCursor());
            sendMouse(window, target, QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
            sendMouse(window, target, QEvent::MouseMove, global - QPoint(40, 0), Qt::NoButton, Qt::LeftButton);
            sendMouse(window, target, QEvent::MouseButtonRelease, global - QPoint(40, 0), Qt::LeftButton,
                      Qt::NoButton);
            QGuiApplication::sync();
            QCOMPARE(window->geometry(), before);
            if (fullScreen)
                window->toggleFullscreen();
            else
                window->showNormal();
        }
    }

    // Qt's X11 windows add the application's display name after every title;
    // the player's titles already carry it, so the window system must show
    // them exactly as set, also after the native window is made again.
    void titleIsShownExactlyAsSet()
    {
        AppIdentitySetup::apply(); // the display name a real start sets
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("푸레담솔"));
        MainWindowFixture fixture;
        MainWindow *window = fixture.window();
        QVERIFY(fixture.showAndWaitReady());
        QTRY_COMPARE(shownTitle(window->windowHandle()), QStringLiteral("푸레담솔"));

        QVERIFY(fixture.openAndWaitLoaded({MediaFixtures::clip()}));
        QCOMPARE(window->windowTitle(), QStringLiteral("푸레담솔 — clip.mp4"));
        QTRY_COMPARE(shownTitle(window->windowHandle()), QStringLiteral("푸레담솔 — clip.mp4"));

        // T pins the window on top, which makes Qt set up the native window anew.
        QKeyEvent pin(QEvent::KeyPress, Qt::Key_T, Qt::NoModifier);
        QApplication::sendEvent(window, &pin);
        QTRY_VERIFY(window->windowHandle() && window->windowHandle()->handle());
        QTRY_COMPARE(shownTitle(window->windowHandle()), QStringLiteral("푸레담솔 — clip.mp4"));

        fixture.engine()->stop();
        QTRY_COMPARE(shownTitle(window->windowHandle()), QStringLiteral("푸레담솔"));
    }

    // A file whose name runs to 17,000,000 characters plays under a title of
    // bounded length: the whole name, as the window's title, overflowed the
    // window system's request limit and ended the program. (A network
    // address that long is refused, no request could carry it: the name is
    // an edit list of a stream, which libmpv names by its end.)
    void hugeNameGivesABoundedTitle()
    {
        // A transport stream plays front to back, without range requests.
        const QString stream = MediaFixtures::make(
            QStringLiteral("clip-stream.ts"),
            {QStringLiteral("-i"), MediaFixtures::clip(), QStringLiteral("-c"), QStringLiteral("copy"),
             QStringLiteral("-f"), QStringLiteral("mpegts")});
        QVERIFY(!stream.isEmpty());
        const QString name = QStringLiteral("edl://") + stream + QStringLiteral(",x=") + QString(17'000'000, QLatin1Char('a'));

        MainWindowFixture fixture;
        MainWindow *window = fixture.window();
        QVERIFY(fixture.showAndWaitReady());
        // 17 MB to look through, for us and for libmpv: a sanitizer build on
        // a busy machine took over a minute to get it loaded.
        QVERIFY(fixture.openAndWaitLoaded({name}, 5 * quenlark::test::kEventPatienceMs));
        QTRY_VERIFY_WITH_TIMEOUT(window->windowTitle().startsWith(QStringLiteral("푸레담솔 — "))
                                     && window->windowTitle().contains(QStringLiteral("aaaa")),
                                 quenlark::test::kEventPatienceMs);
        QVERIFY2(window->windowTitle().size() <= 8192, // a few thousand characters
                 qPrintable(QString::number(window->windowTitle().size())));
        QTRY_COMPARE_WITH_TIMEOUT(shownTitle(window->windowHandle()), window->windowTitle(), quenlark::test::kEventPatienceMs);

        // Such a name is kept in no recent file, statistic or resume
        // position: every settings write would rewrite its megabytes.
        fixture.destroy(); // the settings are written out
        const QString store = SettingsStores::player().fileName();
        QVERIFY2(QFileInfo(store).size() < 1024 * 1024, qPrintable(QString::number(QFileInfo(store).size())));
    }
};

QUENLARK_TEST_MAIN(TestMainWindowChrome)
#include "tst_mainwindowchrome.moc"
