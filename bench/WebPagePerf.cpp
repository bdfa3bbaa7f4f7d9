// The GUI thread while the streaming page loads web pages, in the real main
// window: the first navigation (the browser engine loads and starts), later
// navigations, and pages that fail to load (Chromium's own error page).
// A benchmark: it prints figures and never fails.
//
// Each step is measured from the request until the page's title arrives and a
// further second (the page is painted after its title), with a 1 ms timer on
// the GUI thread: the longest stall, the most GUI-thread CPU between two ticks
// (the longest piece of work; on a loaded machine a stall with little CPU is
// the scheduler's), and the GUI thread's whole CPU time over the step.
//
// Output: one line of key=value pairs, per step kind:
//   first_*: the first navigation; later_*: the median and worst of the later
//   ones; failed_*: the median and worst of the failed loads.
// Usage: quenlark_bench_web PAGE_ADDRESS FAILING_ADDRESS [--runs N]
#include "RunUntil.h"
#include "StallMeter.h"
#include "app/AppIdentitySetup.h"
#include "app/MainWindow.h"
#include "engine/OpenGlDefaults.h"
#include "platform/FreedMemory.h"
#include "platform/BrowserControl.h"
#include "platform/WebViewModule.h"
#include "web/OttWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Step
{
    double stallMs = 0;
    double stallCpuMs = 0; // the GUI thread's CPU in that stall
    double workMs = 0; // the most GUI-thread CPU between two ticks
    double cpuMs = 0;  // the GUI thread's CPU over the whole step
    double loadMs = -1; // request to title; -1: no title came
};

// Requests a page with `go` and measures until its title arrives plus a second.
Step measure(OttWidget &page, const std::function<void()> &go)
{
    bool titled = false;
    const QMetaObject::Connection seen =
        QObject::connect(&page, &OttWidget::titleChanged, &page, [&titled] { titled = true; });
    Step step;
    bench::StallMeter stall;
    stall.start();
    const qint64 cpuBefore = bench::threadCpuNs();
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, &page, go); // from the event loop, as a click runs it
    if (bench::runUntil([&titled] { return titled; }, 120000))
        step.loadMs = double(clock.nsecsElapsed()) / 1e6;
    bench::runUntil([] { return false; }, 1000);
    stall.stop();
    step.cpuMs = double(bench::threadCpuNs() - cpuBefore) / 1e6;
    step.stallMs = stall.worstMs();
    step.stallCpuMs = stall.worstCpuMs();
    step.workMs = stall.worstCpuAnyMs();
    QObject::disconnect(seen);
    return step;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string figures(const char *kind, const std::vector<Step> &steps)
{
    std::vector<double> stalls, stallCpus, works, cpus, loads;
    for (const Step &s : steps) {
        stalls.push_back(s.stallMs);
        stallCpus.push_back(s.stallCpuMs);
        works.push_back(s.workMs);
        cpus.push_back(s.cpuMs);
        if (s.loadMs >= 0)
            loads.push_back(s.loadMs);
    }
    const auto worst = [](const std::vector<double> &v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); };
    const QString k = QString::fromLatin1(kind);
    const auto number = [](double value, int decimals) { return QString::number(value, 'f', decimals); };
    // The GUI thread's CPU in the worst stall, beside it.
    const std::size_t worstAt = std::size_t(std::max_element(stalls.begin(), stalls.end()) - stalls.begin());
    const QString line = QStringLiteral(" %1_stall_max_ms=%2 %1_stall_median_ms=%3 %1_gui_work_max_ms=%4 "
                                        "%1_gui_cpu_median_ms=%5 %1_gui_cpu_max_ms=%6 %1_load_median_ms=%7 %1_runs=%8 "
                                        "%1_stall_cpu_ms=%9")
                             .arg(k, number(worst(stalls), 1), number(median(stalls), 1), number(worst(works), 1),
                                  number(median(cpus), 1), number(worst(cpus), 1),
                                  loads.empty() ? QStringLiteral("nan") : number(median(loads), 0),
                                  QString::number(steps.size()),
                                  stallCpus.empty() ? QStringLiteral("nan") : number(stallCpus.at(worstAt), 1));
    return line.toStdString();
}

QString withRun(const QString &address, int run)
{
    QUrl url(address);
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("run"), QString::number(run));
    url.setQuery(query);
    return url.toString();
}

} // namespace

int main(int argc, char **argv)
{
    FreedMemory::returnLargeBlocksAtOnce(); // as the player's main() does
    configureSharedOpenGl();
    QApplication app(argc, argv);
    AppIdentitySetup::apply();
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: quenlark_bench_web PAGE_ADDRESS FAILING_ADDRESS [--runs N]\n");
        return 2;
    }
    const QString pageAddress = args.at(1);
    const QString failing = args.at(2);
    const int runs = args.size() > 4 && args.at(3) == QLatin1String("--runs") ? args.at(4).toInt() : 5;
    // The module of the build this tool belongs to (one folder up), so a
    // copy of an older build measures its own module.
    WebViewModule::install(QCoreApplication::applicationDirPath() + QStringLiteral("/../libquenlark_webengine.so"));
    if (!BrowserControl::isAvailable()) {
        std::printf("first_stall_max_ms=nan\n");
        return 0;
    }

    MainWindow window(false);
    window.resize(1280, 800);
    window.show();
    bench::runUntil([] { return false; }, 1000); // the window settled
    window.switchToOttMode();
    auto *page = window.findChild<OttWidget *>();
    bench::runUntil([] { return false; }, 500);

    // The first navigation, as the user's first click on a card. Its span on
    // the monotonic clock goes to stderr, so a profile recorded with that
    // clock (perf record -k CLOCK_MONOTONIC) can be cut to it.
    const double firstFrom = bench::monotonicSeconds();
    const Step first = measure(*page, [page, &pageAddress] { page->navigateTo(withRun(pageAddress, 0)); });
    std::fprintf(stderr, "first_navigation_monotonic_s=%.6f,%.6f\n", firstFrom, bench::monotonicSeconds());
    std::vector<Step> later, failed;
    for (int i = 1; i <= runs; ++i) {
        later.push_back(measure(*page, [page, &pageAddress, i] { page->navigateTo(withRun(pageAddress, i)); }));
        failed.push_back(measure(*page, [page, &failing, i] { page->navigateTo(withRun(failing, i)); }));
    }
    std::printf("%s%s%s\n", figures("first", {first}).c_str() + 1, figures("later", later).c_str(),
                figures("failed", failed).c_str());
    std::fflush(stdout);
    window.close();
    return 0;
}
