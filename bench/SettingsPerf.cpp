// The settings dialog under a playing engine.
//
// 1. Showing: from the request (the dialog's construction, device list
//    included) to its first painted frame on the X screen, --runs times; the
//    first show of the process apart, then the median and the worst of the
//    others, and the construction alone.
// 2. Apply: the time of one Apply with nothing changed, and how many times
//    libmpv reconfigured its audio output for it (an audible gap each time):
//    with nothing changed, and with exclusive output switched on and off.
//    libmpv's reconfigurations are counted on a second client of the same
//    engine, which receives the engine's events without touching them.
//
// Output: one line of key=value pairs. Exit code 1 when the engine does not
// start or the dialog never paints.
//
// Usage: quenlark_bench_settings [--runs 20]
#include "engine/MpvCore.h"
#include "settings/SettingsDialog.h"

#include "RunUntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTabWidget>

#include <mpv/client.h>

#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Counts paint events of one widget tree's top level.
class PaintWatch : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// libmpv's audio reconfigurations seen by the second client since the last call.
int drainAudioReconfigs(mpv_handle *observer)
{
    int count = 0;
    for (;;) {
        mpv_event *event = mpv_wait_event(observer, 0);
        if (event->event_id == MPV_EVENT_NONE)
            return count;
        if (event->event_id == MPV_EVENT_AUDIO_RECONFIG)
            ++count;
    }
}

// Lets libmpv finish what an Apply started: waits until no reconfiguration
// has come for a quiet stretch.
int settleAndCount(mpv_handle *observer)
{
    int total = 0;
    QElapsedTimer quiet;
    quiet.start();
    bench::runUntil(
        [&] {
            const int n = drainAudioReconfigs(observer);
            if (n > 0) {
                total += n;
                quiet.restart();
            }
            return quiet.elapsed() > 1500;
        },
        20000);
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int runs = 20;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--runs") == 0)
            runs = std::max(2, atoi(argv[i + 1]));
    }

    // Decoding into libmpv's null video output: the dialog, not the picture,
    // is measured here.
    MpvCore::setPreInitializeHookForTesting([](mpv_handle *h) { mpv_set_option_string(h, "vo", "null"); });
    MpvCore core;
    if (!core.initialize(0)) {
        std::fprintf(stderr, "engine did not start\n");
        return 1;
    }
    mpv_handle *observer = mpv_create_client(core.handle(), "bench-observer");
    core.loadFile(QStringLiteral("av://lavfi:sine=frequency=440:duration=3600"));
    bench::runUntil([&] { return core.property(QStringLiteral("audio-params")).isValid(); }, 20000);
    settleAndCount(observer);

    QList<double> showMs;
    QList<double> buildMs;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto *dialog = new SettingsDialog(&core, nullptr, nullptr);
        buildMs << double(timer.nsecsElapsed()) / 1e6;
        PaintWatch watch;
        dialog->installEventFilter(&watch);
        dialog->show();
        if (!bench::runUntil([&] { return watch.paints > 0; }, 20000)) {
            std::fprintf(stderr, "the dialog never painted\n");
            return 1;
        }
        showMs << double(timer.nsecsElapsed()) / 1e6;
        delete dialog;
    }

    SettingsDialog dialog(&core, nullptr, nullptr);
    dialog.show();
    bench::runUntil([] { return false; }, 200); // shown and idle
    drainAudioReconfigs(observer);
    QElapsedTimer applyTimer;
    applyTimer.start();
    dialog.onApply();
    const double applyMs = double(applyTimer.nsecsElapsed()) / 1e6;
    const int reloadsUnchanged = settleAndCount(observer);

    QCheckBox *exclusive = nullptr;
    for (QCheckBox *check : dialog.findChildren<QCheckBox *>()) {
        if (check->text().endsWith(QStringLiteral("Exclusive Mode (독점 모드)")))
            exclusive = check;
    }
    int reloadsExclusive = -1;
    if (exclusive) {
        exclusive->setChecked(!exclusive->isChecked());
        dialog.onApply();
        reloadsExclusive = settleAndCount(observer);
        exclusive->setChecked(!exclusive->isChecked());
        dialog.onApply();
        settleAndCount(observer);
    }

    // The first show pays for loading fonts and parsing the style sheet,
    // which a running player has mostly done already: reported apart.
    const double firstMs = showMs.takeFirst();
    std::printf("show_first_ms=%.1f show_median_ms=%.1f show_max_ms=%.1f build_median_ms=%.1f apply_ms=%.2f "
                "reloads_unchanged=%d reloads_exclusive=%d runs=%d\n",
                firstMs, median(showMs), *std::max_element(showMs.begin(), showMs.end()), median(buildMs), applyMs,
                reloadsUnchanged, reloadsExclusive, runs);
    mpv_destroy(observer);
    return 0;
}
