#pragma once

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QStringList>
#include <QWidget>

namespace quenlark::test {

// The labels, check boxes and radio buttons of `page` (as `page` draws
// itself, scrolled-off parts included) whose own background differs from
// the colour just above them, so that each shows as a box of another colour
// on the group box or page it sits on. Widgets given a background of their
// own on purpose (a notice, a path field: their style sheet or `framed`
// object names) are not looked at.
inline QStringList boxedLabels(QWidget *page, const QStringList &framed = {})
{
    const QImage shot = page->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    QStringList boxed;
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        if (!qobject_cast<QLabel *>(widget) && !qobject_cast<QCheckBox *>(widget)
            && !qobject_cast<QRadioButton *>(widget))
            continue;
        if (!widget->isVisibleTo(page) || widget->width() < 8 || widget->height() < 8
            || widget->styleSheet().contains(QLatin1String("background")) || framed.contains(widget->objectName()))
            continue;
        const QPoint origin = widget->mapTo(page, QPoint(0, 0));
        const QPoint inside = (origin + QPoint(3, 1)) * ratio;
        const QPoint above = (origin + QPoint(3, -2)) * ratio;
        if (!shot.rect().contains(inside) || !shot.rect().contains(above))
            continue;
        if (shot.pixelColor(inside) != shot.pixelColor(above)) {
            const auto *label = qobject_cast<QLabel *>(widget);
            const auto *button = qobject_cast<QAbstractButton *>(widget);
            boxed << QStringLiteral("%1 (%2 on %3)")
                         .arg(label ? label->text() : button->text(), shot.pixelColor(inside).name(),
                              shot.pixelColor(above).name());
        }
    }
    return boxed;
}

} // namespace quenlark::test
