#pragma once

#include "base/HttpHeaders.h"
#include "engine/PlaybackQueue.h"

#include <QList>
#include <QString>

// One row of what the play queue holds, as the music view's playlist page
// lists it and libmpv plays it: a queue entry, or one file a playlist file
// (M3U, PLS) of the queue names.
struct QueueRow
{
    QString url;           // what libmpv plays
    QString title;         // shown; the file's tags once they are known
    QString artist;
    HttpHeaders headers;   // sent with the request for url (the entry's)
    int entry = -1;        // the queue entry it belongs to
    bool missing = false;  // a local file that is not on disk: never handed to libmpv
    QString refused;       // why it is never handed to libmpv though it is there (a pipe, a list that
                           // cannot be read), in Korean; empty when it may be

    // Whether libmpv gets the row.
    bool playable() const { return !missing && refused.isEmpty(); }
};

// The rows of a queue. Building them opens the queue's local playlist files
// and looks each local file up on disk, so it runs on a pool thread: a list
// of 500 files on a slow or absent disk would otherwise hold the window.
namespace QueueRows {

// The most rows one queue opens into: its lists' entries beyond them are
// left out (a list of 32 MB of short lines would otherwise make millions).
constexpr qsizetype MaxRows = 200000;

// Whether the queue opens this entry into the files it names: a local
// ".m3u", ".m3u8" or ".pls" file.
bool isPlaylistFile(const QString &url);

// One row per entry, nothing read from disk (what is shown until build()
// has answered).
QList<QueueRow> plain(const QList<PlaybackQueue::Entry> &entries);

struct Built
{
    QList<QueueRow> rows;
    qsizetype leftOut = 0; // entries of lists past MaxRows
};
// The rows with playlist files opened (a list inside a list too, each list
// once: one met again is a row refused, so two lists that name each other
// end), missing local files marked, and what is there but no file to play
// (a pipe, a device) refused with its reason. Safe on a pool thread.
Built build(const QList<PlaybackQueue::Entry> &entries);

// What a row's address is on disk now: `missing` for a local file that is
// not there, else the reason it is not played (empty when it may be; always
// for addresses).
struct Lookup
{
    bool missing = false;
    QString refused;
};
Lookup lookUp(const QString &url);
// Whether a row's local file is not there (false for addresses).
bool isMissing(const QString &url);

// The row as the playlist page shows it: "title — artist", the file's
// name when it has no title.
QString shownText(const QueueRow &row);

} // namespace QueueRows
