// Speed of the media library page with 10,000 files.
//
// Builds the real page over a generated tree of nested folders (empty files:
// the scan goes by name) plus a few files with covers and tags, shows it and
// measures:
//   - scan: page construction to the filled lists (files per second), and the
//     GUI thread's longest stall meanwhile (how late a 1 ms timer fires);
//   - search: one search text on the 10,000-row music tab, from setting the
//     text to the refilled and repainted list (median and worst);
//   - thumbnails: list fill to the 50 files with covers (spread among the
//     10,000 in directory order) showing them;
//   - tagging: a run with the real ffprobe: the click to the run's start (the
//     untagged files read from the library), then the time per file over the
//     files the page counted done (the count moves on by several at a
//     collection), and the GUI thread's longest stall meanwhile.
// Each stall comes with the GUI thread's most CPU time between two ticks of
// the 1 ms timer: the page's own longest piece of work.
// Output: one line of key=value pairs (milliseconds unless named otherwise).
// Usage: quenlark_bench_library [--files 10000] [--tagged 20]
#include "StallMeter.h"
#include "sources/MediaLibraryWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QWindow>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int CoveredFiles = 50;

bool runFor(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool ffmpeg(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-loglevel", "error", "-y"} + args);
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

template <typename T>
T *part(QWidget *page, const char *name)
{
    return page->findChild<T *>(QLatin1String(name));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quenlark"));
    QCoreApplication::setApplicationName(QStringLiteral("Quenlark"));
    int files = 10000;
    int tagged = 20;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--files"))
            files = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--tagged"))
            tagged = args.at(i + 1).toInt();
    }

    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("library"));
    // Files with covers and tags, spread by the directory order among the
    // others: the thumbnails are timed on them.
    const QString picture = root.filePath(QStringLiteral("cover.png"));
    const QString covered = root.filePath(QStringLiteral("covered.mp3"));
    if (!ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=300x300", "-frames:v", "1", picture})
        || !ffmpeg({"-f", "lavfi", "-i", "sine=duration=0.2", "-i", picture, "-map", "0:a", "-map", "1",
                    "-c:a", "libmp3lame", "-c:v", "copy", "-disposition:v", "attached_pic", "-metadata",
                    "genre=Pop", "-metadata", "TBPM=120", covered})) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    int made = 0;
    for (int a = 0; made < files; ++a) {
        for (int b = 0; b < 10 && made < files; ++b) {
            const QString dir = QStringLiteral("%1/a%2/b%3").arg(folder).arg(a, 3, 10, QLatin1Char('0')).arg(b);
            QDir().mkpath(dir);
            for (int c = 0; c < 10 && made < files; ++c, ++made) {
                const QString name = made < CoveredFiles ? QStringLiteral("cover") : QStringLiteral("track");
                const QString path =
                    QStringLiteral("%1/%2 %3.mp3").arg(dir, name).arg(made, 5, 10, QLatin1Char('0'));
                if (made < CoveredFiles)
                    QFile::copy(covered, path);
                else
                    QFile(path).open(QIODevice::WriteOnly);
            }
        }
    }
    QSettings(QStringLiteral("Quenlark"), QStringLiteral("QuenlarkPlayer"))
        .setValue(QStringLiteral("library/folders"), QStringList{folder});

    // The scan runs from the page's construction; the stall meter starts once
    // the page is built, shown and painted, so the one-off cost of the first
    // window of the process (fonts, style, first paint) does not count as the
    // scan's. A user adding a folder has the page on screen already.
    QElapsedTimer clock;
    clock.start();
    MediaLibraryWidget page;
    page.resize(1000, 800);
    page.show();
    while (!page.windowHandle() || !page.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    bench::StallMeter stall;
    stall.start();
    auto *status = part<QLabel>(&page, "libraryStatus");
    if (!status->text().startsWith(QStringLiteral("스캔 중")))
        std::fprintf(stderr, "[bench] the scan ended before the page was on screen: its stall is not measured\n");
    if (!runFor([status] { return status->text().startsWith(QStringLiteral("비디오")); }, 600000)) {
        std::fprintf(stderr, "scan did not finish\n");
        return 1;
    }
    const double scanMs = clock.nsecsElapsed() / 1e6;
    // The lists fill in over the turns after the scan's end: still the scan's.
    auto *music = part<QListWidget>(&page, "libraryMusicList");
    if (!runFor([music, files] { return music->count() == files; }, 600000)) {
        std::fprintf(stderr, "the music list did not fill\n");
        return 1;
    }
    stall.stop();
    const double scanStall = stall.worstMs();
    const double scanStallCpu = stall.worstCpuAnyMs();
    part<QTabWidget>(&page, "libraryTabs")->setCurrentIndex(1);

    // Thumbnails: the lists are filled, a load is queued for every one of the
    // 10,000 music items, and the covered files are among them in directory
    // order. Timed until all of theirs are in: no better than 50 visible ones.
    clock.start();
    const QImage generic = QIcon(QStringLiteral(":/icons/audio_file.svg")).pixmap(40, 40).toImage();
    const QList<QListWidgetItem *> coverItems =
        music->findItems(QStringLiteral("cover"), Qt::MatchStartsWith);
    const bool covers = runFor(
        [&coverItems, &generic] {
            return std::all_of(coverItems.begin(), coverItems.end(), [&generic](QListWidgetItem *item) {
                return item->icon().pixmap(40, 40).toImage() != generic;
            });
        },
        60000);
    const double thumbsMs = covers ? clock.nsecsElapsed() / 1e6 : -1;

    // Search keystrokes over the 10,000 rows.
    auto *search = part<QLineEdit>(&page, "librarySearch");
    std::vector<double> searches;
    const QStringList texts{"1", "12", "123", "", "track", "9", ""};
    for (const QString &text : texts) {
        clock.start();
        search->setText(text);
        music->repaint();
        searches.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::vector<double> sorted = searches;
    std::sort(sorted.begin(), sorted.end());

    // Tagging: the run goes over every untagged music file in scan order; it
    // is timed over its first `tagged` files or more (one ffprobe start each)
    // and then stopped with the page's stop button. The time per file counts
    // from the run's start ("... 0/N") to the count the page last showed, and
    // is divided by that count: the probes run side by side and the page
    // takes their results in every 100 ms, so the count jumps.
    auto *analyze = part<QPushButton>(&page, "libraryAnalyze");
    auto *stop = part<QPushButton>(&page, "libraryAnalyzeStop");
    stall.start();
    clock.start();
    analyze->click();
    // The probes run side by side: the count moves on by several at a time.
    const QRegularExpression count(QStringLiteral("^AI 분석 중\\.\\.\\. (\\d+)/"));
    double tagStartMs = -1;
    int counted = 0;
    const bool taggedOk = runFor(
        [&] {
            const QRegularExpressionMatch match = count.match(status->text());
            if (!match.hasMatch())
                return false;
            if (tagStartMs < 0)
                tagStartMs = clock.nsecsElapsed() / 1e6;
            counted = match.captured(1).toInt();
            return counted >= tagged;
        },
        600000);
    const double tagMs = clock.nsecsElapsed() / 1e6;
    stop->click();
    stall.stop();
    const double tagStall = stall.worstMs();
    const double tagStallCpu = stall.worstCpuAnyMs();

    std::printf("files=%d scan_ms=%.1f scan_files_per_s=%.0f scan_stall_max_ms=%.1f search_median_ms=%.1f "
                "search_max_ms=%.1f thumbs_covered_ms=%.1f tag_files=%d tag_start_ms=%.1f tag_per_file_ms=%.1f "
                "tag_stall_max_ms=%.1f scan_gui_cpu_max_ms=%.1f tag_gui_cpu_max_ms=%.1f\n",
                files, scanMs, files / (scanMs / 1000.0), scanStall, sorted.at(sorted.size() / 2), sorted.back(),
                thumbsMs, taggedOk ? counted : 0, tagStartMs,
                taggedOk && counted > 0 ? (tagMs - tagStartMs) / counted : std::nan(""), tagStall, scanStallCpu,
                tagStallCpu);
    return 0;
}
