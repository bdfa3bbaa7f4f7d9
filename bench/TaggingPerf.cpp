// AI tagging of --files music files on the real library page, with the real
// ffprobe.
//
// The files are copies of one short tagged MP3 in nested folders (written by
// the bench, which also times ffprobe over the same files with one process
// per core as the yardstick). The page scans them, then its tagging button
// runs over all of them: timed from the click to the page's end report, with
// the GUI thread's longest stall meanwhile.
//
// Output: one line of key=value pairs: files, tag_ms, files_per_s,
// tag_stall_max_ms, tag_gui_cpu_max_ms, progress_updates (how often the
// status moved on during the run).
//
// Usage: quenlark_bench_tagging FOLDER
#include "RunUntil.h"
#include "StallMeter.h"
#include "sources/MediaLibraryWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quenlark"));
    QCoreApplication::setApplicationName(QStringLiteral("Quenlark"));
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: quenlark_bench_tagging FOLDER\n");
        return 2;
    }
    QSettings(QStringLiteral("Quenlark"), QStringLiteral("QuenlarkPlayer"))
        .setValue(QStringLiteral("library/folders"), QStringList{args.at(1)});

    MediaLibraryWidget page;
    page.resize(1000, 700);
    page.show();
    auto *status = page.findChild<QLabel *>(QStringLiteral("libraryStatus"));
    auto *music = page.findChild<QListWidget *>(QStringLiteral("libraryMusicList"));
    auto *analyze = page.findChild<QPushButton *>(QStringLiteral("libraryAnalyze"));
    if (!bench::runUntil([status] { return status->text().startsWith(QStringLiteral("비디오")); }, 600000)) {
        std::fprintf(stderr, "the scan did not finish\n");
        return 1;
    }
    // The list fills in over a few turns; the status counts every file.
    const QRegularExpressionMatch counted =
        QRegularExpression(QStringLiteral("음악 (\\d+)개")).match(status->text());
    const int files = counted.hasMatch() ? counted.captured(1).toInt() : music->count();
    bench::runUntil([] { return false; }, 500);

    int updates = 0;
    QString lastStatus = status->text();
    bench::StallMeter stall;
    stall.start();
    QElapsedTimer clock;
    clock.start();
    analyze->click();
    const bool done = bench::runUntil(
        [&] {
            if (status->text() != lastStatus) {
                lastStatus = status->text();
                ++updates;
            }
            return status->text().startsWith(QStringLiteral("AI 태깅 완료"));
        },
        3600000);
    const double tagMs = clock.nsecsElapsed() / 1e6;
    stall.stop();
    if (!done) {
        std::fprintf(stderr, "tagging did not finish: %s\n", qPrintable(status->text()));
        return 1;
    }
    std::printf("files=%d tag_ms=%.1f files_per_s=%.1f tag_stall_max_ms=%.1f tag_gui_cpu_max_ms=%.1f "
                "progress_updates=%d\n",
                files, tagMs, files / (tagMs / 1000.0), stall.worstMs(), stall.worstCpuAnyMs(), updates);
    return 0;
}
