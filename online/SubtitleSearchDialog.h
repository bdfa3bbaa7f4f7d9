#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// Searches subtitles for a video and downloads the one the user picks. After
// the dialog is accepted, savedPath() names the file it produced.
class SubtitleSearchDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SubtitleSearchDialog(const QString &filePath, QWidget *parent = nullptr);

    QString filePath() const { return filePath_; }
    QString savedPath() const { return savedPath_; }

private:
    QString filePath_;
    QString savedPath_;
    QLabel *statusLabel_ = nullptr;
};
