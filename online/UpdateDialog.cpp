/*
 * Builds a fixed-width dialog announcing a new version: a headline, a line comparing this player's
 * version with the new one, the release notes when there are any, and one button that rejects the
 * dialog. The installer address is only stored here, for the caller to read back through
 * installerUrl().
 */
#include "online/UpdateDialog.h"

#include "online/MakerService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

UpdateDialog::UpdateDialog(const QString &newVersion, const QString &releaseNotes,
                           const QString &installerUrl, QWidget *parent)
    : QDialog(parent)
    , installerUrl_(installerUrl)
{
    setWindowTitle(QStringLiteral("푸레담솔 업데이트"));
    // Drops the context-help button from the title bar.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedWidth(480);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    // The version is escaped because the bold markup makes this label rich text. A server value
    // holding tags would otherwise be drawn as markup.
    auto *headline = new QLabel(QStringLiteral("<b>새 버전 %1이 출시됐습니다</b>").arg(newVersion.toHtmlEscaped()), this);
    headline->setStyleSheet(QStringLiteral("font-size: 14px; color: #4fc3f7;"));
    layout->addWidget(headline);
    auto *versions = new QLabel(QStringLiteral("현재 버전: %1  →  새 버전: %2").arg(MakerService::AppVersion, newVersion), this);
    // Plain text, so the version is shown literally on this line.
    versions->setTextFormat(Qt::PlainText);
    versions->setStyleSheet(QStringLiteral("color: #aaa; font-size: 11px;"));
    layout->addWidget(versions);
    if (!releaseNotes.isEmpty()) {
        auto *notesTitle = new QLabel(QStringLiteral("업데이트 내용:"), this);
        notesTitle->setStyleSheet(QStringLiteral("font-weight: bold; margin-top: 8px;"));
        layout->addWidget(notesTitle);
        auto *notes = new QPlainTextEdit(releaseNotes, this);
        notes->setReadOnly(true);
        // Long notes scroll inside 120 pixels instead of growing the dialog.
        notes->setMaximumHeight(120);
        notes->setStyleSheet(QStringLiteral(
            "background: #1e1e1e; color: #ccc; border: 1px solid #444; border-radius: 4px;"));
        layout->addWidget(notes);
    }

    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *later = new QPushButton(QStringLiteral("나중에"), this);
    later->setStyleSheet(QStringLiteral(
        "QPushButton { background: #333; color: #aaa; border: 1px solid #555; border-radius: 4px; "
        "padding: 6px 16px; }QPushButton:hover { background: #444; }"));
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(later);
    layout->addLayout(row);
}
