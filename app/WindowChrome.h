#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

#include <optional>

// Where a point lies relative to the frameless window's resize borders.
enum class EdgeZone {
    None = 0,
    Left = 1,
    Right = 2,
    Top = 3,
    Bottom = 4,
    TopLeft = 5,
    TopRight = 6,
    BottomLeft = 7,
    BottomRight = 8,
};

// The pure parts of the frameless window's own chrome: which resize border a
// point is in, the cursor shown over it, and the window edges handed to the
// window system when a resize starts there.
class WindowChrome
{
public:
    // Band depth in pixels: a point 0 to 10 pixels from an edge is in its band.
    static constexpr int kBorderBand = 11;

    // The zone of a point in window coordinates. A maximised or full-screen
    // window has no resize zones.
    static EdgeZone hitTestEdge(const QPoint &pos, const QSize &windowSize, bool maximized,
                                bool fullScreen);

    // The cursor shape while hovering a zone; Qt::ArrowCursor for None (the
    // caller unsets its cursor there).
    static Qt::CursorShape cursorForZone(EdgeZone zone);

    // The window edges that QWindow::startSystemResize takes for a zone.
    static Qt::Edges edgesForZone(EdgeZone zone);

    // The window's own resize, for when the window system cannot resize it:
    // the geometry after the pointer travelled (dx, dy) since the press in a
    // zone, the edges opposite the dragged ones staying put. Nothing when the
    // result would be smaller than the minimum size.
    static std::optional<QRect> resizedGeometry(EdgeZone zone, const QRect &startGeometry, int dx,
                                                int dy, const QSize &minimumSize);
};
