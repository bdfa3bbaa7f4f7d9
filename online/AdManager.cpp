#include "online/AdManager.h"

#include "online/MakerService.h"

#include <QNetworkAccessManager>

AdManager::AdManager(QObject *parent)
    : QObject(parent)
    , network_(new QNetworkAccessManager(this))
{
}

QUrl AdManager::apiUrl()
{
    return MakerService::endpoint(QStringLiteral("/api/ad-api.php"));
}

void AdManager::fetchAd(const QString &slot)
{
    // No request is sent by this build; every slot answers "no advertisement",
    // asynchronously, as a real answer would.
    QMetaObject::invokeMethod(
        this, [this, slot] { emit adReady(slot, QJsonObject()); }, Qt::QueuedConnection);
}

void AdManager::reportClick(int adId, const QString &slot)
{
    // Without advertisements there is nothing to report.
    Q_UNUSED(adId)
    Q_UNUSED(slot)
}
