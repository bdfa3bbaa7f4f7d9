// The music view's figures (a benchmark, not a test), through the real main
// window the way the player's main() builds it.
//
// --stall SONG: SONG has a large ".lrc" beside it (the lyrics view reads
// it while the song starts). The GUI thread's longest
// stall (how late a 1 ms timer fires) from the open request until the song
// has played --play-ms.
//
// --cpu SONG: the window at 1280x800 in music mode with the lyrics page
// open; the process's CPU time over --play-ms of playback after --settle-ms,
// then over as long paused, and the widgets that repainted per second.
//
// --mpv SONG: libmpv's own command-line player on the same song, audio
// only (no window, as it shows nothing for a song), its CPU over --play-ms
// after --settle-ms: the yardstick of what decoding and output cost.
//
// --trace-ms N prints each event delivery on the GUI thread that took N ms
// or more (a profiling aid).
//
// Output: one line of key=value pairs. Exit code 1 when the song did not play.
#include "StallMeter.h"
#include "app/AppIdentitySetup.h"
#include "app/MainWindow.h"
#include "engine/EngineMetaTypes.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "engine/OpenGlDefaults.h"
#include "platform/FreedMemory.h"
#include "music/MusicWidget.h"
#include "platform/TimerResolution.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <map>
#include <string>

#include <unistd.h>

namespace {

// utime + stime of another process, from /proc.
double childCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1.0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

std::string nameOf(const QObject *object)
{
    std::string name = object->metaObject()->className();
    if (!object->objectName().isEmpty())
        name += "#" + object->objectName().toStdString();
    return name;
}

// Counts paint events per widget while measuring; with tracing on, prints
// every event delivery on the GUI thread that took traceNs or more (what a
// stall was spent on).
class CountingApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool counting = false;
    qint64 traceNs = 0;
    std::map<std::string, int> paints;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (counting && event->type() == QEvent::Paint)
            ++paints[nameOf(receiver)];
        if (traceNs <= 0 || depth_ > 0)
            return QApplication::notify(receiver, event);
        ++depth_;
        const std::string name = nameOf(receiver); // before delivery: a deferred delete ends it
        const int type = event->type();
        QElapsedTimer clock;
        clock.start();
        const bool result = QApplication::notify(receiver, event);
        --depth_;
        if (clock.nsecsElapsed() >= traceNs)
            std::fprintf(stderr, "trace: %.1f ms %s event %d\n", double(clock.nsecsElapsed()) / 1e6, name.c_str(), type);
        return result;
    }

private:
    int depth_ = 0;
};

void waitMs(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    FreedMemory::returnLargeBlocksAtOnce(); // as the player's main() does
    TimerResolution timerResolution(1);
    configureSharedOpenGl();
    CountingApplication app(argc, argv);
    AppIdentitySetup::apply();
    registerEngineMetaTypes();

    QString mode, song;
    qint64 playMs = 10000, settleMs = 1000, timeoutMs = 60000;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if ((arg == QLatin1String("--stall") || arg == QLatin1String("--cpu") || arg == QLatin1String("--mpv"))
            && hasValue) {
            mode = arg.mid(2);
            song = args.at(++i);
        } else if (arg == QLatin1String("--play-ms") && hasValue) {
            playMs = args.at(++i).toLongLong();
        } else if (arg == QLatin1String("--settle-ms") && hasValue) {
            settleMs = args.at(++i).toLongLong();
        } else if (arg == QLatin1String("--trace-ms") && hasValue) {
            app.traceNs = qint64(args.at(++i).toDouble() * 1e6);
        }
    }
    if (mode.isEmpty()) {
        std::fprintf(stderr, "usage: quenlark_bench_music (--stall|--cpu|--mpv) SONG [--play-ms N] [--settle-ms N] "
                             "[--trace-ms N]\n");
        return 2;
    }

    if (mode == QLatin1String("mpv")) {
        QProcess mpv;
        mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mpv.start(QStringLiteral("mpv"), {QStringLiteral("--no-config"), QStringLiteral("--really-quiet"),
                                          QStringLiteral("--no-video"), QStringLiteral("--ao=null"),
                                          QStringLiteral("--loop-file=inf"), song});
        if (!mpv.waitForStarted(10000))
            return 1;
        waitMs(settleMs);
        const double before = childCpuSeconds(mpv.processId());
        waitMs(playMs);
        const double after = childCpuSeconds(mpv.processId());
        mpv.kill();
        mpv.waitForFinished(5000);
        if (before < 0 || after < 0)
            return 1;
        std::printf("mpv_cpu_s=%.3f mpv_cpu_percent=%.1f\n", after - before, (after - before) * 100000.0 / double(playMs));
        return 0;
    }

    MainWindow window(false);
    auto *video = window.findChild<MpvWidget *>();
    MpvCore *core = video ? video->core() : nullptr;
    if (!core)
        return 2;
    bool playing = false;
    QObject::connect(core, &MpvCore::positionChanged, [&](double seconds) {
        if (seconds > 0.05)
            playing = true;
    });
    const auto waitUntil = [&](const std::function<bool()> &done, qint64 limitMs) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < limitMs)
            waitMs(10);
        return done();
    };

    bench::StallMeter meter;
    if (mode == QLatin1String("stall")) {
        window.show();
        if (!waitUntil([&] { return video->isMpvReady(); }, timeoutMs))
            return 1;
        meter.start();
        window.openFiles({song});
        if (!waitUntil([&] { return playing; }, timeoutMs))
            return 1;
        waitMs(playMs);
        meter.stop();
        std::printf("stall_max_ms=%.1f stall_gui_cpu_ms=%.1f gui_cpu_max_between_ticks_ms=%.1f\n", meter.worstMs(),
                    meter.worstCpuMs(), meter.worstCpuAnyMs());
        window.close();
        return 0;
    }

    // CPU: 1280x800, music mode, lyrics page open.
    window.resize(1280, 800);
    window.show();
    if (!waitUntil([&] { return video->isMpvReady(); }, timeoutMs))
        return 1;
    window.openFiles({song});
    if (!waitUntil([&] { return playing; }, timeoutMs))
        return 1;
    auto *music = window.findChild<MusicWidget *>();
    if (!music)
        return 1;
    music->onRightPanelToggle(0);
    waitMs(settleMs);

    app.counting = true;
    const double playStart = bench::processCpuSeconds();
    const qint64 playGuiStart = bench::threadCpuNs();
    waitMs(playMs);
    const double playCpu = bench::processCpuSeconds() - playStart;
    // The GUI thread's own share: the views' work, apart from decoding and output.
    const double playGuiCpu = double(bench::threadCpuNs() - playGuiStart) / 1e9;
    app.counting = false;
    std::string paintList;
    for (const auto &[name, count] : app.paints) {
        if (count * 1000 / playMs < 1)
            continue;
        char rate[32];
        std::snprintf(rate, sizeof rate, ":%.1f", double(count) * 1000.0 / double(playMs));
        paintList += (paintList.empty() ? "" : ",") + name + rate;
    }

    core->pause();
    waitMs(settleMs);
    const double pausedStart = bench::processCpuSeconds();
    waitMs(playMs);
    const double pausedCpu = bench::processCpuSeconds() - pausedStart;
    std::printf("play_cpu_s=%.3f play_cpu_percent=%.1f play_gui_cpu_percent=%.2f paused_cpu_s=%.3f "
                "paused_cpu_percent=%.1f paints_per_s=%s\n",
                playCpu, playCpu * 100000.0 / double(playMs), playGuiCpu * 100000.0 / double(playMs), pausedCpu,
                pausedCpu * 100000.0 / double(playMs),
                paintList.empty() ? "none" : paintList.c_str());
    window.close();
    return 0;
}
