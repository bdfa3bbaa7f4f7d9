#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class CloudDriveManager;

// The cloud-drive page of the tool panel, working through a CloudDriveManager
// it does not own.
class CloudDriveBrowserWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CloudDriveBrowserWidget(CloudDriveManager *manager, QWidget *parent = nullptr);

Q_SIGNALS:
    void fileRequested(const QString &url, const QString &name);

private:
    QPointer<CloudDriveManager> manager_;
};
