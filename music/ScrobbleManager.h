#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QTimer;

// Last.fm scrobbling client. It reads the user's switch, the API key and
// secret and the session key once, from the account store, when it is built.
class ScrobbleManager : public QObject
{
    Q_OBJECT

public:
    explicit ScrobbleManager(QObject *parent = nullptr);

    bool isEnabled() const { return enabled_; }
    QString apiKey() const { return apiKey_; }
    QString sessionKey() const { return sessionKey_; }

    // Built-in application credentials, used when the store holds none.
    static const QString DefaultApiKey;
    static const QString DefaultApiSecret;

Q_SIGNALS:
    void scrobbled(const QString &title, const QString &artist);
    void error(const QString &msg);
    void nowPlayingUpdated(const QString &title, const QString &artist);
    void authRequired(const QString &authUrl);
    void sessionKeyFetched(const QString &sessionKey);

private:
    QNetworkAccessManager *network_ = nullptr;
    QTimer *scrobbleTimer_ = nullptr;
    bool enabled_ = false;
    QString apiKey_;
    QString apiSecret_;
    QString sessionKey_;
};
