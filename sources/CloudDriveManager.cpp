#include "sources/CloudDriveManager.h"

CloudDriveManager::CloudDriveManager(QObject *parent)
    : QObject(parent)
{
}
