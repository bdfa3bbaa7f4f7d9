/*
 * Implements a slider that seeks to the pointer on a left press and follows it while held,
 * repainting only the strip the handle crosses. Each left press, move and release maps the pointer
 * through valueFromPosition. jumpTo then sets the value and emits sliderMoved once, and setHeld
 * records the down state with signals blocked, so the handlers emit sliderPressed or
 * sliderReleased after sliderMoved. paintEvent stores where the handle was drawn in
 * paintedHandle_, which sliderChange compares against to skip or narrow repaints. setBackdrop and
 * event keep the opaque-paint attribute tied to whether a backdrop is set.
 */
#include "kit/ClickSeekSlider.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

ClickSeekSlider::ClickSeekSlider(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
}

ClickSeekSlider::ClickSeekSlider(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
}

int ClickSeekSlider::valueFromPosition(const QPoint &pos) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option,
                                                 QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option,
                                                 QStyle::SC_SliderHandle, this);
    int handleLength = 0;
    int grooveStart = 0;
    int grooveEnd = 0;
    int p = 0;
    // A horizontal slider maps x across the groove's width; a vertical one maps y down its height.
    if (orientation() == Qt::Horizontal) {
        handleLength = handle.width();
        grooveStart = groove.left();
        grooveEnd = groove.right();
        p = pos.x();
    } else {
        handleLength = handle.height();
        grooveStart = groove.top();
        grooveEnd = groove.bottom();
        p = pos.y();
    }
    // Centres the handle on the pointer: the span is the groove less one handle. With a groove
    // from 0 to 109 and a 10-pixel handle, a click at x 55 gives position 50 of span 100, the
    // middle value. Positions outside the span give the minimum or maximum, and upsideDown
    // reverses the mapping.
    return QStyle::sliderValueFromPosition(minimum(), maximum(),
                                           p - handleLength / 2 - grooveStart,
                                           grooveEnd - handleLength - grooveStart + 1,
                                           option.upsideDown);
}

QRect ClickSeekSlider::handleRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void ClickSeekSlider::sliderChange(SliderChange change)
{
    // Until the first paint, paintedHandle_ is null, so value changes, like every other change
    // kind, get the base class's full handling.
    if (change != SliderValueChange || paintedHandle_.isNull()) {
        QSlider::sliderChange(change);
        return;
    }
    const QRect handle = handleRect();
    if (handle == paintedHandle_)
        return;
    // Only the stretch between the old and the new handle changes (the
    // handle and the filled groove up to it): the rest of the slider, and
    // every widget under it, keeps its pixels.
    const QRect moved = handle.united(paintedHandle_);
    // The strip covers the slider's whole height (or width), so the groove and style decoration
    // beside the handle repaint with it.
    if (orientation() == Qt::Horizontal)
        update(QRect(moved.left(), 0, moved.width(), height()));
    else
        update(QRect(0, moved.top(), width(), moved.height()));
}

void ClickSeekSlider::setBackdrop(const QColor &colour)
{
    // Only a fully opaque colour is kept, so the opaque attribute is set only when the fill covers
    // every pixel; any other colour clears the backdrop.
    backdrop_ = colour.isValid() && colour.alpha() == 255 ? colour : QColor();
    setAttribute(Qt::WA_OpaquePaintEvent, backdrop_.isValid());
    update();
}

bool ClickSeekSlider::event(QEvent *event)
{
    // The base class handles the event first, so the attribute set afterwards wins over whatever
    // that handling changed.
    const bool handled = QSlider::event(event);
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
        setAttribute(Qt::WA_OpaquePaintEvent, backdrop_.isValid());
    return handled;
}

void ClickSeekSlider::paintEvent(QPaintEvent *event)
{
    if (backdrop_.isValid())
        QPainter(this).fillRect(event->rect(), backdrop_);
    QSlider::paintEvent(event);
    // Recorded after the base paint, so later value changes are compared with what is on screen.
    paintedHandle_ = handleRect();
}

// Sets the value and emits sliderMoved exactly once. While the slider is held,
// QAbstractSlider::setValue already emits sliderMoved when the position changes.
void ClickSeekSlider::jumpTo(int value)
{
    // Checked before setValue changes sliderPosition. For a held slider at 40, a jump to 60 gets
    // sliderMoved from setValue, while a jump to 40 does not and is emitted below.
    const bool emittedBySetValue = isSliderDown() && sliderPosition() != value;
    setValue(value);
    if (!emittedBySetValue)
        Q_EMIT sliderMoved(value);
}

// Records the held state without the base class's own signal emission, so the
// signal order stays sliderMoved, then sliderPressed / sliderReleased.
void ClickSeekSlider::setHeld(bool held)
{
    const QSignalBlocker blocker(this);
    setSliderDown(held);
}

void ClickSeekSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    // The value is set first, then the hold, then sliderPressed, so listeners see the new position
    // before the press.
    jumpTo(valueFromPosition(event->position().toPoint()));
    setHeld(true);
    Q_EMIT sliderPressed();
    event->accept();
}

void ClickSeekSlider::mouseMoveEvent(QMouseEvent *event)
{
    // Moves without the left button, such as hover, keep the base handling.
    if (!(event->buttons() & Qt::LeftButton)) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    jumpTo(valueFromPosition(event->position().toPoint()));
    event->accept();
}

void ClickSeekSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    // The release point is applied too, so a drag that ends between move events lands where the
    // button came up.
    jumpTo(valueFromPosition(event->position().toPoint()));
    setHeld(false);
    Q_EMIT sliderReleased();
    event->accept();
}

void ClickSeekSlider::hideEvent(QHideEvent *event)
{
    if (isSliderDown()) {
        setHeld(false);
        Q_EMIT sliderReleased();
    }
    QSlider::hideEvent(event);
}
