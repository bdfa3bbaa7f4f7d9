/*
 * Overlay frame over its parent widget that reports a web address being opened or failing to open.
 * showOpening and showFailed fill the same headline, detail, busy bar and button, then place and
 * raise the frame, while dismiss only hides it. The one button means cancel while opening_ is true
 * and close otherwise. The event filter on the parent re-centres the frame on each resize while it
 * is visible.
 */
#include "player/OpeningPanel.h"

#include "base/DisplayText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kOpeningPanelWidth = 420;
constexpr int kOpeningPanelSideMargin = 12; // kept free at the surface's sides

} // namespace

OpeningPanel::OpeningPanel(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("openingPanel"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral(
        "QFrame#openingPanel { background: #101415; border: 1px solid #2B4240; border-radius: 10px; }"
        "QLabel#openingHeadline { color: #F2F7F6; font-size: 14px; font-weight: 700; background: transparent; }"
        "QLabel#openingDetail { color: #A3B1B0; font-size: 12px; background: transparent; }"
        "QProgressBar { background: #1a1a1a; border: none; border-radius: 1px; }"
        "QProgressBar::chunk { background: #00D4B4; }"
        "QPushButton { background: transparent; color: #B9D8D5; border: 1px solid #2A4A49; border-radius: 7px;"
        " padding: 5px 14px; font-size: 12px; font-weight: 700; }"
        "QPushButton:hover { background: #00D4B4; color: #06201C; border-color: #00D4B4; }"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(8);
    // Names and reasons come from outside: never read as markup.
    headline_ = new QLabel(this);
    headline_->setObjectName(QStringLiteral("openingHeadline"));
    headline_->setTextFormat(Qt::PlainText);
    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("openingDetail"));
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    busy_ = new QProgressBar(this);
    // A 0..0 range turns the bar into an indefinite busy indicator.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedHeight(3);
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("openingButton"));
    button_->setCursor(Qt::PointingHandCursor);
    button_->setFocusPolicy(Qt::NoFocus);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(button_);
    column->addWidget(headline_);
    column->addWidget(detail_);
    column->addWidget(busy_);
    column->addLayout(row);

    // opening_ is read before dismiss clears it, so cancelRequested fires only for "취소"; "닫기" just
    // hides the panel.
    connect(button_, &QPushButton::clicked, this, [this] {
        const bool cancel = opening_;
        dismiss();
        if (cancel)
            Q_EMIT cancelRequested();
    });
    // The parent must be non-null: the filter is installed on it and place reads its size.
    parent->installEventFilter(this);
    hide();
}

void OpeningPanel::showOpening(const QString &name)
{
    opening_ = true;
    headline_->setText(QStringLiteral("주소를 여는 중…"));
    detail_->setText(DisplayText::bounded(name));
    busy_->show();
    button_->setText(QStringLiteral("취소"));
    place();
    show();
    raise();
}

void OpeningPanel::showFailed(const QString &name, const QString &reason)
{
    opening_ = false;
    headline_->setText(QStringLiteral("⚠ 열 수 없습니다: ") + DisplayText::bounded(name));
    // The reason is shown whole and, as plain text, never read as markup.
    detail_->setText(reason);
    busy_->hide();
    button_->setText(QStringLiteral("닫기"));
    place();
    show();
    raise();
}

void OpeningPanel::dismiss()
{
    opening_ = false;
    hide();
}

QString OpeningPanel::text() const
{
    // Example: while opening, the result is "주소를 여는 중…", a newline, then the bounded name.
    return isHidden() ? QString() : headline_->text() + QLatin1Char('\n') + detail_->text();
}

bool OpeningPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden())
        place();
    return QFrame::eventFilter(watched, event);
}

// Centred on the surface, as wide as it allows.
void OpeningPanel::place()
{
    const QSize area = parentWidget()->size();
    // The width is 420 when the parent allows it, otherwise the parent's width less 24, but never
    // below 160. A 300 px parent gives 276; a 150 px parent gives 160, and the panel overhangs.
    const int width = std::max(160, std::min(kOpeningPanelWidth, area.width() - 2 * kOpeningPanelSideMargin));
    setFixedWidth(width);
    // adjustSize after fixing the width lets the wrapped detail set the height before the panel is
    // centred.
    adjustSize();
    // The top is clamped at 0 so a tall panel starts at the top; horizontally, x goes negative (-5
    // for the 150 px case) when the panel is wider than the parent.
    move((area.width() - width) / 2, std::max(0, (area.height() - height()) / 2));
}
