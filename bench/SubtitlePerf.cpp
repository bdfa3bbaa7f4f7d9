// Figures of the subtitles, measured around the real classes: the movie hash
// of a sparse 4 GiB file, how full the Papago pieces of a long subtitle are,
// the GUI thread's longest stall while the real search dialog searches,
// downloads and translates, and while the subtitle editor opens and applies
// a 20 MB subtitle and one just within its size limit. A benchmark: it
// prints figures and never fails.
//
// The services are a small HTTP server of this program on 127.0.0.1, running
// on a thread of its own so its work is not counted as the GUI thread's.
//
// Output: key=value lines.
// Usage: quenlark_bench_subtitles WORK_FOLDER
#include "RunUntil.h"
#include "StallMeter.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "online/SubtitleDownloader.h"
#include "platform/SecretStore.h"
#include "tools/SubtitleEditorWidget.h"
#include "web/SubtitleSearchDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <mpv/client.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::runUntil;

// Answers the subtitle, download and translation requests; translation
// echoes the text, so every piece comes back whole.
class ServiceServer : public QObject
{
public:
    void start()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    QByteArray subtitle;

private:
    void onRead(QTcpSocket *socket)
    {
        QByteArray &buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : buffer.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (buffer.size() < end + 4 + length)
            return;
        const QByteArray head = buffer.left(buffer.indexOf('\r'));
        const QByteArray body = buffer.mid(end + 4, length);
        buffers_.remove(socket);
        const QByteArray path = head.split(' ').value(1);
        QByteArray reply;
        QByteArray type = "application/json";
        if (path.startsWith("/api/v1/subtitles")) {
            QJsonArray data;
            for (int i = 0; i < 50; ++i)
                data.append(QJsonObject{
                    {QStringLiteral("attributes"),
                     QJsonObject{{QStringLiteral("language"), i % 2 ? QStringLiteral("en") : QStringLiteral("ko")},
                                 {QStringLiteral("download_count"), 5000 - i},
                                 {QStringLiteral("ratings"), 7.0},
                                 {QStringLiteral("files"),
                                  QJsonArray{QJsonObject{{QStringLiteral("file_id"), 1000 + i},
                                                         {QStringLiteral("file_name"),
                                                          QStringLiteral("Bench.Movie.%1.srt").arg(i)}}}}}}});
            reply = QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact);
        } else if (path.startsWith("/api/v1/download")) {
            reply = QJsonDocument(QJsonObject{{QStringLiteral("link"),
                                               QStringLiteral("http://127.0.0.1:%1/file").arg(port())},
                                              {QStringLiteral("file_name"), QStringLiteral("bench.en.srt")}})
                        .toJson(QJsonDocument::Compact);
        } else if (path.startsWith("/file")) {
            reply = subtitle;
            type = "application/x-subrip";
        } else if (path.startsWith("/v1/papago/n2mt")) {
            QString text;
            for (const QByteArray &pair : body.split('&'))
                if (pair.startsWith("text="))
                    text = QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(5)));
            reply = QJsonDocument(QJsonObject{{QStringLiteral("message"),
                                               QJsonObject{{QStringLiteral("result"),
                                                            QJsonObject{{QStringLiteral("translatedText"), text}}}}}})
                        .toJson(QJsonDocument::Compact);
            ++papagoRequests;
            papagoChars.push_back(int(text.size()));
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: "
                      + QByteArray::number(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> buffers_;

public:
    std::atomic<int> papagoRequests{0};
    std::vector<int> papagoChars; // written on the server thread, read after the run
};

QByteArray longSubtitle(int blocks)
{
    QByteArray text;
    for (int i = 1; i <= blocks; ++i)
        text += QStringLiteral("%1\n00:%2:%3,000 --> 00:%2:%3,900\nThis is line %1 of a long film's dialogue.\n\n")
                    .arg(i)
                    .arg((i / 60) % 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .toUtf8();
    return text;
}

// The editor on a paused 2 s video whose subtitle, `bytes` of SRT, libmpv
// shows: the GUI thread's longest stall while the editor opens it, and while
// "적용" applies it (when the editor took it). Prints KEY_open_stall_ms,
// KEY_opened and KEY_apply_stall_ms.
void benchEditor(const QString &work, const char *key, qint64 bytes)
{
    const QString video = QDir(work).filePath(QStringLiteral("editor.mp4"));
    if (!QFile::exists(video))
        QProcess::execute(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc=size=160x120:rate=10:duration=2"), video});
    const QString name = QStringLiteral("%1.srt").arg(QLatin1String(key));
    const QString subtitle = QDir(work).filePath(name);
    {
        QFile file(subtitle);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const QByteArray block = longSubtitle(1000);
        for (qint64 written = 0; written + block.size() <= bytes; written += block.size())
            file.write(block);
    }
    // No video surface here: libmpv decodes into its null output.
    MpvCore::setPreInitializeHookForTesting([](mpv_handle *h) { mpv_set_option_string(h, "vo", "null"); });
    MpvCore core;
    core.initialize(0);
    core.setProperty(QStringLiteral("keep-open"), QStringLiteral("always"));
    bool loaded = false;
    QObject::connect(&core, &MpvCore::fileLoaded, &core, [&] { loaded = true; });
    core.loadFile(video, false);
    runUntil([&] { return loaded; }, 30000);
    core.setProperty(MpvProperty::Pause, true);
    SubtitleEditorWidget editor(&core);
    editor.show();
    auto *label = editor.findChild<QLabel *>(QStringLiteral("subtitleFileLabel"));
    auto *text = editor.findChild<QPlainTextEdit *>(QStringLiteral("subtitleText"));

    bench::StallMeter meter;
    meter.start();
    core.command({MpvCommand::SubAdd, subtitle, QStringLiteral("select")});
    // The label names the file once the editor has taken it or refused it.
    const bool answered = runUntil([&] { return label->text().contains(name); }, 120000);
    meter.stop();
    const bool opened = answered && !text->document()->isEmpty();
    std::printf("%s_open_stall_ms=%.1f\n%s_open_stall_cpu_ms=%.1f\n%s_opened=%d\n", key, meter.worstMs(), key,
                meter.worstCpuMs(), key, opened ? 1 : 0);
    if (!opened)
        return;
    bool applied = false;
    QObject::connect(&editor, &SubtitleEditorWidget::subtitleReloaded, &editor, [&] { applied = true; });
    meter.start();
    editor.onApplyEdit();
    runUntil([&] { return applied; }, 120000);
    // libmpv loads the applied copy after the signal: the window stays
    // measured until its answer to a property read comes back.
    bool answeredRead = false;
    core.propertyAsync(QString::fromLatin1(MpvProperty::TrackList), [&](const QVariant &) { answeredRead = true; });
    runUntil([&] { return answeredRead; }, 120000);
    meter.stop();
    std::printf("%s_apply_stall_ms=%.1f\n%s_apply_stall_cpu_ms=%.1f\n", key, meter.worstMs(), key, meter.worstCpuMs());
    QFile::remove(subtitle);
}

} // namespace

int main(int argc, char **argv)
{
    // Secrets go to the user-only file: a fresh keyring on the bench's
    // private bus would stop the flow with a password prompt.
    SecretStore::setSecretServiceAllowed(false);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WORK_FOLDER\n", argv[0]);
        return 2;
    }
    const QString work = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(work);

    // 0. The subtitle editor with a 20 MB subtitle and with one at its limit.
    benchEditor(work, "editor_20mb", qint64(20) << 20);
    benchEditor(work, "editor_1mb", SubtitleEditorWidget::kMaxFileBytes);

    // 1. Movie hash of a sparse 4 GiB file: two 64 KiB reads whatever the size.
    const QString big = QDir(work).filePath(QStringLiteral("sparse-4g.mkv"));
    {
        QFile file(big);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.resize(qint64(4) << 30);
    }
    std::vector<double> hashMs;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer clock;
        clock.start();
        const auto hash = SubtitleDownloader::movieHash(big);
        hashMs.push_back(clock.nsecsElapsed() / 1e6);
        if (hash.size != (qint64(4) << 30))
            std::printf("hash_error=size\n");
    }
    std::sort(hashMs.begin(), hashMs.end());
    std::printf("hash_4gib_sparse_median_ms=%.3f\nhash_4gib_sparse_max_ms=%.3f\n", hashMs[hashMs.size() / 2],
                hashMs.back());

    // 2 and 3. The real dialog against the loopback services, Papago chosen.
    QThread serverThread;
    auto *server = new ServiceServer;
    const int blocks = 3000;
    server->subtitle = longSubtitle(blocks);
    server->moveToThread(&serverThread);
    serverThread.start();
    QMetaObject::invokeMethod(server, [server] { server->start(); }, Qt::BlockingQueuedConnection);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server->port());
    {
        QSettings player = SettingsStores::player();
        player.setValue(SettingKeys::OpenSubtitlesUrl.storedName(), base + QStringLiteral("/api/v1"));
        player.setValue(SettingKeys::PapagoUrl.storedName(), base);
        player.setValue(SettingKeys::PapagoClientId.storedName(), QStringLiteral("bench-id"));
        player.sync();
    }
    SecretStore secrets;
    int written = 0;
    secrets.write(SecretStore::OpenSubtitlesApiKey, QStringLiteral("bench-key"), &secrets,
                  [&](const SecretStore::Result &) { ++written; });
    secrets.write(SecretStore::DeeplApiKey, QString(), &secrets, [&](const SecretStore::Result &) { ++written; });
    secrets.write(SecretStore::PapagoClientSecret, QStringLiteral("bench-secret"), &secrets,
                  [&](const SecretStore::Result &) { ++written; });
    runUntil([&] { return written == 3; }, 30000);

    const QString video = QDir(work).filePath(QStringLiteral("Bench.Movie.2020.mkv"));
    {
        QFile file(video);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.resize(qint64(2) << 30);
    }
    bench::StallMeter meter;
    SubtitleSearchDialog dialog(video);
    meter.start();
    QElapsedTimer flow;
    flow.start();
    dialog.show();
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("subtitleResults"));
    const bool found = runUntil([&] { return table->rowCount() > 0; }, 60000);
    const double searchMs = flow.nsecsElapsed() / 1e6;
    dialog.findChild<QCheckBox *>(QStringLiteral("subtitleAutoTranslate"))->setChecked(true);
    dialog.findChild<QPushButton *>(QStringLiteral("subtitleDownload"))->click();
    const bool done = runUntil([&] { return dialog.result() == QDialog::Accepted; }, 120000);
    const double totalMs = flow.nsecsElapsed() / 1e6;
    meter.stop();

    serverThread.quit();
    serverThread.wait();
    const std::vector<int> chars = server->papagoChars;
    int full = 0;
    long long sum = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        sum += chars[i];
        if (i + 1 < chars.size())
            full += chars[i] >= SubtitleDownloader::PapagoChunkLimit - 100;
    }
    std::printf("dialog_search_ok=%d\ndialog_translate_ok=%d\n", found ? 1 : 0, done ? 1 : 0);
    std::printf("dialog_search_ms=%.1f\ndialog_search_download_translate_ms=%.1f\n", searchMs, totalMs);
    std::printf("papago_blocks=%d\npapago_chars=%lld\npapago_requests=%zu\n", blocks, sum, chars.size());
    std::printf("papago_mean_fill_percent=%.1f\npapago_pieces_within_100_of_limit=%d\n",
                chars.empty() ? 0.0 : 100.0 * double(sum) / double(chars.size()) / SubtitleDownloader::PapagoChunkLimit,
                full);
    std::printf("gui_longest_stall_ms=%.2f\ngui_longest_stall_cpu_ms=%.2f\n", meter.worstMs(), meter.worstCpuMs());
    delete server;
    QFile::remove(big);
    QFile::remove(video);
    return 0;
}
