#pragma once

#include "base/HttpHeaders.h"
#include "engine/PlaybackQueue.h"

#include <QList>
#include <QString>

// One row of what the play queue holds, as the music view's playlist page
// lists it and libmpv plays it: a queue entry, or one file a playlist file
// (M3U) of the queue names.
struct QueueRow
{
    QString url;           // what libmpv plays
    QString title;         // shown; the file's tags once they are known
    QString artist;
    HttpHeaders headers;   // sent with the request for url (the entry's)
    int entry = -1;        // the queue entry it belongs to
    bool missing = false;  // a local file that cannot be played (see reason): never handed to libmpv
    QString reason;        // why, when missing: not on disk, a folder with no file, unreadable
};

// The rows of a queue. Building them opens the queue's local playlist files
// and looks each local file up on disk, so it runs on a pool thread: a list
// of 500 files on a slow or absent disk would otherwise hold the window.
namespace QueueRows {

// Playlist files are read up to this size; a list of 100,000 entries fits.
constexpr qint64 MaxListBytes = 32 * 1024 * 1024;

// Whether the queue opens this entry into the files it names: a local
// ".m3u" or ".m3u8" file.
bool isPlaylistFile(const QString &url);

// One row per entry, nothing read from disk (what is shown until build()
// has answered).
QList<QueueRow> plain(const QList<PlaybackQueue::Entry> &entries);
// The rows with playlist files opened and missing local files marked.
// Safe on a pool thread.
QList<QueueRow> build(const QList<PlaybackQueue::Entry> &entries);
// Why a row's local file cannot be played, looked up on disk as libmpv
// would open it: not there, a folder holding no file, or one this user may
// not read. Empty when it can be handed to libmpv (and for addresses).
// Reads the disk: for a pool thread.
QString whyUnplayable(const QString &url);
// The reason of a file that is not on disk.
QString missingReason();

// The row as the playlist page shows it: "title — artist", the file's
// name when it has no title.
QString shownText(const QueueRow &row);

} // namespace QueueRows
