// Speed of the music catalogue page with a 5,000-song catalogue.
//
// Builds the real page (no network: the catalogue is handed in as a reply
// body), shows it at 1280 x 800 and measures on the GUI thread:
//   - parse: reading the JSON body into song records (the page does this on
//     a pool thread);
//   - list: showing the read catalogue on the GUI thread (chips, filter,
//     refill) plus the first paint of the page;
//   - keystroke: one typed character in the search field, from the key event
//     to the repainted page;
//   - scroll frame: one wheel step of the list, from the scroll to the
//     repainted list.
// Every row has a cover in the painter's cache, so rows paint their worst case.
//
// Output: one line of key=value pairs (milliseconds; "cpu" figures are the
// GUI thread's CPU time, the others wall time).
// Usage: quenlark_bench_catalogue [--songs 5000] [--runs 5]
#include "music/OriginalsWidget.h"
#include "music/SongItemDelegate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QScrollBar>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace {

QByteArray makeCatalogue(int n)
{
    const QStringList genres = OriginalsWidget::KnownGenres;
    const QStringList situations = OriginalsWidget::SituationLabels;
    const QStringList words{QStringLiteral("바람"), QStringLiteral("새벽"), QStringLiteral("Blue"),
                            QStringLiteral("기억"), QStringLiteral("Summer"), QStringLiteral("파도"),
                            QStringLiteral("Night"), QStringLiteral("노을"), QStringLiteral("별빛")};
    const QStringList moods{QStringLiteral("잔잔한 저녁"), QStringLiteral("신나는 여름"),
                            QStringLiteral("몽환적"), QStringLiteral("bright and happy"), QString()};
    QJsonArray songs;
    quint32 seed = 12345;
    const auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % quint32(range));
    };
    for (int i = 0; i < n; ++i) {
        QJsonObject song{
            {"id", QString::number(i)},
            {"title", QStringLiteral("%1의 %2 %3").arg(words.at(next(9)), words.at(next(9))).arg(i)},
            {"artist", i % 7 ? QStringLiteral("아티스트 %1").arg(i % 40) : QString()},
            {"duration", QStringLiteral("%1:%2").arg(2 + next(4)).arg(next(60), 2, 10, QLatin1Char('0'))},
            {"audio_url", QStringLiteral("https://cdn.example/audio/%1.mp3").arg(i)},
            {"youtube_url", QStringLiteral("https://www.youtube.com/watch?v=v%1").arg(i)},
            {"cover", QStringLiteral("covers/%1.jpg").arg(i)},
            {"genres", QJsonArray{genres.at(next(genres.size())), genres.at(next(genres.size()))}},
            {"categories", QStringLiteral("%1, 여성보컬").arg(situations.at(next(situations.size())))},
            {"mood", moods.at(next(moods.size()))},
            {"tags", QJsonArray{situations.at(next(situations.size())), QStringLiteral("tag%1").arg(next(50))}},
        };
        if (i % 3 == 0)
            song.insert("situations", QJsonArray{situations.at(next(situations.size()))});
        songs.append(song);
    }
    return QJsonDocument(songs).toJson(QJsonDocument::Compact);
}

// Wall time, this thread's CPU time and its page faults of each sample: on a
// busy machine the CPU time shows what the page itself costs.
struct Series
{
    std::vector<double> wall, cpu;
    std::vector<long> faults;

    template<typename Work>
    void time(Work work)
    {
        timespec cpuStart{}, cpuEnd{};
        rusage usageStart{}, usageEnd{};
        getrusage(RUSAGE_THREAD, &usageStart);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
        QElapsedTimer timer;
        timer.start();
        work();
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
        getrusage(RUSAGE_THREAD, &usageEnd);
        faults.push_back(usageEnd.ru_minflt - usageStart.ru_minflt);
        cpu.push_back(double(cpuEnd.tv_sec - cpuStart.tv_sec) * 1e3
                      + double(cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e6);
    }
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

double maxOf(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int songs = 5000;
    int runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--songs"))
            songs = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--runs"))
            runs = args.at(i + 1).toInt();
    }

    runs = std::max(runs, 1);
    const QByteArray body = makeCatalogue(songs);
    OriginalsWidget page;
    OriginalsWidget::Timing timing;
    timing.firstFetchDelayMs = 24 * 3600 * 1000; // the catalogue comes from here, not the network
    page.setTiming(timing);
    page.resize(1280, 800);
    page.show();
    QCoreApplication::processEvents();
    auto *list = page.findChild<QListWidget *>(QStringLiteral("originalsSongList"));
    auto *search = page.findChild<QLineEdit *>(QStringLiteral("originalsSearch"));
    QPixmap cover(SongItemDelegate::kCoverSize, SongItemDelegate::kCoverSize);
    cover.fill(QColor(40, 120, 110));
    for (int i = 0; i < songs; ++i)
        page.rowPainter()->setCover(QStringLiteral("covers/%1.jpg").arg(i), cover);

    // Relative addresses resolve against a service the bench never calls.
    const QString base = QStringLiteral("https://service.example");
    // The first load is timed apart: it pays for growing the heap. The page
    // reads on a one-thread pool of its own, and so does the bench, so the
    // first read has the fresh memory of that thread as the page's has.
    QThreadPool parsePool;
    parsePool.setMaxThreadCount(1);
    parsePool.setExpiryTimeout(-1);
    Series parse, listing;
    for (int run = 0; run < runs; ++run) {
        OriginalsWidget::Catalogue read;
        // Timed on the pool thread, so the CPU figure is the reading's own.
        QtConcurrent::run(&parsePool, [&] {
            parse.time([&] { read = OriginalsWidget::parseCatalogue(body, base); });
        }).waitForFinished();
        listing.time([&] {
            page.applyCatalogue(read);
            page.repaint();
        });
        QCoreApplication::processEvents();
    }

    // Typing and deleting a few characters, one key event each.
    Series keys;
    const QString typed = QStringLiteral("바람 b");
    for (int run = 0; run < runs; ++run) {
        for (int i = 0; i < 2 * typed.size(); ++i) {
            const bool typing = i < typed.size();
            QKeyEvent press(QEvent::KeyPress, typing ? 0 : int(Qt::Key_Backspace), Qt::NoModifier,
                            typing ? QString(typed.at(i)) : QString());
            keys.time([&] {
                QCoreApplication::sendEvent(search, &press);
                page.repaint();
            });
            QCoreApplication::processEvents();
        }
    }
    if (list->count() != songs)
        std::fprintf(stderr, "[bench] search did not return to the whole list (%d rows)\n", list->count());

    // Wheel steps down the whole list (three rows a step), then page jumps back up.
    Series frames;
    QScrollBar *bar = list->verticalScrollBar();
    bar->setValue(0);
    const auto frame = [&](int value) {
        frames.time([&] {
            bar->setValue(value);
            list->viewport()->repaint();
        });
    };
    for (int value = 0; value <= bar->maximum(); value += 3 * SongItemDelegate::kRowHeight)
        frame(value);
    for (int value = bar->maximum(); value > 0; value -= bar->pageStep())
        frame(value);

    std::printf("parse_first_cpu_ms=%.1f parse_cpu_ms=%.1f ", parse.cpu.front(), median(parse.cpu));
    // Fresh memory is what a first load mostly pays for: the page faults of
    // each run, on the thread that did the work.
    std::printf("parse_first_faults=%ld list_first_faults=%ld ", parse.faults.front(), listing.faults.front());
    for (size_t i = 0; i < parse.cpu.size(); ++i)
        std::fprintf(stderr, "[bench] run %zu: parse %.1f ms (CPU %.1f, %ld page faults), list %.1f ms (CPU %.1f, %ld page faults)\n",
                     i, parse.wall[i], parse.cpu[i], parse.faults[i], listing.wall[i], listing.cpu[i],
                     listing.faults[i]);
    std::printf("songs=%d parse_first_ms=%.1f parse_ms=%.1f list_first_ms=%.1f list_ms=%.1f "
                "list_first_cpu_ms=%.1f list_cpu_ms=%.1f keystroke_ms=%.1f keystroke_max_ms=%.1f "
                "keystroke_max_cpu_ms=%.1f scroll_frames=%zu scroll_frame_ms=%.2f "
                "scroll_frame_p99_ms=%.2f scroll_frame_max_ms=%.2f scroll_frame_max_cpu_ms=%.2f\n",
                songs, parse.wall.front(), median(parse.wall), listing.wall.front(),
                median(listing.wall), listing.cpu.front(), median(listing.cpu), median(keys.wall),
                maxOf(keys.wall), maxOf(keys.cpu), frames.wall.size(), median(frames.wall),
                percentile(frames.wall, 0.99), maxOf(frames.wall), maxOf(frames.cpu));
    return 0;
}
