#pragma once

#include "base/RegularFile.h"
#include "player/ThumbnailLoader.h"

#include <QHash>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

class QListWidget;
class QListWidgetItem;

// Self-contained playlist panel: a toolbar (add, save, load, clear) over a list
// of media files with type icons or cover thumbnails, the current entry
// highlighted, reordering by drag and M3U load and save. The file side of
// load and save is separate from the dialogs so it can be driven directly.
class PlaylistWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kThumbnailEdge = 48;

    explicit PlaylistWidget(QWidget *parent = nullptr);
    ~PlaylistWidget() override;

    void addItem(const QString &path);
    void refreshHighlight();
    void loadThumbnailAsync(const QString &path, QListWidgetItem *item);

    // Empties the list and the paths; the thumbnail cache is kept.
    void clearEntries();

    // Appends the entries of an M3U file; false when it cannot be read.
    bool loadPlaylistFile(const QString &fileName);
    // Writes the entries as an M3U file; false when it cannot be written.
    bool savePlaylistFile(const QString &fileName) const;

    // Playlist files are read up to this size (a list of 100,000 entries
    // fits), and only when they are regular files.
    static constexpr qint64 kMaxListBytes = 32 * 1024 * 1024;

    // The entries of a playlist file (M3U or, by its suffix, PLS), in order,
    // and what became of reading it.
    struct ListFile
    {
        RegularFile::Contents::Status status = RegularFile::Contents::Status::Unreadable;
        RegularFile::Kind kind = RegularFile::Kind::Unknown;
        QStringList entries;
        bool isRead() const { return status == RegularFile::Contents::Status::Read; }
    };
    static ListFile readList(const QString &fileName);
    // Why a list could not be read, in Korean (empty once it was).
    static QString listFailure(const ListFile &list);
    // Whether a name is a playlist file by its suffix: ".m3u", ".m3u8", ".pls".
    static bool isListName(const QString &path);

    // The paths of an M3U file, in order (parseM3u with the file's folder).
    // `ok` is false when the file cannot be read (see readList).
    static QStringList readM3u(const QString &fileName, bool *ok = nullptr);
    // The entries of M3U bytes: UTF-8 (a leading byte-order mark skipped), or
    // the system's legacy encoding when the bytes are not valid UTF-8. Blank
    // lines and "#" lines are skipped; the blanks and tabs that indent an
    // entry or trail it are dropped unless the untrimmed name is an existing
    // file, and no other character of a name is touched. Relative entries
    // are resolved against `folder` (the list's own folder); addresses with
    // a scheme are kept as they are.
    static QStringList parseM3u(const QByteArray &bytes, const QString &folder);
    // The entries of PLS bytes ("FileN=" lines, in the order of N; the
    // encoding read as parseM3u reads it), resolved as parseM3u resolves
    // them.
    static QStringList parsePls(const QByteArray &bytes, const QString &folder);
    // Writes "#EXTM3U" and a title and path line per entry. A path holding a
    // line break cannot be written as one M3U line and is left out.
    static bool writeM3u(const QString &fileName, const QStringList &paths);

    static bool isAudioFile(const QString &path);

    QStringList paths() const { return paths_; }
    int currentIndex() const { return currentIndex_; }
    QListWidget *listWidget() const { return list_; }
    const ThumbnailLoader::Cache &thumbnailCache() const { return thumbCache_; }

Q_SIGNALS:
    void itemDoubleClicked(int index);
    void openFileRequested();

public Q_SLOTS:
    void onItemDoubleClicked(QListWidgetItem *item);
    void onThumbnailLoaded(const QString &path, const QPixmap &thumb);
    void onSavePlaylist();
    void onLoadPlaylist();

private:
    void setupUi();
    void onRowsMoved(int start, int row);

    QListWidget *list_ = nullptr;
    QStringList paths_;
    int currentIndex_ = -1;
    ThumbnailLoader::Cache thumbCache_;
};
