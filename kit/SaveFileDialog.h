#pragma once

#include <QFileDialog>
#include <QString>

// A save dialog that takes the name as the user typed it. Qt's own dialog
// reads double quotes in the name field as the bounds of several names, so
// `my "cut".mp4` came back as "cut": here such a name is taken whole, in the
// folder shown, with the default suffix when it has none, and replaces an
// existing file only when the user says so. Other names go through the
// dialog's own handling (a native dialog has no name field of ours).
class SaveFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    SaveFileDialog(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter,
                   const QString &suffix);

    // The file chosen, once the dialog was accepted.
    QString chosenFile() const;

    // Runs the dialog modally; the chosen file, or empty when cancelled.
    static QString chooseFile(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter,
                              const QString &suffix);

public Q_SLOTS:
    void accept() override;

private:
    QString chosen_;
};
