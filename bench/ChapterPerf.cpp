// Scene detection and the chapter views, timed on the real chapters page:
// how fast ffmpeg's scene filter goes through a clip (against the clip's own
// length), the GUI thread's longest stall meanwhile, how long the tiles'
// pictures of the scenes found take (and the stall meanwhile), how soon a
// cancel takes effect, and what one paint of the timeline and of the strip
// costs.
//
//   quenlark_bench_chapters <clip> <clip seconds>
//
// Prints one line of key=value figures. A benchmark, not a test.
#include "StallMeter.h"
#include "tools/ChapterThumbnailer.h"
#include "tools/ChapterTimeline.h"
#include "tools/ChapterWidget.h"
#include "tools/ThumbnailStrip.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace {

void runUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

QList<ChapterWidget::Chapter> entries(int count, double duration)
{
    QList<ChapterWidget::Chapter> list;
    for (int i = 0; i < count; ++i) {
        ChapterWidget::Chapter c;
        c.time = duration * i / count;
        c.title = QStringLiteral("장면 %1").arg(i + 1);
        c.isBookmark = i % 7 == 0;
        list.append(c);
    }
    return list;
}

// Median and worst of `rounds` paints of what shows of `w` in a view 900 px
// wide (a strip of many tiles is wider and scrolls).
std::pair<double, double> paintCost(QWidget &w, int rounds)
{
    const QRect shown(0, 0, std::min(w.width(), 900), w.height());
    QImage image(shown.size(), QImage::Format_ARGB32_Premultiplied);
    QList<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        w.render(&image, QPoint(), QRegion(shown));
        ms.append(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.at(ms.size() / 2), ms.last()};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <clip> <clip seconds>\n", argv[0]);
        return 2;
    }
    const QString clip = QString::fromLocal8Bit(argv[1]);
    const double seconds = QString::fromLocal8Bit(argv[2]).toDouble();

    ChapterWidget page(nullptr);
    page.resize(900, 640);
    page.show();
    page.setDuration(seconds);
    page.generateThumbnails(clip);
    // The first paint (fonts, style) is not part of the detection.
    runUntil([&] { return page.windowHandle() && page.windowHandle()->isExposed(); });
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();

    bench::StallMeter probe;
    probe.start();
    QElapsedTimer run;
    run.start();
    page.detectScenes(clip);
    runUntil([&] { return !page.isDetectingScenes(); });
    const double detectMs = run.nsecsElapsed() / 1e6;
    probe.stop();
    const double detectStall = probe.worstMs();
    const double detectStallCpu = probe.worstCpuAnyMs();
    const qsizetype scenes = page.chapters().size();

    // The tiles' pictures of the scenes found, made by ffmpeg in the
    // background once the list changed (all tiles of this clip are in view).
    bench::StallMeter thumbProbe;
    thumbProbe.start();
    QElapsedTimer thumbs;
    thumbs.start();
    const auto allMade = [&] {
        for (const ChapterWidget::Chapter &c : page.chapters()) {
            if (!page.thumbnailer()->isKnown(c.time))
                return false;
        }
        return !page.thumbnailer()->isBusy();
    };
    runUntil(allMade);
    const double thumbsMs = thumbs.nsecsElapsed() / 1e6;
    thumbProbe.stop();
    const double thumbsStall = thumbProbe.worstMs();
    const double thumbsStallCpu = thumbProbe.worstCpuAnyMs();

    // Cancel a second run once it is under way.
    page.detectScenes(clip);
    QElapsedTimer warm;
    warm.start();
    runUntil([&] { return warm.elapsed() >= 500; });
    QElapsedTimer cancel;
    cancel.start();
    page.findChild<QPushButton *>(QStringLiteral("btnCancelDetect"))->click();
    runUntil([&] { return !page.isDetectingScenes(); });
    const double cancelMs = cancel.nsecsElapsed() / 1e6;

    // The views with a two-hour film's worth of scenes (one per 5 s).
    ChapterTimeline timeline;
    ThumbnailStrip strip;
    timeline.resize(900, 60);
    strip.resize(900, 96);
    const auto many = entries(1440, 7200.0);
    timeline.setChapters(many, 7200.0);
    timeline.setPosition(3600.0);
    strip.setChapters(many);
    strip.setCurrentIndex(720);
    const auto [timelineMedian, timelineWorst] = paintCost(timeline, 200);
    const auto [stripMedian, stripWorst] = paintCost(strip, 200);
    const auto few = entries(12, 7200.0);
    timeline.setChapters(few, 7200.0);
    strip.setChapters(few);
    const auto [timelineFew, timelineFewWorst] = paintCost(timeline, 200);
    const auto [stripFew, stripFewWorst] = paintCost(strip, 200);

    std::printf("detect_ms=%.0f realtime_factor=%.1f scenes=%lld detect_stall_max_ms=%.1f detect_gui_cpu_max_ms=%.1f cancel_ms=%.1f "
                "thumbs_ms=%.0f thumbs_stall_max_ms=%.1f thumbs_gui_cpu_max_ms=%.1f "
                "timeline_paint_ms=%.3f timeline_paint_max_ms=%.3f strip_paint_ms=%.3f strip_paint_max_ms=%.3f "
                "timeline12_paint_ms=%.3f timeline12_paint_max_ms=%.3f strip12_paint_ms=%.3f strip12_paint_max_ms=%.3f\n",
                detectMs, seconds * 1000.0 / detectMs, static_cast<long long>(scenes), detectStall, detectStallCpu, cancelMs,
                thumbsMs, thumbsStall, thumbsStallCpu,
                timelineMedian, timelineWorst, stripMedian, stripWorst, timelineFew, timelineFewWorst, stripFew,
                stripFewWorst);
    return 0;
}
