// The music view's equaliser under load.
//
// 1. Filter cost: decodes --seconds of a 48 kHz stereo tone through libmpv
//    as fast as it can (null audio output, untimed), once without and once
//    with the ten-band chain the view builds, and reports the process CPU
//    time of each. The difference over the audio's length is the share of
//    one core the chain costs in real-time playback.
// 2. Dragging a band slider: while a tone plays, moves one band slider every
//    2 ms for --drag-ms, measuring how late a 1 ms timer on the GUI thread
//    fires (the event loop's longest stall) and how many chain updates reach
//    libmpv (the "@eq" segment polled on every tick).
//
// Output: one line of key=value pairs. Exit code 1 when playback failed.
//
// Usage: quenlark_bench_eq TONE.wav [--seconds 60] [--drag-ms 2000]
#include "StallMeter.h"
#include "engine/FilterChain.h"
#include "engine/MpvCore.h"
#include "music/EqPanel.h"
#include "music/MusicWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <mpv/client.h>


#include <cstdio>

namespace {

void useUntimedNullAudio(bool untimed)
{
    MpvCore::setPreInitializeHookForTesting([untimed](mpv_handle *h) {
        mpv_set_option_string(h, "vo", "null");
        mpv_set_option_string(h, "ao", "null");
        mpv_set_option_string(h, "ao-null-untimed", untimed ? "yes" : "no");
    });
}

// CPU seconds to decode the file through the engine, with or without the chain.
double decodeCpu(const QString &file, bool withEq, bool *ok)
{
    useUntimedNullAudio(true);
    MpvCore core;
    *ok = core.initialize(0);
    if (!*ok)
        return 0;
    if (withEq)
        core.audioFilters()->setSegment(FilterChain::EqualizerLabel,
                                        MusicWidget::equalizerFilter(EqPanel::presetGains().at(5)));
    QSignalSpy ended(&core, &MpvCore::playbackEnded);
    const double before = bench::processCpuSeconds();
    core.loadFile(file);
    *ok = QTest::qWaitFor([&] { return !ended.isEmpty(); }, 600000);
    const double used = bench::processCpuSeconds() - before;
    core.shutdown();
    return used;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    const QString tone = args.at(1);
    const auto option = [&](const char *name, int fallback) {
        const qsizetype i = args.indexOf(QLatin1String(name));
        return i > 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
    };
    const int seconds = option("--seconds", 60);
    const int dragMs = option("--drag-ms", 2000);

    bool ok1 = false, ok2 = false;
    const double plain = decodeCpu(tone, false, &ok1);
    const double withEq = decodeCpu(tone, true, &ok2);
    if (!ok1 || !ok2)
        return 1;

    // The drag, in real time.
    useUntimedNullAudio(false);
    MpvCore core;
    if (!core.initialize(0))
        return 1;
    core.setProperty(QStringLiteral("loop-file"), QStringLiteral("inf"));
    QSignalSpy started(&core, &MpvCore::playbackStarted);
    core.loadFile(tone);
    if (!started.wait(30000))
        return 1;
    MusicWidget view(&core);
    view.resize(1000, 800);
    view.show();
    view.onRightPanelToggle(1);
    auto *band = view.eqPanel()->findChild<QSlider *>(QStringLiteral("eqBand5"));
    QTest::qWait(500); // first paint of the view, outside the measuring window

    // One chain update on its own, as the GUI thread sees it.
    double setMaxMs = 0;
    for (int i = 0; i < 10; ++i) {
        QList<double> gains(EqPanel::BandCount, 0.0);
        gains[5] = i % 2 ? 6.0 : -6.0;
        QElapsedTimer one;
        one.start();
        core.audioFilters()->setSegment(FilterChain::EqualizerLabel, MusicWidget::equalizerFilter(gains));
        setMaxMs = std::max(setMaxMs, one.nsecsElapsed() / 1e6);
    }

    QTimer mover;
    mover.setInterval(2);
    int step = 0;
    QObject::connect(&mover, &QTimer::timeout, [&] { band->setValue((step++ % 240) - 120); });
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QElapsedTimer clock;
    qint64 last = -1, worstGapNs = 0;
    int updates = 0;
    QString lastSegment;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            worstGapNs = std::max(worstGapNs, now - last);
        last = now;
        const QString segment = core.audioFilters()->segment(FilterChain::EqualizerLabel);
        if (segment != lastSegment) {
            ++updates;
            lastSegment = segment;
        }
    });
    bench::StallMeter stall; // the GUI thread's own CPU time in its stalls
    clock.start();
    ticker.start();
    stall.start();
    mover.start();
    QTest::qWait(dragMs); // the bench's measuring window, not a wait for an event
    mover.stop();
    stall.stop();
    ticker.stop();
    core.shutdown();

    std::printf("audio_s=%d decode_cpu_s=%.3f decode_eq_cpu_s=%.3f eq_core_percent=%.2f "
                "drag_ms=%d slider_moves=%d chain_updates=%d updates_per_50ms=%.2f stall_max_ms=%.2f "
                "chain_update_max_ms=%.2f stall_gui_cpu_max_ms=%.2f\n",
                seconds, plain, withEq, 100.0 * (withEq - plain) / seconds, dragMs, step, updates,
                updates * 50.0 / dragMs, std::max(0.0, worstGapNs / 1e6 - 1.0), setMaxMs, stall.worstCpuAnyMs());
    return 0;
}
