// Plays a file whose name is 17 MB long in the real main window (an edit
// list of the clip, with a parameter libmpv does not know carrying the
// length: a network address that long is refused, as no request could carry
// it), between two plays of the clip itself, and prints:
//   stall_max_ms   the GUI thread's longest stall while the long-named file
//                  starts and plays 3 s
//   rss_before_mb  resident memory while the clip played first
//   rss_during_mb  resident memory while the long-named file plays
//   rss_after_mb   resident memory once the clip plays again (2 s in)
// Usage: quenlark_bench_longname CLIP (a clip whose index comes first).
#include "PlayingWindow.h"
#include "RunUntil.h"
#include "StallMeter.h"
#include "app/AppIdentitySetup.h"
#include "app/MainWindow.h"
#include "engine/EngineMetaTypes.h"
#include "engine/MpvCore.h"
#include "engine/OpenGlDefaults.h"
#include "platform/FreedMemory.h"
#include "platform/TimerResolution.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

namespace {

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1.0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1.0;
}

// Opens `path` and lets it play `ms` once libmpv has loaded it; false when
// it does not load. Keeps no copy of the path.
bool openAndPlay(MainWindow &window, const QString &path, int ms)
{
    bool loaded = false;
    const QMetaObject::Connection watch =
        QObject::connect(window.engine(), &MpvCore::fileLoaded, &window, [&loaded] { loaded = true; });
    window.openFiles({path});
    const bool ok = bench::runUntil([&loaded] { return loaded; }, 120000);
    QObject::disconnect(watch);
    bench::runUntil([] { return false; }, ms);
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    FreedMemory::returnLargeBlocksAtOnce();
    TimerResolution timerResolution(1);
    configureSharedOpenGl();
    QApplication app(argc, argv);
    AppIdentitySetup::apply();
    registerEngineMetaTypes();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: quenlark_bench_longname CLIP\n");
        return 2;
    }
    const QString clip = args.at(1);
    if (!QFile::exists(clip)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(clip));
        return 1;
    }

    MainWindow window(false);
    window.resize(1280, 800);
    if (!bench::startPlaying(window, clip, 1.0))
        return 1;
    bench::runUntil([] { return false; }, 1000);
    const double before = residentMb();

    bench::StallMeter stall;
    {
        // The name is made here and dropped once handed over: the bench
        // keeps no copy of its own.
        const QString name = QStringLiteral("edl://") + clip + QStringLiteral(",x=")
                             + QString(17 * 1024 * 1024, QLatin1Char('n'));
        stall.start();
        if (!openAndPlay(window, name, 3000)) {
            std::fprintf(stderr, "the long-named file did not play\n");
            return 1;
        }
        stall.stop();
    }
    const double during = residentMb();

    if (!openAndPlay(window, clip, 2000)) {
        std::fprintf(stderr, "the clip did not play again\n");
        return 1;
    }
    const double after = residentMb();
    std::printf("stall_max_ms=%.1f stall_cpu_ms=%.1f rss_before_mb=%.0f rss_during_mb=%.0f rss_after_mb=%.0f\n",
                stall.worstMs(), stall.worstCpuMs(), before, during, after);
    return 0;
}
