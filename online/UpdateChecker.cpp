#include "online/UpdateChecker.h"

#include "online/MakerService.h"

#include <QDebug>
#include <QNetworkAccessManager>

UpdateChecker::UpdateChecker(QObject *parent)
    : QObject(parent)
    , network_(new QNetworkAccessManager(this))
{
}

QUrl UpdateChecker::manifestUrl()
{
    return MakerService::endpoint(QStringLiteral("/downloads/version.json"));
}

void UpdateChecker::checkForUpdates()
{
    // No request is sent by this build: no update is ever announced.
    qInfo() << "[Update] 업데이트 확인을 건너뜁니다 (이 버전에서는 지원하지 않음)";
}
