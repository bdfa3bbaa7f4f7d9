#pragma once

#include <QAbstractItemDelegate>
#include <QHash>
#include <QPixmap>
#include <QString>

// Paints one row of the catalogue list: hover and selection fills, the playing
// marker, the selection-mode check box, the cover (or a placeholder), title,
// subtitle, duration and a separator. Everything comes from the row's item
// data and from the cover cache the catalogue page fills; painting never
// scales, decodes or touches the network.
class SongItemDelegate : public QAbstractItemDelegate
{
public:
    // Item data of a catalogue row. A row without TitleRole is a message row.
    enum Role {
        AudioUrlRole = 256,  // resolved audio address (empty: not playable)
        VideoUrlRole,        // resolved video address
        CoverRole,           // raw cover text, the cover cache key
        TitleRole,
        ArtistRole,
        DurationRole,
        PlayingRole,         // bool
        GenresRole,          // genres joined with " · "
        SituationsRole,      // situations joined with " · "
        SelectingRole,       // bool: the page is in selection mode
    };

    static constexpr int kRowHeight = 64;
    static constexpr int kCoverSize = 52;

    explicit SongItemDelegate(QObject *parent = nullptr);

    // Covers are stored already scaled to kCoverSize; entries are only added
    // or replaced.
    void setCover(const QString &key, const QPixmap &cover);
    QPixmap cover(const QString &key) const { return coverCache_.value(key); }
    bool hasCover(const QString &key) const { return coverCache_.contains(key); }
    int coverCount() const { return coverCache_.size(); }

    void setNowPlayingUrl(const QString &url) { nowPlayingUrl_ = url; }
    QString nowPlayingUrl() const { return nowPlayingUrl_; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintMessageRow(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const;

    QHash<QString, QPixmap> coverCache_;
    QString nowPlayingUrl_;
};
