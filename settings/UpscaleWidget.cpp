#include "settings/UpscaleWidget.h"

#include "engine/MpvCore.h"

UpscaleWidget::UpscaleWidget(MpvCore *core, QWidget *parent)
    : QWidget(parent)
    , core_(core)
{
}
