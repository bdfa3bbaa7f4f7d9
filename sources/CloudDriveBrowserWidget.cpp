#include "sources/CloudDriveBrowserWidget.h"

#include "sources/CloudDriveManager.h"

CloudDriveBrowserWidget::CloudDriveBrowserWidget(CloudDriveManager *manager, QWidget *parent)
    : QWidget(parent)
    , manager_(manager)
{
    setStyleSheet(QStringLiteral("QWidget { background: #111; color: #ccc; }"));
}
