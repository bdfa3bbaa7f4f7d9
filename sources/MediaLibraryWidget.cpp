#include "sources/MediaLibraryWidget.h"

MediaLibraryWidget::MediaLibraryWidget(QWidget *parent)
    : QWidget(parent)
{
    setStyleSheet(QStringLiteral("background: #111; color: #ccc;"));
}
