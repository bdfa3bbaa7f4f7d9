// The click-to-seek slider: jumps to the pointer, emits sliderMoved before
// sliderPressed / sliderReleased, and reports a real held state.
#include "kit/ClickSeekSlider.h"
#include "support/Backdrop.h"
#include "support/PaintCounter.h"
#include "support/TestEnv.h"

#include <QMouseEvent>
#include <QSignalSpy>

// Drives a real, shown slider with synthetic mouse events and checks the value, the order of the
// slider signals and the held state seen inside each signal.
class TestClickSeekSlider : public QObject
{
    Q_OBJECT

    struct Recorder
    {
        // One entry per signal, in emission order; a move carries its value, as "moved:7512".
        QStringList events;
        // isSliderDown() as read inside each signal, index for index with events.
        QList<bool> downAtEvent;
    };

    // The slider is the context object of all three connections, so they go when it goes; the
    // recorder is captured by reference.
    static void record(ClickSeekSlider &slider, Recorder &r)
    {
        QObject::connect(&slider, &QSlider::sliderMoved, &slider, [&slider, &r](int v) {
            r.events << QStringLiteral("moved:%1").arg(v);
            r.downAtEvent << slider.isSliderDown();
        });
        QObject::connect(&slider, &QSlider::sliderPressed, &slider, [&slider, &r] {
            r.events << QStringLiteral("pressed");
            r.downAtEvent << slider.isSliderDown();
        });
        QObject::connect(&slider, &QSlider::sliderReleased, &slider, [&slider, &r] {
            r.events << QStringLiteral("released");
            r.downAtEvent << slider.isSliderDown();
        });
    }

    // sendEvent delivers at once, so the slider has handled the event when this returns. button is
    // the button that changed and held is the buttons down after it: a press is
    // LeftButton/LeftButton, a release LeftButton/NoButton, a move NoButton/LeftButton.
    static void send(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
                     Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &event);
    }

    // 10000 values over 400 pixels, some 25 values a pixel. Waiting for exposure makes the
    // geometry and style metrics real before any position is mapped.
    static void prepare(ClickSeekSlider &slider)
    {
        slider.setRange(0, 10000);
        slider.resize(400, 20);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
    }

private Q_SLOTS:
    void clickJumpsAndEmitsInOrder()
    {
        ClickSeekSlider slider(Qt::Horizontal);
        prepare(slider);
        Recorder r;
        record(slider, r);

        const QPoint far(300, 10);
        // Taken from the slider's own mapping, so the checks below do not depend on the handle's
        // width in the current style.
        const int expected = slider.valueFromPosition(far);
        // Three quarters along, give or take the handle's half width.
        QVERIFY2(expected > 7000 && expected < 8000, qPrintable(QString::number(expected)));

        // A press must jump the value first, so sliderMoved comes before sliderPressed.
        send(&slider, QEvent::MouseButtonPress, far, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(slider.value(), expected);
        QCOMPARE(r.events, QStringList({QStringLiteral("moved:%1").arg(expected), QStringLiteral("pressed")}));
        QVERIFY(slider.isSliderDown());

        r.events.clear();
        // The release reports its position once more as a move, then sliderReleased.
        send(&slider, QEvent::MouseButtonRelease, far, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(r.events, QStringList({QStringLiteral("moved:%1").arg(expected), QStringLiteral("released")}));
        QVERIFY(!slider.isSliderDown());
        QCOMPARE(slider.value(), expected);
    }

    void dragReportsHeldStateAndOneMovePerEvent()
    {
        ClickSeekSlider slider(Qt::Horizontal);
        prepare(slider);
        Recorder r;
        record(slider, r);

        const int a = slider.valueFromPosition(QPoint(100, 10));
        const int b = slider.valueFromPosition(QPoint(200, 10));
        const int c = slider.valueFromPosition(QPoint(250, 10));
        send(&slider, QEvent::MouseButtonPress, QPoint(100, 10), Qt::LeftButton, Qt::LeftButton);
        send(&slider, QEvent::MouseMove, QPoint(200, 10), Qt::NoButton, Qt::LeftButton);
        // A move with no travel still gives its own sliderMoved, as the expected list shows.
        send(&slider, QEvent::MouseMove, QPoint(200, 10), Qt::NoButton, Qt::LeftButton); // no travel
        QVERIFY(slider.isSliderDown());
        QCOMPARE(slider.value(), b);
        // The release lands at 250, so the value ends at c, not at the last move's b.
        send(&slider, QEvent::MouseButtonRelease, QPoint(250, 10), Qt::LeftButton, Qt::NoButton);

        const QStringList expected{QStringLiteral("moved:%1").arg(a), QStringLiteral("pressed"),
                                   QStringLiteral("moved:%1").arg(b), QStringLiteral("moved:%1").arg(b),
                                   QStringLiteral("moved:%1").arg(c), QStringLiteral("released")};
        QCOMPARE(r.events, expected);
        // Held from the press on, released only by the release.
        QCOMPARE(r.downAtEvent, QList<bool>({false, true, true, true, true, false}));
        QVERIFY(!slider.isSliderDown());
        QCOMPARE(slider.value(), c);
    }

    // The widget's first and last pixel: with the handle's half width at each end, both must clamp
    // to the range's ends.
    void positionMapsAcrossTheGroove_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<bool>("expectMinimum");
        QTest::addColumn<bool>("expectMaximum");
        QTest::newRow("left end") << 0 << true << false;
        QTest::newRow("right end") << 399 << false << true;
    }

    void positionMapsAcrossTheGroove()
    {
        QFETCH(int, x);
        QFETCH(bool, expectMinimum);
        QFETCH(bool, expectMaximum);
        ClickSeekSlider slider(Qt::Horizontal);
        prepare(slider);
        // Each row checks only the end it names.
        const int v = slider.valueFromPosition(QPoint(x, 10));
        if (expectMinimum)
            QCOMPARE(v, 0);
        if (expectMaximum)
            QCOMPARE(v, 10000);
    }

    // Playback moves the value far more often than the handle moves a pixel:
    // only a change that moves the handle repaints the slider. The value
    // itself always follows.
    void repaintsOnlyWhenTheHandleMoves()
    {
        ClickSeekSlider slider(Qt::Horizontal);
        prepare(slider);
        quenlark::test::PaintCounter counter;
        slider.installEventFilter(&counter);
        // The first change paints at least once; that paint is awaited before a baseline is taken.
        slider.setValue(5000);
        QTRY_VERIFY(counter.paints > 0);
        // An update request is a posted event: delivering them all shows
        // whether one was made.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Baseline after every posted update and paint has been delivered.
        const int settled = counter.paints;

        slider.setValue(5001); // 10000 values over some 400 pixels: the same pixel
        QCOMPARE(slider.value(), 5001);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, settled);

        // 1000 values is some 40 pixels, so the handle moves and a paint must follow.
        slider.setValue(6000);
        QTRY_VERIFY(counter.paints > settled);
    }

    // On the colour it lies on, the slider paints that colour under itself:
    // a moving handle repaints the slider alone, not the widget under it,
    // and the slider looks as it does see-through on that colour. Its style
    // sheet (as the views give it) must not undo that.
    void backdropKeepsTheWidgetUnderneathStill_data() { quenlark::test::addBackdropRows(); }

    // Run with and without a backdrop. The host is filled with the same colour the backdrop uses,
    // so the picture of the host must not change when the backdrop is switched.
    void backdropKeepsTheWidgetUnderneathStill()
    {
        QFETCH(bool, backdrop);
        const QColor fill(0x0A, 0x0F, 0x10);
        QWidget host;
        quenlark::test::fillWith(host, fill);
        host.resize(420, 40);
        auto *slider = new ClickSeekSlider(Qt::Horizontal, &host);
        slider->setStyleSheet(QStringLiteral(
            "QSlider::groove:horizontal{height:4px;background:#263536;border-radius:2px;}"
            "QSlider::sub-page:horizontal{background:#00B89D;border-radius:2px;}"
            "QSlider::handle:horizontal{width:9px;height:9px;margin:-5px 0;background:#00D4B4;"
            "border:2px solid #0A0F10;border-radius:6px;}"));
        slider->setRange(0, 1000);
        slider->setGeometry(10, 10, 400, 20);
        if (backdrop)
            slider->setBackdrop(fill);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();

        quenlark::test::PaintCounter own;
        quenlark::test::PaintCounter behind;
        slider->installEventFilter(&own);
        host.installEventFilter(&behind);
        // Five steps of 100 values, some 40 pixels each; each step waits for the slider's own
        // paint before the next.
        for (int value = 100; value <= 500; value += 100) {
            const int before = own.paints;
            slider->setValue(value);
            QTRY_VERIFY(own.paints > before);
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // The host is painted under the slider only when no backdrop is set.
        QCOMPARE(behind.paints > 0, !backdrop);

        const QImage shown = quenlark::test::opaqueImage(host);
        // Switches the backdrop to the other state: an invalid QColor clears it.
        slider->setBackdrop(backdrop ? QColor() : fill);
        QCOMPARE(quenlark::test::opaqueImage(host), shown);
    }

    // A right-button press and release leave the value at its minimum, the slider not held and no
    // signal emitted.
    void otherButtonsKeepPlainSliderHandling()
    {
        ClickSeekSlider slider(Qt::Horizontal);
        prepare(slider);
        Recorder r;
        record(slider, r);
        send(&slider, QEvent::MouseButtonPress, QPoint(300, 10), Qt::RightButton, Qt::RightButton);
        send(&slider, QEvent::MouseButtonRelease, QPoint(300, 10), Qt::RightButton, Qt::NoButton);
        QVERIFY(r.events.isEmpty());
        QCOMPARE(slider.value(), 0);
        QVERIFY(!slider.isSliderDown());
    }
};

QUENLARK_TEST_MAIN(TestClickSeekSlider)
#include "tst_clickseekslider.moc"
