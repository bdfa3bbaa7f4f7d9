// Plays a video with a subtitle beside it whose one event is MB megabytes
// long (shown from 0.5 s to 15 s) in the real main window, after the bare
// clip (MB 0: the same video without a subtitle, the measure's own floor;
// "crowd": 2,000 events of 1,000 characters, all shown at once), and prints:
//   stall_max_ms   the GUI thread's longest stall while the file starts and
//                  plays 4 s with the event on screen
//   rss_before_mb  resident memory while the bare clip played
//   rss_during_mb  resident memory at the end of those 4 s
//   peak_mb        the process's peak resident memory
//   shown_chars    the length of libmpv's "sub-text" (it gives at most 499
//                  characters; 0: no event on screen, -1: no answer)
// Usage: quenlark_bench_subevent CLIP WORK_FOLDER MB|crowd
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
#include <QFile>

#include <cstdio>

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

bool writeSubtitle(const QString &path, qint64 megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("1\n00:00:00,500 --> 00:00:15,000\n");
    const QByteArray block(1 << 20, 'x');
    for (qint64 i = 0; i < megabytes; ++i)
        file.write(block);
    file.write("\n");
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
    const bool crowd = args.at(3) == QLatin1String("crowd");
    const qint64 megabytes = crowd ? 0 : args.at(3).toLongLong();
    const QString video = work.filePath(QStringLiteral("subevent.mp4"));
    QFile::remove(video);
    const QString subtitle = work.filePath(QStringLiteral("subevent.srt"));
    QFile::remove(subtitle);
    if (!QFile::copy(clip, video) || (megabytes > 0 && !writeSubtitle(subtitle, megabytes))
        || (crowd && !writeCrowd(subtitle))) {
        std::fprintf(stderr, "cannot write the files in %s\n", qPrintable(work.path()));
        return 1;
    }

    MainWindow window(false);
    window.resize(1280, 800);
    if (!bench::startPlaying(window, clip, 1.0))
        return 1;
    bench::runUntil([] { return false; }, 1000);
    const double before = statusMb("VmRSS");

    bench::StallMeter stall;
    stall.start();
    bool loaded = false;
    QObject::connect(window.engine(), &MpvCore::fileLoaded, &window, [&loaded] { loaded = true; });
    window.openFiles({video});
    if (!bench::runUntil([&loaded] { return loaded; }, 120000)) {
        std::fprintf(stderr, "the video did not load\n");
        return 1;
    }
    bench::runUntil([] { return false; }, 4000);
    stall.stop();
    const double during = statusMb("VmRSS");
    int shown = -1;
    window.engine()->propertyAsync(QStringLiteral("sub-text"),
                                   [&shown](const QVariant &text) { shown = int(text.toString().size()); });
    bench::runUntil([&shown] { return shown >= 0; }, 10000);
    std::printf("stall_max_ms=%.1f stall_cpu_ms=%.1f rss_before_mb=%.0f rss_during_mb=%.0f peak_mb=%.0f shown_chars=%d\n",
                stall.worstMs(), stall.worstCpuMs(), before, during, statusMb("VmHWM"), shown);
    return 0;
}
