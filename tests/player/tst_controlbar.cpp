// The transport bar: seeking through the click slider, the time and format
// read-outs, chapter markers, volume and mute, also against real libmpv.
#include "engine/MpvCore.h"
#include "kit/ClickSeekSlider.h"
#include "player/ControlBar.h"
#include "support/HeadlessEngine.h"
#include "support/OutOfSight.h"
#include "support/PaintCounter.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QSignalSpy>

class TestControlBar : public QObject
{
    Q_OBJECT

    template<typename T>
    static T *child(ControlBar &bar, const char *name)
    {
        // Looks the widget up by object name anywhere below the bar; callers use the result at
        // once, so the warning names the widget the test could not find.
        T *w = bar.findChild<T *>(QLatin1String(name));
        if (!w)
            qWarning("missing child %s", name);
        return w;
    }

    // The area the widgets it watches have repainted since the last reset.
    struct PaintedArea : QObject
    {
        QRegion area;
        // Adds each paint event's region to the running union and returns false so the widget
        // still paints; the union only grows for the life of this filter object.
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                area += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    };

    static QString timeText(ControlBar &bar) { return child<QLabel>(bar, "timeLabel")->text(); }

    static void send(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
                     Qt::MouseButtons held)
    {
        // Qt's convention: button is the one that changed in this event and held is the set still
        // down after it, so a press passes LeftButton twice, a move NoButton with LeftButton held,
        // and a release LeftButton with nothing held.
        QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &event);
    }

    static QList<QWidget *> markers(ControlBar &bar)
    {
        // Markers being replaced are hidden at once and deleted later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Flushing DeferredDelete first removes markers replaced by the previous call, so the list
        // holds only the current set; the search covers every descendant of the slider with that
        // object name.
        return child<ClickSeekSlider>(bar, "seekSlider")
            ->findChildren<QWidget *>(QStringLiteral("chapterMarker"));
    }

    // The bar sits in a host window, as in the control deck, so its size is
    // not bound by its own layout's minimum.
    static void showBar(QWidget &host, ControlBar &bar, int width)
    {
        // The host is wider than any bar width used here, so the bar's geometry alone decides the
        // slider's width.
        host.resize(1200, 200);
        bar.setGeometry(0, 0, width, 78);
        host.show();
        // Waiting for exposure lets layout and paint events run before the test measures widgets
        // or sends input.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }

private Q_SLOTS:
    // QtTest calls init before every test function, so each starts with the headless video setting
    // in place.
    void init() { quenlark::test::useHeadlessVideo(); }

    void pressAndReleaseSeekToTheSamePoint()
    {
        QWidget host;
        // The host owns the bar and deletes it when the test function returns.
        ControlBar &bar = *new ControlBar(&host);
        showBar(host, bar, 1000);
        auto *slider = child<ClickSeekSlider>(bar, "seekSlider");
        bar.setDuration(200.0);
        QSignalSpy seeked(&bar, &ControlBar::seeked);

        const QPoint at(slider->width() / 4, 10);
        // Reads back the value the slider maps this point to, so the expected seek does not depend
        // on the style's handle margins.
        const int value = slider->valueFromPosition(at);
        send(slider, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(bar.isDragging());
        QCOMPARE(seeked.size(), 1);
        // The slider runs from 0 to 10000, so value / 10000 is the fraction of the duration: a
        // value of 2500 would seek to 50 s of 200.
        QCOMPARE(seeked.at(0).at(0).toDouble(), value / 10000.0 * 200.0);
        // The press previews the time under the handle.
        QCOMPARE(timeText(bar), ControlBar::formatTime(value / 10000.0 * 200.0) + QStringLiteral(" / 03:20"));

        // The release at the same point emits a second seek with the same time; it is not dropped
        // as a repeat.
        send(slider, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        QVERIFY(!bar.isDragging());
        QCOMPARE(seeked.size(), 2);
        QCOMPARE(seeked.at(1).at(0).toDouble(), seeked.at(0).at(0).toDouble());
    }

    void dragSeeksAtStartAndEndOnly()
    {
        QWidget host;
        ControlBar &bar = *new ControlBar(&host);
        showBar(host, bar, 1000);
        auto *slider = child<ClickSeekSlider>(bar, "seekSlider");
        bar.setDuration(100.0);
        QSignalSpy seeked(&bar, &ControlBar::seeked);
        // During a drag only the press seeks; the two moves update the handle without emitting.
        send(slider, QEvent::MouseButtonPress, QPoint(100, 10), Qt::LeftButton, Qt::LeftButton);
        send(slider, QEvent::MouseMove, QPoint(300, 10), Qt::NoButton, Qt::LeftButton);
        send(slider, QEvent::MouseMove, QPoint(500, 10), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(seeked.size(), 1);
        send(slider, QEvent::MouseButtonRelease, QPoint(600, 10), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(seeked.size(), 2);
        // With a 100 s duration, value / 10000 * 100 is value / 100: a value of 6000 seeks to 60
        // s.
        QCOMPARE(seeked.at(1).at(0).toDouble(), slider->valueFromPosition(QPoint(600, 10)) / 100.0);
    }

    void positionUpdatesDoNotFightAPress()
    {
        QWidget host;
        ControlBar &bar = *new ControlBar(&host);
        showBar(host, bar, 1000);
        auto *slider = child<ClickSeekSlider>(bar, "seekSlider");
        bar.setDuration(200.0);
        const QPoint at(slider->width() / 2, 10);
        send(slider, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        // The press has put the handle near the middle, about 5000 of 10000.
        const int held = slider->value();
        QVERIFY(held > 4000);

        // While the slider is down, a playback update leaves the handle where the user holds it
        // but still rewrites the read-out with the playback time, replacing the preview the press
        // showed.
        bar.setPosition(10.0, 200.0);
        QCOMPARE(slider->value(), held);
        QCOMPARE(timeText(bar), QStringLiteral("00:10 / 03:20"));

        send(slider, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        bar.setPosition(10.0, 200.0);
        // Released, the same update moves the handle again: 10 / 200 * 10000 = 500.
        QCOMPARE(slider->value(), 500);
    }

    void hidingTheBarEndsAHeldDrag()
    {
        QWidget host;
        ControlBar &bar = *new ControlBar(&host);
        showBar(host, bar, 1000);
        auto *slider = child<ClickSeekSlider>(bar, "seekSlider");
        bar.setDuration(100.0);
        QSignalSpy seeked(&bar, &ControlBar::seeked);
        send(slider, QEvent::MouseButtonPress, QPoint(200, 10), Qt::LeftButton, Qt::LeftButton);
        send(slider, QEvent::MouseMove, QPoint(600, 10), Qt::NoButton, Qt::LeftButton);
        const int dragged = slider->value();
        bar.hide(); // the release will go elsewhere
        // Hiding releases the slider and finishes the drag by itself, emitting the closing seek at
        // the dragged value.
        QVERIFY(!slider->isSliderDown());
        QVERIFY(!bar.isDragging());
        QCOMPARE(seeked.size(), 2);
        QCOMPARE(seeked.at(1).at(0).toDouble(), dragged / 100.0);
        bar.show();
        bar.setPosition(10.0, 100.0);
        // Shown again, the handle follows playback: 10 / 100 * 10000 = 1000.
        QCOMPARE(slider->value(), 1000);
    }

    void setPositionScalesAndKeepsHandleWithoutDuration_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("time");
        // 33.33333 / 100 * 10000 = 3333.33, cut to 3333 rather than rounded.
        QTest::newRow("truncated") << 33.33333 << 100.0 << 3333 << "00:33 / 01:40";
        // With zero duration the handle stays at the 1234 set beforehand, while the read-out still
        // shows the position.
        QTest::newRow("no duration keeps the handle") << 12.0 << 0.0 << 1234 << "00:12 / 00:00";
        // 500 / 100 * 10000 would be 50000; the value is capped at the slider's 10000 while the
        // read-out keeps the real 08:20.
        QTest::newRow("past the end is held at the end") << 500.0 << 100.0 << 10000 << "08:20 / 01:40";
        // 3725 / 7200 * 10000 = 5173.6, again truncated; from an hour up the read-out uses
        // h:mm:ss.
        QTest::newRow("hours") << 3725.0 << 7200.0 << 5173 << "1:02:05 / 2:00:00";
    }

    void setPositionScalesAndKeepsHandleWithoutDuration()
    {
        QFETCH(double, position);
        QFETCH(double, duration);
        QFETCH(int, value);
        QFETCH(QString, time);
        QWidget host;
        ControlBar &bar = *new ControlBar(&host);
        showBar(host, bar, 1000);
        auto *slider = child<ClickSeekSlider>(bar, "seekSlider");
        // A non-zero starting value lets the no-duration row prove the handle is left alone.
        slider->setValue(1234);
        bar.setPosition(position, duration);
        QCOMPARE(slider->value(), value);
        QCOMPARE(timeText(bar), time);
    }

    // A bar out of sight (music mode, the streaming page, an idle full
    // screen) spends nothing on the many position updates of playback; shown
    // again, it shows where playback is.
    void hiddenBarCatchesUpWhenShown_data() { quenlark::test::addOutOfSightRows(); }

    void hiddenBarCatchesUpWhenShown()
    {
        using quenlark::test::OutOfSight;
        QFETCH(OutOfSight, way);
        QWidget host;
        ControlBar &bar = *new ControlBar(&host);
        showBar(host, bar, 1000);
        auto *slider = child<ClickSeekSlider>(bar, "seekSlider");
        // Sets a visible starting point at 10 s, value 1000, to compare against once the bar is
        // out of sight.
        bar.setPosition(10.0, 100.0);
        QCOMPARE(slider->value(), 1000);

        quenlark::test::putOutOfSight(bar, way);
        // Thirty-two updates arrive out of sight; none may move the handle or change the read-out.
        for (int second = 11; second <= 42; ++second)
            bar.setPosition(second, 100.0);
        QCOMPARE(slider->value(), 1000);
        QCOMPARE(timeText(bar), QStringLiteral("00:10 / 01:40"));

        quenlark::test::bringBack(bar, way);
        // Brought back, the bar shows only the latest update, 42 s: 42 / 100 * 10000 = 4200.
        QCOMPARE(slider->value(), 4200);
        QCOMPARE(timeText(bar), QStringLiteral("00:42 / 01:40"));

        // Media cleared while out of sight: shown empty, not at the old position.
        quenlark::test::putOutOfSight(bar, way);
        bar.setPosition(50.0, 100.0);
        // clearMedia after the last position must win over that position when the bar comes back.
        bar.clearMedia();
        quenlark::test::bringBack(bar, way);
        QCOMPARE(slider->value(), 0);
        QCOMPARE(timeText(bar), QStringLiteral("00:00 / 00:00"));
    }

    // On a long film playback moves the position many times for each pixel
    // the handle moves: the slider and the read-out repaint only when what
    // they show changes, and then only where it changed.
    void positionUpdatesRepaintOnlyChangedPixels()
    {
        QWidget host; // the control deck under the bar
        // WA_StyledBackground makes the host paint its style-sheet background, so repaints of the
        // deck beneath the slider reach deckArea.
        host.setAttribute(Qt::WA_StyledBackground);
        host.setStyleSheet(QStringLiteral("background: #171717;"));
        ControlBar &bar = *new ControlBar(&host);
        showBar(host, bar, 1000);
        auto *slider = child<ClickSeekSlider>(bar, "seekSlider");
        auto *time = child<QLabel>(bar, "timeLabel");
        // The slider's 10000 steps make one step 0.72 s, about a tenth of a pixel.
        const double film = 7200.0; // 1,000 pixels: 7.2 s a pixel
        bar.setPosition(3600.0, film);
        QTRY_COMPARE(slider->value(), 5000);
        quenlark::test::PaintCounter sliderPaints, timePaints;
        slider->installEventFilter(&sliderPaints);
        time->installEventFilter(&timePaints);
        // Delivers pending events and paints before the counters are zeroed, so only paints caused
        // by the updates below are counted.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        sliderPaints.paints = timePaints.paints = 0;

        // A quarter of a second, frame by frame, within one second of the clock.
        for (int frame = 1; frame <= 6; ++frame) {
            // At most 3600.24 s: 3600.24 / 7200 * 10000 = 5000.3 stays 5000 and the read-out stays
            // 1:00:00, so nothing either widget shows changes.
            bar.setPosition(3600.0 + frame * 0.04, film);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        QCOMPARE(sliderPaints.paints, 0);
        QCOMPARE(timePaints.paints, 0);

        // The next second changes the read-out; a minute later the handle moves.
        bar.setPosition(3601.0, film);
        // 3601 s turns the read-out to 1:00:01; the value only goes from 5000 to 5001, and no
        // slider repaint is asserted for that.
        QTRY_VERIFY(timePaints.paints > 0);
        // Filters installed only now record the area of the next repaint alone.
        PaintedArea sliderArea, deckArea;
        slider->installEventFilter(&sliderArea);
        host.installEventFilter(&deckArea);
        // 3660 / 7200 * 10000 = 5083.3 gives 5083, 83 steps at about a tenth of a pixel each.
        bar.setPosition(3660.0, film);
        QTRY_VERIFY(sliderPaints.paints > 0);
        // The handle moved some eight pixels: the slider and the deck under it
        // repaint that stretch, not the slider's whole width.
        QVERIFY2(sliderArea.area.boundingRect().width() < 60,
                 qPrintable(QString::number(sliderArea.area.boundingRect().width())));
        // Intersects what the deck repainted with the slider's rectangle in host coordinates, so
        // deck repaints elsewhere, such as under the read-out, do not count.
        const QRect underSlider =
            (deckArea.area & QRect(slider->mapTo(&host, QPoint(0, 0)), slider->size())).boundingRect();
        QVERIFY2(underSlider.width() < 60, qPrintable(QString::number(underSlider.width())));
    }

    void nothingSeeksWhileTheDurationIsUnknown()
    {
        QWidget host;
        ControlBar &bar = *new ControlBar(&host);
        showBar(host, bar, 1000);
        auto *slider = child<ClickSeekSlider>(bar, "seekSlider");
        QSignalSpy seeked(&bar, &ControlBar::seeked);
        // No setDuration here, so the duration is still zero.
        send(slider, QEvent::MouseButtonPress, QPoint(400, 10), Qt::LeftButton, Qt::LeftButton);
        send(slider, QEvent::MouseMove, QPoint(500, 10), Qt::NoButton, Qt::LeftButton);
        // The press still starts a drag, but with no duration neither press nor release emits a
        // seek.
        QVERIFY(bar.isDragging());
        send(slider, QEvent::MouseButtonRelease, QPoint(500, 10), Qt::LeftButton, Qt::NoButton);
        QVERIFY(seeked.isEmpty());
        QVERIFY(!bar.isDragging());
        // The read-out is not previewed either.
        QCOMPARE(timeText(bar), QStringLiteral("00:00 / 00:00"));
    }

    void formatTimeTable_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00";
        // Negative and not-a-number inputs both print as zero.
        QTest::newRow("negative") << -3.0 << "00:00";
        // Seconds are cut, not rounded: 59.9 shows as 00:59.
        QTest::newRow("truncates") << 59.9 << "00:59";
        QTest::newRow("minute") << 65.0 << "01:05";
        // From one hour the hours appear unpadded in front of zero-padded minutes and seconds.
        QTest::newRow("hour") << 3600.0 << "1:00:00";
        QTest::newRow("hour minutes seconds") << 3725.0 << "1:02:05";
        // 6000 s is 100 minutes, shown as 1:40:00 rather than 100:00.
        QTest::newRow("100 minutes") << 6000.0 << "1:40:00";
        QTest::newRow("not a number") << std::nan("") << "00:00";
    }

    void formatTimeTable()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(ControlBar::formatTime(seconds), text);
    }

    void codecBadgeTable_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("badge");
        QTest::newRow("truehd") << "truehd" << "TrueHD";
        // Case is ignored, and the atmos suffix may follow a hyphen or a space.
        QTest::newRow("truehd atmos any case") << "TrueHD-aTmOs" << "TrueHD Atmos";
        QTest::newRow("eac3 atmos") << "eac3 atmos" << "DD+ Atmos";
        QTest::newRow("eac3") << "eac3" << "DD+";
        QTest::newRow("ac3") << "ac3" << "DD";
        QTest::newRow("dts-hd ma") << "dts-hd ma" << "DTS-HD MA";
        QTest::newRow("dtshd") << "dtshd" << "DTS-HD MA";
        QTest::newRow("dts") << "dts" << "DTS";
        QTest::newRow("flac") << "flac" << "FLAC";
        // Decoder names are matched by family: pcm_s16le gives PCM and mp3float gives MP3.
        QTest::newRow("pcm") << "pcm_s16le" << "PCM";
        QTest::newRow("aac") << "aac" << "AAC";
        QTest::newRow("mp3") << "mp3float" << "MP3";
        QTest::newRow("empty") << "" << "";
        // Codecs outside the table keep their own case and are cut to their first 12 characters:
        // VeryLongCodecName becomes VeryLongCode.
        QTest::newRow("other keeps its case") << "opus" << "opus";
        QTest::newRow("other cut to 12") << "VeryLongCodecName" << "VeryLongCode";
    }

    void codecBadgeTable()
    {
        QFETCH(QString, codec);
        QFETCH(QString, badge);
        QCOMPARE(ControlBar::codecBadge(codec), badge);
    }

    void formatLineTable_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("html"); // empty: the line is hidden
        // THRU is used only when the output is exactly BITSTREAM; every other output gets the PCM
        // tag.
        const QString pcmTag = QStringLiteral("<span style='color:#F5B942;font-weight:800;'>PCM</span>");
        const QString thruTag = QStringLiteral("<span style='color:#00D4B4;font-weight:800;'>THRU</span>");
        QTest::newRow("eac3 bitstream")
            << "eac3" << 6 << 48000 << "BITSTREAM"
            << thruTag + "<span style='color:#C2D0CE;'>  DD+  5.1  48000Hz</span>"
                         "<span style='color:#00D4B4;font-weight:700;'>  → BITSTREAM</span>";
        QTest::newRow("truehd 7.1")
            << "truehd" << 8 << 48000 << "BITSTREAM"
            << thruTag + "<span style='color:#C2D0CE;'>  TrueHD  7.1  48000Hz</span>"
                         "<span style='color:#00D4B4;font-weight:700;'>  → BITSTREAM</span>";
        // A channel count of 0 and a rate of 0 drop their fields entirely, leaving only the badge.
        QTest::newRow("opus without layout or rate")
            << "opus" << 0 << 0 << "PCM"
            << pcmTag + "<span style='color:#C2D0CE;'>  opus</span>"
                        "<span style='color:#00D4B4;font-weight:700;'>  → PCM</span>";
        // Channel counts map 1 to 1.0, 2 to 2.0, 6 to 5.1 and 8 to 7.1, others to Nch as in 3ch;
        // the output text is passed through unchanged.
        QTest::newRow("mono")
            << "flac" << 1 << 44100 << "PCM 2.0"
            << pcmTag + "<span style='color:#C2D0CE;'>  FLAC  1.0  44100Hz</span>"
                        "<span style='color:#00D4B4;font-weight:700;'>  → PCM 2.0</span>";
        QTest::newRow("stereo")
            << "aac" << 2 << 48000 << "PCM"
            << pcmTag + "<span style='color:#C2D0CE;'>  AAC  2.0  48000Hz</span>"
                        "<span style='color:#00D4B4;font-weight:700;'>  → PCM</span>";
        QTest::newRow("odd channel count")
            << "aac" << 3 << 48000 << "PCM"
            << pcmTag + "<span style='color:#C2D0CE;'>  AAC  3ch  48000Hz</span>"
                        "<span style='color:#00D4B4;font-weight:700;'>  → PCM</span>";
        QTest::newRow("bitstream is case-sensitive")
            << "ac3" << 6 << 48000 << "bitstream"
            << pcmTag + "<span style='color:#C2D0CE;'>  DD  5.1  48000Hz</span>"
                        "<span style='color:#00D4B4;font-weight:700;'>  → bitstream</span>";
        // Codec and output are HTML-escaped before going into the spans, and an unknown codec
        // keeps its own text.
        QTest::newRow("markup in names is escaped")
            << "<b>x" << 2 << 0 << "<i>out"
            << pcmTag + "<span style='color:#C2D0CE;'>  &lt;b&gt;x  2.0</span>"
                        "<span style='color:#00D4B4;font-weight:700;'>  → &lt;i&gt;out</span>";
        // An output or codec made only of spaces hides the label and empties its text.
        QTest::newRow("empty output hides") << "eac3" << 6 << 48000 << "  " << "";
        QTest::newRow("empty codec hides") << " " << 2 << 48000 << "PCM" << "";
    }

    void formatLineTable()
    {
        QFETCH(QString, codec);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(QString, output);
        QFETCH(QString, html);
        ControlBar bar;
        auto *label = child<QLabel>(bar, "formatLabel");
        // Showing a line first lets the hiding rows prove the call hides a label that was visible.
        bar.onAudioFormatChanged(QStringLiteral("aac"), 2, 44100, QStringLiteral("PCM"));
        QVERIFY(!label->isHidden());
        bar.onAudioFormatChanged(codec, channels, rate, output);
        if (html.isEmpty()) {
            QVERIFY(label->isHidden());
            QVERIFY(label->text().isEmpty());
        } else {
            QVERIFY(!label->isHidden());
            QCOMPARE(label->text(), html);
        }
        // Stopping playback hides and clears the line, whatever the row left there.
        bar.onPlaybackStopped();
        QVERIFY(label->isHidden());
        QVERIFY(label->text().isEmpty());
    }

    void mediaTitleLine_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("upNext");
        QTest::addColumn<QString>("line");
        // Each part is trimmed and the non-empty ones are joined by two spaces, a dot and two
        // spaces, title first, then context, then what comes next.
        QTest::newRow("all parts") << " 대기열 " << " Song " << "다음: Next" << "Song  ·  대기열  ·  다음: Next";
        // A title of only spaces is replaced by a fixed prompt.
        QTest::newRow("empty title") << "" << "  " << "" << "재생할 파일을 열어 주세요";
        QTest::newRow("no context") << "" << "Song" << "다음: B" << "Song  ·  다음: B";
        // The label uses plain text, so tags in a title show literally.
        QTest::newRow("markup stays text") << "" << "<b>bold</b>" << "" << "<b>bold</b>";
    }

    void mediaTitleLine()
    {
        QFETCH(QString, context);
        QFETCH(QString, title);
        QFETCH(QString, upNext);
        QFETCH(QString, line);
        ControlBar bar;
        auto *label = child<QLabel>(bar, "titleLabel");
        bar.setMediaTitle(context, title, upNext);
        QCOMPARE(label->text(), line);
        QCOMPARE(label->toolTip(), line);
        // The tooltip repeats the whole line and the format stays plain text.
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void chapterMarkersAreReplacedClearedAndFollowResize()
    {
        QWidget host;
        ControlBar &bar = *new ControlBar(&host);
        // A width of 1010 leaves 1000 between the 5-pixel margins the marker formula uses.
        showBar(host, bar, 1010);
        auto *slider = child<ClickSeekSlider>(bar, "seekSlider");
        QCOMPARE(slider->width(), 1010);

        bar.setChapterMarkers({{0.0, QStringLiteral("start")},
                               {25.0, QStringLiteral("A")},
                               {50.0, QStringLiteral("B")},
                               {100.0, QStringLiteral("end")},
                               {150.0, QStringLiteral("beyond")}},
                              100.0);
        QList<QWidget *> found = markers(bar);
        // Only chapters strictly between 0 and the duration get a marker: 0, 100 and 150 are
        // dropped.
        QCOMPARE(found.size(), 2);
        std::sort(found.begin(), found.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
        // x = trunc((width - 10) * fraction + 5) - 1
        QCOMPARE(found.at(0)->pos(), QPoint(254, 0));
        QCOMPARE(found.at(1)->pos(), QPoint(504, 0));
        // Markers are 2 by 20 pixels, pass mouse events through to the slider and carry the
        // chapter title as their tooltip.
        QCOMPARE(found.at(0)->size(), QSize(2, 20));
        QCOMPARE(found.at(0)->toolTip(), QStringLiteral("A"));
        QVERIFY(found.at(0)->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(found.at(0)->isVisible());

        // Resizing the bar moves the markers with the slider.
        bar.resize(510, 78);
        // Waits until the layout has given the slider its new width, after which the markers are
        // placed again.
        QTRY_COMPARE(slider->width(), 510);
        found = markers(bar);
        std::sort(found.begin(), found.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
        // With width 510: trunc(500 * 0.25 + 5) - 1 = 129 and trunc(500 * 0.5 + 5) - 1 = 254.
        QCOMPARE(found.at(0)->x(), 129);
        QCOMPARE(found.at(1)->x(), 254);

        // A second call replaces them.
        bar.setChapterMarkers({{10.0, QStringLiteral("C")}}, 100.0);
        found = markers(bar);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0)->toolTip(), QStringLiteral("C"));
        // The slider is still 510 wide: trunc(500 * 0.1 + 5) - 1 = 54.
        QCOMPARE(found.at(0)->x(), 54);

        // A file without chapters keeps none of the previous file's.
        bar.setChapterMarkers({}, 100.0);
        QVERIFY(markers(bar).isEmpty());
        bar.setChapterMarkers({{10.0, QStringLiteral("D")}}, 100.0);
        // A zero duration clears the markers even when chapters are given.
        bar.setChapterMarkers({{10.0, QStringLiteral("E")}}, 0.0);
        QVERIFY(markers(bar).isEmpty());
    }

    void volumeSliderAndLabel()
    {
        ControlBar bar;
        auto *volume = child<QSlider>(bar, "volumeSlider");
        auto *label = child<QLabel>(bar, "volumeLabel");
        // The volume range reaches 200 percent, as the engine test below expects of the engine.
        QCOMPARE(volume->maximum(), 200);
        QSignalSpy changed(&bar, &ControlBar::volumeChanged);
        // setVolume updates slider and label without emitting volumeChanged.
        bar.setVolume(150);
        QCOMPARE(volume->value(), 150);
        QCOMPARE(label->text(), QStringLiteral("150%"));
        QVERIFY(changed.isEmpty());

        // A change made on the slider itself updates the label and emits volumeChanged once.
        volume->setValue(0); // as the user's drag does
        QCOMPARE(label->text(), QStringLiteral("0%"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 0);
    }

    void buttonsEmitTheirSignals()
    {
        ControlBar bar;
        QSignalSpy play(&bar, &ControlBar::playPauseClicked);
        QSignalSpy stop(&bar, &ControlBar::stopClicked);
        QSignalSpy prev(&bar, &ControlBar::prevClicked);
        QSignalSpy next(&bar, &ControlBar::nextClicked);
        QSignalSpy queue(&bar, &ControlBar::queueRequested);
        QSignalSpy settings(&bar, &ControlBar::settingsRequested);
        child<QPushButton>(bar, "playPauseButton")->click();
        child<QPushButton>(bar, "stopButton")->click();
        child<QPushButton>(bar, "prevButton")->click();
        child<QPushButton>(bar, "nextButton")->click();
        child<QPushButton>(bar, "queueButton")->click();
        child<QPushButton>(bar, "settingsButton")->click();
        // Six clicks giving six signals in all, with every spy non-empty, means each button
        // emitted exactly its own signal once.
        QCOMPARE(play.size() + stop.size() + prev.size() + next.size() + queue.size() + settings.size(), 6);
        QVERIFY(!play.isEmpty() && !stop.isEmpty() && !prev.isEmpty() && !next.isEmpty() && !queue.isEmpty()
                && !settings.isEmpty());
        // With no focus policy, a click on a button leaves keyboard focus where it was.
        for (QPushButton *b : bar.findChildren<QPushButton *>())
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);

        auto *playButton = child<QPushButton>(bar, "playPauseButton");
        // The tooltip switches with the playing state.
        bar.setPlaying(true);
        QCOMPARE(playButton->toolTip(), QStringLiteral("일시정지 (Space)"));
        bar.setPlaying(false);
        QCOMPARE(playButton->toolTip(), QStringLiteral("재생 (Space)"));
    }

    void tracksButtonTogglesTheSurface()
    {
        ControlBar bar;
        auto *surface = bar.findChild<QWidget *>(QStringLiteral("trackSurface"));
        auto *button = child<QPushButton>(bar, "tracksButton");
        // The track surface starts hidden.
        QVERIFY(surface->isHidden());
        auto *leading = new QLabel(QStringLiteral("tracks"));
        // insertLeadingWidget puts the widget into the surface rather than the bar, ahead of
        // anything already in the surface's layout.
        bar.insertLeadingWidget(leading);
        QCOMPARE(leading->parentWidget(), surface);
        QCOMPARE(surface->layout()->indexOf(leading), 0);

        button->click();
        QVERIFY(!surface->isHidden());
        // The button's active property follows the surface's visibility on each click.
        QCOMPARE(button->property("active").toBool(), true);
        button->click();
        QVERIFY(surface->isHidden());
        QCOMPARE(button->property("active").toBool(), false);
    }

    void muteButtonTogglesAndFollowsTheEngineState()
    {
        ControlBar bar;
        auto *mute = child<QPushButton>(bar, "muteButton");
        QSignalSpy toggled(&bar, &ControlBar::muteToggled);
        // A click flips the bar's own mute state and reports the new value.
        mute->click();
        QVERIFY(bar.isMuted());
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled.at(0).at(0).toBool(), true);
        QCOMPARE(mute->toolTip(), QStringLiteral("음소거 (M)"));

        // Unmuted elsewhere (a key): the bar follows without asking again.
        bar.onMuteChanged(false);
        QVERIFY(!bar.isMuted());
        // onMuteChanged sets the state without emitting, so the count stays at 1.
        QCOMPARE(toggled.size(), 1);
        mute->click();
        // The next click toggles from the followed state, unmuted, so it reports true again.
        QCOMPARE(toggled.last().at(0).toBool(), true);
    }

    void engineVolumeReachesTwoHundred()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        core.setVolume(150);
        // Engine properties change asynchronously, so each check waits up to kEventPatienceMs.
        QTRY_COMPARE_WITH_TIMEOUT(core.volume(), 150, quenlark::test::kEventPatienceMs);
        // The engine's volume-max reads 200, matching the bar's volume slider.
        QCOMPARE(quenlark::test::mpvText(core, "volume-max").toDouble(), 200.0);
        // Stepping commands stop at libmpv's ceiling, which is 130 by default.
        core.setVolume(120);
        QTRY_COMPARE_WITH_TIMEOUT(core.volume(), 120, quenlark::test::kEventPatienceMs);
        core.command({QStringLiteral("add"), QStringLiteral("volume"), QStringLiteral("50")});
        // 120 + 50 = 170, past the default ceiling of 130.
        QTRY_COMPARE_WITH_TIMEOUT(core.volume(), 170, quenlark::test::kEventPatienceMs);
        core.command({QStringLiteral("add"), QStringLiteral("volume"), QStringLiteral("50")});
        // 170 + 50 would be 220; the engine stops at its volume-max of 200.
        QTRY_COMPARE_WITH_TIMEOUT(core.volume(), 200, quenlark::test::kEventPatienceMs);
    }

    void muteButtonFollowsTheEngine()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        ControlBar bar;
        // connectCore links the bar to the engine's mute and stop notifications, as the checks
        // below show.
        bar.connectCore(&core);
        QSignalSpy toggled(&bar, &ControlBar::muteToggled);

        // A mute made by key goes straight to the engine.
        core.command({QStringLiteral("cycle"), QStringLiteral("mute")});
        QTRY_VERIFY_WITH_TIMEOUT(bar.isMuted(), quenlark::test::kEventPatienceMs);
        core.setMute(false);
        QTRY_VERIFY_WITH_TIMEOUT(!bar.isMuted(), quenlark::test::kEventPatienceMs);
        // Following the engine's mute never emits muteToggled.
        QVERIFY(toggled.isEmpty());

        // The button and the engine stay in step: one click mutes.
        QObject::connect(&bar, &ControlBar::muteToggled, &core, &MpvCore::setMute);
        // Through this connection the click's muteToggled(true) sets the engine's mute, and the
        // engine's change notice then agrees with the bar.
        child<QPushButton>(bar, "muteButton")->click();
        QCOMPARE(toggled.last().at(0).toBool(), true);
        QTRY_COMPARE_WITH_TIMEOUT(core.property(QStringLiteral("mute")).toBool(), true, quenlark::test::kEventPatienceMs);
        QVERIFY(bar.isMuted());

        // The stop signal reaches the bar through connectCore.
        auto *format = child<QLabel>(bar, "formatLabel");
        bar.onAudioFormatChanged(QStringLiteral("aac"), 2, 48000, QStringLiteral("PCM"));
        QVERIFY(!format->isHidden());
        // Emitting the engine's signal by hand shows that the connection made by connectCore alone
        // hides the format line.
        Q_EMIT core.playbackStopped();
        QVERIFY(format->isHidden());
    }
};

QUENLARK_TEST_MAIN(TestControlBar)
#include "tst_controlbar.moc"
