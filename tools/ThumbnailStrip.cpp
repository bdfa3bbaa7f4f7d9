#include "tools/ThumbnailStrip.h"

#include "platform/PlatformDefaults.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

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
    if (currentIndex_ >= chapters_.size())
        currentIndex_ = -1;
    update();
}

void ThumbnailStrip::setCurrentIndex(int index)
{
    if (index == currentIndex_)
        return;
    currentIndex_ = index;
    update();
}

int ThumbnailStrip::tileLeft(int index) const
{
    // The row is centred; the gap after the last tile does not count.
    const int left = (width() - int(chapters_.size()) * kPitch + TileGap) / 2;
    return left + kPitch * index;
}

void ThumbnailStrip::paintEvent(QPaintEvent *event)
{
    if (chapters_.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    for (int i = 0; i < chapters_.size(); ++i) {
        const int x = tileLeft(i);
        if (x + TileWidth <= dirty.left() || x > dirty.right())
            continue; // off screen with many entries: nothing to draw
        const ChapterWidget::Chapter &c = chapters_.at(i);
        const QRect tile(x, 0, TileWidth, TileHeight);
        if (c.thumbnail.isNull())
            p.fillRect(tile, QColor(34, 34, 34));
        else
            p.drawPixmap(tile, c.thumbnail);
        const bool current = i == currentIndex_;
        if (current) {
            p.setPen(QPen(QColor(0, 200, 180), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(tile.adjusted(1, 1, -1, -1));
        }
        p.setPen(current ? QColor(0, 200, 180) : c.isBookmark ? QColor(240, 192, 64) : QColor(136, 136, 136));
        p.drawText(QRect(x, 72, TileWidth, 20), Qt::AlignCenter,
                   ChapterWidget::timeText(c.time) + QStringLiteral("  ") + c.title);
    }
}

void ThumbnailStrip::mousePressEvent(QMouseEvent *event)
{
    if (chapters_.isEmpty())
        return;
    const int x = int(event->position().x());
    const int first = tileLeft(0);
    if (x < first)
        return;
    const int index = (x - first) / kPitch;
    if (index < chapters_.size() && x < tileLeft(index) + TileWidth)
        emit chapterClicked(index);
}
