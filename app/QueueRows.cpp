#include "app/QueueRows.h"

#include "base/FileNames.h"
#include "player/PlaylistWidget.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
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
