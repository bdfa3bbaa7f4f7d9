// Figures of the network page, measured around the real page: a WebDAV
// listing of 1,000 entries (a canned multistatus reply from a one-shot HTTP
// responder on 127.0.0.1, on its own thread of this process) parsed and listed
// once the page has been painted, and a Chromecast
// search of a whole /24 (127.0.0.x: the loopback device answers every address,
// nothing listens on the receiver port, so each probe is refused), each with
// the GUI thread's longest stall. A benchmark: it prints figures and never
// fails.
//
// Output: key=value lines.
#include "RunUntil.h"
#include "StallMeter.h"
#include "sources/NetworkBrowserWidget.h"
#include "sources/WebDavListing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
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

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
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
    std::atomic<quint16> serverPort{0};
    QThread *serverThread = QThread::create([&] {
        OneReplyServer server(body);
        serverPort = server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : quint16(1);
        QEventLoop().exec();
    });
    serverThread->start();
    runUntil([&] { return serverPort != 0; }, 10000);
    NetworkBrowserWidget page(nullptr);
    page.resize(420, 700);
    page.show();
    // The page's first paint is done before anyone can press its buttons.
    runUntil([&] { return page.windowHandle() && page.windowHandle()->isExposed(); }, 10000);
    runUntil([] { return false; }, 200);
    auto *status = page.findChild<QLabel *>(QStringLiteral("webDavStatusLabel"));
    page.findChild<QLineEdit *>(QStringLiteral("webDavUrlEdit"))
        ->setText(QStringLiteral("http://127.0.0.1:%1/dav/").arg(serverPort.load()));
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
