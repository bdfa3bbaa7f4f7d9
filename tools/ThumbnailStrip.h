#pragma once

#include "tools/ChapterWidget.h"

#include <QList>
#include <QWidget>

// A 96-pixel row of captioned tiles, one per chapter, bookmark or scene, with
// the current one framed; a click on a tile reports its index. The row is
// centred; when it holds more tiles than fit, it is as wide as its tiles and
// the page shows it in a horizontal scroll area.
class ThumbnailStrip : public QWidget
{
    Q_OBJECT

public:
    static constexpr int TileWidth = 120;
    static constexpr int TileHeight = 68;
    static constexpr int TileGap = 8;
    static constexpr int Margin = 8; // beside the first and the last tile of a full row

    explicit ThumbnailStrip(QWidget *parent = nullptr);

    void setChapters(const QList<ChapterWidget::Chapter> &chapters);
    // One tile's picture, as it arrives; repaints that tile only.
    void setThumbnail(int index, const QImage &image);
    void setCurrentIndex(int index);
    int currentIndex() const { return currentIndex_; }
    int count() const { return int(chapters_.size()); }

    // The width all tiles need, margins included.
    int contentWidth() const;
    QSize sizeHint() const override;

    // The left edge of tile `index` for the strip's present width.
    int tileLeft(int index) const;
    // The index of the tile under x, or -1 (a gap, beside the row, no tiles).
    int tileAt(int x) const;

Q_SIGNALS:
    void chapterClicked(int idx);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QList<ChapterWidget::Chapter> chapters_;
    int currentIndex_ = -1;
};
