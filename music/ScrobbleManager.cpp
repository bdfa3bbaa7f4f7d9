/*
 * Builds the scrobbling client's network manager and single-shot timer, then reads its settings
 * once from the account store.
 */
#include "music/ScrobbleManager.h"

#include "engine/SettingsStores.h"

#include <QNetworkAccessManager>
#include <QTimer>

const QString ScrobbleManager::DefaultApiKey = QStringLiteral("9deb23fc66fcb8a6801b1ed88b3a35ae");
const QString ScrobbleManager::DefaultApiSecret = QStringLiteral("e65fa23d859128353c71343c6e473fcf");

ScrobbleManager::ScrobbleManager(QObject *parent)
    : QObject(parent)
    , network_(new QNetworkAccessManager(this))
    , scrobbleTimer_(new QTimer(this))
{
    // Each start of the timer fires once.
    scrobbleTimer_->setSingleShot(true);

    const QSettings store = SettingsStores::account();
    // Missing values fall back: scrobbling off, the built-in key and secret, and an empty session
    // key.
    enabled_ = store.value(QStringLiteral("lastfm/enabled"), false).toBool();
    apiKey_ = store.value(QStringLiteral("lastfm/api_key"), DefaultApiKey).toString();
    apiSecret_ = store.value(QStringLiteral("lastfm/api_secret"), DefaultApiSecret).toString();
    sessionKey_ = store.value(QStringLiteral("lastfm/session_key")).toString();
}
