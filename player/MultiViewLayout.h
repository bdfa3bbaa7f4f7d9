#pragma once

#include <QMetaType>

// Arrangement of the multi-view page. The values are also the ids of the
// layout bar's buttons.
enum MultiViewLayout : int {
    MultiViewSingle = 0,     // the main surface alone
    MultiViewPip = 1,        // one further view inset in the lower right corner
    MultiViewSideBySide = 2, // two views, left and right
    MultiViewStacked = 3,    // two views, top and bottom
    MultiViewQuad = 4,       // four views in a grid
};

Q_DECLARE_METATYPE(MultiViewLayout)
