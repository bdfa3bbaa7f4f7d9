#pragma once

#include <QEvent>
#include <QObject>

namespace quenlark::test {

// Counts the paint events of the widgets it is installed on.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace quenlark::test
