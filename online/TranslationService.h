#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;
class SecretStore;

// The machine translation endpoint (LibreTranslate, at
// SettingKeys::WhisperTranslateApiUrl in the account store, its key in
// SecretStore::TranslateApiKey). Texts go out in one request, joined by
// SplitMarker, and come back in the same order. The key and the texts go only
// to an https address or to this computer.
class TranslationService : public QObject
{
    Q_OBJECT

public:
    static inline const QString SplitMarker = QStringLiteral("\n---SPLIT---\n");

    // The answer to one request: the translated parts in the order sent, or
    // why there are none.
    struct Result
    {
        enum Outcome { Done, Refused, NetworkError, Unreadable };
        Outcome outcome = Done;
        QStringList parts;
        QString detail; // the refused address or the network error
    };

    explicit TranslationService(QObject *parent = nullptr);

    // Asks for `texts` in the language `target` ("ko", ...). The answer comes
    // as finished() with the same `ticket`; a refused address is answered
    // before this returns.
    void translate(quint64 ticket, const QStringList &texts, const QString &target);

    // The service's answer: its "translatedText" cut at SplitMarker; nothing
    // when the answer holds no such text.
    static std::optional<QStringList> translatedParts(const QByteArray &body);

Q_SIGNALS:
    void finished(quint64 ticket, const TranslationService::Result &result);

private:
    void send(quint64 ticket, const QUrl &endpoint, const QStringList &texts, const QString &target,
              const QString &key);
    void onReply(quint64 ticket, QNetworkReply *reply);

    QNetworkAccessManager *network_ = nullptr;
    SecretStore *secrets_ = nullptr;
};
