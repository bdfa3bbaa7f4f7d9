#pragma once

#include <QObject>
#include <QString>

// Client for the user's cloud drives (OneDrive, Google Drive). It answers a
// chosen file with an address the engine can stream.
class CloudDriveManager : public QObject
{
    Q_OBJECT

public:
    enum Provider { OneDrive = 0, GoogleDrive = 1 };
    Q_ENUM(Provider)

    explicit CloudDriveManager(QObject *parent = nullptr);

Q_SIGNALS:
    void downloadUrlReady(const QString &url, const QString &fileName);
    void error(const QString &msg);
};
