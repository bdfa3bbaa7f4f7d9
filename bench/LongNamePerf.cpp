// Plays a file whose address is 17 MB long in the real main window (a
// loopback HTTP server answers any request with the clip), between two plays
// of the clip itself, and prints:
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
#include <QTcpServer>
#include <QTcpSocket>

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

// Answers every request with the whole clip (no ranges).
void serve(QTcpServer &server, const QByteArray &body)
{
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, body] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            auto *head = new QByteArray;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, head] {
                delete head;
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, head, body] {
                if (head->endsWith("\r\n\r\n"))
                    return;
                head->append(socket->readAll());
                // Only the end of the head is kept: a request line may be long.
                if (head->size() > 8)
                    *head = head->right(8);
                if (!head->endsWith("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
                socket->write(body);
                socket->disconnectFromHost();
            });
        }
    });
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
    QFile file(clip);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(clip));
        return 1;
    }
    QTcpServer server;
    serve(server, file.readAll());
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "no loopback port\n");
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
        const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort())
                                + QString(17 * 1024 * 1024, QLatin1Char('n')) + QStringLiteral(".mp4");
        stall.start();
        if (!openAndPlay(window, address, 3000)) {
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
