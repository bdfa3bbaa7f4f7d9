/*
 * Builds the subtitle search window for one video: a dark dialog titled with the video's file
 * name, a status label with a fixed message, and a cancel button that rejects the dialog. The
 * constructor starts no search and leaves savedPath_ empty.
 */
#include "online/SubtitleSearchDialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SubtitleSearchDialog::SubtitleSearchDialog(const QString &filePath, QWidget *parent)
    : QDialog(parent)
    , filePath_(filePath)
{
    setWindowTitle(QStringLiteral("자막 검색 — ") + QFileInfo(filePath).fileName());
    setMinimumSize(640, 400);
    setStyleSheet(QStringLiteral("QDialog { background: #111; color: #ddd; }"
                                 "QLabel { color: #ccc; background: transparent; }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    statusLabel_ = new QLabel(
        QStringLiteral("이 버전에서는 온라인 자막 검색을 지원하지 않습니다."), this);
    // The object name lets the label be found with findChild.
    statusLabel_->setObjectName(QStringLiteral("subtitleSearchStatus"));
    statusLabel_->setStyleSheet(QStringLiteral("color: #888; font-size: 11px; background: transparent;"));
    layout->addWidget(statusLabel_);
    layout->addStretch();

    auto *row = new QHBoxLayout;
    // The stretch pushes the cancel button to the right edge.
    row->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("취소"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    layout->addLayout(row);
}
