// Figures of the network page, measured around the real page: a WebDAV
// listing of 1,000 entries (a canned multistatus reply from a one-shot HTTP
// responder on 127.0.0.1, on its own thread of this process) parsed and listed
// once the page has been painted, and a Chromecast
// search of a whole /24 (127.0.0.x: the loopback device answers every address,
// nothing listens on the receiver port, so each probe is refused), each with
// the GUI thread's longest stall. A benchmark: it prints figures and never
// fails.
// With --webdav-files N it measures only a folder of N media files instead
// (half films, half songs, named and typed as a server lists them; with
// --compact only their addresses and names, the shape of a listing of
// hundreds of thousands): per run the GUI thread's longest stall from the
// click to the filled list painted, the time to the list, and the
// process's resident memory before, at its peak and after.
//
// Output: key=value lines.
#include "RunUntil.h"
#include "StallMeter.h"
#include "sources/NetworkBrowserWidget.h"
#include "sources/WebDavListing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <cstdio>

namespace {

using bench::runUntil;

QByteArray multistatus(int entries)
{
    QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:multistatus xmlns:d=\"DAV:\">"
                      "<d:response><d:href>/dav/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>"
                      "</d:resourcetype></d:prop></d:propstat></d:response>";
    for (int i = 0; i < entries; ++i) {
        body += "<d:response><d:href>/dav/Film%20" + QByteArray::number(i)
            + ".mkv</d:href><d:propstat><d:prop><d:displayname>Film " + QByteArray::number(i)
            + ".mkv</d:displayname><d:getcontenttype>video/x-matroska</d:getcontenttype>"
              "<d:getcontentlength>123456789</d:getcontentlength></d:prop></d:propstat></d:response>";
    }
    return body + "</d:multistatus>";
}

// A folder of `files` media files: even ones films, odd ones songs.
QByteArray largeMultistatus(int files, bool compact)
{
    QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:multistatus xmlns:d=\"DAV:\">"
                      "<d:response><d:href>/dav/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>"
                      "</d:resourcetype></d:prop></d:propstat></d:response>";
    body.reserve(qsizetype(files) * (compact ? 120 : 240));
    for (int i = 0; i < files; ++i) {
        const QByteArray n = QByteArray::number(i);
        const bool film = i % 2 == 0;
        const QByteArray suffix = film ? ".mkv" : ".mp3";
        if (compact) { // about 115 bytes a file, as in a 60 MB listing of 520,000
            body += "<d:response><d:href>/dav/" + n + suffix + "</d:href><d:prop><d:displayname>" + n + suffix
                + "</d:displayname></d:prop></d:response>";
            continue;
        }
        body += "<d:response><d:href>/dav/" + QByteArray(film ? "Film%20" : "Song%20") + n + suffix
            + "</d:href><d:propstat><d:prop><d:displayname>" + (film ? "Film " : "Song ") + n + suffix
            + "</d:displayname><d:getcontenttype>" + (film ? "video/x-matroska" : "audio/mpeg")
            + "</d:getcontenttype><d:getcontentlength>123456789</d:getcontentlength>"
              "<d:getlastmodified>Tue, 15 Dec 2026 12:00:00 GMT</d:getlastmodified></d:prop></d:propstat></d:response>";
    }
    return body + "</d:multistatus>";
}

// A line of /proc/self/status, in MiB.
double statusMiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Answers every connection with the same 207 reply once the request is in.
class OneReplyServer : public QTcpServer
{
public:
    explicit OneReplyServer(QByteArray body)
        : body_(std::move(body))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    if (!request_.contains("</D:propfind>"))
                        return;
                    socket->write("HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nContent-Length: "
                                  + QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
                    socket->disconnectFromHost();
                    request_.clear();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    QByteArray body_;
    QByteArray request_;
};

QPushButton *button(QWidget &page, const QString &text)
{
    for (QPushButton *candidate : page.findChildren<QPushButton *>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

} // namespace

// The page in its own window, painted once: its first paint is done before
// anyone can press its buttons.
void showPage(NetworkBrowserWidget &page, QSize size)
{
    page.resize(size);
    page.show();
    runUntil([&] { return page.windowHandle() && page.windowHandle()->isExposed(); }, 10000);
    runUntil([] { return false; }, 200);
}

// Serves `body` from a thread of its own, left running in *thread.
quint16 serveOnItsOwnThread(const QByteArray &body, QThread **thread)
{
    std::atomic<quint16> serverPort{0};
    *thread = QThread::create([&serverPort, body] {
        OneReplyServer server(body);
        serverPort = server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : quint16(1);
        QEventLoop().exec();
    });
    (*thread)->start();
    runUntil([&] { return serverPort != 0; }, 10000);
    return serverPort;
}

int largeListing(int files, bool compact, int runs)
{
    QThread *serverThread = nullptr;
    quint16 port = 0;
    qsizetype bodyBytes = 0;
    {
        const QByteArray body = largeMultistatus(files, compact);
        bodyBytes = body.size();
        port = serveOnItsOwnThread(body, &serverThread);
    }
    NetworkBrowserWidget page(nullptr);
    showPage(page, QSize(1000, 700)); // the tool panel's size
    auto *status = page.findChild<QLabel *>(QStringLiteral("webDavStatusLabel"));
    page.findChild<QLineEdit *>(QStringLiteral("webDavUrlEdit"))->setText(QStringLiteral("http://127.0.0.1:%1/dav/").arg(port));
    std::printf("webdav_files=%d webdav_body_mib=%.1f\n", files, bodyBytes / 1048576.0);
    for (int run = 0; run < runs; ++run) {
        status->clear();
        runUntil([] { return false; }, 200);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        const double before = statusMiB("VmRSS:");
        bench::StallMeter stall;
        stall.start();
        QElapsedTimer clock;
        clock.start();
        button(page, QStringLiteral("🔗  연결"))->click();
        runUntil([&] { return status->text().startsWith(QStringLiteral("파일")) || status->text().contains(QStringLiteral("실패")); },
                 120000);
        const bool done = status->text().startsWith(QStringLiteral("파일"));
        if (!done)
            std::fprintf(stderr, "not listed: %s\n", qPrintable(status->text()));
        const double ms = clock.nsecsElapsed() / 1e6;
        runUntil([] { return false; }, 300); // the filled list's paint, and a scroll to its end
        if (auto *list = page.findChild<QListWidget *>(QStringLiteral("webDavFileList")))
            list->scrollToBottom();
        runUntil([] { return false; }, 300);
        stall.stop();
        std::printf("webdav_large_run=%d listed=%d request_to_list_ms=%.1f stall_max_ms=%.1f stall_cpu_ms=%.1f "
                    "gui_work_max_ms=%.1f rss_before_mib=%.1f rss_peak_mib=%.1f rss_after_mib=%.1f\n",
                    run, done ? 1 : 0, ms, stall.worstMs(), stall.worstCpuMs(), stall.worstCpuAnyMs(), before, statusMiB("VmHWM:"),
                    statusMiB("VmRSS:"));
        std::fflush(stdout);
    }
    serverThread->quit();
    serverThread->wait();
    delete serverThread;
    return 0;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype filesAt = args.indexOf(QStringLiteral("--webdav-files"));
    if (filesAt > 0 && filesAt + 1 < args.size())
        return largeListing(args.at(filesAt + 1).toInt(), args.contains(QStringLiteral("--compact")), 3);
    const int entries = 1000;
    const QByteArray body = multistatus(entries);

    // Parsing alone (the page reads replies on the pool, off the GUI thread).
    QElapsedTimer clock;
    clock.start();
    const qint64 cpu0 = bench::threadCpuNs();
    const auto parsed = WebDavListing::parse(body);
    std::printf("webdav_entries=%lld webdav_parse_ms=%.2f webdav_parse_cpu_ms=%.2f\n", qlonglong(parsed.size()),
                clock.nsecsElapsed() / 1e6, (bench::threadCpuNs() - cpu0) / 1e6);

    // The server runs on a thread of its own, as a real server is elsewhere:
    // building and sending its reply is not the page's GUI-thread work.
    QThread *serverThread = nullptr;
    const quint16 serverPort = serveOnItsOwnThread(body, &serverThread);
    NetworkBrowserWidget page(nullptr);
    showPage(page, QSize(420, 700));
    auto *status = page.findChild<QLabel *>(QStringLiteral("webDavStatusLabel"));
    page.findChild<QLineEdit *>(QStringLiteral("webDavUrlEdit"))
        ->setText(QStringLiteral("http://127.0.0.1:%1/dav/").arg(serverPort));
    const QString listed = QStringLiteral("파일 %1개 발견").arg(entries);
    for (int run = 0; run < 3; ++run) {
        bench::StallMeter stall;
        stall.start();
        clock.restart();
        button(page, QStringLiteral("🔗  연결"))->click();
        const bool done = runUntil([&] { return status->text() == listed; }, 30000);
        const double ms = clock.nsecsElapsed() / 1e6;
        runUntil([] { return false; }, 50); // a repaint of the filled list
        stall.stop();
        std::printf("webdav_run=%d webdav_listed=%d webdav_request_to_list_ms=%.1f webdav_stall_max_ms=%.1f "
                    "webdav_stall_cpu_ms=%.1f\n",
                    run, done ? 1 : 0, ms, stall.worstMs(), stall.worstCpuMs());
        status->clear();
    }

    // The receiver search over 127.0.0.1-254 on a port nothing listens on.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    page.setCastPort(port);
    page.setLocalAddressProvider([] { return QStringLiteral("127.0.0.5"); });
    bench::StallMeter stall;
    stall.start();
    clock.restart();
    button(page, QStringLiteral("크롬캐스트 자동 검색"))->click();
    const double clickMs = clock.nsecsElapsed() / 1e6;
    // The probes go out over the next turns of the event loop; the sweep has
    // ended when every one of them has been answered or refused.
    // Probes go out a few per turn, so they are never all in flight at once:
    // count them as they end.
    int probesDone = 0;
    QObject counting;
    for (QNetworkAccessManager *manager : page.findChildren<QNetworkAccessManager *>())
        QObject::connect(manager, &QNetworkAccessManager::finished, &counting, [&](QNetworkReply *reply) {
            if (reply->url().path() == QLatin1String("/setup/eureka_info"))
                ++probesDone;
        });
    const bool ended = runUntil([&] { return probesDone == 254; }, 20000);
    const double sweepMs = clock.nsecsElapsed() / 1e6;
    stall.stop();
    std::printf("sweep_probes=254 sweep_ended=%d sweep_start_click_ms=%.1f sweep_all_probes_done_ms=%.1f "
                "sweep_stall_max_ms=%.1f sweep_stall_cpu_ms=%.1f\n",
                ended ? 1 : 0, clickMs, sweepMs, stall.worstMs(), stall.worstCpuMs());
    serverThread->quit();
    serverThread->wait();
    delete serverThread;
    return 0;
}
