// The video surface against real libmpv and real OpenGL (Mesa under Xvfb):
// readiness, pixels libmpv drew into the widget's framebuffer, hidden-view
// frame consumption, sleep suspension and recovery, the caption overlay, the
// placeholder, context loss and teardown.
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "platform/PlatformDefaults.h"
#include "support/GraphicsDrivers.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/PaintCounter.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QLabel>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <memory>

using quenlark::test::LogCapture;
using quenlark::test::MediaFixtures;
using quenlark::test::waitPastInterval;

namespace {

// The whole suite runs at a fractional scale factor (a 125 % desktop), so the
// framebuffer's device-pixel size is not simply the widget size.
const bool kFractionalScale = [] {
    qputenv("QT_SCALE_FACTOR", "1.25");
    return true;
}();

// Logical size whose device size (x1.25) has a fraction of .75 in both axes:
// truncating instead of rounding would leave one unpainted column and row.
constexpr int kWidth = 323;
constexpr int kHeight = 243;

QString colourClip(const QString &name, const QString &graph)
{
    return MediaFixtures::make(name, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      graph, QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                      QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                                      // Keyframes every 0.4 s, like real media: the engine
                                      // switches decoders once the codec is known and the
                                      // new decoder starts at the next keyframe.
                                      QStringLiteral("-g"), QStringLiteral("10"),
                                      QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

QString redClip()
{
    return colourClip(QStringLiteral("surface-red-30s.mp4"),
                      QStringLiteral("color=c=red:size=320x240:rate=25:duration=30"));
}

QString redOverBlueClip()
{
    return colourClip(QStringLiteral("surface-red-over-blue-30s.mp4"),
                      QStringLiteral("color=c=red:size=320x120:rate=25:duration=30[a];"
                                     "color=c=blue:size=320x120:rate=25:duration=30[b];"
                                     "[a][b]vstack[out0]"));
}

MpvWidget::Timing fastTiming()
{
    MpvWidget::Timing t;
    t.renderInitDelayMs = 0;
    t.recoveryDelayMs = 20;
    t.recoveryRetryMs = 20;
    t.captionTimeoutMs = 400;
    return t;
}

bool near(const QColor &c, const QColor &want, int tolerance = 40)
{
    return std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance
           && std::abs(c.blue() - want.blue()) <= tolerance;
}

// Pixel at a fraction of the image (0..1); 1.0 means the last row or column.
QColor pixelAt(const QImage &image, double fx, double fy)
{
    const int x = std::min(int(fx * image.width()), image.width() - 1);
    const int y = std::min(int(fy * image.height()), image.height() - 1);
    return image.pixelColor(x, y);
}

int countPixels(const QImage &image, double fromY, double toY, const std::function<bool(const QColor &)> &match)
{
    int count = 0;
    for (int y = int(fromY * image.height()); y < int(toY * image.height()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (match(image.pixelColor(x, y)))
                ++count;
        }
    }
    return count;
}

// Upper bound for things that happen "soon"; passing runs never wait for it.
// Software OpenGL compiles libmpv's whole shader chain at the first frame,
// which takes seconds in sanitizer builds on a busy machine.
constexpr int kPatienceMs = quenlark::test::kEventPatienceMs;

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kBlack(0, 0, 0);

} // namespace

class TestMpvWidget : public QObject
{
    Q_OBJECT

    // A shown widget whose render context exists; null (with a warning) on failure.
    static std::unique_ptr<MpvWidget> readyWidget(const MpvWidget::Timing &timing = fastTiming())
    {
        auto widget = std::make_unique<MpvWidget>();
        widget->setTiming(timing);
        QSignalSpy ready(widget.get(), &MpvWidget::mpvInitialized);
        widget->resize(kWidth, kHeight);
        widget->show();
        if (!QTest::qWaitForWindowExposed(widget.get()) || (ready.isEmpty() && !ready.wait(kPatienceMs))) {
            qWarning() << "video surface did not become ready";
            return {};
        }
        return widget;
    }

    // Plays the clip until the framebuffer shows its colour at the centre, then
    // pauses on that frame.
    static bool playAndHold(MpvWidget &widget, const QString &clip, const QColor &centre)
    {
        widget.loadFile(clip);
        if (!QTest::qWaitFor([&] { return near(pixelAt(widget.grabFramebuffer(), 0.5, 0.5), centre); },
                             kPatienceMs))
            return false;
        QSignalSpy paused(widget.core(), &MpvCore::playbackPaused);
        widget.core()->pause();
        return paused.wait(kPatienceMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(kFractionalScale);
        quenlark::test::pinGraphicsDrivers();
        QVERIFY(!redClip().isEmpty());
        QVERIFY(!redOverBlueClip().isEmpty());
    }

    // How soon it is ready is a figure of scripts/bench.sh, not a test.
    void becomesReadyAfterShowing()
    {
        LogCapture log;
        MpvWidget widget; // the player's own delays
        QSignalSpy ready(&widget, &MpvWidget::mpvInitialized);
        QVERIFY(!widget.isMpvReady());
        widget.resize(kWidth, kHeight);
        widget.show();
        QVERIFY(ready.wait(kPatienceMs));
        QVERIFY(widget.isMpvReady());
        QCOMPARE(ready.count(), 1);
        QCOMPARE(log.count(QStringLiteral("[MpvWidget] 지연 OpenGL/MPV render context 초기화 완료")), 1);
        QCOMPARE(log.count(QStringLiteral("[MpvWidget] 멀티모니터 이동 감지 활성화")), 1);
    }

    void neverShownNeverBecomesReady()
    {
        MpvWidget widget;
        widget.setTiming(fastTiming());
        QSignalSpy ready(&widget, &MpvWidget::mpvInitialized);
        // A twin made after it and shown becomes ready: whatever the first
        // one could have had pending has run by then.
        QVERIFY(readyWidget());
        QVERIFY(!widget.isMpvReady());
        QCOMPARE(ready.count(), 0);
    }

    void framebufferShowsTheClip_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QColor>("top");
        QTest::addColumn<QColor>("bottom");
        QTest::newRow("solid red") << redClip() << kRed << kRed;
        QTest::newRow("red over blue keeps its orientation") << redOverBlueClip() << kRed << kBlue;
    }

    void framebufferShowsTheClip()
    {
        QFETCH(QString, clip);
        QFETCH(QColor, top);
        QFETCH(QColor, bottom);
        auto widget = readyWidget();
        QVERIFY(widget);
        // Stretch the picture over the whole target so every edge pixel is video.
        widget->core()->setProperty(QStringLiteral("keepaspect"), false);

        widget->loadFile(clip);
        QTRY_VERIFY_WITH_TIMEOUT(near(pixelAt(widget->grabFramebuffer(), 0.5, 0.25), top), kPatienceMs);
        widget->core()->pause();

        const QImage image = widget->grabFramebuffer();
        QCOMPARE(image.size(), QSize(kWidth, kHeight) * widget->devicePixelRatioF());
        QVERIFY(!near(pixelAt(image, 0.5, 0.5), kBlack));
        QVERIFY(near(pixelAt(image, 0.5, 0.25), top));
        QVERIFY(near(pixelAt(image, 0.5, 0.75), bottom));
        // The last device-pixel column and row are painted too.
        QVERIFY2(near(pixelAt(image, 1.0, 0.25), top), qPrintable(pixelAt(image, 1.0, 0.25).name()));
        QVERIFY2(near(pixelAt(image, 0.5, 1.0), bottom), qPrintable(pixelAt(image, 0.5, 1.0).name()));
    }

    // Paints follow libmpv's frame reports: a report without a new frame draws
    // nothing, and playback draws the frames libmpv shows without redrawing them.
    void drawsOnlyTheFramesLibmpvReports()
    {
        auto widget = readyWidget();
        QVERIFY(widget);
        quenlark::test::PaintCounter counter;
        widget->installEventFilter(&counter);
        // A repaint request is a posted event: delivering them all shows whether one was made.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const int idle = counter.paints;

        // Nothing is loaded, so libmpv has no frame: its report draws nothing.
        QVERIFY(QMetaObject::invokeMethod(widget.get(), "maybeUpdate"));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, idle);

        widget->loadFile(redClip());
        QTRY_VERIFY_WITH_TIMEOUT(widget->core()->position() >= 1.5, kPatienceMs);
        const int paints = counter.paints - idle;
        const qint64 frames = widget->core()->property(QStringLiteral("estimated-frame-number")).toLongLong();
        QVERIFY2(paints >= 1 && paints <= frames + 5,
                 qPrintable(QStringLiteral("%1 paints for %2 frames").arg(paints).arg(frames)));
        QTRY_VERIFY_WITH_TIMEOUT(near(pixelAt(widget->grabFramebuffer(), 0.5, 0.5), kRed), kPatienceMs);
    }

    void inactiveHiddenViewKeepsPlaying()
    {
        auto widget = readyWidget();
        QVERIFY(widget);
        widget->setRenderActive(false);
        widget->hide();

        QSignalSpy started(widget->core(), &MpvCore::playbackStarted);
        widget->loadFile(redClip());
        QVERIFY(started.wait(kPatienceMs));
        // Nothing draws while the view is inactive. Unless its frames are
        // consumed, libmpv waits for each one in vain and then drops it.
        QTRY_VERIFY_WITH_TIMEOUT(widget->core()->position() >= 1.5, kPatienceMs);
        const qint64 frames = widget->core()->property(QStringLiteral("estimated-frame-number")).toLongLong();
        const qint64 dropped = widget->core()->property(QStringLiteral("frame-drop-count")).toLongLong();
        QVERIFY2(frames >= 30 && dropped * 4 < frames,
                 qPrintable(QStringLiteral("%1 of %2 frames dropped").arg(dropped).arg(frames)));

        // Back in view: the current frame is drawn again.
        widget->show();
        widget->setRenderActive(true);
        QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
        QTRY_VERIFY_WITH_TIMEOUT(near(pixelAt(widget->grabFramebuffer(), 0.5, 0.5), kRed), kPatienceMs);
    }

    void suspendShowsBlackAndResumeRecovers()
    {
        auto widget = readyWidget();
        QVERIFY(widget);
        QVERIFY(playAndHold(*widget, redClip(), kRed));

        LogCapture log;
        QSignalSpy ready(widget.get(), &MpvWidget::mpvInitialized);
        widget->suspendRender();
        widget->suspendRender(); // already suspended: ignored
        QCOMPARE(log.count(QStringLiteral("[MpvWidget] 시스템 절전 진입: libmpv render context 정지")), 1);
        QCOMPARE(log.count(QStringLiteral("[MpvWidget] renderCtx_ 해제 완료")), 1);
        QVERIFY(near(pixelAt(widget->grabFramebuffer(), 0.5, 0.5), kBlack, 5));

        widget->resumeRender();
        widget->resumeRender(); // a recovery is already pending: ignored
        QCOMPARE(log.count(QStringLiteral("[MpvWidget] 시스템 복귀: libmpv render context 복구 예약")), 1);
        QVERIFY(ready.wait(kPatienceMs));
        QCOMPARE(log.count(QStringLiteral("[MpvWidget] 시스템 복귀 후 libmpv render context 복구 완료")), 1);
        QVERIFY(widget->isMpvReady());

        // The rebuilt render context draws video again.
        QVERIFY(playAndHold(*widget, redClip(), kRed));
        QCOMPARE(ready.count(), 1);
    }

    void sleepAgainBeforeRecoveryKeepsRenderingOff()
    {
        MpvWidget::Timing timing = fastTiming();
        timing.recoveryDelayMs = 50;
        auto widget = readyWidget(timing);
        QVERIFY(widget);
        QSignalSpy ready(widget.get(), &MpvWidget::mpvInitialized);

        widget->suspendRender();
        widget->resumeRender();
        widget->suspendRender(); // back to sleep before the recovery ran
        QVERIFY(waitPastInterval(timing.recoveryDelayMs)); // the recovery came due, void
        QCOMPARE(ready.count(), 0);
        QVERIFY(near(pixelAt(widget->grabFramebuffer(), 0.5, 0.5), kBlack, 5));

        // The next resume recovers exactly once: no second attempt follows.
        widget->resumeRender();
        QVERIFY(ready.wait(kPatienceMs));
        QVERIFY(waitPastInterval(std::max(timing.recoveryDelayMs, timing.recoveryRetryMs)));
        QCOMPARE(ready.count(), 1);
    }

    void suspendedBeforeShowingCreatesNothingUntilResume()
    {
        MpvWidget widget;
        widget.setTiming(fastTiming());
        QSignalSpy ready(&widget, &MpvWidget::mpvInitialized);
        QSignalSpy swapped(&widget, &QOpenGLWidget::frameSwapped);
        widget.suspendRender();
        widget.resize(kWidth, kHeight);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // Painted once (so its OpenGL set-up ran), and past the delay after
        // which that set-up would have created the render context.
        QTRY_VERIFY_WITH_TIMEOUT(!swapped.isEmpty(), kPatienceMs);
        QVERIFY(waitPastInterval(fastTiming().renderInitDelayMs));
        QCOMPARE(ready.count(), 0);

        widget.resumeRender();
        QVERIFY(ready.wait(kPatienceMs));
        QVERIFY(widget.isMpvReady());
    }

    void recoveryWithoutOpenGlGivesUpAfterBoundedAttempts()
    {
        LogCapture log;
        MpvWidget widget; // never shown: it has no OpenGL context to recover with
        MpvWidget::Timing timing = fastTiming();
        timing.recoveryDelayMs = 1;
        timing.recoveryRetryMs = 20;
        widget.setTiming(timing);
        QSignalSpy ready(&widget, &MpvWidget::mpvInitialized);

        // Fifteen retries follow the first attempt, each one interval apart:
        // giving up comes after a timer of fifteen intervals armed before the
        // resume (timers fire in the order they come due).
        const QString timeout = QStringLiteral("[MpvWidget] 시스템 복귀 후 Qt OpenGL context 준비 시간 초과");
        QTimer fifteenIntervals;
        fifteenIntervals.setSingleShot(true);
        fifteenIntervals.setTimerType(Qt::PreciseTimer);
        int givenUpAfterFifteenIntervals = -1;
        connect(&fifteenIntervals, &QTimer::timeout, this,
                [&] { givenUpAfterFifteenIntervals = log.count(timeout); });
        fifteenIntervals.start(15 * timing.recoveryRetryMs);
        widget.resumeRender();
        QTRY_COMPARE_WITH_TIMEOUT(log.count(timeout), 1, kPatienceMs);
        QCOMPARE(givenUpAfterFifteenIntervals, 0);
        QVERIFY(waitPastInterval(timing.recoveryRetryMs)); // no further attempt comes
        QCOMPARE(log.count(timeout), 1);
        QCOMPARE(ready.count(), 0);

        // Giving up hands rendering back: showing the widget now creates the
        // render context as usual.
        widget.resize(kWidth, kHeight);
        widget.show();
        QVERIFY(ready.wait(kPatienceMs));
    }

    void captionBandShowsTagAndClears_data()
    {
        QTest::addColumn<int>("confidence");
        QTest::addColumn<QColor>("tag");
        QTest::newRow("90 is sure") << 90 << QColor(0, 200, 180);
        QTest::newRow("89 is unsure") << 89 << QColor(255, 200, 0);
        QTest::newRow("80 is unsure") << 80 << QColor(255, 200, 0);
        QTest::newRow("79 is doubtful") << 79 << QColor(255, 140, 0);
    }

    void captionBandShowsTagAndClears()
    {
        QFETCH(int, confidence);
        QFETCH(QColor, tag);
        const QList<QColor> tagColours{QColor(0, 200, 180), QColor(255, 200, 0), QColor(255, 140, 0)};
        auto widget = readyWidget();
        QVERIFY(widget);
        QVERIFY(playAndHold(*widget, redClip(), kRed));

        // Red seen through the band's black at alpha 180.
        const auto band = [](const QColor &c) {
            return c.red() >= 45 && c.red() <= 110 && c.green() < 30 && c.blue() < 30;
        };
        QCOMPARE(countPixels(widget->grabFramebuffer(), 0.0, 1.0, band), 0);

        widget->setCaptionOverlay(QStringLiteral("자막 caption 테스트"), confidence);
        const QImage image = widget->grabFramebuffer();
        QVERIFY(countPixels(image, 0.55, 1.0, band) > 500);
        QCOMPARE(countPixels(image, 0.0, 0.5, band), 0);
        for (const QColor &colour : tagColours) {
            const int found = countPixels(image, 0.55, 1.0, [&](const QColor &c) { return near(c, colour, 30); });
            if (colour == tag)
                QVERIFY2(found > 20, qPrintable(QString::number(found)));
            else
                QCOMPARE(found, 0);
        }

        // The caption goes by itself after its display time.
        QTRY_COMPARE_WITH_TIMEOUT(countPixels(widget->grabFramebuffer(), 0.0, 1.0, band), 0, kPatienceMs);
        const QImage cleared = widget->grabFramebuffer();
        QCOMPARE(countPixels(cleared, 0.0, 1.0, [&](const QColor &c) { return near(c, tag, 30); }), 0);
        QVERIFY(near(pixelAt(cleared, 0.5, 0.85), kRed));
    }

    // The text and its confidence tag stand side by side: the tag no longer
    // covers the text's last letters, and a caption wider than the picture
    // wraps inside it instead of running off both sides.
    void captionTextIsWholeBesideItsTag_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("confidence");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("short, unsure") << QStringLiteral("자막 caption 테스트") << 85 << false;
        QTest::newRow("short, doubtful") << QStringLiteral("자막 caption 테스트") << 50 << false;
        QTest::newRow("wider than the picture") << QStringLiteral("이것은 화면보다 훨씬 넓은 자막 문장이라서 줄을 바꿔야 합니다")
                                                << 95 << true;
    }

    void captionTextIsWholeBesideItsTag()
    {
        QFETCH(QString, text);
        QFETCH(int, confidence);
        QFETCH(bool, wraps);
        auto widget = readyWidget();
        QVERIFY(widget);
        QVERIFY(playAndHold(*widget, redClip(), kRed));
        widget->setCaptionOverlay(text, confidence);
        const QImage image = widget->grabFramebuffer();
        const double ratio = double(image.width()) / widget->width();

        const QColor tag = confidence >= 90 ? QColor(0, 200, 180) : confidence >= 80 ? QColor(255, 200, 0)
                                                                                     : QColor(255, 140, 0);
        const auto white = [](const QColor &c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; };
        const auto band = [](const QColor &c) {
            return c.red() >= 45 && c.red() <= 110 && c.green() < 30 && c.blue() < 30;
        };
        QRect ink;   // the white text
        QRect badge; // the tag's colour
        bool bandAtEdge = false;
        for (int y = image.height() / 2; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (white(c))
                    ink |= QRect(x, y, 1, 1);
                else if (near(c, tag, 30))
                    badge |= QRect(x, y, 1, 1);
                else if (band(c) && (x == 0 || x == image.width() - 1))
                    bandAtEdge = true;
            }
        }
        QVERIFY(!ink.isEmpty());
        QVERIFY(!badge.isEmpty());
        QVERIFY2(ink.right() < badge.left(), qPrintable(QStringLiteral("text to %1, tag from %2").arg(ink.right()).arg(badge.left())));
        QVERIFY(!bandAtEdge);

        QFont font;
        font.setFamilies(PlatformDefaults::fontFamilies(QStringLiteral("Malgun Gothic")));
        font.setPointSize(16);
        font.setWeight(QFont::Bold);
        const QFontMetrics metrics(font);
        if (wraps) {
            QVERIFY2(ink.height() / ratio > metrics.height() * 1.5, qPrintable(QString::number(ink.height() / ratio)));
        } else {
            // All of the text shows: its ink is about as wide as the text.
            const double shown = ink.width() / ratio;
            QVERIFY2(shown >= metrics.horizontalAdvance(text) - 6,
                     qPrintable(QStringLiteral("%1 of %2 px").arg(shown).arg(metrics.horizontalAdvance(text))));
        }
    }

    void newCaptionRestartsTheDisplayTime()
    {
        const MpvWidget::Timing timing = fastTiming();
        const int displayMs = timing.captionTimeoutMs;
        auto widget = readyWidget(timing);
        QVERIFY(widget);
        const auto teal = [](const QColor &c) { return near(c, QColor(0, 200, 180), 30); };

        // The second caption comes from a timer half a display time after
        // the first, and the picture is read from one that comes due just
        // after the first caption's time, before the second's: timers fire in
        // the order they come due, so this holds however busy the machine.
        QTimer secondCaption;
        secondCaption.setSingleShot(true);
        secondCaption.setTimerType(Qt::PreciseTimer);
        connect(&secondCaption, &QTimer::timeout, this,
                [&] { widget->setCaptionOverlay(QStringLiteral("두 번째"), 95); });
        QTimer firstTimeUp;
        firstTimeUp.setSingleShot(true);
        firstTimeUp.setTimerType(Qt::PreciseTimer);
        int tealAtFirstTimeUp = -1;
        connect(&firstTimeUp, &QTimer::timeout, this,
                [&] { tealAtFirstTimeUp = countPixels(widget->grabFramebuffer(), 0.55, 1.0, teal); });
        widget->setCaptionOverlay(QStringLiteral("첫 번째"), 95);
        secondCaption.start(displayMs / 2);
        firstTimeUp.start(displayMs + displayMs / 20 + 1); // coarse timers may fire 5 % late
        QTRY_VERIFY_WITH_TIMEOUT(tealAtFirstTimeUp >= 0, kPatienceMs);
        QVERIFY2(tealAtFirstTimeUp > 20, qPrintable(QString::number(tealAtFirstTimeUp)));
        QTRY_COMPARE_WITH_TIMEOUT(countPixels(widget->grabFramebuffer(), 0.0, 1.0, teal), 0, kPatienceMs);
    }

    // A resize draws libmpv's frame in the repaint that follows it, not in
    // Qt's own draw inside the resize, which the view leaves black: what the
    // window shows afterwards must be the frame, the part the resize added too.
    void resizedViewShowsItsFrameOnScreen()
    {
        auto widget = readyWidget();
        QVERIFY(widget);
        QVERIFY(playAndHold(*widget, redClip(), kRed));
        const QSize larger(kWidth + 40, kHeight + 40);
        widget->resize(larger);
        const auto onScreen = [&] { return widget->screen()->grabWindow(widget->winId()); };
        QTRY_COMPARE_WITH_TIMEOUT(onScreen().deviceIndependentSize().toSize(), larger, kPatienceMs);
        // Below the old bottom edge: only a draw at the new size makes it red.
        QTRY_VERIFY_WITH_TIMEOUT(near(pixelAt(onScreen().toImage(), 0.5, 0.95), kRed), kPatienceMs);
        QCOMPARE(widget->size(), larger);
    }

    void placeholderShowsTheNameAndStaysCentred()
    {
        MpvWidget widget;
        widget.setTiming(fastTiming());
        auto *label = widget.findChild<QLabel *>();
        QVERIFY(label);
        // No logo image is bundled: the product name stands in for it.
        QCOMPARE(label->text(), QStringLiteral("푸레담솔"));
        QCOMPARE(label->pos(), QPoint(-9999, -9999));

        const auto centred = [&] {
            return label->pos()
                   == QPoint((widget.width() - label->width()) / 2, (widget.height() - label->height()) / 2);
        };
        widget.resize(kWidth, kHeight);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QTRY_VERIFY(centred());
        QCOMPARE(label->font().families().value(0), QStringLiteral("Malgun Gothic"));

        widget.resize(500, 300);
        QTRY_VERIFY(centred());

        label->move(3, 3);
        Q_EMIT widget.windowHandle()->screenChanged(widget.screen());
        QTRY_VERIFY(centred());

        widget.loadFile(redClip());
        QVERIFY(label->isHidden());
        widget.setPlaceholderVisible(true);
        QVERIFY(!label->isHidden());
        QVERIFY(centred());
    }

    void contextLossReleasesTheRenderContext()
    {
        auto widget = readyWidget();
        QVERIFY(widget);
        QVERIFY(playAndHold(*widget, redClip(), kRed));

        LogCapture log;
        Q_EMIT widget->context()->aboutToBeDestroyed();
        QCOMPARE(log.count(QStringLiteral("[MpvWidget] OpenGL 컨텍스트 파괴 감지 → renderCtx_ 안전 해제")), 1);
        QCOMPARE(log.count(QStringLiteral("[MpvWidget] renderCtx_ 해제 완료")), 1);
        QVERIFY(near(pixelAt(widget->grabFramebuffer(), 0.5, 0.5), kBlack, 5));

        // A later creation works against the same engine.
        QSignalSpy ready(widget.get(), &MpvWidget::mpvInitialized);
        widget->resumeRender();
        QVERIFY(ready.wait(kPatienceMs));
        QVERIFY(playAndHold(*widget, redClip(), kRed));
    }

    void teardownIsClean_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("renderContext");
        QTest::newRow("in the same instant as showing") << "instant" << false;
        QTest::newRow("exposed, creation pending") << "exposed" << false;
        QTest::newRow("right after ready") << "ready" << true;
        QTest::newRow("while playing") << "playing" << true;
        QTest::newRow("while playing hidden") << "hidden" << true;
        QTest::newRow("after shutdownRender") << "shutdown" << true;
    }

    void teardownIsClean()
    {
        QFETCH(QString, stage);
        QFETCH(bool, renderContext);
        LogCapture log;
        {
            auto widget = std::make_unique<MpvWidget>();
            if (stage == QLatin1String("exposed")) {
                MpvWidget::Timing timing;
                timing.renderInitDelayMs = 60000; // still pending when the widget goes
                widget->setTiming(timing);
            }
            QSignalSpy ready(widget.get(), &MpvWidget::mpvInitialized);
            widget->resize(kWidth, kHeight);
            widget->show();
            if (stage == QLatin1String("exposed"))
                QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
            else if (stage != QLatin1String("instant"))
                QVERIFY(ready.wait(kPatienceMs));
            if (stage == QLatin1String("playing") || stage == QLatin1String("hidden")) {
                if (stage == QLatin1String("hidden")) {
                    widget->setRenderActive(false);
                    widget->hide();
                }
                QSignalSpy started(widget->core(), &MpvCore::playbackStarted);
                widget->loadFile(redClip());
                QVERIFY(started.wait(kPatienceMs));
                QTRY_VERIFY_WITH_TIMEOUT(widget->core()->position() > 0.0, kPatienceMs);
            }
            if (stage == QLatin1String("shutdown")) {
                widget->shutdownRender();
                widget->shutdownRender();
                QVERIFY(!widget->isMpvReady());
            }
        }
        const QStringList lines = log.lines();
        // The engine is shut down once, and only if it was ever started.
        QCOMPARE(log.count(QStringLiteral("[MPV] 종료 요청")), renderContext ? 1 : 0);
        QCOMPARE(log.count(QStringLiteral("[MpvWidget] renderCtx_ 해제 완료")), renderContext ? 1 : 0);
        if (renderContext) {
            // The render context goes before the engine's handle.
            const auto indexOf = [&](const QString &text) {
                for (int i = 0; i < lines.size(); ++i) {
                    if (lines.at(i).contains(text))
                        return i;
                }
                return -1;
            };
            QVERIFY(indexOf(QStringLiteral("renderCtx_ 해제 완료"))
                    < indexOf(QStringLiteral("[MPV] 종료 요청")));
        }
        QCOMPARE(log.count(QStringLiteral("[MpvWidget] 지연 OpenGL/MPV render context 초기화 완료")),
                 renderContext ? 1 : 0);
    }
};

QUENLARK_TEST_MAIN(TestMpvWidget)
#include "tst_mpvwidget.moc"
