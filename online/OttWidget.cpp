/*
 * Gives the streaming-service page widget a dark background and light grey text.
 */
#include "online/OttWidget.h"

OttWidget::OttWidget(QWidget *parent)
    : QWidget(parent)
{
    setStyleSheet(QStringLiteral("QWidget { background: #0e0e0e; color: #ccc; }"));
}
