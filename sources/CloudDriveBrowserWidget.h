#pragma once

#include "base/HttpHeaders.h"
#include "sources/CloudDriveManager.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QTabWidget;

// The cloud-drive page of the tool panel: a OneDrive and a Google Drive tab,
// each with its sign-in state, sign-in/out and refresh buttons, the list of
// playable files and a play button, over a footer with a busy bar and a
// status line. It works through a CloudDriveManager it does not own and asks
// the player to open a chosen file through fileRequested.
class CloudDriveBrowserWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CloudDriveBrowserWidget(CloudDriveManager *manager, QWidget *parent = nullptr);

    // The text of a listed file's size: empty for 0 or less, " (N MB)" up to
    // 1 GiB, " (N.N GB)" above; rounded.
    static QString sizeText(qint64 bytes);
    // "🎬" for video (by MIME type or by the name's extension), else "🎵".
    static QString iconFor(const CloudFile &file);

    QListWidget *fileList(CloudDriveManager::Provider p) const;
    QString statusText() const;

Q_SIGNALS:
    // headers: to be sent with the request for url (the drive's access token).
    void fileRequested(const QString &url, const QString &name, const HttpHeaders &headers = {});

public Q_SLOTS:
    void onOneDriveAuth();
    void onGoogleAuth();
    void onOneDriveRefresh();
    void onGoogleRefresh();
    // total, more: how many the drive named, and whether the folder goes on
    // past what was read (see CloudDriveManager::filesListed).
    void onFilesListed(const QList<CloudFile> &files, CloudDriveManager::Provider provider, int total = 0,
                       bool more = false);
    void onAuthenticated(CloudDriveManager::Provider provider);
    void onDownloadUrlReady(const QString &url, const QString &name, const HttpHeaders &headers = {});
    void onError(const QString &msg);
    void onSessionExpired(CloudDriveManager::Provider provider);

private:
    struct ProviderPage
    {
        QLabel *connection = nullptr;
        QPushButton *signIn = nullptr;
        QPushButton *refresh = nullptr;
        QListWidget *list = nullptr;
    };

    void setupUi();
    QWidget *buildProviderPage(CloudDriveManager::Provider p);
    void showSignedIn(CloudDriveManager::Provider p, bool signedIn);
    void onAuthButton(CloudDriveManager::Provider p);
    void refreshList(CloudDriveManager::Provider p);
    void playItem(CloudDriveManager::Provider p, QListWidgetItem *item);
    // The status line is each drive's own: what one drive said stays with
    // its tab and shows again when the tab does.
    void setStatus(const QString &text); // the drive whose tab shows
    void setStatus(CloudDriveManager::Provider p, const QString &text);
    CloudDriveManager::Provider shownProvider() const;
    // The busy bar and the cancel button, shown while a listing is on its way.
    void showListing(bool busy);
    ProviderPage &pageOf(CloudDriveManager::Provider p);

    QPointer<CloudDriveManager> manager_;
    QTabWidget *tabs_ = nullptr;
    ProviderPage oneDrive_;
    ProviderPage google_;
    QProgressBar *busy_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QLabel *status_ = nullptr;
    QString statusOf_[2]; // by provider
};
