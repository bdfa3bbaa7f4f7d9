/*
 * Wraps QFileDialog as a save dialog. Its accept() takes a typed name containing double quotes
 * literally: it resolves the name in the shown folder, adds the default suffix and confirms an
 * overwrite. The result is kept in chosen_, which chosenFile prefers over selectedFiles. Other
 * names go through QFileDialog::accept with chosen_ cleared. chooseFile runs the dialog on the
 * stack and returns empty on cancel.
 */
#include "kit/SaveFileDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

SaveFileDialog::SaveFileDialog(QWidget *parent, const QString &caption, const QString &proposed,
                               const QString &filter, const QString &suffix)
    : QFileDialog(parent, caption, proposed, filter)
{
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setDefaultSuffix(suffix);
}

QString SaveFileDialog::chosenFile() const
{
    if (!chosen_.isEmpty())
        return chosen_;
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

QString SaveFileDialog::chooseFile(QWidget *parent, const QString &caption, const QString &proposed,
                                   const QString &filter, const QString &suffix)
{
    SaveFileDialog dialog(parent, caption, proposed, filter, suffix);
    return dialog.exec() == QDialog::Accepted ? dialog.chosenFile() : QString();
}

void SaveFileDialog::accept()
{
    // Qt names its name field so; a native dialog has none.
    const auto *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    // A missing or hidden field gives an empty string, which has no quote and takes the normal
    // path.
    const QString typed = edit && edit->isVisible() ? edit->text().trimmed() : QString();
    if (!typed.contains(QLatin1Char('"'))) {
        chosen_.clear();
        QFileDialog::accept();
        return;
    }
    QString path = QDir(directory()).absoluteFilePath(typed);
    // With suffix mp4, `my "cut"` becomes `my "cut".mp4`, while `a.b` already has a suffix and is
    // kept.
    if (QFileInfo(path).suffix().isEmpty() && !defaultSuffix().isEmpty())
        path += QLatin1Char('.') + defaultSuffix();
    const QFileInfo info(path);
    if (info.isDir()) {
        // A folder name opens that folder and leaves the dialog open.
        setDirectory(info.absoluteFilePath());
        return;
    }
    // No is the default button, so only an explicit Yes replaces the existing file.
    if (info.exists()
        && QMessageBox::warning(this, windowTitle(),
                                QStringLiteral("%1 파일이 이미 있습니다.\n바꾸시겠습니까?").arg(info.fileName()),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return;
    chosen_ = info.absoluteFilePath();
    // Goes to QDialog::accept directly, skipping QFileDialog's own handling of the typed text.
    QDialog::accept();
}
