#include "kit/VolumeSlider.h"

#include "engine/MpvCore.h"

#include <QSlider>

QSlider *makeVolumeSlider(const QString &objectName, int width, QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(objectName);
    slider->setRange(0, MpvCore::MaxVolume);
    slider->setValue(100);
    slider->setFixedWidth(width);
    slider->setFocusPolicy(Qt::NoFocus);
    return slider;
}
