/*
 * Builds the shared horizontal volume slider: range 0 to the given ceiling, starting at 100, fixed
 * width, never focused.
 */
#include "kit/VolumeSlider.h"

#include <QSlider>

QSlider *makeVolumeSlider(const QString &objectName, int width, int ceiling, QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(objectName);
    slider->setRange(0, ceiling);
    slider->setValue(100);
    slider->setFixedWidth(width);
    slider->setFocusPolicy(Qt::NoFocus);
    return slider;
}
