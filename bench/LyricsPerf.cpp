// The lyrics page under load.
//
// 1. Parsing: a 1 MiB LRC text (timed lines, some with two tags, metadata
//    tags), parsed --runs times; the median and worst time of one parse, and
//    the median CPU time of the thread (the figure on a busy machine), with
//    cold memory and with a warm heap.
// 2. Painting: the real page with 500 lines, the current line in the middle,
//    rendered into an image --runs times; the median and worst frame.
// 3. Easing: after a line change the 16 ms scroll timer runs until the list
//    has settled and then stops: the steps it took and whether it stopped.
//
// Output: one line of key=value pairs. Exit code 1 when the page did not
// load its lines or the timer did not stop.
//
// Usage: quenlark_bench_lyrics [--runs 50]
#include "music/LyricsWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <ctime>

namespace {

QString lrcText(qsizetype bytes)
{
    QString text = QStringLiteral("[ti:벤치]\n[ar:가수]\n[al:앨범]\n[offset:0]\n");
    qsizetype utf8 = text.toUtf8().size();
    for (int i = 0;; ++i) {
        const int ms = i * 1730;
        const QString tag = QStringLiteral("[%1:%2.%3]")
                                .arg(ms / 60000, 2, 10, QLatin1Char('0'))
                                .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                                .arg(ms / 10 % 100, 2, 10, QLatin1Char('0'));
        const QString line = (i % 7 == 0 ? tag + tag : tag) + QStringLiteral("가사 줄 %1 with some words\r\n").arg(i);
        utf8 += line.toUtf8().size();
        if (utf8 > bytes)
            return text;
        text += line;
    }
}

// CPU time of this thread in ms: on a busy machine wall time also counts
// the time other processes had the core.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    const int runs = runsAt > 0 ? std::max(1, args.value(runsAt + 1).toInt()) : 50;

    // 1. Parsing.
    const QString text = lrcText(LyricsWidget::MaxSideCarBytes);
    // Cold: every parse gets its memory afresh from the kernel, as the
    // allocator hands freed blocks of this size back (on a virtual machine
    // the page faults cost more than the parse). Warm: the allocator keeps
    // them, as in a process whose heap has been in use a while.
    QList<double> parseMs;
    QList<double> parseCpuMs;
    QList<double> warmMs;
    QList<double> warmCpuMs;
    qsizetype parsedLines = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
            mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
        }
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer clock;
            clock.start();
            const double cpu = threadCpuMs();
            parsedLines = LyricsWidget::parseLrc(text).size();
            (pass ? warmCpuMs : parseCpuMs) << threadCpuMs() - cpu;
            (pass ? warmMs : parseMs) << clock.nsecsElapsed() / 1e6;
        }
    }

    // 2. Painting 500 lines, through the page's own side-car loading.
    QTemporaryDir dir;
    QFile lrc(dir.filePath(QStringLiteral("song.lrc")));
    if (!lrc.open(QIODevice::WriteOnly))
        return 1;
    for (int i = 0; i < 500; ++i)
        lrc.write(QStringLiteral("[%1:%2.00]가사 줄 %3\n")
                      .arg(i / 60, 2, 10, QLatin1Char('0'))
                      .arg(i % 60, 2, 10, QLatin1Char('0'))
                      .arg(i)
                      .toUtf8());
    lrc.close();
    LyricsWidget page;
    page.resize(420, 360);
    page.loadLyrics(QStringLiteral("t"), QString(), dir.filePath(QStringLiteral("song.flac")), 0, QString());
    if (!QTest::qWaitFor([&] { return page.state() == LyricsWidget::LocalFile; }, 30000))
        return 1;
    page.setPosition(250.0);
    QElapsedTimer easing;
    easing.start();
    int steps = 0;
    double last = page.scrollPos();
    const bool settled = QTest::qWaitFor(
        [&] {
            if (page.scrollPos() != last) {
                ++steps;
                last = page.scrollPos();
            }
            return !page.isScrolling();
        },
        30000);
    const double easingMs = easing.nsecsElapsed() / 1e6;

    QImage frame(page.size(), QImage::Format_ARGB32_Premultiplied);
    QList<double> paintMs;
    QList<double> paintCpuMs;
    for (int r = 0; r < runs; ++r) {
        frame.fill(Qt::transparent);
        QElapsedTimer clock;
        clock.start();
        const double cpu = threadCpuMs();
        page.render(&frame);
        paintCpuMs << threadCpuMs() - cpu;
        paintMs << clock.nsecsElapsed() / 1e6;
    }

    std::printf("lrc_bytes=%lld lrc_lines=%lld parse_median_ms=%.2f parse_cpu_median_ms=%.2f parse_max_ms=%.2f "
                "parse_warm_median_ms=%.2f parse_warm_cpu_median_ms=%.2f "
                "paint_lines=%lld paint_median_ms=%.3f paint_cpu_median_ms=%.3f paint_max_ms=%.3f "
                "easing_steps=%d easing_ms=%.0f easing_timer_stopped=%d\n",
                static_cast<long long>(text.toUtf8().size()), static_cast<long long>(parsedLines),
                median(parseMs), median(parseCpuMs), *std::max_element(parseMs.cbegin(), parseMs.cend()),
                median(warmMs), median(warmCpuMs),
                static_cast<long long>(page.lines().size()), median(paintMs), median(paintCpuMs),
                *std::max_element(paintMs.cbegin(), paintMs.cend()), steps, easingMs, settled ? 1 : 0);
    return settled ? 0 : 1;
}
