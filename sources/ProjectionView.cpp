#include "sources/ProjectionView.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

bool ProjectionView::isDefault() const
{
    return yaw_ == 0.0 && pitch_ == 0.0 && fov_ == DefaultFov;
}

void ProjectionView::drag(const QPointF &pixels, const QSize &area)
{
    const double diagonal = std::hypot(double(area.width()), double(area.height()));
    if (!(diagonal > 0))
        return;
    const double degreesPerPixel = fov_ / diagonal;
    // Pulling the picture right brings what was on the left into view.
    yaw_ = std::remainder(yaw_ - pixels.x() * degreesPerPixel, 360.0);
    pitch_ = std::clamp(pitch_ + pixels.y() * degreesPerPixel, -90.0, 90.0);
}

void ProjectionView::zoom(double notches)
{
    fov_ = std::clamp(fov_ - notches * FovStep, MinFov, MaxFov);
}

void ProjectionView::reset()
{
    *this = ProjectionView();
}

QString ProjectionView::filterOptions() const
{
    // Whole hundredths of a degree: nothing a viewer can tell apart is lost,
    // and the text stays short.
    const auto number = [](double value) { return QString::number(std::round(value * 100.0) / 100.0, 'g', 8); };
    return QStringLiteral(":yaw=%1:pitch=%2:d_fov=%3").arg(number(yaw_), number(pitch_), number(fov_));
}
