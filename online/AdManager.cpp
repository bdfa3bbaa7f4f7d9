/*
 * Fetches the advertisement for a named slot from the service and reports clicks back to it.
 * fetchAd sends a GET with the slot and client version and tags the request with the slot.
 * onFetchReply reads that tag back from the finished reply, so adReady names the right slot even
 * when fetches overlap. A failure, an answer without an ad object or a missing endpoint all end in
 * adReady with an empty object; reportClick posts a JSON body and ignores the answer.
 */
#include "online/AdManager.h"

#include "base/MakerService.h"
#include "engine/GuardedNetworkAccess.h"

#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

AdManager::AdManager(QObject *parent)
    : QObject(parent)
    , network_(new GuardedNetworkAccess(this))
{
}

QUrl AdManager::apiUrl()
{
    return MakerService::secureEndpoint(QStringLiteral("/api/ad-api.php"));
}

void AdManager::fetchAd(const QString &slot)
{
    QUrl url = apiUrl();
    if (url.isEmpty()) {
        // No service configured: "no advertisement", asynchronously, as an
        // answer from the service would arrive.
        QMetaObject::invokeMethod(
            this, [this, slot] { emit adReady(slot, QJsonObject()); }, Qt::QueuedConnection);
        return;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("slot"), slot);
    query.addQueryItem(QStringLiteral("v"), version_);
    url.setQuery(query);
    QNetworkRequest request(url);
    // The reply names the slot it answers.
    request.setAttribute(QNetworkRequest::User, slot);
    QNetworkReply *reply = network_->get(request);
    connect(reply, &QNetworkReply::finished, this, &AdManager::onFetchReply);
}

void AdManager::onFetchReply()
{
    // The reply is found through sender(), so this slot relies on being reached only through the
    // finished connection made in fetchAd.
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // Scheduled first so the reply is released on the error and success paths alike; reading it
    // later in this call is still allowed.
    reply->deleteLater();
    const QString slot = reply->request().attribute(QNetworkRequest::User).toString();
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "[Ad] 광고 요청 실패:" << slot << reply->errorString();
        emit adReady(slot, QJsonObject());
        return;
    }
    emit adReady(slot, adOf(reply->readAll()));
}

QJsonObject AdManager::adOf(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return {};
    const QJsonValue ad = document.object().value(QStringLiteral("ad"));
    // Only an object under "ad" counts: {"ad": null} or an array there gives an empty object.
    return ad.isObject() ? ad.toObject() : QJsonObject();
}

void AdManager::reportClick(int adId, const QString &slot)
{
    QUrl url = apiUrl();
    if (url.isEmpty())
        return;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("action"), QStringLiteral("click"));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // QJsonObject keeps its keys sorted, which is the order the service reads:
    // "ad_id", "slot", "v".
    QJsonObject body;
    body.insert(QStringLiteral("ad_id"), adId);
    body.insert(QStringLiteral("slot"), slot);
    body.insert(QStringLiteral("v"), version_);
    QNetworkReply *reply = network_->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // Nothing reads the answer; the reply is only released once it finishes.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}
