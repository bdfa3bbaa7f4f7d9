// The cloud page with a 200-file Google Drive listing.
//
// A loopback server of this process answers every listing with 200 files;
// the real page and manager refresh --runs times. For each run: the time
// from the server's last byte of the reply to the list filled and painted
// (the page's slot, then a synchronous paint of the list), and the GUI
// thread's longest stall over the whole refresh (a 1 ms timer's lateness,
// with the GUI thread's own CPU time in it).
//
// Output: one line of key=value pairs. Exit code 1 when a listing did not
// arrive whole.
//
// Usage: quenlark_bench_cloud [--runs 30]
#include "StallMeter.h"

#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "platform/SecretStore.h"
#include "sources/CloudDriveBrowserWidget.h"
#include "sources/CloudDriveManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

QByteArray listingBody(int count)
{
    QJsonArray files;
    for (int i = 0; i < count; ++i) {
        files.append(QJsonObject{{"id", QStringLiteral("1AbCdEfGhIjKlMnOpQrStUvWxYz%1").arg(i)},
                                 {"name", QStringLiteral("영상 파일 %1 - Season %2.mkv").arg(i).arg(i % 9)},
                                 {"mimeType", i % 3 ? QStringLiteral("video/x-matroska") : QStringLiteral("audio/flac")},
                                 {"size", QString::number(qint64(i + 1) * 7340033)}});
    }
    return QJsonDocument(QJsonObject{{"files", files}}).toJson(QJsonDocument::Compact);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    SecretStore::setSecretServiceAllowed(false);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    const int runs = runsAt > 0 ? std::max(1, args.value(runsAt + 1).toInt()) : 30;

    const QByteArray body = listingBody(200);
    QElapsedTimer clock;
    clock.start();
    qint64 replySentNs = 0;
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket, buffer] {
                *buffer += socket->readAll();
                if (!buffer->contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                socket->flush();
                replySentNs = clock.nsecsElapsed();
                socket->disconnectFromHost();
            });
        }
    });

    {
        QSettings account = SettingsStores::account();
        account.clear();
        SettingKeys::CloudGoogleApiUrl.write(account, QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
    }
    {
        SecretStore store;
        QEventLoop loop;
        store.write(SecretStore::GoogleToken, QStringLiteral("bench-token"), &loop, [&](const SecretStore::Result &) {
            loop.quit();
        });
        loop.exec();
    }

    CloudDriveManager manager;
    CloudDriveBrowserWidget page(&manager);
    page.resize(480, 720);
    page.show();
    QListWidget *list = page.fileList(CloudDriveManager::GoogleDrive);
    if (!manager.tokensLoaded()) {
        QEventLoop loop;
        QObject::connect(&manager, &CloudDriveManager::tokensReady, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QList<double> shownMs;
    QList<double> stallMs;
    QList<double> stallCpuMs;
    bool whole = true;
    bench::StallMeter meter;
    for (int run = 0; run < runs; ++run) {
        list->clear();
        QEventLoop loop;
        double shown = -1;
        // Connected after the page's own slot, so it runs once the list is filled.
        auto connection = QObject::connect(&manager, &CloudDriveManager::filesListed, &loop, [&] {
            list->viewport()->repaint();
            shown = double(clock.nsecsElapsed() - replySentNs) / 1e6;
            whole = whole && list->count() == 200;
            // A few more timer ticks after the paint, then the run ends.
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
        });
        QObject::connect(&manager, &CloudDriveManager::error, &loop, [&] {
            whole = false;
            loop.quit();
        });
        meter.start();
        page.onGoogleRefresh();
        loop.exec();
        meter.stop();
        QObject::disconnect(connection);
        if (shown >= 0)
            shownMs << shown;
        stallMs << meter.worstMs();
        stallCpuMs << meter.worstCpuMs();
    }

    std::printf("runs=%d files=%d shown_median_ms=%.2f shown_max_ms=%.2f stall_median_ms=%.2f stall_max_ms=%.2f "
                "stall_cpu_max_ms=%.2f whole=%d\n",
                runs, int(list->count()), median(shownMs),
                shownMs.isEmpty() ? 0.0 : *std::max_element(shownMs.begin(), shownMs.end()), median(stallMs),
                *std::max_element(stallMs.begin(), stallMs.end()),
                *std::max_element(stallCpuMs.begin(), stallCpuMs.end()), whole ? 1 : 0);
    return whole ? 0 : 1;
}
