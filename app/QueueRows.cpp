#include "app/QueueRows.h"

#include "base/FileNames.h"
#include "base/RegularFile.h"
#include "engine/OpenRefusal.h"
#include "player/PlaylistWidget.h"

#include <QFileInfo>
#include <QSet>
#include <QUrl>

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
    // A folder is libmpv's to list (each file it holds is looked at as it
    // opens); a pipe or a device would hold libmpv's reading for good.
    if (kind != RegularFile::Kind::Folder)
        found.refused = RegularFile::notRegularReason(kind);
    return found;
}

bool isMissing(const QString &url)
{
    return lookUp(url).missing;
}

QList<QueueRow> plain(const QList<PlaybackQueue::Entry> &entries)
{
    QList<QueueRow> rows;
    rows.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i)
        rows.append(rowOf(entries.at(i), i));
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
    return built;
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
