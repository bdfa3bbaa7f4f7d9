#include "tools/ChapterTimeline.h"

#include "platform/PlatformDefaults.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

const QColor kAccent(0, 200, 180);
const QColor kBookmark(240, 192, 64);
const QColor kPopup(26, 26, 26, 230);

} // namespace

ChapterTimeline::ChapterTimeline(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(60);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    QFont f = font();
    f.setFamilies(PlatformDefaults::fontFamilies(QStringLiteral("Malgun Gothic")));
    f.setPointSize(9);
    setFont(f);
}

void ChapterTimeline::setChapters(const QList<ChapterWidget::Chapter> &chapters, double duration)
{
    chapters_ = chapters;
    duration_ = duration;
    if (hoverIndex_ >= chapters_.size())
        hoverIndex_ = -1;
    update();
}

void ChapterTimeline::setPosition(double sec)
{
    if (sec == position_)
        return;
    position_ = sec;
    update();
}

QRect ChapterTimeline::labelRect(int x, int top, int width, int height, const QFontMetrics &metrics,
                                 const QString &text) const
{
    // Centred over the marker, but never past either end of the bar: the
    // first chapter sits at x 10, where a centred label lost its left half.
    const int needed = std::max(width, metrics.horizontalAdvance(text) + 2);
    const int left = std::clamp(x - needed / 2, 0, std::max(0, this->width() - needed));
    return {left, top, needed, height};
}

int ChapterTimeline::xForTime(double t) const
{
    if (duration_ <= 0.0)
        return 0;
    // Bookmarks stay across files, so an entry may lie far past a short
    // file's end: kept within what an int holds.
    const double x = std::clamp((width() - 20) * t / duration_, -1e6, 1e6);
    return int(x) + 10;
}

double ChapterTimeline::timeForX(int x) const
{
    if (duration_ <= 0.0 || width() <= 20)
        return 0.0;
    return double(x - 10) / double(width() - 20) * duration_;
}

void ChapterTimeline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    // The current entry: the last one the position has reached.
    const int current = ChapterWidget::entryAt(chapters_, position_);
    const QFontMetrics metrics = fontMetrics();

    // Labels are 80 px wide: where entries crowd (a film's worth of scenes),
    // a label that would cover the one before it is left out, so the bar
    // stays readable and cheap to paint. The current entry's always shows,
    // and no other label is drawn over it.
    constexpr int kFarLeft = std::numeric_limits<int>::min() / 2; // left of any x, without overflow
    const int currentX = current >= 0 ? xForTime(chapters_.at(current).time) : kFarLeft;
    int lastLabelX = kFarLeft;
    for (int i = 0; i < chapters_.size(); ++i) {
        const ChapterWidget::Chapter &c = chapters_.at(i);
        const int x = xForTime(c.time);
        const bool now = i == current;
        if (!now && (x - lastLabelX < 80 || std::abs(x - currentX) < 80))
            continue;
        lastLabelX = x;
        const QString time = ChapterWidget::timeText(c.time);
        p.setPen(now ? kAccent : QColor(136, 136, 136));
        // A long title is cut with an ellipsis to the 80 px it has.
        const QString label = c.isBookmark ? time : metrics.elidedText(c.title, Qt::ElideRight, 80);
        p.drawText(labelRect(x, 2, 80, 14, metrics, label), Qt::AlignCenter, label);
        p.setPen(now ? kAccent : QColor(102, 102, 102));
        p.drawText(labelRect(x, 16, 60, 12, metrics, time), Qt::AlignCenter, time);
    }

    p.setPen(Qt::NoPen);
    p.fillRect(QRect(10, 38, w - 20, 6), QColor(42, 42, 42));
    const int px = xForTime(position_);
    if (px > 10)
        p.fillRect(QRect(10, 38, px - 10, 6), kAccent);

    // A marker on the pixel column of the one just drawn of its kind adds
    // nothing visible: crowded bars skip it.
    int lastX[2] = {kFarLeft, kFarLeft};
    for (const ChapterWidget::Chapter &c : chapters_) {
        const int x = xForTime(c.time);
        int &last = lastX[c.isBookmark ? 1 : 0];
        if (x - last < 2)
            continue;
        last = x;
        if (c.isBookmark) {
            p.setBrush(kBookmark);
            const QPointF diamond[] = {{double(x), 32.0}, {x + 6.0, 38.0}, {double(x), 44.0}, {x - 6.0, 38.0}};
            p.drawPolygon(diamond, 4);
        } else {
            p.setBrush(QColor(204, 204, 204));
            p.drawEllipse(QPointF(x, 41), 5, 5);
        }
    }

    p.setPen(QPen(kAccent, 2));
    p.drawLine(px, 34, px, 48);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QPointF(px, 41), 7, 7);

    if (hoverX_ >= 0 && hoverIndex_ >= 0 && hoverIndex_ < chapters_.size()) {
        const ChapterWidget::Chapter &c = chapters_.at(hoverIndex_);
        // The box sits above the bar's top edge; only its lower part shows.
        p.setPen(QPen(QColor(68, 68, 68), 1));
        p.setBrush(kPopup);
        p.drawRoundedRect(QRectF(10, -66, 140, 90), 6, 6);
        const QRect image(14, -62, 132, 60);
        if (c.thumbnail.isNull())
            p.fillRect(image, QColor(42, 42, 42));
        else
            p.drawImage(image, c.thumbnail);
        p.setPen(QColor(204, 204, 204));
        p.drawText(QRect(14, 0, 132, 20), Qt::AlignCenter,
                   ChapterWidget::timeText(c.time) + QStringLiteral("  ") + c.title);
        p.setPen(Qt::NoPen);
        p.setBrush(kPopup);
        const QPointF pointer[] = {{hoverX_ - 6.0, 24.0}, {hoverX_ + 6.0, 24.0}, {double(hoverX_), 32.0}};
        p.drawPolygon(pointer, 3);
    }
}

void ChapterTimeline::mouseMoveEvent(QMouseEvent *event)
{
    hoverX_ = int(event->position().x());
    hoverIndex_ = ChapterWidget::entryAt(chapters_, timeForX(hoverX_));
    update();
}

void ChapterTimeline::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    hoverIndex_ = -1;
    update();
}

void ChapterTimeline::mousePressEvent(QMouseEvent *event)
{
    const double t = timeForX(int(event->position().x()));
    emit seekRequested(std::clamp(t, 0.0, std::max(duration_, 0.0)));
}
