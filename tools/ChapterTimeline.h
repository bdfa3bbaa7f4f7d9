#pragma once

#include "tools/ChapterWidget.h"

#include <QList>
#include <QWidget>

// A 60-pixel bar that shows the chapters, bookmarks and scenes of the file
// over its duration, with the play head; a click asks for a seek to the
// clicked time and hovering names the entry under the pointer.
class ChapterTimeline : public QWidget
{
    Q_OBJECT

public:
    explicit ChapterTimeline(QWidget *parent = nullptr);

    void setChapters(const QList<ChapterWidget::Chapter> &chapters, double duration);
    void setPosition(double sec);

    // Where time t lies on the bar, and back; both 0 without a duration.
    int xForTime(double t) const;
    double timeForX(int x) const;
    // Where the label `text` of the entry at x goes: a box at least `width`
    // wide, centred on x and kept inside the bar.
    QRect labelRect(int x, int top, int width, int height, const QFontMetrics &metrics, const QString &text) const;

Q_SIGNALS:
    void seekRequested(double sec);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QList<ChapterWidget::Chapter> chapters_;
    double duration_ = 0.0;
    double position_ = 0.0;
    int hoverX_ = -1;
    int hoverIndex_ = -1;
};
