/*
 * Drives the mini player strip through its public calls and through synthetic mouse and close
 * events, checking what its labels, slider and signals show. Widgets are found by their text or
 * glyph, so the helpers depend on the exact characters the strip displays. Its slider runs 0 to
 * 1000, and its read-out rounds to whole seconds and shows minutes past 59 instead of hours. Hover
 * tests shorten the hide delay, and a hidden or minimised strip defers position updates until it
 * is back.
 */
#include "player/MiniPlayerWidget.h"
#include "support/OutOfSight.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QCloseEvent>
#include <QEnterEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

class TestMiniPlayer : public QObject
{
    Q_OBJECT

    static QWidget *controls(MiniPlayerWidget &w)
    {
        // The controls are taken to be the parent of the button showing ⊞; returns null when no
        // button shows it.
        for (QPushButton *b : w.findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("⊞"))
                return b->parentWidget();
        return nullptr;
    }

    static QLabel *labelWithText(MiniPlayerWidget &w, const QString &text)
    {
        // First label whose text matches exactly, or null; tests use it both to find a text and to
        // prove it is gone.
        for (QLabel *l : w.findChildren<QLabel *>())
            if (l->text() == text)
                return l;
        return nullptr;
    }

    static void enter(QWidget *w)
    {
        // Local, scene and global positions of the entry point, as Qt's enter event carries all
        // three.
        QEnterEvent event(QPointF(10, 10), QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)));
        QCoreApplication::sendEvent(w, &event);
    }

    static void leave(QWidget *w)
    {
        // A plain Leave event is enough; it carries no position.
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(w, &event);
    }

    static void showMini(MiniPlayerWidget &w)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }

private Q_SLOTS:
    void windowShape()
    {
        MiniPlayerWidget w;
        QCOMPARE(w.size(), QSize(420, 80));
        QCOMPARE(w.minimumSize(), QSize(300, 68));
        QCOMPARE(w.maximumSize(), QSize(700, 110));
        QVERIFY(w.windowFlags() & Qt::Tool);
        QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
        // The hover hide delay defaults to 2000 ms.
        QCOMPARE(w.hoverHideDelay(), 2000);
    }

    void hoverExpansionWithReentry()
    {
        MiniPlayerWidget w;
        // A short delay keeps the wait for hiding brief.
        w.setHoverHideDelay(80);
        showMini(w);
        QWidget *buttons = controls(w);
        QVERIFY(buttons);
        // The controls stay hidden until the pointer enters.
        QVERIFY(!buttons->isVisible());

        enter(&w);
        QVERIFY(buttons->isVisible());

        // Leaving and coming back before the delay keeps the buttons.
        leave(&w);
        // Leaving only starts the delay; the buttons stay until it runs out.
        QVERIFY(buttons->isVisible());
        enter(&w);
        QVERIFY(quenlark::test::waitPastInterval(w.hoverHideDelay())); // the first leave's delay is over
        // Coming back cancelled the pending hide, so the buttons outlive the first leave's delay.
        QVERIFY(buttons->isVisible());

        // Leaving for good hides them once the delay has passed.
        leave(&w);
        QVERIFY(buttons->isVisible());
        // QTRY waits out the 80 ms delay until the buttons hide.
        QTRY_VERIFY(!buttons->isVisible());

        // And they come back on the next visit.
        enter(&w);
        QVERIFY(buttons->isVisible());
    }

    void positionTextAndValue_data()
    {
        QTest::addColumn<double>("pos");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("start") << 0.0 << 200.0 << "00:00" << 0;
        // 65.4 / 200 * 1000 = 327, and 65.4 s reads 01:05.
        QTest::newRow("65.4 s") << 65.4 << 200.0 << "01:05" << 327;
        // 3725 s reads 62:05, minutes running past an hour; 3725 / 7450 * 1000 = 500.
        QTest::newRow("over an hour") << 3725.0 << 7450.0 << "62:05" << 500;
        // Without a duration the value goes to 0, and 12.6 s rounds up to 00:13.
        QTest::newRow("no duration") << 12.6 << 0.0 << "00:13" << 0;
    }

    void positionTextAndValue()
    {
        QFETCH(double, pos);
        QFETCH(double, duration);
        QFETCH(QString, text);
        QFETCH(int, value);
        MiniPlayerWidget w;
        showMini(w); // put away, the player keeps positions for its return
        auto *slider = w.findChild<QSlider *>();
        // The starting 700 shows each row overwrites the value, even without a duration.
        slider->setValue(700);
        w.setPosition(pos, duration);
        QCOMPARE(slider->value(), value);
        QVERIFY(labelWithText(w, text));
    }

    void heldSliderKeepsItsValue()
    {
        MiniPlayerWidget w;
        showMini(w);
        auto *slider = w.findChild<QSlider *>();
        // Marks the slider as held, as a press would.
        slider->setSliderDown(true);
        slider->setValue(400);
        w.setPosition(30.0, 60.0);
        // The held value survives the update, while the time label still moves to 00:30.
        QCOMPARE(slider->value(), 400);
        QVERIFY(labelWithText(w, QStringLiteral("00:30")));
        slider->setSliderDown(false);
        w.setPosition(30.0, 60.0);
        // Released, 30 / 60 * 1000 = 500.
        QCOMPARE(slider->value(), 500);
    }

    // Put away (the main window shows) or minimised, the player does no
    // work for the positions that keep coming; back, it shows the latest.
    void putAwayPlayerCatchesUp_data() { quenlark::test::addOutOfSightRows(); }

    void putAwayPlayerCatchesUp()
    {
        using quenlark::test::OutOfSight;
        QFETCH(OutOfSight, way);
        MiniPlayerWidget w;
        showMini(w);
        auto *slider = w.findChild<QSlider *>();
        w.setPosition(30.0, 60.0);
        QCOMPARE(slider->value(), 500);

        quenlark::test::putOutOfSight(w, way);
        for (int report = 1; report <= 100; ++report)
            w.setPosition(30.0 + report * 0.2, 60.0); // up to 50 s
        // None of the hundred reports change the slider or label while the strip is away.
        QCOMPARE(slider->value(), 500);
        QVERIFY(labelWithText(w, QStringLiteral("00:30")));

        quenlark::test::bringBack(w, way);
        // Only the latest report is applied: 50 / 60 * 1000 = 833.3, cut to 833.
        QCOMPARE(slider->value(), 833);
        QVERIFY(labelWithText(w, QStringLiteral("00:50")));
    }

    void seekOnlyWithDuration()
    {
        MiniPlayerWidget w;
        auto *slider = w.findChild<QSlider *>();
        QSignalSpy seeks(&w, &MiniPlayerWidget::seekRequested);
        // sliderMoved is emitted directly, without a drag; with no duration set it must not seek.
        Q_EMIT slider->sliderMoved(500);
        QCOMPARE(seeks.count(), 0);
        // A negative duration counts as unknown too.
        w.setPosition(0.0, -1.0);
        Q_EMIT slider->sliderMoved(500);
        QCOMPARE(seeks.count(), 0);
        w.setPosition(0.0, 240.0);
        Q_EMIT slider->sliderMoved(250);
        QCOMPARE(seeks.count(), 1);
        // 250 of 1000 is a quarter of 240 s, so the seek goes to 60 s.
        QCOMPARE(seeks.at(0).at(0).toDouble(), 60.0);
    }

    void showsTheTrackGiven()
    {
        MiniPlayerWidget w;
        // Before any track info a placeholder title shows.
        QVERIFY(labelWithText(w, QStringLiteral("트랙 제목")));
        QPixmap cover(100, 60);
        cover.fill(QColor(200, 30, 30));
        w.setTrackInfo(QStringLiteral("봄날"), QStringLiteral("방탄소년단"), QStringLiteral("flac"), cover);
        showMini(w);
        QVERIFY(labelWithText(w, QStringLiteral("봄날")));
        QVERIFY(labelWithText(w, QStringLiteral("방탄소년단")));
        // The codec is shown in upper case.
        QVERIFY(labelWithText(w, QStringLiteral("FLAC")));
        QVERIFY(!labelWithText(w, QStringLiteral("트랙 제목")));
        QVERIFY(!labelWithText(w, QStringLiteral("아티스트")));

        QLabel *art = nullptr;
        for (QLabel *l : w.findChildren<QLabel *>())
            if (l->size() == QSize(56, 56)) art = l;
        QVERIFY(art);
        QCOMPARE(art->pixmap().size(), QSize(56, 56));
        QCOMPARE(art->pixmap().toImage().pixelColor(28, 28).rgb(), QColor(200, 30, 30).rgb());

        // The next file replaces everything; missing values do not linger.
        w.setTrackInfo(QString(), QString(), QStringLiteral("mp3"), QPixmap());
        // An empty title gets a fallback text, and the previous artist text is cleared.
        QVERIFY(labelWithText(w, QStringLiteral("알 수 없는 트랙")));
        QVERIFY(labelWithText(w, QStringLiteral("MP3")));
        QVERIFY(!labelWithText(w, QStringLiteral("방탄소년단")));
        QVERIFY(art->pixmap().isNull());
        // Without a pixmap the art label shows a note glyph.
        QCOMPARE(art->text(), QStringLiteral("♪"));

        w.setTrackInfo(QStringLiteral("x"), QString(), QString(), QPixmap());
        // An empty codec removes the badge text.
        QVERIFY(!labelWithText(w, QStringLiteral("MP3")));

        // A long title is elided to the room it has and does not widen the strip.
        w.setTrackInfo(QString(300, QLatin1Char('W')), QStringLiteral("a"), QStringLiteral("flac"), QPixmap());
        // Waits until the new track's labels are shown.
        QTRY_VERIFY(labelWithText(w, QStringLiteral("FLAC")));
        QCOMPARE(w.width(), 420);
        bool elided = false;
        for (QLabel *l : w.findChildren<QLabel *>())
            if (l->text().endsWith(QChar(0x2026))) elided = true;
        QVERIFY(elided);
    }

    void buttonsAndPlayState()
    {
        MiniPlayerWidget w;
        QSignalSpy play(&w, &MiniPlayerWidget::playPauseRequested);
        QSignalSpy expand(&w, &MiniPlayerWidget::expandRequested);
        QPushButton *playButton = nullptr, *back = nullptr;
        for (QPushButton *b : w.findChildren<QPushButton *>()) {
            // Buttons are found by their glyphs, so the lookup happens before setPlaying changes
            // the play glyph.
            if (b->text() == QStringLiteral("▶")) playButton = b;
            if (b->text() == QStringLiteral("⊞")) back = b;
        }
        QVERIFY(playButton && back);
        w.setPlaying(true);
        // Playing swaps the glyph to pause.
        QCOMPARE(playButton->text(), QStringLiteral("⏸"));
        playButton->click();
        back->click();
        QCOMPARE(play.count(), 1);
        QCOMPARE(expand.count(), 1);
    }

    void windowManagerCloseReturnsToMainWindow()
    {
        QMainWindow mainWindow; // hidden while the strip stands in for it
        MiniPlayerWidget w;
        showMini(w);
        QSignalSpy expand(&w, &MiniPlayerWidget::expandRequested);
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        QCloseEvent wmClose;
        // A spontaneous close sent to the window handle arrives the way a window manager's close
        // does, unlike close() called in code.
        QSpontaneKeyEvent::setSpontaneous(&wmClose);
        QCoreApplication::sendEvent(w.windowHandle(), &wmClose);
        // The strip ignores the close and asks for the main window instead, so it stays visible
        // and the application sees no last window closing.
        QVERIFY(!wmClose.isAccepted());
        QCOMPARE(expand.count(), 1);
        QVERIFY(w.isVisible());
        QCOMPARE(lastClosed.count(), 0);
    }
};

QUENLARK_TEST_MAIN(TestMiniPlayer)
#include "tst_miniplayer.moc"
