#include "app/ThemeStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

namespace {

// The frame Qt puts around a combo box's pop-up list, and its scroll arrows.
const char *const kPopupFrameClass = "QComboBoxPrivateContainer";
const char *const kPopupScrollerClass = "QComboBoxPrivateScroller";

// The pop-up frame a widget is, or belongs to; null for anything else.
const QWidget *popupFrameOf(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    if (widget->inherits(kPopupFrameClass))
        return widget;
    if (widget->inherits(kPopupScrollerClass) && widget->parentWidget()
        && widget->parentWidget()->inherits(kPopupFrameClass))
        return widget->parentWidget();
    return nullptr;
}

// The colour the list inside the frame is drawn with (its style sheet's
// background, which Qt puts into the list's palette).
QColor listColour(const QWidget *frame)
{
    const auto *list = frame->findChild<const QAbstractItemView *>();
    return list ? list->palette().color(list->backgroundRole()) : frame->palette().color(QPalette::Base);
}

} // namespace

ThemeStyle::ThemeStyle() = default;

void ThemeStyle::install()
{
    QApplication::setStyle(new ThemeStyle);
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    const bool framePart = element == PE_PanelMenu || element == PE_Frame || element == PE_FrameMenu;
    if (const QWidget *frame = framePart ? popupFrameOf(widget) : nullptr) {
        painter->fillRect(option->rect, listColour(frame));
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ThemeStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    if (const QWidget *frame = element == CE_MenuScroller ? popupFrameOf(widget) : nullptr) {
        painter->fillRect(option->rect, listColour(frame));
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}
