#pragma once

#include "base/HttpHeaders.h"
#include "engine/PlaybackQueue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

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
    QString refused;       // why it is never handed to libmpv though it is there (a folder with no
                           // file, a file this user may not read, a pipe, a list that cannot be
                           // read), in Korean; empty when it may be
    int place = -1;        // where it stood when the queue was made (rows added later: after the rest)
    QString shown;         // what the playlist page lists it as, made with the row (see noteShownText)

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
// (a pipe, a device) refused with its reason; each row's place is its index
// and its shown text is made. Safe on a pool thread.
Built build(const QList<PlaybackQueue::Entry> &entries);

// What a row's address is on disk now: `missing` for a local file that is
// not there, else the reason it is not played (empty when it may be; always
// for addresses).
struct Lookup
{
    bool missing = false;
    QString refused;
};
// Looked up as libmpv would open it: a folder holding no file and a file
// this user may not read are refused too. Reads the disk: for a pool thread.
Lookup lookUp(const QString &url);
// The reason of a file that is not on disk.
QString missingReason();

// The row as the playlist page shows it: "title — artist", the file's
// name when it has no title (its `shown` text once that is made).
QString shownText(const QueueRow &row);
// Makes the row's shown text from its title, artist and address: when it
// is made and whenever those change. build() and plain() make it for every
// row, so a list of thousands is not worded on the GUI thread.
void noteShownText(QueueRow &row);

// libmpv's playlist and the rows in step. An order of a playlist lists, for
// each place, the index (in the playlist as it stands) of the entry to
// stand there.

// The rows libmpv's entries stand for, found by address (`entryUrls`, as
// the rows hold them): for each entry a row that is played, each row
// taken once; -1 for an entry no row names.
QList<int> rowsOfEntries(const QList<QueueRow> &rows, const QStringList &entryUrls);
// A shuffled order of `count` entries: the entries up to `current` stay
// where they are (the one that plays among them, -1 for none), every entry
// after it once, in a random order.
QList<int> shuffledAfter(int count, int current);
// The order that puts the entries back as their rows were listed (by their
// place), the entries no row names after them as they stand.
QList<int> listedOrder(const QList<QueueRow> &rows, const QList<int> &rowOfEntry);
// The moves ("playlist-move from to": the entry at `from` goes to stand
// where the entry at `to` stands, `to` < `from`) that turn a playlist into
// `order`, one for each entry not in its place already.
QList<std::pair<int, int>> movesInto(const QList<int> &order);
// The rows as the playlist stands in `order`: the rows of its entries take
// the places those rows had, in the entries' new order; the others (missing
// files, and rows libmpv holds no entry for) keep theirs. `newIndex`, when
// given, gets the new index of each old row.
QList<QueueRow> inOrder(const QList<QueueRow> &rows, const QList<int> &rowOfEntry, const QList<int> &order,
                        QList<int> *newIndex = nullptr);

} // namespace QueueRows
