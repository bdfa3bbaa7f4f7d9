#include "tools/VoiceControlWidget.h"

VoiceControlWidget::VoiceControlWidget(QWidget *parent)
    : QWidget(parent)
{
    setStyleSheet(QStringLiteral("background: #111; color: #ccc;"));
}
