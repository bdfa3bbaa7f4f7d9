// Switching the upscaling page's modes while a clip plays in the real main
// window.
//
// A mode's changes (the hardware decoder, the scalers, the shaders) keep
// libmpv's core busy for up to seconds; the page hands them over without
// waiting. Each mode is chosen in turn (then OFF again) and the GUI thread's
// longest stall is measured from the choice until libmpv has answered every
// change of it (modeApplied), or --limit-ms.
//
// Output: one line of key=value pairs (milliseconds): baseline_stall_ms (the
// longest stall over a second of playback before, the video's own),
// switch_stall_max_ms and switch_stall_max_mode (the longest stall of any
// switch and its mode), switch_gui_cpu_max_ms (the GUI thread's most CPU
// between two ticks meanwhile), applied_max_ms (the slowest switch until
// libmpv answered), switches, unanswered (switches libmpv did not answer in
// time).
//
// Usage: quenlark_bench_upscale [--limit-ms 15000] CLIP
#include "PlayingWindow.h"
#include "RunUntil.h"
#include "StallMeter.h"
#include "app/AppIdentitySetup.h"
#include "app/MainWindow.h"
#include "engine/EngineMetaTypes.h"
#include "engine/MpvCore.h"
#include "engine/OpenGlDefaults.h"
#include "settings/UpscaleWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    configureSharedOpenGl();
    QApplication app(argc, argv);
    AppIdentitySetup::apply();
    registerEngineMetaTypes();
    int limitMs = 15000;
    QString clip;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--limit-ms") && i + 1 < args.size())
            limitMs = args.at(++i).toInt();
        else
            clip = args.at(i);
    }
    if (clip.isEmpty()) {
        std::fprintf(stderr, "usage: quenlark_bench_upscale [--limit-ms MS] CLIP\n");
        return 2;
    }

    MainWindow window(false);
    MpvCore *core = bench::startLooping(window, clip);
    if (!core)
        return 1;
    UpscaleWidget page(core, nullptr);
    page.resize(900, 600);
    page.show();
    bench::runUntil([] { return false; }, 300); // the page painted

    bench::StallMeter stall;
    stall.start();
    bench::runUntil([] { return false; }, 1000);
    stall.stop();
    const double baseline = stall.worstMs();

    const QList<UpscaleMode> order{UpscaleMode::RtxVsr, UpscaleMode::Fsr,        UpscaleMode::Lanczos,
                                   UpscaleMode::RealEsrgan, UpscaleMode::Rife, UpscaleMode::Anime4K,
                                   UpscaleMode::Off};
    double worstStall = 0;
    double worstCpu = 0;
    double slowestApplied = 0;
    int worstMode = 0;
    int unanswered = 0;
    for (const UpscaleMode mode : order) {
        QSignalSpy applied(&page, &UpscaleWidget::modeApplied);
        QElapsedTimer clock;
        stall.start();
        // From the event loop, as a click runs it, so the meter sees it.
        QTimer::singleShot(0, &page, [&] {
            clock.start();
            page.setMode(mode);
        });
        if (!bench::runUntil([&] { return !applied.isEmpty(); }, limitMs))
            ++unanswered;
        const double appliedMs = clock.isValid() ? clock.nsecsElapsed() / 1e6 : 0;
        stall.stop();
        if (stall.worstMs() > worstStall) {
            worstStall = stall.worstMs();
            worstMode = int(mode);
        }
        worstCpu = std::max(worstCpu, stall.worstCpuAnyMs());
        slowestApplied = std::max(slowestApplied, appliedMs);
        bench::runUntil([] { return false; }, 300); // the picture settles
    }
    std::printf("baseline_stall_ms=%.1f switch_stall_max_ms=%.1f switch_stall_max_mode=%d switch_gui_cpu_max_ms=%.1f "
                "applied_max_ms=%.1f switches=%lld unanswered=%d\n",
                baseline, worstStall, worstMode, worstCpu, slowestApplied, static_cast<long long>(order.size()),
                unanswered);
    return 0;
}
