#include "settings/AudioAdvancedWidget.h"

#include "engine/MpvCore.h"

AudioAdvancedWidget::AudioAdvancedWidget(MpvCore *core, QWidget *parent)
    : QWidget(parent)
    , core_(core)
{
}
