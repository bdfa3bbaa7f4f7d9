// The first opening of the tool panel in the real main window.
//
// The window plays a clip, with a media library of --files files (empty
// files in nested folders: the scan goes by name) among its settings, as a
// user's library would be. Then the panel is opened for the first time (the P
// key's toggle) and the GUI thread's longest stall is measured from the
// request over the next --window-ms: the toggle itself, the panel's first
// paint and the library's scan results. Afterwards each tool page is shown
// once, in tab order, and the longest of those first showings is reported.
//
// Output: one line of key=value pairs (milliseconds): baseline_stall_ms (the
// longest stall over the same time of playback before, the video's own) and
// baseline_stall_cpu_ms (the GUI thread's CPU in it), toggle_ms (the call),
// open_stall_ms (the longest stall from the request on, the toggle included)
// and open_stall_cpu_ms (the GUI thread's CPU in that stall),
// open_gui_cpu_ms (the GUI thread's most CPU between two ticks meanwhile),
// open_gui_cpu_total_ms (the GUI thread's CPU from the request until the
// panel's first paint is done: what the opening cost it, the video frames
// drawn meanwhile included; n/a when the panel never painted),
// page_show_max_ms and page_show_max_page (the slowest first showing of a
// page), pages.
//
// Usage: quenlark_bench_toolpanel [--files 10000] [--window-ms 3000] CLIP
#include "PlayingWindow.h"
#include "RunUntil.h"
#include "StallMeter.h"
#include "app/AppIdentitySetup.h"
#include "app/MainWindow.h"
#include "engine/EngineMetaTypes.h"
#include "engine/MpvCore.h"
#include "engine/OpenGlDefaults.h"
#include "platform/FreedMemory.h"
#include "tools/ProFeaturesWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

namespace {

// Calls `done` once, when the tool panel's first paint (and its children's,
// drawn in the same pass) is over. It watches the whole application, as the
// panel is made, and may first paint, inside the toggle.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(std::function<void()> done)
        : done_(std::move(done))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && done_ && qobject_cast<ProFeaturesWidget *>(watched)) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, std::exchange(done_, nullptr));
        }
        return false;
    }

private:
    std::function<void()> done_;
};

} // namespace

int main(int argc, char **argv)
{
    FreedMemory::returnLargeBlocksAtOnce(); // as the player's main() does
    configureSharedOpenGl();
    QApplication app(argc, argv);
    AppIdentitySetup::apply();
    registerEngineMetaTypes();
    int files = 10000;
    int windowMs = 3000;
    QString clip;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--files") && i + 1 < args.size())
            files = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--window-ms") && i + 1 < args.size())
            windowMs = args.at(++i).toInt();
        else
            clip = args.at(i);
    }
    if (clip.isEmpty()) {
        std::fprintf(stderr, "usage: quenlark_bench_toolpanel [--files N] [--window-ms MS] CLIP\n");
        return 2;
    }

    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("library"));
    for (int made = 0, a = 0; made < files; ++a) {
        const QString dir = QStringLiteral("%1/a%2").arg(folder).arg(a, 3, 10, QLatin1Char('0'));
        QDir().mkpath(dir);
        for (int b = 0; b < 100 && made < files; ++b, ++made)
            QFile(QStringLiteral("%1/track %2.%3").arg(dir).arg(made).arg(made % 3 ? "mp3" : "mkv"))
                .open(QIODevice::WriteOnly);
    }
    QSettings(QStringLiteral("Quenlark"), QStringLiteral("QuenlarkPlayer"))
        .setValue(QStringLiteral("library/folders"), QStringList{folder});

    MainWindow window(false);
    if (!bench::startLooping(window, clip))
        return 1;

    // The same stretch of playback without the panel: the video surface's
    // own longest stall, the floor under the figure below.
    bench::StallMeter stall;
    stall.start();
    bench::runUntil([] { return false; }, windowMs);
    stall.stop();
    const double baseline = stall.worstMs();
    const double baselineCpu = stall.worstCpuMs();

    stall.start();
    const qint64 openCpuStart = bench::threadCpuNs();
    QElapsedTimer clock;
    double toggleMs = 0;
    double toggleCpuMs = 0;
    // From the event loop, as the key press runs it, so the meter sees it.
    // Not less the CPU of playback before: with the panel open the video is
    // smaller and cheaper to draw, which made that difference negative.
    qint64 openCpuTotal = -1;
    FirstPaint firstPaint([&] { openCpuTotal = bench::threadCpuNs() - openCpuStart; });
    QTimer::singleShot(0, &window, [&] {
        const qint64 cpu = bench::threadCpuNs();
        clock.start();
        window.toggleProFeatures();
        toggleMs = clock.nsecsElapsed() / 1e6;
        toggleCpuMs = double(bench::threadCpuNs() - cpu) / 1e6;
    });
    bench::runUntil([] { return false; }, windowMs);
    stall.stop();
    const bool toggleLongest = toggleMs > stall.worstMs();
    const double openStall = toggleLongest ? toggleMs : stall.worstMs();
    const double openStallCpu = toggleLongest ? toggleCpuMs : stall.worstCpuMs();
    const double openCpu = stall.worstCpuAnyMs();

    auto *panel = window.findChild<ProFeaturesWidget *>();
    QTabWidget *tabs = panel ? panel->tabWidget() : nullptr;
    double pageMax = 0;
    QString slowest;
    const int pages = tabs ? tabs->count() : 0;
    for (int i = 1; i < pages; ++i) {
        clock.start();
        tabs->setCurrentIndex(i);
        tabs->currentWidget()->repaint();
        const double ms = clock.nsecsElapsed() / 1e6;
        if (ms > pageMax) {
            pageMax = ms;
            slowest = tabs->tabText(i);
        }
        QCoreApplication::processEvents();
    }
    std::printf("baseline_stall_ms=%.1f baseline_stall_cpu_ms=%.1f toggle_ms=%.1f open_stall_ms=%.1f "
                "open_stall_cpu_ms=%.1f open_gui_cpu_ms=%.1f "
                "open_gui_cpu_total_ms=%s page_show_max_ms=%.1f page_show_max_page=%s pages=%d\n",
                baseline, baselineCpu, toggleMs, openStall, openStallCpu, openCpu,
                openCpuTotal < 0 ? "n/a" : QByteArray::number(double(openCpuTotal) / 1e6, 'f', 1).constData(), pageMax, QString(slowest).replace(QLatin1Char(' '), QLatin1Char('_'))
                                                           .toUtf8()
                                                           .constData(),
                pages);
    return 0;
}
