// Event-loop latency of the real main window during playback.
//
// Starts the application the way the player's main() does (shared OpenGL
// defaults, application identity, main window, show, open the clip), then
// runs a 1 ms precise timer on the GUI thread and records how late each tick
// arrives. The longest gap between two ticks, less the 1 ms interval, is the
// longest time the GUI thread could not serve events: its longest stall.
//
// Phases: "startup" from show() to the first frame drawn after the file was
// loaded, and "steady" for --window-ms after a settle time past that frame.
// With --trace-ms N every event delivery on the GUI thread that takes N ms or
// more is printed with its receiver and event type (a profiling aid).
//
// Output: one line of key=value pairs. Exit code 1 when no frame was drawn.
//
// With --music-first the window visits music mode and comes back to video
// as the file loads, so the hidden music view is built during the window.
//
// Usage: quenlark_bench_stall [--settle-ms 1000] [--window-ms 5000] [--music-first]
//                             [--timeout-ms 30000] [--trace-ms 0] CLIP
#include "GapStats.h"
#include "StallMeter.h"
#include "app/AppIdentitySetup.h"
#include "app/MainWindow.h"
#include "engine/EngineMetaTypes.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "engine/OpenGlDefaults.h"
#include "platform/TimerResolution.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Times every top-level event delivery when tracing is on.
class TracingApplication : public QApplication
{
public:
    TracingApplication(int &argc, char **argv)
        : QApplication(argc, argv)
    {
        sinceStart_.start();
    }

    qint64 traceNs = 0;

    // Time spent in the video surface's paint events (libmpv's render) and in
    // the window's update requests (paint, composition and buffer swap).
    QObject *videoSurface = nullptr;
    bool measuring = false;
    qint64 videoPaintNs = 0, windowUpdateNs = 0;
    int videoPaints = 0, windowUpdates = 0;
    // Update requests in which some other widget repainted besides the video:
    // Qt then repaints the video's whole area into the window's buffer and
    // uploads it again, so these cost more than the video-only ones.
    qint64 mixedUpdateNs = 0;
    int mixedUpdates = 0;

    // Paint events per widget during the steady phase: what repaints at frame rate.
    std::map<std::string, int> paintsByWidget;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (measuring && event->type() == QEvent::Paint) {
            std::string name = receiver->metaObject()->className();
            if (!receiver->objectName().isEmpty())
                name += "#" + receiver->objectName().toStdString();
            ++paintsByWidget[name];
            if (receiver != videoSurface)
                otherWidgetPainted_ = true;
        }
        if (measuring && ((receiver == videoSurface && event->type() == QEvent::Paint)
                          || event->type() == QEvent::UpdateRequest)) {
            const bool paint = event->type() == QEvent::Paint;
            if (!paint)
                otherWidgetPainted_ = false;
            QElapsedTimer clock;
            clock.start();
            const bool result = traceNs > 0 && depth_ == 0 ? tracedNotify(receiver, event)
                                                           : QApplication::notify(receiver, event);
            const qint64 took = clock.nsecsElapsed();
            (paint ? videoPaintNs : windowUpdateNs) += took;
            ++(paint ? videoPaints : windowUpdates);
            if (!paint && otherWidgetPainted_) {
                mixedUpdateNs += took;
                ++mixedUpdates;
            }
            return result;
        }
        if (traceNs <= 0 || depth_ > 0)
            return QApplication::notify(receiver, event);
        return tracedNotify(receiver, event);
    }

private:
    bool tracedNotify(QObject *receiver, QEvent *event)
    {
        ++depth_;
        // Taken before delivery: a deferred delete destroys the receiver.
        const QByteArray receiverName = QByteArray(receiver->metaObject()->className()) + " ("
                                        + receiver->objectName().toUtf8() + ")";
        const QEvent::Type type = event->type();
        QElapsedTimer clock;
        clock.start();
        const bool result = QApplication::notify(receiver, event);
        const qint64 took = clock.nsecsElapsed();
        --depth_;
        if (took >= traceNs) {
            const char *typeName = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
            std::fprintf(stderr, "trace: at %.3f s took %.1f ms %s %s\n", double(sinceStart_.nsecsElapsed()) / 1e9,
                         double(took) / 1e6, receiverName.constData(), typeName ? typeName : "?");
        }
        return result;
    }

    int depth_ = 0;
    bool otherWidgetPainted_ = false;
    QElapsedTimer sinceStart_;
};

} // namespace

int main(int argc, char *argv[])
{
    TimerResolution timerResolution(1);
    configureSharedOpenGl();
    TracingApplication app(argc, argv);
    AppIdentitySetup::apply();
    registerEngineMetaTypes();

    qint64 settleMs = 1000, windowMs = 5000, timeoutMs = 30000;
    double traceMs = 0;
    bool musicFirst = false;
    QString clip;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--settle-ms") && hasValue)
            settleMs = args.at(++i).toLongLong();
        else if (arg == QLatin1String("--window-ms") && hasValue)
            windowMs = args.at(++i).toLongLong();
        else if (arg == QLatin1String("--timeout-ms") && hasValue)
            timeoutMs = args.at(++i).toLongLong();
        else if (arg == QLatin1String("--trace-ms") && hasValue)
            traceMs = args.at(++i).toDouble();
        else if (arg == QLatin1String("--music-first"))
            musicFirst = true;
        else
            clip = arg;
    }
    if (clip.isEmpty()) {
        std::fprintf(stderr, "usage: quenlark_bench_stall [--settle-ms N] [--window-ms N] [--trace-ms N] [--music-first] CLIP\n");
        return 2;
    }
    app.traceNs = qint64(traceMs * 1e6);

    MainWindow window(false);
    auto *video = window.findChild<MpvWidget *>();
    if (!video) {
        std::fprintf(stderr, "stall: the main window has no video surface\n");
        return 2;
    }

    enum Phase { Startup, Settling, Steady, Done };
    Phase phase = Startup;
    bench::GapStats startup, steady;
    QElapsedTimer clock;
    qint64 lastTick = -1;
    qint64 firstFrameNs = -1;
    bool fileLoaded = false;
    int steadyFrames = 0;
    // The GUI thread's own CPU time over the steady window (read on it).
    qint64 guiCpuAtStart = 0;
    qint64 guiCpuNs = 0;
    int exitCode = 0;
    QRect videoRect;

    // Paints of the video surface (each one renders a libmpv frame) apart
    // from window compositions (frameSwapped, which sibling widgets cause too).
    int steadyPaints = 0;
    int startupPaints = 0;
    struct PaintCounter : QObject
    {
        std::function<void()> onPaint;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                onPaint();
            return QObject::eventFilter(watched, event);
        }
    } paintCounter;
    video->installEventFilter(&paintCounter);
    app.videoSurface = video;

    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick >= 0) {
            if (phase == Startup)
                startup.gapsNs.push_back(now - lastTick);
            else if (phase == Steady)
                steady.gapsNs.push_back(now - lastTick);
        }
        lastTick = now;
    });

    paintCounter.onPaint = [&] {
        if (phase == Steady)
            ++steadyPaints;
        else if (phase == Startup)
            ++startupPaints;
    };
    // libmpv's account of the video timing in the steady window: frames it
    // dropped or showed late, and the audio/video offset sampled at 10 Hz.
    MpvCore *core = video->core();
    qlonglong dropsAtStart = 0, delayedAtStart = 0, steadyDrops = 0, steadyDelayed = 0;
    double avsyncAbsSumMs = 0, avsyncAbsMaxMs = 0;
    int avsyncSamples = 0;
    QTimer avsyncSampler;
    avsyncSampler.setInterval(100);
    QObject::connect(&avsyncSampler, &QTimer::timeout, [&] {
        bool ok = false;
        const double avsyncMs = std::abs(core->property(QStringLiteral("avsync")).toDouble(&ok)) * 1000.0;
        if (!ok)
            return;
        avsyncAbsSumMs += avsyncMs;
        avsyncAbsMaxMs = std::max(avsyncAbsMaxMs, avsyncMs);
        ++avsyncSamples;
    });
    QObject::connect(video->core(), &MpvCore::fileLoaded, [&] {
        // With --music-first the music view is built and left behind before
        // the video plays: what it still does for positions shows here.
        if (musicFirst && !fileLoaded) {
            window.switchToMusicMode();
            window.switchToVideoMode();
        }
        fileLoaded = true;
    });
    QObject::connect(video, &QOpenGLWidget::frameSwapped, [&] {
        if (phase == Startup && fileLoaded) {
            firstFrameNs = clock.nsecsElapsed();
            videoRect = QRect(video->mapToGlobal(QPoint(0, 0)), video->size());
            phase = Settling;
            QTimer::singleShot(settleMs, [&] {
                phase = Steady;
                app.measuring = true;
                lastTick = -1;
                steadyFrames = 0;
                guiCpuAtStart = bench::threadCpuNs();
                steadyPaints = 0;
                dropsAtStart = core->property(QStringLiteral("frame-drop-count")).toLongLong();
                delayedAtStart = core->property(QStringLiteral("vo-delayed-frame-count")).toLongLong();
                avsyncSampler.start();
                QTimer::singleShot(windowMs, [&] {
                    avsyncSampler.stop();
                    guiCpuNs = bench::threadCpuNs() - guiCpuAtStart;
                    steadyDrops = core->property(QStringLiteral("frame-drop-count")).toLongLong() - dropsAtStart;
                    steadyDelayed
                        = core->property(QStringLiteral("vo-delayed-frame-count")).toLongLong() - delayedAtStart;
                    phase = Done;
                    app.measuring = false;
                    window.close();
                    QCoreApplication::quit();
                });
            });
        } else if (phase == Steady) {
            ++steadyFrames;
        }
    });
    QTimer::singleShot(timeoutMs, [&] {
        if (phase == Startup) {
            std::fprintf(stderr, "stall: no frame within %lld ms\n", static_cast<long long>(timeoutMs));
            exitCode = 1;
            window.close();
            QCoreApplication::quit();
        }
    });

    clock.start();
    probe.start();
    window.show();
    window.openFiles({clip});
    app.exec();
    probe.stop();
    timerResolution.release();
    if (exitCode != 0 || phase != Done)
        return exitCode != 0 ? exitCode : 1;

    // The widgets that repainted most, per second: name:rate,name:rate,...
    std::vector<std::pair<int, std::string>> paints;
    for (const auto &[name, count] : app.paintsByWidget)
        paints.emplace_back(count, name);
    std::sort(paints.rbegin(), paints.rend());
    std::string paintList;
    for (size_t i = 0; i < paints.size() && i < 8; ++i) {
        char rate[32];
        std::snprintf(rate, sizeof rate, ":%.1f", double(paints[i].first) * 1000.0 / double(windowMs));
        paintList += (i ? "," : "") + paints[i].second + rate;
    }
    // The average cost of each kind of update, given only where there was one.
    const int videoOnlyUpdates = app.windowUpdates - app.mixedUpdates;
    std::string updateKinds;
    char figure[64];
    if (app.mixedUpdates > 0) {
        std::snprintf(figure, sizeof figure, " mixed_update_avg_ms=%.1f", double(app.mixedUpdateNs) / 1e6 / app.mixedUpdates);
        updateKinds += figure;
    }
    if (videoOnlyUpdates > 0) {
        std::snprintf(figure, sizeof figure, " video_only_update_avg_ms=%.1f",
                      double(app.windowUpdateNs - app.mixedUpdateNs) / 1e6 / videoOnlyUpdates);
        updateKinds += figure;
    }
    // libmpv's own account of frames it dropped or showed late in the window.
    std::printf("stall_max_ms=%.2f stall_p99_ms=%.2f stalls_over_16ms=%d stalls_over_8ms=%d ticks=%zu "
                "startup_stall_max_ms=%.2f first_frame_ms=%.1f startup_video_paints=%d compositions_per_s=%.1f video_paints_per_s=%.1f video_paint_avg_ms=%.1f window_update_avg_ms=%.1f "
                "mixed_updates_per_s=%.1f%s video_rect=%d,%d,%d,%d "
                "vo_drops=%lld vo_delayed=%lld avsync_mean_ms=%.1f avsync_max_ms=%.1f gui_cpu_ms_per_s=%.1f paints_per_s=%s\n",
                steady.maxStallMs(), steady.percentileStallMs(0.99), steady.countOver(16.0), steady.countOver(8.0),
                steady.gapsNs.size(), startup.maxStallMs(), double(firstFrameNs) / 1e6, startupPaints,
                double(steadyFrames) * 1000.0 / double(windowMs),
                double(steadyPaints) * 1000.0 / double(windowMs),
                app.videoPaints ? double(app.videoPaintNs) / 1e6 / app.videoPaints : 0.0,
                app.windowUpdates ? double(app.windowUpdateNs) / 1e6 / app.windowUpdates : 0.0,
                double(app.mixedUpdates) * 1000.0 / double(windowMs), updateKinds.c_str(),
                videoRect.x(), videoRect.y(), videoRect.width(),
                videoRect.height(), steadyDrops, steadyDelayed,
                avsyncSamples ? avsyncAbsSumMs / avsyncSamples : -1.0, avsyncAbsMaxMs,
                double(guiCpuNs) / 1e6 * 1000.0 / double(windowMs), paintList.c_str());
    return 0;
}
