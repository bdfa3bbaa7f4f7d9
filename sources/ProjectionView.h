#pragma once

#include <QPointF>
#include <QSize>
#include <QString>

// Where the viewer of a 360-degree picture looks: the direction (yaw, pitch)
// and the diagonal field of view of the flat view libavfilter's v360 filter
// cuts from it. The user drags the picture to look around and turns the
// wheel to zoom.
class ProjectionView
{
public:
    // The filter's own view when it is given none: 90 degrees wide on a 2:1
    // picture, about 95 degrees across the diagonal.
    static constexpr double DefaultFov = 95.0;
    static constexpr double MinFov = 30.0;
    static constexpr double MaxFov = 140.0;
    static constexpr double FovStep = 5.0; // per wheel notch

    double yaw() const { return yaw_; }     // -180..180; positive looks right
    double pitch() const { return pitch_; } // -90..90; positive looks up
    double fov() const { return fov_; }
    bool isDefault() const;

    // The picture dragged by `pixels` over a view of `area` pixels: it
    // follows the pointer, one view's width for a drag across it.
    void drag(const QPointF &pixels, const QSize &area);
    // Wheel notches: positive zooms in (a narrower view), negative out.
    void zoom(double notches);
    void reset();

    // The v360 options for this view (":yaw=...:pitch=...:d_fov=...").
    QString filterOptions() const;

private:
    double yaw_ = 0.0;
    double pitch_ = 0.0;
    double fov_ = DefaultFov;
};
