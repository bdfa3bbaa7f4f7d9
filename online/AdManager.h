#pragma once

#include "base/MakerService.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// Asks the maker's service for the advertisement of a slot ("splash" at
// start-up, "ott" for the streaming browser) and reports clicks.
class AdManager : public QObject
{
    Q_OBJECT

public:
    explicit AdManager(QObject *parent = nullptr);

    // The client version sent with every request.
    QString version() const { return version_; }
    void setVersion(const QString &version) { version_ = version; }

    void fetchAd(const QString &slot);
    void reportClick(int adId, const QString &slot);

    // The advertisement endpoint; empty while the service is not configured.
    static QUrl apiUrl();
    // The advertisement in the service's answer ({"ad": {...}}); empty when
    // it names none or is not such an object.
    static QJsonObject adOf(const QByteArray &body);

Q_SIGNALS:
    // Exactly once per fetchAd; adObj is empty when there is no advertisement.
    void adReady(const QString &slot, const QJsonObject &adObj);

private Q_SLOTS:
    void onFetchReply();

private:
    QNetworkAccessManager *network_ = nullptr;
    QString version_ = MakerService::AdVersion;
};
