#pragma once

#include "online/SubtitleDownloader.h"

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class SecretStore;

// Searches subtitles for a video, downloads the one the user picks beside
// the video and, when asked, has it translated into Korean. After the dialog
// is accepted, savedPath() names the file it produced (the translation when
// there is one). The first search starts once the dialog is shown.
class SubtitleSearchDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SubtitleSearchDialog(const QString &filePath, QWidget *parent = nullptr);

    QString filePath() const { return filePath_; }
    QString savedPath() const { return savedPath_; }

public Q_SLOTS:
    void onSearchFinished(const QList<SubtitleResult> &results);
    void onDownloadFinished(const QString &path);
    void onTranslateFinished(const QString &translatedPath);
    void onError(const QString &msg);
    void onDownloadClicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void startSearch();
    void setBusy();
    void setDone(int value);
    void finishWithoutTranslation(const QString &path);
    void translateWithStoredKeys(const QString &path);

    SubtitleDownloader *downloader_ = nullptr;
    SecretStore *secrets_ = nullptr;
    QString filePath_;
    QString savedPath_;
    QList<SubtitleResult> results_;
    bool searchStarted_ = false;

    QComboBox *languageCombo_ = nullptr;
    QProgressBar *progressBar_ = nullptr;
    QLabel *statusLabel_ = nullptr;
    QTableWidget *table_ = nullptr;
    QCheckBox *translateCheck_ = nullptr;
    QPushButton *downloadButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
};
