#include "app/QueueRows.h"

#include "base/FileNames.h"
#include "base/RegularFile.h"
#include "engine/OpenRefusal.h"
#include "player/PlaylistWidget.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

QueueRow rowOf(const PlaybackQueue::Entry &entry, int index)
{
    QueueRow row;
    row.url = entry.url;
    row.title = entry.title;
    row.artist = entry.artist;
    row.headers = entry.headers;
    row.entry = index;
    return row;
}

// The local file a row names; empty for an address.
QString localFileOf(const QString &url)
{
    if (!FileNames::hasScheme(url))
        return url;
    return url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? QUrl(url).toLocalFile() : QString();
}

void markAsFound(QueueRow &row)
{
    const QueueRows::Lookup found = QueueRows::lookUp(row.url);
    row.missing = found.missing;
    row.refused = found.refused;
}

// The rows of one queue entry's playlist files, each list opened once.
class Expansion
{
public:
    explicit Expansion(QueueRows::Built &built) : built_(built) {}

    void addList(const QString &url, int entry, const QString &title)
    {
        const QString file = localFileOf(url);
        // A list met again (two lists that name each other, a list that
        // names itself) is not opened again.
        const QString key = QFileInfo(file).absoluteFilePath();
        if (opened_.contains(key)) {
            QueueRow row = rowFor(url, entry, title);
            row.refused = OpenRefusal::listOpenedAgainReason();
            add(row);
            return;
        }
        opened_.insert(key);
        const PlaylistWidget::ListFile list = PlaylistWidget::readList(file);
        if (!list.isRead()) {
            QueueRow row = rowFor(url, entry, title);
            if (list.status == RegularFile::Contents::Status::Missing)
                row.missing = true;
            else
                row.refused = PlaylistWidget::listFailure(list);
            add(row);
            return;
        }
        for (const QString &name : list.entries) {
            if (full()) {
                built_.leftOut += 1;
                continue;
            }
            if (QueueRows::isPlaylistFile(name)) {
                addList(name, entry, QString());
                continue;
            }
            QueueRow row = rowFor(name, entry, QString());
            markAsFound(row);
            add(row);
        }
    }

    void add(const QueueRow &row)
    {
        if (full())
            built_.leftOut += 1;
        else
            built_.rows.append(row);
    }

private:
    bool full() const { return built_.rows.size() >= QueueRows::MaxRows; }

    static QueueRow rowFor(const QString &url, int entry, const QString &title)
    {
        QueueRow row;
        row.url = url;
        row.title = title.isEmpty() ? QFileInfo(FileNames::shownName(url)).completeBaseName() : title;
        row.entry = entry;
        return row;
    }

    QueueRows::Built &built_;
    QSet<QString> opened_;
};

} // namespace

namespace QueueRows {

bool isPlaylistFile(const QString &url)
{
    if (FileNames::hasScheme(url) && !url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return false;
    return PlaylistWidget::isListName(url);
}

Lookup lookUp(const QString &url)
{
    Lookup found;
    const QString file = localFileOf(url);
    if (file.isEmpty())
        return found;
    const RegularFile::Kind kind = RegularFile::kindOf(file);
    found.missing = kind == RegularFile::Kind::Missing;
    if (kind == RegularFile::Kind::Folder) {
        // libmpv plays a folder's files, those of its subfolders too; one
        // with none (a folder named like a song) would only stop what plays.
        QDirIterator files(file, QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        if (!files.hasNext())
            found.refused = QStringLiteral("재생할 파일이 없는 폴더");
        return found;
    }
    // A pipe or a device would hold libmpv's reading for good.
    found.refused = RegularFile::notRegularReason(kind);
    if (kind == RegularFile::Kind::Regular) {
        QFile opened(file);
        // Qt says only that the open failed: whether this user may read it says why.
        if (!opened.open(QIODevice::ReadOnly))
            found.refused = QFileInfo(file).isReadable() ? QStringLiteral("열 수 없는 파일")
                                                         : QStringLiteral("읽기 권한이 없는 파일");
    }
    return found;
}

QString missingReason()
{
    return QStringLiteral("파일을 찾을 수 없음");
}

QList<QueueRow> plain(const QList<PlaybackQueue::Entry> &entries)
{
    QList<QueueRow> rows;
    rows.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        rows.append(rowOf(entries.at(i), i));
        rows.last().place = i;
        noteShownText(rows.last());
    }
    return rows;
}

Built build(const QList<PlaybackQueue::Entry> &entries)
{
    Built built;
    built.rows.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const PlaybackQueue::Entry &entry = entries.at(i);
        // The list stands for the files it names; each list of the queue is
        // opened anew (a list queued twice plays twice).
        if (isPlaylistFile(entry.url)) {
            Expansion(built).addList(entry.url, i, entry.title);
            continue;
        }
        QueueRow row = rowOf(entry, i);
        markAsFound(row);
        Expansion(built).add(row);
    }
    for (int i = 0; i < built.rows.size(); ++i) {
        QueueRow &row = built.rows[i];
        row.place = i;
        noteShownText(row);
    }
    return built;
}

QList<int> rowsOfEntries(const QList<QueueRow> &rows, const QStringList &entryUrls)
{
    QHash<QString, QList<int>> free; // the rows of each address not taken yet, first last
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        if (rows.at(i).playable())
            free[rows.at(i).url].append(i);
    }
    QList<int> rowOf;
    rowOf.reserve(entryUrls.size());
    for (const QString &url : entryUrls) {
        const auto it = free.find(url);
        rowOf.append(it == free.end() || it->isEmpty() ? -1 : it->takeLast());
    }
    return rowOf;
}

QList<int> shuffledAfter(int count, int current)
{
    QList<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    const int first = std::clamp(current + 1, 0, count);
    // Fisher-Yates over the entries after the one that plays.
    for (int i = count - 1; i > first; --i)
        std::swap(order[i], order[first + int(QRandomGenerator::global()->bounded(i - first + 1))]);
    return order;
}

QList<int> listedOrder(const QList<QueueRow> &rows, const QList<int> &rowOfEntry)
{
    QList<int> order(rowOfEntry.size());
    std::iota(order.begin(), order.end(), 0);
    const auto placeOf = [&](int entry) {
        const int row = rowOfEntry.at(entry);
        return row < 0 ? std::numeric_limits<int>::max() : rows.at(row).place;
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return placeOf(a) < placeOf(b); });
    return order;
}

QList<std::pair<int, int>> movesInto(const QList<int> &order)
{
    // The entries not yet put in place stand after those that are, in their
    // first order: an entry's place is the count put in place plus the count
    // of those left before it, kept in a Fenwick tree (n log n, not n²).
    const int n = int(order.size());
    QList<int> tree(n + 1, 0);
    const auto add = [&](int index, int delta) {
        for (int i = index + 1; i <= n; i += i & -i)
            tree[i] += delta;
    };
    const auto leftBefore = [&](int index) {
        int sum = 0;
        for (int i = index; i > 0; i -= i & -i)
            sum += tree[i];
        return sum;
    };
    for (int i = 0; i < n; ++i)
        add(i, 1);
    QList<std::pair<int, int>> moves;
    for (int t = 0; t < n; ++t) {
        const int entry = order.at(t);
        if (entry < 0 || entry >= n)
            return {}; // not an order of this playlist
        const int at = t + leftBefore(entry);
        if (at != t)
            moves.append({at, t});
        add(entry, -1);
    }
    return moves;
}

QList<QueueRow> inOrder(const QList<QueueRow> &rows, const QList<int> &rowOfEntry, const QList<int> &order,
                        QList<int> *newIndex)
{
    QList<int> places; // the places of the rows entries stand for
    for (int row : rowOfEntry) {
        if (row >= 0)
            places.append(row);
    }
    std::sort(places.begin(), places.end());
    QList<QueueRow> arranged = rows;
    if (newIndex) {
        newIndex->resize(rows.size());
        std::iota(newIndex->begin(), newIndex->end(), 0);
    }
    qsizetype next = 0;
    for (int entry : order) {
        const int row = rowOfEntry.value(entry, -1);
        if (row < 0 || next >= places.size())
            continue;
        arranged[places.at(next)] = rows.at(row);
        if (newIndex)
            (*newIndex)[row] = places.at(next);
        ++next;
    }
    return arranged;
}

QString shownText(const QueueRow &row)
{
    if (!row.shown.isEmpty())
        return row.shown;
    QString text = row.title.trimmed();
    if (text.isEmpty())
        text = FileNames::shownName(row.url);
    if (!row.artist.isEmpty())
        text += QStringLiteral(" — ") + row.artist;
    return text;
}

void noteShownText(QueueRow &row)
{
    row.shown.clear();
    row.shown = shownText(row);
}

} // namespace QueueRows
