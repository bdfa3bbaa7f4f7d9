// How soon a song starts (a benchmark, not a test), through the real main
// window the way the player's main() builds it: from the open request to
// the song's position first moving, for one song per run. Run it on the same
// song with and without a large ".lrc" beside it to see what the side-car
// costs the start.
//
// Usage: quenlark_bench_songstart SONG
// Output: one line "start_ms=N". Exit code 1 when the song did not play.
#include "app/AppIdentitySetup.h"
#include "app/MainWindow.h"
#include "engine/EngineMetaTypes.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "engine/OpenGlDefaults.h"
#include "RunUntil.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    configureSharedOpenGl();
    QApplication app(argc, argv);
    AppIdentitySetup::apply();
    registerEngineMetaTypes();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: quenlark_bench_songstart SONG\n");
        return 2;
    }
    constexpr int limitMs = 60000;

    MainWindow window(false);
    auto *video = window.findChild<MpvWidget *>();
    MpvCore *core = video ? video->core() : nullptr;
    if (!core)
        return 2;
    window.show();
    if (!bench::runUntil([&] { return video->isMpvReady(); }, limitMs))
        return 1;

    QElapsedTimer clock;
    qint64 startedMs = -1;
    QObject::connect(core, &MpvCore::positionChanged, [&](double seconds) {
        if (seconds > 0.0 && startedMs < 0)
            startedMs = clock.elapsed();
    });
    clock.start();
    window.openFiles({args.at(1)});
    if (!bench::runUntil([&] { return startedMs >= 0; }, limitMs))
        return 1;
    std::printf("start_ms=%lld\n", static_cast<long long>(startedMs));
    window.close();
    return 0;
}
