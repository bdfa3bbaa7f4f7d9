#include "settings/VideoAdvancedWidget.h"

#include "engine/MpvCore.h"

VideoAdvancedWidget::VideoAdvancedWidget(MpvCore *core, QWidget *parent)
    : QWidget(parent)
    , core_(core)
{
}
