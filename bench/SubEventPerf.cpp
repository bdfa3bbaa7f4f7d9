// Plays a video with a subtitle whose one event is MB megabytes long (shown
// from 0.5 s to 15 s) in the real main window, after the bare clip (MB 0: the
// same video without a subtitle, the measure's own floor; "crowd": 2,000
// events of 1,000 characters, all shown at once), and prints:
//   stall_max_ms   the GUI thread's longest stall while the file starts and
//                  plays 4 s with the event on screen
//   rss_before_mb  resident memory while the bare clip played
//   rss_during_mb  resident memory at the end of those 4 s
//   peak_mb        the process's peak resident memory
//   shown_chars    the length of libmpv's "sub-text" (it gives at most 499
//                  characters; 0: no event on screen, -1: no answer)
//   left_off       1 when the window said the file's own track was left off
//                  (and why), 0 when not
//   capped         1 when the run was stopped early: the process grew by
//                  more than kCapMb, or one stall went on for kCapStallMs
//                  (the figures are then those at that moment)
// The subtitle is a file beside the video ("MB", "crowd"), the video's own
// track in a Matroska file ("mkv:MB", "mkv:crowd") or a part of an edit list
// that plays the video with it ("edl:MB"); MB may have a fraction ("19.5").
// Usage: quenlark_bench_subevent CLIP WORK_FOLDER MB|crowd|mkv:MB|mkv:crowd|edl:MB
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
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace {

double statusMb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1.0;
}

// A run that grows this much, or stalls this long at once, is stopped there.
constexpr double kCapMb = 1500.0;
constexpr qint64 kCapStallMs = 60000;

bool writeSubtitle(const QString &path, double megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("1\n00:00:00,500 --> 00:00:15,000\n");
    qint64 left = qint64(megabytes * (1 << 20));
    const QByteArray block(1 << 20, 'x');
    while (left > 0) {
        file.write(block.constData(), std::min<qint64>(left, block.size()));
        left -= block.size();
    }
    file.write("\n\n2\n00:00:16,000 --> 00:00:17,000\nshort two\n");
    return file.error() == QFileDevice::NoError;
}

bool writeCrowd(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < 2000; ++i)
        file.write(QByteArray::number(i + 1) + "\n00:00:00,500 --> 00:00:15,000\n" + QByteArray(1000, char('a' + i % 26))
                   + "\n\n");
    return file.error() == QFileDevice::NoError;
}

// The clip with the subtitle as its own Korean track, the track as it is.
bool writeMatroska(const QString &clip, const QString &subtitle, const QString &out)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), clip,
                  QStringLiteral("-i"), subtitle, QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
                  QStringLiteral("1"), QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-metadata:s:s:0"),
                  QStringLiteral("language=kor"), out});
    return ffmpeg.waitForFinished(600000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// An edit list that plays the clip with the subtitle as a Korean track.
bool writeEditList(const QString &clip, const QString &subtitle, const QString &out)
{
    QFile file(out);
    const auto part = [](const QString &path) {
        const QByteArray name = path.toUtf8();
        return "%" + QByteArray::number(name.size()) + "%" + name;
    };
    return file.open(QIODevice::WriteOnly)
           && file.write("# mpv EDL v0\n" + part(clip) + "\n!new_stream\n!track_meta,lang=ko\n" + part(subtitle) + "\n")
                  > 0;
}

// The GUI thread's stalls as seen from another thread, for a run that must
// be stopped while the GUI thread is held (or the process grows) for good.
struct Watchdog
{
    std::atomic<qint64> lastTickMs{0};
    std::atomic<qint64> worstMs{0};
    std::atomic<bool> done{false};
    QElapsedTimer clock;
    std::thread thread;

    void tick()
    {
        const qint64 now = clock.elapsed();
        worstMs = std::max<qint64>(worstMs, now - lastTickMs);
        lastTickMs = now;
    }
};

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
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: quenlark_bench_subevent CLIP WORK_FOLDER MB|crowd\n");
        return 2;
    }
    const QString clip = args.at(1);
    const QDir work(args.at(2));
    const QString mode = args.at(3);
    const bool matroska = mode.startsWith(QLatin1String("mkv:"));
    const bool editList = mode.startsWith(QLatin1String("edl:"));
    const QString size = mode.mid(matroska || editList ? 4 : 0);
    const bool crowd = size == QLatin1String("crowd");
    const double megabytes = crowd ? 0.0 : size.toDouble();
    const QString video = work.filePath(QStringLiteral("subevent.mp4"));
    QFile::remove(video);
    const QString subtitle = work.filePath(QStringLiteral("subevent.srt"));
    QFile::remove(subtitle);
    if (!QFile::copy(clip, video) || (megabytes > 0 && !writeSubtitle(subtitle, megabytes))
        || (crowd && !writeCrowd(subtitle))) {
        std::fprintf(stderr, "cannot write the files in %s\n", qPrintable(work.path()));
        return 1;
    }
    QString opened = video;
    if (matroska) {
        // The subtitle only inside the file.
        opened = work.filePath(QStringLiteral("own-track.mkv"));
        if (!writeMatroska(video, subtitle, opened) || !QFile::remove(subtitle)) {
            std::fprintf(stderr, "cannot make the Matroska file in %s\n", qPrintable(work.path()));
            return 1;
        }
    } else if (editList) {
        // Named by the list only: nothing beside a video of the list's name.
        const QString named = work.filePath(QStringLiteral("event.srt"));
        QFile::remove(named);
        opened = work.filePath(QStringLiteral("movie.edl"));
        if (!QFile::rename(subtitle, named) || !writeEditList(video, named, opened)) {
            std::fprintf(stderr, "cannot write the edit list in %s\n", qPrintable(work.path()));
            return 1;
        }
    }

    MainWindow window(false);
    window.resize(1280, 800);
    if (!bench::startPlaying(window, clip, 1.0))
        return 1;
    bench::runUntil([] { return false; }, 1000);
    const double before = statusMb("VmRSS");

    bench::StallMeter stall;
    Watchdog watchdog;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&watchdog] { watchdog.tick(); });
    // A stopped run has no figure for the GUI thread's CPU or the text shown.
    const auto reportStopped = [&](double stallMs) {
        std::printf("stall_max_ms=%.1f stall_cpu_ms=n/a rss_before_mb=%.0f rss_during_mb=%.0f peak_mb=%.0f "
                    "shown_chars=n/a capped=1\n",
                    stallMs, before, statusMb("VmRSS"), statusMb("VmHWM"));
        std::fflush(stdout);
    };
    watchdog.clock.start();
    watchdog.thread = std::thread([&] {
        while (!watchdog.done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const qint64 held = watchdog.clock.elapsed() - watchdog.lastTickMs;
            if (statusMb("VmRSS") - before > kCapMb || held > kCapStallMs) {
                // The GUI thread's own figures cannot be read while it is held.
                reportStopped(double(std::max(watchdog.worstMs.load(), held)));
                _exit(0);
            }
        }
    });
    stall.start();
    ticks.start(1);
    bool loaded = false;
    QObject::connect(window.engine(), &MpvCore::fileLoaded, &window, [&loaded] { loaded = true; });
    bool leftOff = false;
    QObject::connect(window.engine(), &MpvCore::errorOccurred, &window, [&leftOff](const QString &message) {
        leftOff = leftOff || message.startsWith(QStringLiteral("자막 트랙 "));
    });
    window.openFiles({opened});
    if (!bench::runUntil([&loaded] { return loaded; }, 120000)) {
        std::fprintf(stderr, "the video did not load\n");
        _exit(1);
    }
    bench::runUntil([] { return false; }, 4000);
    stall.stop();
    ticks.stop();
    int shown = -1;
    const double during = statusMb("VmRSS");
    // A read of the track that takes longer than the measure still tells.
    if (matroska)
        bench::runUntil([&leftOff] { return leftOff; }, 60000);
    window.engine()->propertyAsync(QStringLiteral("sub-text"),
                                   [&shown](const QVariant &text) { shown = int(text.toString().size()); });
    bench::runUntil([&shown] { return shown >= 0; }, 10000);
    watchdog.done = true;
    watchdog.thread.join();
    std::printf("stall_max_ms=%.1f stall_cpu_ms=%.1f rss_before_mb=%.0f rss_during_mb=%.0f peak_mb=%.0f shown_chars=%d "
                "left_off=%d capped=0\n",
                stall.worstMs(), stall.worstCpuMs(), before, during, statusMb("VmHWM"), shown, leftOff ? 1 : 0);
    return 0;
}
