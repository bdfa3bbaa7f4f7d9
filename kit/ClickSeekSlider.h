#pragma once

#include <QColor>
#include <QSlider>

// A position slider that jumps to the clicked point instead of paging, then
// follows the drag. The left button drives it directly: every press, move and
// release sets the value under the pointer and emits sliderMoved, followed by
// sliderPressed or sliderReleased. Between the press and the release
// isSliderDown() is true, so views can keep position updates from fighting
// the user's drag. Other buttons keep the ordinary QSlider handling.
class ClickSeekSlider : public QSlider
{
    Q_OBJECT

public:
    explicit ClickSeekSlider(Qt::Orientation orientation, QWidget *parent = nullptr);
    explicit ClickSeekSlider(QWidget *parent = nullptr);

    // The slider value under a point in the slider's own coordinates.
    int valueFromPosition(const QPoint &pos) const;

    // The solid colour the slider lies on. Painted under it, it makes the
    // slider opaque: a moving handle then repaints the slider alone, not the
    // widgets under it. An invalid colour leaves the slider see-through.
    void setBackdrop(const QColor &colour);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    // A slider hidden while held never sees the release (the control deck can
    // hide under a drag): end the hold there instead of leaving it stuck.
    void hideEvent(QHideEvent *event) override;
    // A value change that leaves the handle on the same pixels repaints
    // nothing: playback moves the value many times per second, on a long
    // file far more often than the handle moves. One that moves it repaints
    // the stretch it moved over, not the whole slider and what lies under it.
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;
    // A style sheet's polish clears the opaque attribute: it is set again.
    bool event(QEvent *event) override;

private:
    QRect handleRect() const;

    void jumpTo(int value);
    void setHeld(bool held);

    QRect paintedHandle_; // where the last paint put the handle
    QColor backdrop_;
};
