#pragma once

#include "tools/ChapterWidget.h"

#include <QList>
#include <QWidget>

// A 96-pixel row of captioned tiles, one per chapter, bookmark or scene, with
// the current one framed; a click on a tile reports its index.
class ThumbnailStrip : public QWidget
{
    Q_OBJECT

public:
    static constexpr int TileWidth = 120;
    static constexpr int TileHeight = 68;
    static constexpr int TileGap = 8;

    explicit ThumbnailStrip(QWidget *parent = nullptr);

    void setChapters(const QList<ChapterWidget::Chapter> &chapters);
    void setCurrentIndex(int index);
    int currentIndex() const { return currentIndex_; }

    // The left edge of tile `index` for the strip's present width.
    int tileLeft(int index) const;

Q_SIGNALS:
    void chapterClicked(int idx);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QList<ChapterWidget::Chapter> chapters_;
    int currentIndex_ = -1;
};
