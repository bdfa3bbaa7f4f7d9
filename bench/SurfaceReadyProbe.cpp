// How soon the video surface is ready after it is shown.
//
// Sets the application up the way the player's main() does (shared OpenGL
// defaults), warms the software rasteriser up with one plain OpenGL widget
// (the process pays for that once; it is not the surface's delay), then shows
// a fresh video surface with the player's own delays several times and
// measures show() -> mpvInitialized (render context created, engine running).
// The player expects it within a second.
//
// Output: one line of key=value pairs, the median and the slowest run.
// Exit code 1 when a surface never became ready.
//
// Usage: quenlark_bench_surface [--runs 5] [--timeout-ms 30000]
#include "app/AppIdentitySetup.h"
#include "engine/EngineMetaTypes.h"
#include "engine/MpvWidget.h"
#include "engine/OpenGlDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QOpenGLWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Runs the event loop until the signal comes or the time is up; true when it came.
template<typename Sender, typename Signal>
bool waitForSignal(Sender *sender, Signal signal, int timeoutMs)
{
    QEventLoop loop;
    bool came = false;
    QObject::connect(sender, signal, &loop, [&] {
        came = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return came;
}

} // namespace

int main(int argc, char *argv[])
{
    configureSharedOpenGl();
    QApplication app(argc, argv);
    AppIdentitySetup::apply();
    registerEngineMetaTypes();

    int runs = 5;
    int timeoutMs = 30000;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--timeout-ms"))
            timeoutMs = args.at(++i).toInt();
    }

    {
        QOpenGLWidget warmUp;
        warmUp.resize(320, 240);
        warmUp.show();
        if (!waitForSignal(&warmUp, &QOpenGLWidget::frameSwapped, timeoutMs)) {
            std::fprintf(stderr, "surface: no OpenGL frame was drawn\n");
            return 1;
        }
    }

    std::vector<double> readyMs;
    for (int run = 0; run < runs; ++run) {
        auto surface = std::make_unique<MpvWidget>(); // the player's own delays
        surface->resize(640, 360);
        QElapsedTimer clock;
        clock.start();
        surface->show();
        if (!waitForSignal(surface.get(), &MpvWidget::mpvInitialized, timeoutMs)) {
            std::fprintf(stderr, "surface: not ready within %d ms\n", timeoutMs);
            return 1;
        }
        readyMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(readyMs.begin(), readyMs.end());
    std::printf("surface_ready_ms=%.1f surface_ready_max_ms=%.1f runs=%d\n", readyMs.at(readyMs.size() / 2),
                readyMs.back(), runs);
    return 0;
}
