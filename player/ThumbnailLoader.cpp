/*
 * Reads and shapes cover thumbnails off the GUI thread and brings each result back through a
 * QFutureWatcher owned by the caller's object. loadAsync starts the pool task and connects the
 * watcher's finished signal with owner as context, so applyThumbnail runs on owner's thread. There
 * it fills the cache and sets the row's icon through the persistent index.
 */
#include "player/ThumbnailLoader.h"

#include "engine/CoverArtReader.h"

#include <QAbstractItemModel>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QIcon>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

void ThumbnailLoader::loadAsync(QObject *owner, Cache *cache, const QString &path,
                                QListWidgetItem *item, int edge)
{
    QPersistentModelIndex entry;
    // An item that belongs to no list leaves the index invalid; the cover then still reaches the
    // cache.
    if (item && item->listWidget())
        entry = QPersistentModelIndex(item->listWidget()->indexFromItem(item));
    loadAsync(owner, cache, path, entry, edge);
}

void ThumbnailLoader::loadAsync(QObject *owner, Cache *cache, const QString &path,
                                const QPersistentModelIndex &entry, int edge)
{
    if (!owner || !cache)
        return;
    auto *watcher = new QFutureWatcher<QImage>(owner);
    // Using owner as the connection context ties the callback to owner's lifetime, and the watcher
    // is owner's child.
    QObject::connect(watcher, &QFutureWatcher<QImage>::finished, owner,
                     [watcher, cache, path, entry] { applyThumbnail(watcher, cache, path, entry); });

    QFuture<QImage> future;
    if (QThreadPool *pool = QThreadPool::globalInstance()) {
        // The task sees nothing but its own copies of the path and the edge.
        future = QtConcurrent::run(pool, [path, edge] { return thumbnailOf(path, edge); });
    } else {
        // Without a pool, the future is made already canceled and finished, so applyThumbnail
        // finds no result in it.
        QFutureInterface<QImage> cancelled;
        cancelled.reportStarted();
        cancelled.reportCanceled();
        cancelled.reportFinished();
        future = cancelled.future();
    }
    watcher->setFuture(future);
}

void ThumbnailLoader::applyThumbnail(QFutureWatcher<QImage> *watcher, Cache *cache,
                                     const QString &path, const QPersistentModelIndex &entry)
{
    const QFuture<QImage> future = watcher->future();
    const QImage image = (!future.isCanceled() && future.resultCount() > 0) ? future.result() : QImage();
    // deleteLater rather than delete, because this runs inside the watcher's own finished signal.
    watcher->deleteLater();
    if (image.isNull())
        return; // no readable cover: the entry keeps its type icon

    const QPixmap thumb = QPixmap::fromImage(image);
    if (thumb.isNull())
        return;
    cache->insert(path, thumb);
    if (entry.isValid())
        const_cast<QAbstractItemModel *>(entry.model())
            ->setData(entry, QIcon(thumb), Qt::DecorationRole);
}

QImage ThumbnailLoader::thumbnailOf(const QString &path, int edge)
{
    return roundedThumbnail(CoverArtReader::extractImage(path), edge);
}

QImage ThumbnailLoader::roundedThumbnail(const QImage &source, int edge)
{
    if (source.isNull() || edge <= 0)
        return {};
    // A 200×100 cover at edge 48 scales to 96×48 and is drawn at x = -24, so 24 pixels are cut
    // from each side.
    const QImage scaled =
        source.scaled(edge, edge, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage rounded(edge, edge, QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, edge, edge), 4, 4);
    painter.setClipPath(clip);
    painter.drawImage((edge - scaled.width()) / 2, (edge - scaled.height()) / 2, scaled);
    painter.end();
    return rounded;
}
