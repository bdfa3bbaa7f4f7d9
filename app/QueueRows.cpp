#include "app/QueueRows.h"

#include "base/FileNames.h"
#include "player/PlaylistWidget.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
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

} // namespace

namespace QueueRows {

bool isPlaylistFile(const QString &url)
{
    if (FileNames::hasScheme(url) && !url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return false;
    const QString suffix = FileNames::suffixOf(url);
    return suffix == QLatin1String("m3u") || suffix == QLatin1String("m3u8");
}

QString missingReason()
{
    return QStringLiteral("파일을 찾을 수 없음");
}

QString whyUnplayable(const QString &url)
{
    if (FileNames::hasScheme(url) && !url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return {};
    const QString path = FileNames::hasScheme(url) ? QUrl(url).toLocalFile() : url;
    const QFileInfo info(path);
    if (!info.exists())
        return missingReason();
    if (info.isDir()) {
        // libmpv plays a folder's files, those of its subfolders too; one
        // with none (a folder named like a song) would only stop what plays.
        QDirIterator files(path, QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        return files.hasNext() ? QString() : QStringLiteral("재생할 파일이 없는 폴더");
    }
    if (!info.isFile())
        return {};
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return {};
    // Qt says only that the open failed: whether this user may read it says why.
    return QFileInfo(path).isReadable() ? QStringLiteral("열 수 없는 파일") : QStringLiteral("읽기 권한이 없는 파일");
}

QList<QueueRow> plain(const QList<PlaybackQueue::Entry> &entries)
{
    QList<QueueRow> rows;
    rows.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i)
        rows.append(rowOf(entries.at(i), i));
    return rows;
}

QList<QueueRow> build(const QList<PlaybackQueue::Entry> &entries)
{
    QList<QueueRow> rows;
    rows.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const PlaybackQueue::Entry &entry = entries.at(i);
        if (isPlaylistFile(entry.url)) {
            const QString file = FileNames::hasScheme(entry.url) ? QUrl(entry.url).toLocalFile() : entry.url;
            const QFileInfo info(file);
            bool read = false;
            const QStringList names = info.size() <= MaxListBytes ? PlaylistWidget::readM3u(file, &read)
                                                                  : QStringList();
            if (read) {
                // The list stands for the files it names; a list inside a
                // list is left to libmpv, as a row of its own.
                for (const QString &name : names) {
                    QueueRow row;
                    row.url = name;
                    row.title = QFileInfo(FileNames::shownName(name)).completeBaseName();
                    row.entry = i;
                    row.reason = whyUnplayable(name);
                    row.missing = !row.reason.isEmpty();
                    rows.append(row);
                }
                continue;
            }
        }
        QueueRow row = rowOf(entry, i);
        row.reason = whyUnplayable(entry.url);
        row.missing = !row.reason.isEmpty();
        rows.append(row);
    }
    return rows;
}

QList<int> rowsOfEntries(const QList<QueueRow> &rows, const QStringList &entryUrls)
{
    QHash<QString, QList<int>> free; // the rows of each address not taken yet, first last
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        if (!rows.at(i).missing)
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
    QString text = row.title.trimmed();
    if (text.isEmpty())
        text = FileNames::shownName(row.url);
    if (!row.artist.isEmpty())
        text += QStringLiteral(" — ") + row.artist;
    return text;
}

} // namespace QueueRows
