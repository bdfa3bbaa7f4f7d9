#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Asks the maker's web service once per start whether a newer version of the
// player exists, and announces it with its release notes, the installer's
// address and the checksums the installer's parts must match.
class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    // Delays the checker waits for. The defaults are the player's; tests shorten them.
    struct Timing
    {
        int requestDelayMs = 3000; // checkForUpdates -> manifest request
    };

    explicit UpdateChecker(QObject *parent = nullptr);

    void setTiming(const Timing &timing) { timing_ = timing; }

    // Starts one check after the request delay.
    void checkForUpdates();

    // Where the manifest is read from; empty while the service is not configured.
    static QUrl manifestUrl();
    // The version of this player that the manifest's version is compared with.
    static QString currentVersion();

    // Dotted decimal numbers, at least three of them ("6.21" reads as 6, 21, 0;
    // a part that is not a number counts as 0).
    static QList<int> parseVersion(const QString &text);
    // Whether the server's version is newer in its first three numbers.
    static bool isNewer(const QString &serverVersion, const QString &currentVersion);
    // The installer parts' SHA-256 checksums named by the manifest ("sha256":
    // an array of hexadecimal digests, part 0 first), lower-cased; an entry
    // that is not a digest is left empty, so it can match nothing.
    static QStringList partChecksums(const QJsonObject &manifest);

Q_SIGNALS:
    void updateAvailable(const QString &newVersion, const QString &releaseNotes,
                         const QString &installerUrl, const QStringList &partChecksums);

public Q_SLOTS:
    void onReplyFinished(QNetworkReply *reply);

private:
    void sendRequest();

    Timing timing_;
    QNetworkAccessManager *network_ = nullptr;
};
