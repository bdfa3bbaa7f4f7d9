#include "engine/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

WheelGuard::WheelGuard(QObject *parent)
    : QObject(parent)
{
}

bool WheelGuard::isGuarded(const QWidget *widget)
{
    if (qobject_cast<const QScrollBar *>(widget))
        return false;
    return qobject_cast<const QAbstractSlider *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
           || qobject_cast<const QComboBox *>(widget);
}

bool WheelGuard::onScrollingPage(const QWidget *widget)
{
    for (const QWidget *up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        // A strip that only ever scrolls sideways (the expert panel's own
        // page) is no page the wheel scrolls: its controls keep the wheel.
        const auto *area = qobject_cast<const QAbstractScrollArea *>(up);
        if (area && area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            return true;
    }
    return false;
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Polish: {
        // The toolkit gives spin boxes and combo boxes the focus on a wheel
        // turn, before any filter sees the turn: they take it from a click or Tab only.
        auto *widget = static_cast<QWidget *>(watched);
        if (watched->isWidgetType() && isGuarded(widget) && (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
        break;
    }
    case QEvent::Wheel: {
        auto *widget = static_cast<QWidget *>(watched);
        if (watched->isWidgetType() && isGuarded(widget) && !widget->hasFocus() && onScrollingPage(widget)) {
            // Not this control's: the toolkit passes an ignored wheel on to
            // the parents, up to the page's scroll area.
            event->ignore();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}
