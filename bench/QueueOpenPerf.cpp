// Opening a queue of thousands of songs in the real main window: the songs
// given as files (as `quenlark DIR/*.mp3` gives them) or as one list (an M3U,
// or a PLS).
//
// From the open request on it times: the first song's name in the window
// title (libmpv has loaded it), its own format on the music view's badges
// (its music information read), and libmpv's playlist holding every entry;
// with the GUI thread's longest stall meanwhile and how often libmpv's event
// queue overflowed (events lost: "Too many events queued" in libmpv's log,
// and the engine's own notice of the overflow).
//
// Output: one line of key=value pairs (milliseconds; -1 for what did not
// happen within --limit-ms): way (files, m3u or pls), entries, title_ms,
// badges_ms, playlist_ms, stall_max_ms, stall_gui_cpu_ms, overflows.
//
// Usage: quenlark_bench_queue [--list] [--limit-ms 120000] LIST.m3u|LIST.pls
// (--list opens the list itself; without it, the files it names; --m3u is
// the same as --list)
#include "RunUntil.h"
#include "StallMeter.h"
#include "app/AppIdentitySetup.h"
#include "app/MainWindow.h"
#include "engine/EngineMetaTypes.h"
#include "engine/MpvCore.h"
#include "engine/OpenGlDefaults.h"
#include "music/MusicWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

int overflows = 0;
QtMessageHandler forwarded = nullptr;

void countingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("Too many events queued"))
        || message.contains(QStringLiteral("이벤트 대기열이 넘쳐")))
        ++overflows;
    if (forwarded && type != QtDebugMsg && type != QtInfoMsg)
        forwarded(type, context, message);
}

// The files a list names, in order: an M3U's lines, or a PLS's "FileN="
// lines (written in the order of N).
QStringList filesOf(const QString &list)
{
    QFile file(list);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const bool pls = list.endsWith(QLatin1String(".pls"), Qt::CaseInsensitive);
    QStringList files;
    for (QByteArray line : file.readAll().split('\n')) {
        line = line.trimmed();
        if (pls) {
            const qsizetype equals = line.indexOf('=');
            if (line.startsWith("File") && equals > 4)
                files << QString::fromUtf8(line.mid(equals + 1));
        } else if (!line.isEmpty() && !line.startsWith('#')) {
            files << QString::fromUtf8(line);
        }
    }
    return files;
}

} // namespace

int main(int argc, char **argv)
{
    configureSharedOpenGl();
    QApplication app(argc, argv);
    AppIdentitySetup::apply();
    registerEngineMetaTypes();
    bool asList = false;
    int limitMs = 120000;
    QString list;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--list") || args.at(i) == QLatin1String("--m3u"))
            asList = true;
        else if (args.at(i) == QLatin1String("--limit-ms") && i + 1 < args.size())
            limitMs = args.at(++i).toInt();
        else
            list = args.at(i);
    }
    const QStringList files = filesOf(list);
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: quenlark_bench_queue [--list] [--limit-ms MS] LIST.m3u|LIST.pls\n");
        return 2;
    }
    const QString first = files.first();
    const QString firstName = QFileInfo(first).completeBaseName();
    forwarded = qInstallMessageHandler(countingHandler);

    MainWindow window(false);
    window.resize(1280, 800);
    window.show();
    MpvCore *core = window.engine();
    if (!bench::runUntil([core] { return core->isInitialized(); }, 60000)) {
        std::fprintf(stderr, "the engine did not start\n");
        return 1;
    }
    bench::runUntil([] { return false; }, 1000); // the window's own start-up steps done

    qint64 titleMs = -1;
    qint64 badgesMs = -1;
    qint64 playlistMs = -1;
    qint64 count = 0;
    bool asking = false;
    QElapsedTimer clock;
    bench::StallMeter stalls;
    overflows = 0;
    stalls.start();
    clock.start();
    QStringList blocking;
    MpvCore::setBlockingCallHookForTesting([&blocking, &clock](const char *name) {
        blocking << QStringLiteral("%1@%2").arg(QString::fromUtf8(name)).arg(clock.elapsed());
    });
    window.openFiles(asList ? QStringList{list} : files);
    bench::runUntil(
        [&] {
            if (titleMs < 0 && window.windowTitle().contains(firstName))
                titleMs = clock.elapsed();
            auto *music = window.findChild<MusicWidget *>();
            if (badgesMs < 0 && music && music->trackInfo().filePath == first)
                badgesMs = clock.elapsed();
            // Asked without waiting, one request at a time: a read that
            // waited would be counted as a stall of the window.
            if (playlistMs < 0 && !asking) {
                asking = true;
                core->propertyAsync(QStringLiteral("playlist-count"), [&](const QVariant &value) {
                    asking = false;
                    count = value.toLongLong();
                    if (playlistMs < 0 && count >= files.size())
                        playlistMs = clock.elapsed();
                });
            }
            return titleMs >= 0 && badgesMs >= 0 && playlistMs >= 0;
        },
        limitMs);
    stalls.stop();
    // Where to cut a profile taken with `perf record -k CLOCK_MONOTONIC`.
    std::fprintf(stderr, "[bench] blocking calls: %s\n", qPrintable(blocking.join(QLatin1Char(' '))));
    std::fprintf(stderr, "[bench] longest stall ended at monotonic %.6f s\n", stalls.worstEndSeconds());
    std::printf("way=%s entries=%lld title_ms=%lld badges_ms=%lld playlist_ms=%lld stall_max_ms=%.1f "
                "stall_gui_cpu_ms=%.1f overflows=%d\n",
                asList ? qPrintable(QFileInfo(list).suffix().toLower()) : "files", static_cast<long long>(files.size()), static_cast<long long>(titleMs),
                static_cast<long long>(badgesMs), static_cast<long long>(playlistMs), stalls.worstMs(),
                stalls.worstCpuMs(), overflows);
    std::fflush(stdout);
    // Still waiting for answers: leave without running their callbacks.
    std::_Exit(0);
}
