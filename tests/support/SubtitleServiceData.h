#pragma once

#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "platform/SecretStore.h"
#include "support/Waits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSettings>
#include <QUrl>
#include <QTest>

namespace quenlark::test {

// Stores a secret the way the settings dialog does and waits for it.
inline bool storeSecret(const QString &key, const QString &value)
{
    SecretStore store;
    bool done = false;
    bool ok = false;
    store.write(key, value, &store, [&](const SecretStore::Result &r) {
        ok = r.ok;
        done = true;
    });
    return QTest::qWaitFor([&] { return done; }, kEventPatienceMs) && ok;
}

// Points the subtitle, DeepL and Papago services at a test's loopback
// server (the subtitle API under "/api/v1"), forgets the Papago client id,
// and stores the OpenSubtitles key.
inline bool useLoopbackSubtitleServices(const QUrl &server)
{
    QSettings player = SettingsStores::player();
    const QString base = server.toString();
    player.setValue(SettingKeys::OpenSubtitlesUrl.storedName(), base + QStringLiteral("/api/v1"));
    player.setValue(SettingKeys::DeeplUrl.storedName(), base);
    player.setValue(SettingKeys::PapagoUrl.storedName(), base);
    player.remove(SettingKeys::PapagoClientId.storedName());
    player.sync();
    return storeSecret(SecretStore::OpenSubtitlesApiKey, QStringLiteral("os-key"));
}

// One element of a subtitle search reply's "data" array; an undefined
// fileId leaves "file_id" out.
inline QJsonObject subtitleHit(const QJsonValue &fileId, const QString &fileName, const QString &language,
                               int downloads, double rating = 7.5, bool hearingImpaired = true)
{
    QJsonObject file{{QStringLiteral("file_name"), fileName}};
    if (!fileId.isUndefined())
        file.insert(QStringLiteral("file_id"), fileId);
    return QJsonObject{{QStringLiteral("attributes"),
                        QJsonObject{{QStringLiteral("language"), language},
                                    {QStringLiteral("download_count"), downloads},
                                    {QStringLiteral("ratings"), rating},
                                    {QStringLiteral("hearing_impaired"), hearingImpaired},
                                    {QStringLiteral("files"), QJsonArray{file}}}}};
}

// A whole search reply body.
inline QByteArray subtitleSearchReply(const QJsonArray &data)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact);
}

} // namespace quenlark::test
