#pragma once

#include <QCryptographicHash>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class InstallerLauncher;
class QFile;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;

// Offers a newer version. On "지금 업데이트" it downloads the installer bundle
// (two part files named after the installer's address) into the local
// "updates" folder, streaming each part to disk, checks its size and its
// SHA-256 against the manifest, and only then starts part 0 as the installer
// and quits the player. Every failure removes the parts and offers a retry.
class UpdateDialog : public QDialog
{
    Q_OBJECT

public:
    struct BundlePart
    {
        QUrl url;
        QString fileName;
        qint64 minimumSize = 0;
    };

    UpdateDialog(const QString &newVersion, const QString &releaseNotes,
                 const QString &installerUrl, QWidget *parent = nullptr);
    ~UpdateDialog() override;

    QString installerUrl() const { return installerUrl_; }

    // The SHA-256 digests (hexadecimal) the parts must match, part 0 first.
    void setPartChecksums(const QStringList &checksums) { partChecksums_ = checksums; }
    // Who starts the installer; not owned. The default starts a real process.
    void setLauncher(InstallerLauncher *launcher);

    // The parts of the bundle for an installer address whose file name ends
    // in ".exe" (any case); empty for any other address.
    static QList<BundlePart> bundleParts(const QUrl &installerUrl);
    // Where the parts are written.
    static QString updatesFolder();

public Q_SLOTS:
    void onUpdateClicked();
    void onDownloadProgress(qlonglong received, qlonglong total);
    void onDownloadReadyRead();
    void onDownloadFinished(QNetworkReply *reply);

private:
    void startBundleDownload();
    void downloadNextPart();
    void abortDownload();
    void backToIdle();
    void fail(const QString &status);
    bool writeToPart(const QByteArray &data);

    QString installerUrl_;
    QStringList partChecksums_;
    QList<QUrl> partUrls_;
    QStringList partPaths_;
    QList<qint64> partMinimumSizes_;
    QString launchPath_;
    int partIndex_ = 0;
    QNetworkAccessManager *network_ = nullptr;
    QNetworkReply *reply_ = nullptr;
    QFile *partFile_ = nullptr;
    QCryptographicHash partHash_{QCryptographicHash::Sha256};
    QString writeError_;
    bool busy_ = false;
    InstallerLauncher *launcher_ = nullptr;

    QLabel *statusLabel_ = nullptr;
    QProgressBar *progressBar_ = nullptr;
    QPushButton *laterButton_ = nullptr;
    QPushButton *updateButton_ = nullptr;
};
