/*
 * Lays out and paints a centred row of fixed-size chapter tiles and maps clicks back to tile
 * indexes. setChapters replaces the list and sets the minimum width to contentWidth, while
 * setThumbnail and setCurrentIndex only schedule repaints. tileLeft derives every tile's position
 * from the widget's present width, and tileAt, paintEvent and the click handler all go through it,
 * so what is drawn and what is hit always agree.
 */
#include "tools/ThumbnailStrip.h"

#include "platform/PlatformDefaults.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

// The step from one tile's left edge to the next: 120 + 8 = 128 pixels.
constexpr int kPitch = ThumbnailStrip::TileWidth + ThumbnailStrip::TileGap;

} // namespace

ThumbnailStrip::ThumbnailStrip(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(96);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setFamilies(PlatformDefaults::fontFamilies(QStringLiteral("Malgun Gothic")));
    f.setPointSize(9);
    setFont(f);
}

void ThumbnailStrip::setChapters(const QList<ChapterWidget::Chapter> &chapters)
{
    chapters_ = chapters;
    // An index beyond the new list is dropped to -1, so no tile is framed.
    if (currentIndex_ >= chapters_.size())
        currentIndex_ = -1;
    // A row wider than the page keeps its tiles whole: the page scrolls it.
    setMinimumWidth(contentWidth());
    updateGeometry();
    update();
}

void ThumbnailStrip::setThumbnail(int index, const QImage &image)
{
    if (index < 0 || index >= chapters_.size())
        return;
    chapters_[index].thumbnail = image;
    // Only the picture's rectangle is repainted; the caption below it does not change.
    update(QRect(tileLeft(index), 0, TileWidth, TileHeight));
}

void ThumbnailStrip::setCurrentIndex(int index)
{
    if (index == currentIndex_)
        return;
    currentIndex_ = index;
    update();
}

int ThumbnailStrip::contentWidth() const
{
    // Example: 3 tiles need 3 * 128 - 8 + 2 * 8 = 392 pixels; an empty list needs none.
    return chapters_.isEmpty() ? 0 : int(chapters_.size()) * kPitch - TileGap + 2 * Margin;
}

QSize ThumbnailStrip::sizeHint() const
{
    return {contentWidth(), 96};
}

int ThumbnailStrip::tileLeft(int index) const
{
    // The row is centred; the gap after the last tile does not count.
    const int left = (width() - int(chapters_.size()) * kPitch + TileGap) / 2;
    return left + kPitch * index;
}

int ThumbnailStrip::tileAt(int x) const
{
    if (chapters_.isEmpty())
        return -1;
    const int first = tileLeft(0);
    // Needed because integer division truncates toward zero: without it, an x a few pixels left of
    // the row would give index 0.
    if (x < first)
        return -1;
    // The division finds the 128-pixel slot x falls in; the test below rejects an x in the gap
    // after that slot's tile.
    const int index = (x - first) / kPitch;
    return index < chapters_.size() && x < tileLeft(index) + TileWidth ? index : -1;
}

void ThumbnailStrip::paintEvent(QPaintEvent *event)
{
    if (chapters_.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    const QFontMetrics metrics = fontMetrics();
    // Only the tiles in the dirty part: a long row in a scroll area paints
    // what shows, however many scenes a film has.
    const int first = std::max(0, (dirty.left() - tileLeft(0)) / kPitch - 1);
    for (int i = first; i < chapters_.size(); ++i) {
        const int x = tileLeft(i);
        if (x > dirty.right())
            break;
        if (x + TileWidth <= dirty.left())
            continue;
        const ChapterWidget::Chapter &c = chapters_.at(i);
        const QRect tile(x, 0, TileWidth, TileHeight);
        if (c.thumbnail.isNull())
            p.fillRect(tile, QColor(34, 34, 34));
        else
            p.drawImage(tile, c.thumbnail);
        const bool current = i == currentIndex_;
        if (current) {
            p.setPen(QPen(QColor(0, 200, 180), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(tile.adjusted(1, 1, -1, -1));
        }
        p.setPen(current ? QColor(0, 200, 180) : c.isBookmark ? QColor(240, 192, 64) : QColor(136, 136, 136));
        // A long title is cut with an ellipsis, never into the next tile.
        const QString caption = ChapterWidget::timeText(c.time) + QStringLiteral("  ") + c.title;
        // The caption sits at y 72, just under the 68-pixel picture.
        p.drawText(QRect(x, 72, TileWidth, 20), Qt::AlignCenter, metrics.elidedText(caption, Qt::ElideRight, TileWidth));
    }
}

void ThumbnailStrip::mousePressEvent(QMouseEvent *event)
{
    const int index = tileAt(int(event->position().x()));
    if (index >= 0)
        emit chapterClicked(index);
}
