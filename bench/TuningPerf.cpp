// The tuning pages under load.
//
// 1. Room correction: decodes --seconds of a 48 kHz stereo tone through
//    libmpv as fast as it can (null audio output, untimed) with the advanced
//    audio page's room correction on, convolving with the given impulse
//    response; reports the wall time and the speed against real time (and
//    the same without room correction).
// 2. Changing the impulse response while a tone plays with the equaliser's
//    segment in the chain: the time the change takes on the GUI thread, and
//    whether the other segment stayed as it was (only "@room" changes).
// 3. One repaint of a performance graph (300 x 70) into an image: median
//    and longest over 999 repaints, and the first paint apart.
//
// Output: one line of key=value pairs. Exit code 1 when playback failed.
//
// Usage: quenlark_bench_tuning TONE.wav IR.wav IR2.wav [--seconds 60]
#include "base/FilterGraph.h"
#include "engine/FilterChain.h"
#include "engine/MpvCore.h"
#include "settings/AudioAdvancedWidget.h"
#include "settings/PerfGraph.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <mpv/client.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

void useNullAudio(bool untimed)
{
    MpvCore::setPreInitializeHookForTesting([untimed](mpv_handle *h) {
        mpv_set_option_string(h, "vo", "null");
        mpv_set_option_string(h, "ao", "null");
        mpv_set_option_string(h, "ao-null-untimed", untimed ? "yes" : "no");
    });
}

QCheckBox *roomBox(AudioAdvancedWidget &page)
{
    for (QCheckBox *box : page.findChildren<QCheckBox *>()) {
        if (box->text() == QStringLiteral("컨볼루션 룸 코렉션 활성화"))
            return box;
    }
    return nullptr;
}

// Wall seconds to decode the file through the engine, with or without room correction.
double decodeSeconds(const QString &tone, const QString &ir, bool *ok)
{
    useNullAudio(true);
    MpvCore core;
    *ok = core.initialize(0);
    if (!*ok)
        return 0;
    AudioAdvancedWidget page(&core);
    if (!ir.isEmpty()) {
        page.chooseIrFile(ir);
        roomBox(page)->setChecked(true);
    }
    QSignalSpy ended(&core, &MpvCore::playbackEnded);
    QElapsedTimer clock;
    clock.start();
    core.loadFile(tone);
    *ok = QTest::qWaitFor([&] { return !ended.isEmpty(); }, 600000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    *ok = *ok && (ir.isEmpty() || core.audioFilters()->labels() == QStringList{FilterChain::RoomLabel});
    core.shutdown();
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: %s TONE.wav IR.wav IR2.wav [--seconds N]\n", argv[0]);
        return 2;
    }
    const QString tone = args.at(1);
    const QString ir = args.at(2);
    const QString ir2 = args.at(3);
    double audioSeconds = 60;
    const qsizetype at = args.indexOf(QStringLiteral("--seconds"));
    if (at > 0 && at + 1 < args.size())
        audioSeconds = args.at(at + 1).toDouble();

    bool ok = false;
    const double plain = decodeSeconds(tone, QString(), &ok);
    if (!ok)
        return 1;
    const double room = decodeSeconds(tone, ir, &ok);
    if (!ok)
        return 1;

    // Changing the impulse response while the tone plays beside the equaliser.
    useNullAudio(false);
    double changeMs = 0;
    bool othersKept = false;
    {
        MpvCore core;
        if (!core.initialize(0))
            return 1;
        core.setProperty(QStringLiteral("loop-file"), QStringLiteral("inf"));
        const QString eq = FilterGraph::lavfi({QStringLiteral("equalizer=f=1000:t=q:w=1.41:g=4")});
        core.audioFilters()->setSegment(FilterChain::EqualizerLabel, eq);
        AudioAdvancedWidget page(&core);
        page.chooseIrFile(ir);
        roomBox(page)->setChecked(true);
        QSignalSpy started(&core, &MpvCore::playbackStarted);
        core.loadFile(tone);
        if (!started.wait(60000))
            return 1;
        QTest::qWait(500);
        QElapsedTimer clock;
        clock.start();
        page.chooseIrFile(ir2);
        page.applyConvolution();
        changeMs = clock.nsecsElapsed() / 1e6;
        othersKept = core.audioFilters()->segment(FilterChain::EqualizerLabel) == eq
            && core.audioFilters()->labels() == QStringList({FilterChain::EqualizerLabel, FilterChain::RoomLabel})
            && roomBox(page)->isChecked();
        core.shutdown();
    }

    // Graph repaints.
    PerfGraph graph(QStringLiteral("GPU"), QStringLiteral("%"));
    graph.resize(300, 70);
    graph.setValueText(QStringLiteral("GPU   45%"));
    QImage canvas(graph.size(), QImage::Format_ARGB32_Premultiplied);
    // Wall time, and the thread's own CPU time: on a busy machine a paint
    // can wait for its core, and the CPU time shows what it costs.
    const auto threadCpuMs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    };
    QList<double> paints, paintCpu;
    for (int i = 0; i < 1000; ++i) {
        graph.pushSample(i % 100);
        QElapsedTimer clock;
        const double cpuStart = threadCpuMs();
        clock.start();
        graph.render(&canvas);
        paints << clock.nsecsElapsed() / 1e6;
        paintCpu << threadCpuMs() - cpuStart;
    }
    paintCpu.removeFirst();
    const double longestPaintCpu = *std::max_element(paintCpu.cbegin(), paintCpu.cend());
    // The first paint also loads the font's glyphs, once per process: it is
    // reported apart from the repaints.
    const double firstPaint = paints.takeFirst();
    std::sort(paints.begin(), paints.end());

    std::printf("room_decode_s=%.2f plain_decode_s=%.2f room_speed_x=%.1f plain_speed_x=%.1f "
                "ir_change_ms=%.2f others_kept=%d graph_paint_median_ms=%.3f graph_paint_max_ms=%.3f "
                "graph_first_paint_ms=%.3f graph_paint_max_cpu_ms=%.3f\n",
                room, plain, audioSeconds / room, audioSeconds / plain, changeMs, othersKept ? 1 : 0,
                paints.at(paints.size() / 2), paints.last(), firstPaint, longestPaintCpu);
    return 0;
}
