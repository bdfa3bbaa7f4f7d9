/*
 * Exercises CompactPlayerWidget from outside: its setters for track info, position and playlist;
 * mouse events sent straight to the widget for edge resizing and divider dragging; and QTest
 * clicks on its seek slider. Results are read back from child widgets found by object name or
 * type, and from signal spies on its request signals. The static helpers accentColorFromCover and
 * blurredCover are also checked on their own. Window tests show the widget at 340×620 placed at
 * (100,100) and wait for that geometry before any input, since every expected rectangle and
 * divider position is worked out from that start.
 */
#include "kit/ClickSeekSlider.h"
#include "player/CompactPlayerWidget.h"
#include "support/OutOfSight.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/qtestspontaneevent.h>
#include <QCloseEvent>
#include <QWindow>

namespace {

// A square pixmap whose every pixel is the same colour, used as a uniform cover.
QPixmap solid(const QColor &colour, int side = 32)
{
    QPixmap pixmap(side, side);
    pixmap.fill(colour);
    return pixmap;
}

// Delivered synchronously to the widget itself, not through the window system, so the widget's
// handler has run when this returns.
void sendMouse(QWidget *w, QEvent::Type type, const QPoint &local, const QPoint &global,
               Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// Drags with the left button from a local point by (dx, dy) screen pixels,
// with global positions made from the window's geometry at the press.
void drag(QWidget *w, const QPoint &from, int dx, int dy)
{
    const QPoint origin = w->geometry().topLeft();
    const QPoint global = origin + from;
    sendMouse(w, QEvent::MouseButtonPress, from, global, Qt::LeftButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseMove, from + QPoint(dx, dy), global + QPoint(dx, dy), Qt::NoButton,
              Qt::LeftButton);
    // The release reports the starting local point but the moved global point.
    sendMouse(w, QEvent::MouseButtonRelease, from, global + QPoint(dx, dy), Qt::LeftButton,
              Qt::NoButton);
}

} // namespace

class TestCompactPlayer : public QObject
{
    Q_OBJECT

    static QLabel *label(CompactPlayerWidget &w, const char *name)
    {
        return w.findChild<QLabel *>(QString::fromLatin1(name));
    }

    // The geometry is set before showing and then waited for until the window system reports it
    // back, so drags start from a known rectangle.
    static void showAt(CompactPlayerWidget &w, const QRect &geometry)
    {
        w.setGeometry(geometry);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(w.geometry(), geometry);
    }

private Q_SLOTS:
    // Parts are joined by "  ·  " in this order: the codec in capitals, the rate in kHz with one
    // decimal (96000 gives 96.0kHz), the bit depth when nonzero, "Stereo" or "Mono" for 2 or 1
    // channels only, and BIT-PERFECT last. Empty parts are dropped, so with nothing known the line
    // is empty.
    void formatLine_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("bitDepth");
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("bitPerfect");
        QTest::addColumn<QString>("expected");
        QTest::newRow("flac 96k 24 stereo")
            << "flac" << 24 << 96000 << 2 << false << "FLAC  ·  96.0kHz  ·  24bit  ·  Stereo";
        QTest::newRow("six channels add no channel part")
            << "aac" << 16 << 48000 << 6 << false << "AAC  ·  48.0kHz  ·  16bit";
        QTest::newRow("bit depth 0 adds no bit part")
            << "mp3" << 0 << 44100 << 1 << false << "MP3  ·  44.1kHz  ·  Mono";
        QTest::newRow("bit-perfect last")
            << "alac" << 24 << 192000 << 2 << true << "ALAC  ·  192.0kHz  ·  24bit  ·  Stereo  ·  BIT-PERFECT";
        QTest::newRow("empty codec") << "" << 16 << 44100 << 2 << false << "44.1kHz  ·  16bit  ·  Stereo";
        QTest::newRow("nothing known") << "" << 0 << 0 << 0 << false << "";
    }

    void formatLine()
    {
        QFETCH(QString, codec);
        QFETCH(int, bitDepth);
        QFETCH(int, sampleRate);
        QFETCH(int, channels);
        QFETCH(bool, bitPerfect);
        QFETCH(QString, expected);

        CompactPlayerWidget w;
        w.setTrackInfo(QStringLiteral("곡"), QStringLiteral("가수"), QStringLiteral("앨범"), QPixmap(),
                       codec, bitDepth, sampleRate, channels, bitPerfect);
        QCOMPARE(label(w, "compactFormat")->text(), expected);
        QCOMPARE(label(w, "compactArtist")->text(), QStringLiteral("가수"));
    }

    // An empty title falls back to a fixed placeholder. A 200-character title is cut with an
    // ellipsis so its pixel width fits the window width minus 32, which is 308 for a 340-wide
    // window.
    void titleFallbackAndElision()
    {
        CompactPlayerWidget w;
        w.resize(340, 620);
        w.setTrackInfo(QString(), QString(), QString(), QPixmap(), QString(), 0, 0, 0);
        QCOMPARE(label(w, "compactTitle")->text(), QStringLiteral("알 수 없는 트랙"));

        const QString longTitle = QString(200, QLatin1Char('W'));
        w.setTrackInfo(longTitle, QString(), QString(), QPixmap(), QString(), 0, 0, 0);
        const QLabel *title = label(w, "compactTitle");
        QVERIFY(title->text().endsWith(QChar(0x2026)));
        QVERIFY(title->fontMetrics().horizontalAdvance(title->text()) <= w.width() - 32);
    }

    // Covers that are too dark or too light, and a missing cover, give the fallback (0,200,180). A
    // grey of 40 is lifted to a value of 100, a grey of 128 is kept, and red (200,30,30) is pushed
    // to full saturation as (200,0,0).
    void accentColour_data()
    {
        QTest::addColumn<QPixmap>("cover");
        QTest::addColumn<QColor>("expected");
        const QColor fallback(0, 200, 180);
        QTest::newRow("no cover") << QPixmap() << fallback;
        QTest::newRow("black") << solid(QColor(10, 10, 10)) << fallback;
        QTest::newRow("white") << solid(QColor(240, 240, 240)) << fallback;
        QTest::newRow("grey keeps its value") << solid(QColor(128, 128, 128)) << QColor(128, 128, 128);
        QTest::newRow("dark grey lifted to 100") << solid(QColor(40, 40, 40)) << QColor(100, 100, 100);
        QTest::newRow("red more saturated") << solid(QColor(200, 30, 30)) << QColor(200, 0, 0);

        // Only mid-tone pixels count: a half black, half blue cover gives blue.
        QPixmap half(32, 32);
        half.fill(Qt::black);
        {
            QPainter p(&half);
            p.fillRect(0, 16, 32, 16, QColor(0, 0, 200));
        }
        QTest::newRow("black pixels ignored") << half << QColor(0, 0, 200);
    }

    // The widget first gets a red cover and then the row's cover, so the accent must be worked out
    // again each time, including the return to the fallback for a null cover.
    void accentColour()
    {
        QFETCH(QPixmap, cover);
        QFETCH(QColor, expected);
        QCOMPARE(CompactPlayerWidget::accentColorFromCover(cover).rgb(), expected.rgb());

        CompactPlayerWidget w;
        w.setTrackInfo(QStringLiteral("t"), QString(), QString(), solid(Qt::red), QString(), 0, 0, 0);
        w.setTrackInfo(QStringLiteral("t"), QString(), QString(), cover, QString(), 0, 0, 0);
        QCOMPARE(w.accentColor().rgb(), expected.rgb());
    }

    // A null cover gives a null pixmap. For a 200×200 cover split black and white at x=100, pixel
    // 99 becomes a mid tone while pixels 0 and 50 stay black and pixel 199 stays white. So the
    // blur reaches fewer than 50 pixels and does not darken the outer border.
    void blurredBackdrop()
    {
        QVERIFY(CompactPlayerWidget::blurredCover(QPixmap(), QSize(200, 200)).isNull());

        // A sharp black/white boundary becomes a gradient; the border stays.
        QPixmap split(200, 200);
        split.fill(Qt::black);
        {
            QPainter p(&split);
            p.fillRect(100, 0, 100, 200, Qt::white);
        }
        const QImage blurred = CompactPlayerWidget::blurredCover(split, QSize(200, 200)).toImage();
        QCOMPARE(blurred.size(), QSize(200, 200));
        const int nearEdge = qRed(blurred.pixel(99, 100));
        QVERIFY2(nearEdge > 0 && nearEdge < 255, qPrintable(QString::number(nearEdge)));
        QCOMPARE(qRed(blurred.pixel(50, 100)), 0);
        QCOMPARE(qRed(blurred.pixel(0, 100)), 0);
        QCOMPARE(qRed(blurred.pixel(199, 100)), 255);
    }

    // Press points are local: x 338 lies in the right edge zone, x 1 in the left and y 1 in the
    // top. A left-edge drag moves x and changes the width by the opposite amount, so the right
    // edge stays at 440 (60+380 or 130+310). The minimum is 300×520, and a drag that would go
    // below it leaves the start geometry untouched instead of clamping: 340−41 gives 299, 340−60
    // gives 280 and 620−120 gives 500. The top-left corner drag by (−20,−30) gives
    // (80,70,360,650).
    void edgeResize_data()
    {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<QRect>("expected");
        const QRect start(100, 100, 340, 620);
        QTest::newRow("right edge wider") << QPoint(338, 200) << 40 << 0 << QRect(100, 100, 380, 620);
        QTest::newRow("left edge keeps right edge") << QPoint(1, 200) << -40 << 0 << QRect(60, 100, 380, 620);
        QTest::newRow("left edge narrower") << QPoint(1, 200) << 30 << 0 << QRect(130, 100, 310, 620);
        QTest::newRow("right edge below minimum") << QPoint(338, 200) << -41 << 0 << start;
        QTest::newRow("left edge below minimum") << QPoint(1, 200) << 60 << 0 << start;
        QTest::newRow("top edge below minimum") << QPoint(170, 1) << 0 << 120 << start;
        QTest::newRow("top-left corner") << QPoint(1, 1) << -20 << -30 << QRect(80, 70, 360, 650);
    }

    void edgeResize()
    {
        QFETCH(QPoint, press);
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(QRect, expected);

        CompactPlayerWidget w;
        showAt(w, QRect(100, 100, 340, 620));
        drag(&w, press, dx, dy);
        QTRY_COMPARE(w.geometry(), expected);
        QGuiApplication::sync(); // any further geometry asked for has come back from the X server
        QCOMPARE(w.geometry(), expected);
        // The widget never shrinks below its 300×520 minimum.
        QVERIFY(w.width() >= 300 && w.height() >= 520);
    }

    // The divider starts at 380, and the list sits 32 pixels below it and fills the rest of the
    // window. While dragging, the divider follows the pointer's y and is clamped to 320 at the top
    // (pointer at 100) and 520 at the bottom (pointer at 900). The 520 limit is 100 above the
    // 620-pixel bottom, leaving the list 68 pixels.
    void dividerClampsAndWinsNearEdge()
    {
        CompactPlayerWidget w;
        const QRect start(100, 100, 340, 620);
        showAt(w, start);
        auto *list = w.findChild<QListWidget *>();
        QCOMPARE(w.dividerPosition(), 380);
        QCOMPARE(list->geometry(), QRect(0, 412, 340, 620 - 412));

        // A press at the divider inside the left edge zone drags the divider.
        const QPoint press(2, 384);
        sendMouse(&w, QEvent::MouseButtonPress, press, start.topLeft() + press, Qt::LeftButton, Qt::LeftButton);
        sendMouse(&w, QEvent::MouseMove, QPoint(-50, 100), start.topLeft() + QPoint(-50, 100),
                  Qt::NoButton, Qt::LeftButton);
        QCOMPARE(w.dividerPosition(), 320);
        QCOMPARE(list->geometry(), QRect(0, 352, 340, 620 - 352));
        sendMouse(&w, QEvent::MouseMove, QPoint(2, 900), start.topLeft() + QPoint(2, 900),
                  Qt::NoButton, Qt::LeftButton);
        QCOMPARE(w.dividerPosition(), 520);
        QCOMPARE(list->geometry(), QRect(0, 552, 340, 68));
        sendMouse(&w, QEvent::MouseMove, QPoint(2, 450), start.topLeft() + QPoint(2, 450),
                  Qt::NoButton, Qt::LeftButton);
        QCOMPARE(w.dividerPosition(), 450);
        sendMouse(&w, QEvent::MouseButtonRelease, QPoint(2, 450), start.topLeft() + QPoint(2, 450),
                  Qt::LeftButton, Qt::NoButton);
        QGuiApplication::sync(); // a geometry wrongly asked for has come back from the X server
        // The press began inside the left resize zone, yet the window must keep its geometry
        // because the divider took the drag.
        QCOMPARE(w.geometry(), start);

        // After the release moves do nothing; a smaller window pulls the divider up.
        sendMouse(&w, QEvent::MouseMove, QPoint(2, 330), start.topLeft() + QPoint(2, 330),
                  Qt::NoButton, Qt::NoButton);
        QCOMPARE(w.dividerPosition(), 450);
        w.resize(300, 520);
        // At 520 high the divider is pulled to 420, again 100 above the bottom, and the list keeps
        // 68 pixels.
        QTRY_COMPARE(w.dividerPosition(), 420);
        QCOMPARE(list->geometry(), QRect(0, 452, 300, 68));
    }

    // The slider runs over 0 to 1000 of the duration: 65.4 of 3725 s is 17.56, shown as 18. Times
    // are m:ss, and minutes do not roll into hours, so 3725 s shows as "62:05".
    void positionAndHeldSeekSlider()
    {
        CompactPlayerWidget w;
        showAt(w, QRect(100, 100, 340, 620));
        auto *seek = w.findChild<ClickSeekSlider *>();
        QVERIFY(seek);
        QSignalSpy seeks(&w, &CompactPlayerWidget::seekRequested);

        // No duration yet: moving the slider asks for nothing.
        QTest::mouseClick(seek, Qt::LeftButton, {}, QPoint(seek->width() / 2, seek->height() / 2));
        QCOMPARE(seeks.count(), 0);

        w.setPosition(65.4, 3725.0);
        QCOMPARE(seek->value(), 18);
        QList<QLabel *> times;
        for (QLabel *l : w.findChildren<QLabel *>())
            if (l->text() == QStringLiteral("1:05") || l->text() == QStringLiteral("62:05"))
                times << l;
        QCOMPARE(times.size(), 2);

        // While the user holds the handle, position updates leave it alone.
        const QPoint grip(seek->width() * 3 / 4, seek->height() / 2);
        QTest::mousePress(seek, Qt::LeftButton, {}, grip);
        const int held = seek->value();
        QVERIFY(held > 600);
        QVERIFY(!seeks.isEmpty());
        // The seek request is in seconds: the held slider value times the duration, divided by
        // 1000.
        QVERIFY(qAbs(seeks.last().at(0).toDouble() - held * 3725.0 / 1000.0) < 1e-6);
        w.setPosition(10.0, 3725.0);
        QCOMPARE(seek->value(), held);
        QTest::mouseRelease(seek, Qt::LeftButton, {}, grip);
        w.setPosition(10.0, 3725.0);
        // Once released, position updates move the handle again: 10 of 3725 s is 2.68, shown as 3.
        QCOMPARE(seek->value(), 3);
    }

    // Put away (the main window shows) or minimised, the player does no
    // work for the positions that keep coming; back, it shows the latest.
    void putAwayPlayerCatchesUp_data() { quenlark::test::addOutOfSightRows(); }

    // While out of sight, 100 further reports leave the slider at 18 and the label at "1:05".
    // Brought back, it shows only the last report, 1065.4 s: 286 on the slider and "17:45".
    void putAwayPlayerCatchesUp()
    {
        using quenlark::test::OutOfSight;
        QFETCH(OutOfSight, way);
        CompactPlayerWidget w;
        showAt(w, QRect(100, 100, 340, 620));
        auto *seek = w.findChild<ClickSeekSlider *>();
        const auto shows = [&w](const QString &text) {
            for (QLabel *l : w.findChildren<QLabel *>())
                if (l->text() == text)
                    return true;
            return false;
        };
        w.setPosition(65.4, 3725.0);
        QCOMPARE(seek->value(), 18);

        quenlark::test::putOutOfSight(w, way);
        for (int report = 1; report <= 100; ++report)
            w.setPosition(65.4 + report * 10.0, 3725.0); // up to 1065.4 s
        QCOMPARE(seek->value(), 18);
        QVERIFY(shows(QStringLiteral("1:05")));

        quenlark::test::bringBack(w, way);
        QCOMPARE(seek->value(), 286);
        QVERIFY(shows(QStringLiteral("17:45")));
        QVERIFY(!shows(QStringLiteral("1:05")));
    }

    // An item's text is the path's file name without its last suffix, so "a.b.flac" gives "a.b"
    // and a URL's "live.m3u8" gives "live". Each item keeps its index in Qt::UserRole, and
    // double-clicking one emits trackSelected with that index. The current row is coloured teal.
    void playlistFromEngine()
    {
        CompactPlayerWidget w;
        auto *list = w.findChild<QListWidget *>();
        QSignalSpy selected(&w, &CompactPlayerWidget::trackSelected);
        w.setPlaylist({QStringLiteral("/music/a.b.flac"), QStringLiteral("/music/second.mp3"),
                       QStringLiteral("http://host/live.m3u8")},
                      1);
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->text(), QStringLiteral("a.b"));
        QCOMPARE(list->item(2)->text(), QStringLiteral("live"));
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(list->item(1)->foreground().color(), QColor(0, 200, 180));
        QCOMPARE(list->item(2)->data(Qt::UserRole).toInt(), 2);
        Q_EMIT list->itemDoubleClicked(list->item(2));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toInt(), 2);

        // An index of −1, or 3 for a two-item list, leaves nothing current, selected or coloured.
        for (int current : {-1, 3}) {
            w.setPlaylist({QStringLiteral("/x/one.ogg"), QStringLiteral("/x/two.ogg")}, current);
            QCOMPARE(list->currentRow(), -1);
            QVERIFY(list->selectedItems().isEmpty());
            QCOMPARE(list->item(0)->foreground().style(), Qt::NoBrush);
        }
    }

    // The close event goes to the platform window, where the window manager's close arrives. It is
    // ignored and turned into one expandRequested, so the pop-up stays up and lastWindowClosed is
    // not emitted. A close made by the program is accepted and requests nothing more.
    void windowManagerCloseReturnsToMainWindow()
    {
        QMainWindow mainWindow; // hidden while the pop-up stands in for it
        CompactPlayerWidget w;
        showAt(w, QRect(100, 100, 340, 620));
        QSignalSpy expand(&w, &CompactPlayerWidget::expandRequested);
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);

        // The window manager's close reaches the window as a spontaneous close
        // event on its platform window, as delivered here.
        QVERIFY(w.windowHandle());
        QCloseEvent wmClose;
        QSpontaneKeyEvent::setSpontaneous(&wmClose);
        QCoreApplication::sendEvent(w.windowHandle(), &wmClose);
        QVERIFY(!wmClose.isAccepted());
        QCOMPARE(expand.count(), 1);
        QVERIFY(w.isVisible());
        QVERIFY(!mainWindow.isVisible());
        QCOMPARE(lastClosed.count(), 0);

        // The program itself may still close the window.
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
        QCOMPARE(expand.count(), 1);
    }

    // The "✕" button only requests expansion; it does not close the widget. The widget starts
    // above other windows. Changing window flags hides a Qt widget, so visibility is checked after
    // each pin click. After the second click the hint is gone and the toggle carries false.
    void buttonsAndPin()
    {
        CompactPlayerWidget w;
        showAt(w, QRect(100, 100, 340, 620));
        QSignalSpy expand(&w, &CompactPlayerWidget::expandRequested);
        QSignalSpy top(&w, &CompactPlayerWidget::alwaysOnTopToggled);
        QSignalSpy volume(&w, &CompactPlayerWidget::volumeChanged);
        QPushButton *pin = nullptr, *close = nullptr;
        for (QPushButton *b : w.findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("📌")) pin = b;
            if (b->text() == QStringLiteral("✕")) close = b;
        }
        QVERIFY(pin && close);
        close->click();
        QCOMPARE(expand.count(), 1);

        QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
        pin->click();
        QCOMPARE(top.count(), 1);
        QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(w.isVisible());
        pin->click();
        QVERIFY(!(w.windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(w.isVisible());
        QCOMPARE(top.at(1).at(0).toBool(), false);

        // The volume slider is found as the one QSlider that is not the seek slider. It starts at
        // 100, and one change emits volumeChanged once with the new value.
        QSlider *volumeSlider = nullptr;
        for (QSlider *s : w.findChildren<QSlider *>())
            if (!qobject_cast<ClickSeekSlider *>(s)) volumeSlider = s;
        QVERIFY(volumeSlider);
        QCOMPARE(volumeSlider->value(), 100);
        volumeSlider->setValue(0);
        QCOMPARE(volume.count(), 1);
        QCOMPARE(volume.at(0).at(0).toInt(), 0);
    }
};

QUENLARK_TEST_MAIN(TestCompactPlayer)
#include "tst_compactplayer.moc"
