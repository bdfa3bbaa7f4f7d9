/*
 * Pure geometry for the frameless window's resize borders: hitTestEdge sorts a point into an
 * EdgeZone, cursorForZone and edgesForZone map a zone to a cursor shape and to Qt edges, and
 * resizedGeometry uses edgesForZone to work out the rectangle for a manual drag. Nothing is
 * stored; each result depends only on the arguments.
 */
#include "app/WindowChrome.h"

EdgeZone WindowChrome::hitTestEdge(const QPoint &pos, const QSize &windowSize, bool maximized,
                                   bool fullScreen)
{
    if (maximized || fullScreen)
        return EdgeZone::None;
    // Both bands are kBorderBand pixels deep. With a margin of 10, the left band is x 0 to 10. For
    // a width of 800, the right band is x 789 to 799.
    const int margin = kBorderBand - 1;
    const bool left = pos.x() <= margin;
    const bool right = pos.x() >= windowSize.width() - kBorderBand;
    const bool top = pos.y() <= margin;
    const bool bottom = pos.y() >= windowSize.height() - kBorderBand;
    // Corners are tested before single edges, so a point inside two bands gets the diagonal zone:
    // (5, 5) is TopLeft, not Left or Top.
    if (top && left)
        return EdgeZone::TopLeft;
    if (right && top)
        return EdgeZone::TopRight;
    if (left && bottom)
        return EdgeZone::BottomLeft;
    if (right && bottom)
        return EdgeZone::BottomRight;
    if (left)
        return EdgeZone::Left;
    if (right)
        return EdgeZone::Right;
    if (top)
        return EdgeZone::Top;
    if (bottom)
        return EdgeZone::Bottom;
    return EdgeZone::None;
}

Qt::CursorShape WindowChrome::cursorForZone(EdgeZone zone)
{
    switch (zone) {
    case EdgeZone::Left:
    case EdgeZone::Right:
        return Qt::SizeHorCursor;
    case EdgeZone::Top:
    case EdgeZone::Bottom:
        return Qt::SizeVerCursor;
    case EdgeZone::TopLeft:
    case EdgeZone::BottomRight:
        return Qt::SizeFDiagCursor;
    case EdgeZone::TopRight:
    case EdgeZone::BottomLeft:
        return Qt::SizeBDiagCursor;
    case EdgeZone::None:
        break;
    }
    return Qt::ArrowCursor;
}

Qt::Edges WindowChrome::edgesForZone(EdgeZone zone)
{
    switch (zone) {
    case EdgeZone::Left: return Qt::LeftEdge;
    case EdgeZone::Right: return Qt::RightEdge;
    case EdgeZone::Top: return Qt::TopEdge;
    case EdgeZone::Bottom: return Qt::BottomEdge;
    case EdgeZone::TopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case EdgeZone::TopRight: return Qt::TopEdge | Qt::RightEdge;
    case EdgeZone::BottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case EdgeZone::BottomRight: return Qt::BottomEdge | Qt::RightEdge;
    case EdgeZone::None: break;
    }
    return {};
}

std::optional<QRect> WindowChrome::resizedGeometry(EdgeZone zone, const QRect &startGeometry, int dx,
                                                   int dy, const QSize &minimumSize)
{
    const Qt::Edges edges = edgesForZone(zone);
    // None maps to empty edges, so a press outside any zone gives no geometry.
    if (!edges)
        return std::nullopt;
    int width = startGeometry.width();
    int height = startGeometry.height();
    // The left and top edges shrink as the pointer moves right or down. Zone Left, start (100,
    // 100, 400, 300), dx 20: the width becomes 380.
    if (edges & Qt::LeftEdge)
        width -= dx;
    if (edges & Qt::RightEdge)
        width += dx;
    if (edges & Qt::TopEdge)
        height -= dy;
    if (edges & Qt::BottomEdge)
        height += dy;
    // A drag below the minimum is refused outright rather than clamped to the minimum size.
    if (width < minimumSize.width() || height < minimumSize.height())
        return std::nullopt;
    int x = startGeometry.x();
    int y = startGeometry.y();
    // The origin moves so that the opposite edge stays put. In the example above, x = 100 + 400 -
    // 380 = 120, and the right edge stays at 500.
    if (edges & Qt::LeftEdge)
        x = startGeometry.x() + startGeometry.width() - width;
    if (edges & Qt::TopEdge)
        y = startGeometry.y() + startGeometry.height() - height;
    return QRect(x, y, width, height);
}
