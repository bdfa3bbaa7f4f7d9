#pragma once

#include <QMetaType>
#include <QTest>
#include <QWidget>

namespace quenlark::test {

// The ways a view goes out of sight: hidden itself (another page or mode, a
// closed panel, a pop-up put away), or its window minimised, where every
// widget still counts as visible.
enum class OutOfSight { Hidden, Minimised };

// One row per way, in the column "way".
inline void addOutOfSightRows()
{
    QTest::addColumn<OutOfSight>("way");
    QTest::newRow("hidden") << OutOfSight::Hidden;
    QTest::newRow("window minimised") << OutOfSight::Minimised;
}

inline void putOutOfSight(QWidget &view, OutOfSight way)
{
    if (way == OutOfSight::Hidden)
        view.hide();
    else
        view.window()->showMinimized();
}

inline void bringBack(QWidget &view, OutOfSight way)
{
    if (way == OutOfSight::Hidden)
        view.show();
    else
        view.window()->showNormal();
}

} // namespace quenlark::test

Q_DECLARE_METATYPE(quenlark::test::OutOfSight)
