#include "tools/SubtitleEditorWidget.h"

#include "engine/MpvCore.h"

SubtitleEditorWidget::SubtitleEditorWidget(MpvCore *core, QWidget *parent)
    : QWidget(parent)
    , core_(core)
{
}
