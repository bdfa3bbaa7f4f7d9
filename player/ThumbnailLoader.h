#pragma once

#include <QHash>
#include <QImage>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QString>

class QListWidgetItem;
class QObject;
template <typename T>
class QFutureWatcher;

// Loads the embedded cover art of audio files as small rounded list icons.
// The cover is read, decoded and shrunk to the finished icon on the global
// thread pool (as a QImage); the GUI thread only turns that small image into
// a pixmap. The caller's cache and its list are touched only on the GUI
// thread, so neither needs a lock.
//
// The list entry is followed through a persistent model index, never a raw
// item pointer: when the entry is removed (the list cleared, the row deleted)
// before its cover arrives, the cover still goes into the cache but touches no
// entry. The task's watcher is a child of `owner`, so destroying the owner
// drops pending results; `cache` must live as long as `owner`.
class ThumbnailLoader
{
public:
    using Cache = QHash<QString, QPixmap>;

    static void loadAsync(QObject *owner, Cache *cache, const QString &path,
                          const QPersistentModelIndex &entry, int edge);
    static void loadAsync(QObject *owner, Cache *cache, const QString &path,
                          QListWidgetItem *item, int edge);

    // The cover scaled to cover edge x edge, cropped equally on both sides and
    // clipped to a rectangle with corners of radius 4. Null for a null source.
    // Any thread.
    static QImage roundedThumbnail(const QImage &source, int edge);
    // The finished icon of the file's embedded cover; null without one. This
    // is the pool task's work.
    static QImage thumbnailOf(const QString &path, int edge);

private:
    static void applyThumbnail(QFutureWatcher<QImage> *watcher, Cache *cache, const QString &path,
                               const QPersistentModelIndex &entry);
};
