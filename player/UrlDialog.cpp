/*
 * Asks for a stream address to play in a small frameless dialog. The constructor builds the
 * heading, hint, line edit and the cancel and play buttons. It prefills the field from the
 * clipboard when that holds an address with a known scheme, and it sizes the dialog once to its
 * contents. Accepting, by the play button or Enter in the field, closes the dialog with
 * QDialog::Accepted, after which url() returns the field's text.
 */
#include "player/UrlDialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kWidth = 520;
constexpr int kMinimumHeight = 160;
} // namespace

UrlDialog::UrlDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("URL 열기"));
    // Without a system frame there is no title bar, so the heading label shows the title inside
    // the dialog, and the style sheet draws its border.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral(
        "QDialog { background: #1a1a1a; border: 1px solid #333; border-radius: 6px; }"
        "QLabel  { color: #ccc; font-size: 12px; }"
        "QLineEdit { background: #111; color: #eee; border: 1px solid #333;             "
        "border-radius: 4px; padding: 6px 10px; font-size: 13px; }"
        "QLineEdit:focus { border-color: #4fc3f7; }"
        "QPushButton { background: #2a2a2a; color: #ddd; border: 1px solid #333;               "
        "border-radius: 4px; padding: 6px 18px; font-size: 12px; }"
        "QPushButton:hover { background: #333; border-color: #4fc3f7; color: #fff; }"
        "QPushButton#okBtn { background: #1565c0; border-color: #1976d2; color: #fff; }"
        "QPushButton#okBtn:hover { background: #1976d2; }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);

    auto *heading = new QLabel(QStringLiteral("URL 열기"), this);
    heading->setStyleSheet(QStringLiteral("color: #fff; font-size: 14px; font-weight: bold;"));
    layout->addWidget(heading);

    auto *hint = new QLabel(QStringLiteral("유튜브, 트위치, 직접 스트림 URL을 입력하세요.\n"
                                           "유튜브 5.1 서라운드는 yt-dlp가 자동으로 처리합니다."),
                            this);
    hint->setStyleSheet(QStringLiteral("color: #888; font-size: 11px;"));
    layout->addWidget(hint);

    urlEdit_ = new QLineEdit(this);
    urlEdit_->setPlaceholderText(QStringLiteral("https://www.youtube.com/watch?v=..."));
    layout->addWidget(urlEdit_);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    cancelButton_ = new QPushButton(QStringLiteral("취소"), this);
    buttons->addWidget(cancelButton_);
    okButton_ = new QPushButton(QStringLiteral("재생"), this);
    okButton_->setObjectName(QStringLiteral("okBtn"));
    // Its object name lets the sheet's okBtn rules colour it blue, unlike the cancel button.
    okButton_->setDefault(true);
    buttons->addWidget(okButton_);
    layout->addLayout(buttons);

    // Offer a stream address from the clipboard, selected so typing replaces it.
    const QString clip = QGuiApplication::clipboard()->text().trimmed();
    static const char *const schemes[] = {"http://", "https://", "rtmp://", "rtsp://"};
    for (const char *scheme : schemes) {
        if (clip.startsWith(QLatin1String(scheme), Qt::CaseSensitive)) {
            urlEdit_->setText(clip);
            urlEdit_->selectAll();
            break;
        }
    }

    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    // Enter in the field accepts as well; neither path checks the text, so an empty field is
    // accepted too.
    connect(urlEdit_, &QLineEdit::returnPressed, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

    urlEdit_->setFocus();

    // 520 wide, and as tall as its contents need with the style sheet's fonts
    // (at least 160): a fixed 160 cut the hint's second line and the field.
    ensurePolished();
    layout->activate();
    setFixedSize(kWidth, std::max(kMinimumHeight, layout->totalSizeHint().height()));
}

QString UrlDialog::url() const
{
    // Returned as typed, without trimming; it is meaningful once the dialog has been accepted.
    return urlEdit_->text();
}
