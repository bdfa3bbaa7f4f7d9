#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// Checks the maker's update manifest for a newer version of the player.
class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    explicit UpdateChecker(QObject *parent = nullptr);

    void checkForUpdates();

    // Where the manifest is read from; empty while the service is not configured.
    static QUrl manifestUrl();

Q_SIGNALS:
    void updateAvailable(const QString &newVersion, const QString &releaseNotes,
                         const QString &installerUrl);

private:
    QNetworkAccessManager *network_ = nullptr;
};
