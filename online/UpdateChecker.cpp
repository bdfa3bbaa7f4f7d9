/*
 * Fetches the update manifest once per checkForUpdates() call, after the configured delay, and
 * emits updateAvailable() when its version is newer than this player's. Every reply of the
 * checker's network manager ends in onReplyFinished(), which logs and drops network errors,
 * malformed JSON and manifests without a version. The static helpers parse and compare versions
 * and pick out the installer parts' checksums.
 */
#include "online/UpdateChecker.h"

#include "base/MakerService.h"
#include "engine/GuardedNetworkAccess.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

UpdateChecker::UpdateChecker(QObject *parent)
    : QObject(parent)
    , network_(new GuardedNetworkAccess(this))
{
    connect(network_, &QNetworkAccessManager::finished, this, &UpdateChecker::onReplyFinished);
}

QUrl UpdateChecker::manifestUrl()
{
    return MakerService::secureEndpoint(QStringLiteral("/downloads/version.json"));
}

QString UpdateChecker::currentVersion()
{
    return MakerService::AppVersion;
}

void UpdateChecker::checkForUpdates()
{
    // With this as the context, the timer does not fire once the checker is gone. Each call
    // schedules one more request.
    QTimer::singleShot(timing_.requestDelayMs, this, &UpdateChecker::sendRequest);
}

void UpdateChecker::sendRequest()
{
    const QUrl url = manifestUrl();
    if (url.isEmpty()) {
        qDebug() << "[UpdateChecker] 서비스 주소가 설정되지 않아 확인하지 않습니다";
        return;
    }
    qDebug() << "[UpdateChecker] 버전 확인 중...";
    network_->get(QNetworkRequest(url));
}

void UpdateChecker::onReplyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "[UpdateChecker] 네트워크 오류:" << reply->errorString();
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        qDebug() << "[UpdateChecker] JSON 파싱 오류:" << parseError.errorString();
        return;
    }
    const QJsonObject manifest = document.object();
    const QString version = manifest.value(QStringLiteral("version")).toString();
    const QString notes = manifest.value(QStringLiteral("notes")).toString();
    const QString installerUrl = manifest.value(QStringLiteral("installer_url")).toString();
    // A missing or non-string version reads as empty, so nothing is announced.
    if (version.isEmpty())
        return;
    qDebug() << "[UpdateChecker] 서버 버전:" << version << "/ 현재 버전:" << currentVersion();
    if (isNewer(version, currentVersion()))
        emit updateAvailable(version, notes, installerUrl, partChecksums(manifest));
}

QList<int> UpdateChecker::parseVersion(const QString &text)
{
    QList<int> numbers;
    // Empty parts are kept and read as 0: "6..2" gives 6, 0, 2.
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    for (const QString &part : parts)
        numbers.append(part.toInt()); // not a number -> 0
    while (numbers.size() < 3)
        numbers.append(0);
    return numbers;
}

bool UpdateChecker::isNewer(const QString &serverVersion, const QString &currentVersion)
{
    const QList<int> server = parseVersion(serverVersion);
    const QList<int> current = parseVersion(currentVersion);
    for (int i = 0; i < 3; ++i) {
        if (current.at(i) < server.at(i))
            return true;
        if (current.at(i) > server.at(i))
            return false;
    }
    return false;
}

QStringList UpdateChecker::partChecksums(const QJsonObject &manifest)
{
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
    QStringList checksums;
    const QJsonArray array = manifest.value(QStringLiteral("sha256")).toArray();
    for (const QJsonValue &value : array) {
        // An entry that is not a string reads as empty and fails the match.
        const QString text = value.toString().trimmed().toLower();
        // An invalid entry stays as an empty string, so later digests keep their part's index.
        checksums.append(digest.match(text).hasMatch() ? text : QString());
    }
    return checksums;
}
