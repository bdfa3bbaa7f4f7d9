// How long the desktop's media controls keep the GUI thread from serving
// events, on the session bus the bench runs in.
//
// Attaches the controls as the main window does, then for --window-ms feeds
// them what playback sends (positions at 60 Hz, a new track with a cover
// every 250 ms, status changes) while a client on another thread reads all
// properties and presses PlayPause as fast as the player answers. A 1 ms
// precise timer on the GUI thread records how late each tick arrives; the
// longest gap less the interval is the longest stall. On a loaded machine
// that gap also holds time the thread was merely not scheduled, so the GUI
// thread's CPU time per delivered event is recorded too: the longest is the
// most work one event (a call, a cover, a position) cost the thread.
//
// Output: one line of key=value pairs. Exit code 1 when the controls could
// not be attached.
//
// Usage: quenlark_bench_mpris [--window-ms 5000] [--cover-px 1500]
#include "app/AppIdentitySetup.h"
#include "online/SMTCManager.h"
#include "platform/MprisService.h"
#include "platform/TimerResolution.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Records the GUI thread's CPU time per top-level event delivery.
class ProbeApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool measuring = false;
    qint64 longestEventCpuNs = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!measuring || depth_ > 0)
            return QApplication::notify(receiver, event);
        ++depth_;
        const qint64 start = threadCpuNs();
        const bool result = QApplication::notify(receiver, event);
        longestEventCpuNs = std::max(longestEventCpuNs, threadCpuNs() - start);
        --depth_;
        return result;
    }

private:
    int depth_ = 0;
};

// Reads and presses from its own connection; blocking calls are fine here,
// off the GUI thread.
class BusClient : public QThread
{
public:
    explicit BusClient(QString service)
        : service_(std::move(service))
    {
    }
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};

protected:
    void run() override
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bench-client"));
        const QString path = MprisService::objectPath();
        int n = 0;
        while (!stop) {
            QDBusMessage call = (++n % 4)
                ? QDBusMessage::createMethodCall(service_, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                 QStringLiteral("GetAll"))
                      << MprisService::playerInterface()
                : QDBusMessage::createMethodCall(service_, path, MprisService::playerInterface(),
                                                 QStringLiteral("PlayPause"));
            if (bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage)
                ++answered;
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("bench-client"));
    }

private:
    QString service_;
};

QPixmap cover(int side, int n)
{
    QPixmap pixmap(side, side);
    pixmap.fill(QColor::fromHsv((n * 47) % 360, 200, 220));
    QPainter painter(&pixmap);
    for (int i = 0; i < 40; ++i)
        painter.drawEllipse((i * 37 + n * 11) % side, (i * 53) % side, side / 5, side / 7);
    return pixmap;
}

} // namespace

int main(int argc, char *argv[])
{
    TimerResolution timerResolution(1);
    ProbeApplication app(argc, argv);
    AppIdentitySetup::apply();

    qint64 windowMs = 5000;
    int coverPx = 1500;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--window-ms"))
            windowMs = args.at(++i).toLongLong();
        else if (args.at(i) == QLatin1String("--cover-px"))
            coverPx = args.at(++i).toInt();
    }

    // Covers are made before measuring: painting them is not the controls' work.
    std::vector<QPixmap> covers;
    for (int n = 0; n < 4; ++n)
        covers.push_back(cover(coverPx, n));

    QDBusConnection::sessionBus(); // the main window holds it before attaching
    SMTCManager controls;
    QElapsedTimer clock;
    clock.start();
    if (!controls.initialize(WId(1))) {
        std::fprintf(stderr, "mpris: the controls could not be attached\n");
        return 1;
    }
    const double initializeMs = double(clock.nsecsElapsed()) / 1e6;

    BusClient client(controls.serviceName());
    int published = 0;
    double position = 0;
    int track = 0;
    QTimer playback;
    playback.setInterval(16);
    QObject::connect(&playback, &QTimer::timeout, [&] {
        position += 0.016;
        controls.updateTimeline(position, 300.0);
    });
    QTimer tracks;
    tracks.setInterval(250);
    QObject::connect(&tracks, &QTimer::timeout, [&] {
        ++track;
        controls.updateMetadata(QStringLiteral("곡 %1").arg(track), QStringLiteral("가수"), QStringLiteral("앨범"),
                                covers[size_t(track) % covers.size()]);
        controls.setPlaying(track % 3 != 0);
        ++published;
    });

    std::vector<qint64> gapsNs;
    qint64 lastTick = -1;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick >= 0)
            gapsNs.push_back(now - lastTick);
        lastTick = now;
    });

    QTimer::singleShot(0, [&] {
        clock.restart();
        app.measuring = true;
        client.start();
        playback.start();
        tracks.start();
        probe.start();
    });
    QTimer::singleShot(int(windowMs), [&] {
        app.measuring = false;
        probe.stop();
        playback.stop();
        tracks.stop();
        client.stop = true;
        app.quit();
    });
    app.exec();
    client.wait();

    std::sort(gapsNs.begin(), gapsNs.end());
    const auto stallMs = [](qint64 gapNs) { return std::max(0.0, double(gapNs) / 1e6 - 1.0); };
    const double maxMs = gapsNs.empty() ? -1 : stallMs(gapsNs.back());
    const double p99Ms = gapsNs.empty() ? -1 : stallMs(gapsNs[std::min(gapsNs.size() - 1, gapsNs.size() * 99 / 100)]);
    const auto over16 = std::count_if(gapsNs.begin(), gapsNs.end(), [&](qint64 g) { return stallMs(g) > 16.0; });
    std::printf("initialize_ms=%.2f event_cpu_max_ms=%.2f stall_max_ms=%.2f stall_p99_ms=%.2f stalls_over_16ms=%ld "
                "calls_answered=%d tracks=%d\n",
                initializeMs, double(app.longestEventCpuNs) / 1e6, maxMs, p99Ms, long(over16),
                client.answered.load(), published);
    return 0;
}
