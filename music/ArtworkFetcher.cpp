/*
 * Fetches one catalogue cover at a time and hands it to a caller's callback on the GUI thread.
 * fetch bumps generation_ and aborts the reply held in outstanding_, so only the newest request
 * can reach its callback. The callback is also guarded by a QPointer to the caller's context
 * object. A finished download is decoded on the thread pool through the static decode, and a
 * QFutureWatcher delivers the resulting image back to the GUI thread.
 */
#include "music/ArtworkFetcher.h"

#include "base/MakerService.h"
#include "base/Redaction.h"
#include "engine/CoverArtReader.h"
#include "engine/GuardedNetworkAccess.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrent>
#include <QtDebug>

ArtworkFetcher::ArtworkFetcher(QObject *parent)
    : QObject(parent)
    , network_(new GuardedNetworkAccess(this))
{
}

void ArtworkFetcher::fetch(const QUrl &url, QObject *context, std::function<void(const QImage &)> done)
{
    // Bumping the counter first means an aborted reply whose finished handler still runs carries
    // an older generation, and its answer is dropped.
    const quint64 generation = ++generation_;
    if (QNetworkReply *previous = outstanding_.data()) {
        // outstanding_ is emptied before the abort, so the old reply's finished handler does not
        // treat itself as the live request.
        outstanding_.clear();
        previous->abort();
    }
    QPointer<QObject> guard(context);
    // Every outcome goes through this wrapper. It calls done only while this is still the newest
    // fetch and the context object is alive.
    const auto answer = [this, generation, guard, done](const QImage &image) {
        if (generation == generation_ && guard)
            done(image);
    };
    // The same rule as for the catalogue itself: https, plain http only to
    // this machine.
    if (url.isEmpty() || !MakerService::isAllowedUrl(url)) {
        if (!url.isEmpty())
            qWarning() << "[Artwork] https가 아닌 표지 주소는 사용하지 않습니다";
        // The empty image is posted through the event loop rather than passed at once, so done is
        // never called from inside fetch itself.
        QTimer::singleShot(0, this, [answer] { answer(QImage()); });
        return;
    }
    QNetworkRequest request(url);
    // Called with no argument, this applies Qt's default transfer timeout, so a stalled server
    // ends the request with an error.
    request.setTransferTimeout();
    GuardedNetworkAccess::setBodyLimit(request, MaxBytes);
    QNetworkReply *reply = network_->get(request);
    outstanding_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, answer] {
        reply->deleteLater();
        // The check is needed because, by the time this handler runs, a newer fetch may already
        // own outstanding_.
        if (reply == outstanding_.data())
            outstanding_.clear();
        if (reply->error() != QNetworkReply::NoError) {
            // A cancellation comes from a replacing fetch, so it is not logged. Its answer is
            // still issued, but the generation check discards it.
            if (reply->error() != QNetworkReply::OperationCanceledError)
                qInfo().noquote() << "[Artwork] 표지를 받지 못했습니다:" << redactAddress(reply->url().toString())
                                  << "-" << reply->errorString();
            answer(QImage());
            return;
        }
        // Decoding a large picture would stall the window: the pool does it.
        auto *watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [watcher, answer] {
            watcher->deleteLater();
            answer(watcher->result());
        });
        // One byte beyond the limit is read so that decode can tell an oversized body from one
        // exactly at the limit, and refuse it.
        watcher->setFuture(QtConcurrent::run(&ArtworkFetcher::decode, reply->read(MaxBytes + 1)));
    });
}

QImage ArtworkFetcher::decode(const QByteArray &bytes)
{
    // Empty or oversized input yields a null image, so the callback sees the same result as for a
    // failed download.
    if (bytes.isEmpty() || bytes.size() > MaxBytes)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // This applies the picture's orientation tag, so rotated photos come out upright.
    reader.setAutoTransform(true);
    return CoverArtReader::readCapped(reader);
}
