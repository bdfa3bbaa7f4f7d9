#pragma once

#include <QDialog>
#include <QString>

// Announces a new version with its release notes.
class UpdateDialog : public QDialog
{
    Q_OBJECT

public:
    UpdateDialog(const QString &newVersion, const QString &releaseNotes,
                 const QString &installerUrl, QWidget *parent = nullptr);

    QString installerUrl() const { return installerUrl_; }

private:
    QString installerUrl_;
};
