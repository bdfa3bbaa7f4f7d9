/*
 * Sends a list of texts to the configured translation endpoint as one JSON POST, and answers each
 * request with finished() carrying its ticket. translate() reads and checks the address, then
 * fetches the key asynchronously. send() builds and posts the body, and onReply() turns the reply
 * into a Result whose parts translatedParts() cuts out. The secret store and the network manager
 * are made on first use and parented to the service.
 */
#include "online/TranslationService.h"

#include "base/ServiceAddress.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/GuardedNetworkAccess.h"
#include "engine/NetworkErrorText.h"
#include "platform/SecretStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtDebug>

TranslationService::TranslationService(QObject *parent)
    : QObject(parent)
{
}

void TranslationService::translate(quint64 ticket, const QStringList &texts, const QString &target)
{
    const QUrl endpoint(SettingKeys::WhisperTranslateApiUrl.read(SettingsStores::account()).trimmed());
    // The key and the subtitles go out only encrypted, or to this computer.
    if (!ServiceAddress::isAllowed(endpoint)) {
        Result refused;
        refused.outcome = Result::Refused;
        // User info and query are stripped, so credentials written into the address do not travel
        // in the detail text.
        refused.detail = endpoint.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        Q_EMIT finished(ticket, refused);
        return;
    }
    if (!secrets_)
        secrets_ = new SecretStore(this);
    // The read answers later, so the lambda keeps its own copies of the endpoint, the texts and
    // the target.
    secrets_->read(SecretStore::TranslateApiKey, this,
                   [this, ticket, endpoint, texts, target](const SecretStore::Result &r) {
                       // A key that cannot be read is sent as none: the public
                       // service may still answer, and its error says what is missing.
                       if (!r.ok)
                           qWarning() << "[Whisper] 번역 API 키를 읽을 수 없습니다:" << r.error;
                       send(ticket, endpoint, texts, target, r.ok ? r.value : QString());
                   });
}

void TranslationService::send(quint64 ticket, const QUrl &endpoint, const QStringList &texts,
                              const QString &target, const QString &key)
{
    if (!network_)
        network_ = new GuardedNetworkAccess(this);
    // Example: the texts Hi and Bye go out as Hi, a newline, ---SPLIT---, a newline, then Bye;
    // translatedParts() cuts the answer at the same marker.
    QJsonObject body{{QStringLiteral("q"), texts.join(SplitMarker)},
                     {QStringLiteral("source"), QStringLiteral("auto")},
                     {QStringLiteral("target"), target},
                     {QStringLiteral("format"), QStringLiteral("text")}};
    if (!key.isEmpty())
        body.insert(QStringLiteral("api_key"), key);
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quenlark/6.16.0"));
    if (!key.isEmpty())
        GuardedNetworkAccess::markSecret(request); // the key travels in the body
    QNetworkReply *reply = network_->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The ticket is captured so the answer reaches finished() with its own request's ticket.
    connect(reply, &QNetworkReply::finished, this, [this, ticket, reply] { onReply(ticket, reply); });
}

void TranslationService::onReply(quint64 ticket, QNetworkReply *reply)
{
    reply->deleteLater();
    Result result;
    if (reply->error() != QNetworkReply::NoError) {
        result.outcome = Result::NetworkError;
        result.detail = networkErrorText(reply);
        Q_EMIT finished(ticket, result);
        return;
    }
    const std::optional<QStringList> parts = translatedParts(reply->readAll());
    if (!parts) {
        result.outcome = Result::Unreadable;
        Q_EMIT finished(ticket, result);
        return;
    }
    // outcome stays Done, its default, so a success only fills parts.
    result.parts = *parts;
    Q_EMIT finished(ticket, result);
}

std::optional<QStringList> TranslationService::translatedParts(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonValue translated = doc.object().value(QStringLiteral("translatedText"));
    // A reply that is not an object, or whose translatedText is missing or not a string, counts as
    // unreadable. The number of parts is not compared with the number of texts sent.
    if (!doc.isObject() || !translated.isString())
        return std::nullopt;
    return translated.toString().split(SplitMarker);
}
