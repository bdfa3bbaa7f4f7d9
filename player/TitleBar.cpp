/*
 * Builds a custom window title bar as a three-column grid: logo, name, codec badge and media title
 * on the left, three service tabs in the centre, and file, tool and window buttons on the right,
 * each turned into a signal for the owner. The owner's setters (service, pin, window state,
 * format, title) change only looks and text. resizeEvent re-runs updateCompactLayout, which below
 * 900 pixels hides the title, the badge and all window buttons but close. Every change that alters
 * widths ends in fitMediaTitle, which elides the stored title to the room left. Presses on the bar
 * itself move the window, through the system move where available and by hand otherwise.
 */
#include "player/TitleBar.h"

#include "base/DisplayText.h"
#include "kit/Theme.h"
#include "platform/PlatformDefaults.h"
#include "player/ControlIcons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int kCompactWidth = 900;
constexpr int kTitleElideWidth = 250;
constexpr int kTitleGap = 12; // between the title and the service tabs
// The largest widget size Qt allows, used to lift a fixed maximum width.
constexpr int kMaxWidgetSize = 16777215;

// %1 is the horizontal padding filled in by updateCompactLayout; the [active=true] rule follows
// the dynamic property set in updateServiceTabs.
const QString kTabStyle = QStringLiteral(
    "QPushButton { color: #A3B1B0; background: transparent; border: none; "
    "border-bottom: 2px solid transparent; padding: 0 %1px; font-size: 12px; font-weight: 700; }"
    "QPushButton:hover { color: #F2F7F6; background: #172425; }"
    "QPushButton[active=true] { color: #F2F7F6; border-bottom-color: #00D4B4; }");

const QString kCompactCloseStyle = QStringLiteral(
    "QPushButton { color: #F2F7F6; font-size: 20px; background: transparent; border: none; "
    "border-radius: 0; } QPushButton:hover { background: #C42B35; }");

const QString kCloseStyle = QStringLiteral(
    "QPushButton { background: transparent; border: 1px solid transparent; border-radius: 0; } "
    "QPushButton:hover { background: #C42B35; border-color: #263A3C; } "
    "QPushButton:pressed { background: #102425; }");

void repolishTab(QWidget *widget)
{
    // Qt does not re-evaluate property selectors when a dynamic property changes, so the style is
    // removed and applied again for the [active] rule to take effect.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

QPoint roundedGlobal(const QMouseEvent *event)
{
    // QPointF::toPoint rounds each coordinate to the nearest integer, halves away from zero.
    return event->globalPosition().toPoint();
}

} // namespace

TitleBar::TitleBar(QWidget *parent)
    : QWidget(parent)
{
    ControlIcons::ensureLoaded();
    QFont barFont = font();
    barFont.setFamilies(PlatformDefaults::fontFamilies(QStringLiteral("Segoe UI")));
    setFont(barFont);

    setFixedHeight(52);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("background: %1; border-bottom: 1px solid %2;")
                      .arg(Theme::Base, Theme::Panel));

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(14, 0, 8, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    // Columns 0 and 2 stretch equally, so the tabs in column 1 stay centred on the bar even when
    // the side groups differ in width.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    // Left group.
    auto *left = new QHBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(7);

    logoLabel_ = new QLabel(this);
    logoLabel_->setObjectName(QStringLiteral("logoLabel"));
    logoLabel_->setFixedSize(26, 26);
    logoLabel_->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    // A missing resource gives a null pixmap, and the label then stays empty at its fixed 26 × 26
    // size.
    const QPixmap logo(QStringLiteral(":/quenlark-app-v62111.png"));
    if (!logo.isNull())
        logoLabel_->setPixmap(logo.scaled(26, 26, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    left->addWidget(logoLabel_);

    wordmarkLabel_ = new QLabel(QStringLiteral("QUENLARK"), this);
    wordmarkLabel_->setObjectName(QStringLiteral("wordmarkLabel"));
    wordmarkLabel_->setStyleSheet(QStringLiteral(
        "color: #F2F7F6; font-size: 13px; font-weight: 800; letter-spacing: 1.4px;"
        "font-family: 'Segoe UI', 'Malgun Gothic', sans-serif; background: transparent; border: none;"));
    left->addWidget(wordmarkLabel_);
    left->addSpacing(10);

    codecBadge_ = new QLabel(this);
    codecBadge_->setObjectName(QStringLiteral("codecBadge"));
    codecBadge_->setFixedHeight(18);
    codecBadge_->setStyleSheet(
        QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                       "font-size: 10px; font-weight: 800; padding: 2px 8px;")
            .arg(Theme::AccentDeep, Theme::Accent, Theme::Accent));
    // The badge stays hidden until setMediaFormat gives it text.
    codecBadge_->hide();
    left->addWidget(codecBadge_);

    // Titles come from file names and tags: never interpret them as markup.
    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setMaximumWidth(260);
    // The text is elided to the room the buttons leave (fitMediaTitle), so
    // the label's own width never pushes the bar's buttons over each other.
    // (A minimum of one pixel stands in for the label's text-wide minimum.)
    titleLabel_->setMinimumWidth(1);
    titleLabel_->setStyleSheet(QStringLiteral(
        "color: #A3B1B0; font-size: 11px; font-weight: 600;"
        "font-family: 'Segoe UI', 'Malgun Gothic', sans-serif; background: transparent; border: none;"));
    left->addWidget(titleLabel_);
    left->addStretch(1);

    // Centre group: the service tabs.
    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(2);
    playerTab_ = makeServiceTab(QStringLiteral("플레이어"), QStringLiteral("현재 재생 화면"));
    ottTab_ = makeServiceTab(QStringLiteral("OTT"), QStringLiteral("OTT 및 웹 스트리밍"));
    originalsTab_ = makeServiceTab(QStringLiteral("오리지널"), QStringLiteral("푸레담솔 오리지널 음악"));
    tabs->addWidget(playerTab_);
    tabs->addWidget(ottTab_);
    tabs->addWidget(originalsTab_);
    connect(playerTab_, &QPushButton::clicked, this, &TitleBar::playerServiceClicked);
    connect(ottTab_, &QPushButton::clicked, this, &TitleBar::ottServiceClicked);
    connect(originalsTab_, &QPushButton::clicked, this, &TitleBar::originalsServiceClicked);

    // Right group.
    auto *right = new QHBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(2);

    openButton_ = makeTextButton(QStringLiteral("파일 열기"), QStringLiteral("파일 열기 (Ctrl+O)"));
    openButton_->setIcon(QIcon(QStringLiteral(":/icons/open.svg")));
    openButton_->setIconSize(QSize(15, 15));
    toolsButton_ = makeTextButton(QStringLiteral("도구  ▾"), QStringLiteral("플레이어 도구 및 환경 설정"));
    connect(openButton_, &QPushButton::clicked, this, &TitleBar::openFileClicked);
    connect(toolsButton_, &QPushButton::clicked, this, &TitleBar::toolsClicked);

    const QString plainHover = QStringLiteral("#1A2526");
    pinButton_ = makeWindowButton(QStringLiteral(":/icons/pin_off.svg"), QStringLiteral("항상 위에 고정"),
                                  plainHover, 36);
    // Checkable, so toggled carries the pinned state to onPinToggled.
    pinButton_->setCheckable(true);
    minimizeButton_ = makeWindowButton(QStringLiteral(":/icons/minimize.svg"), QStringLiteral("최소화"),
                                       plainHover, 52);
    maximizeButton_ = makeWindowButton(QStringLiteral(":/icons/maximize.svg"), QStringLiteral("화면 채우기"),
                                       plainHover, 52);
    fullscreenButton_ = makeWindowButton(QStringLiteral(":/icons/expand.svg"), QStringLiteral("전체화면"),
                                         QStringLiteral("#063B35"), 52);
    // The close button's look is set by the layout update.
    closeButton_ = makeWindowButton(QStringLiteral(":/icons/close.svg"), QStringLiteral("닫기"), QString(), 52);

    connect(pinButton_, &QPushButton::toggled, this, [this](bool on) { onPinToggled(on); });
    connect(minimizeButton_, &QPushButton::clicked, this, &TitleBar::minimizeClicked);
    connect(maximizeButton_, &QPushButton::clicked, this, &TitleBar::maximizeClicked);
    connect(fullscreenButton_, &QPushButton::clicked, this, &TitleBar::fullscreenClicked);
    connect(closeButton_, &QPushButton::clicked, this, &TitleBar::closeClicked);

    playerTab_->setObjectName(QStringLiteral("playerTab"));
    ottTab_->setObjectName(QStringLiteral("ottTab"));
    originalsTab_->setObjectName(QStringLiteral("originalsTab"));
    openButton_->setObjectName(QStringLiteral("openButton"));
    toolsButton_->setObjectName(QStringLiteral("toolsButton"));
    pinButton_->setObjectName(QStringLiteral("pinButton"));
    minimizeButton_->setObjectName(QStringLiteral("minimizeButton"));
    maximizeButton_->setObjectName(QStringLiteral("maximizeButton"));
    fullscreenButton_->setObjectName(QStringLiteral("fullscreenButton"));
    closeButton_->setObjectName(QStringLiteral("closeButton"));

    right->addWidget(openButton_);
    right->addWidget(toolsButton_);
    right->addSpacing(5);
    right->addWidget(pinButton_);
    right->addWidget(minimizeButton_);
    right->addWidget(maximizeButton_);
    right->addWidget(fullscreenButton_);
    right->addWidget(closeButton_);

    grid->addLayout(left, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addLayout(tabs, 0, 1, Qt::AlignCenter);
    grid->addLayout(right, 0, 2, Qt::AlignRight | Qt::AlignVCenter);

    // Both updates run once all widgets exist: the first marks the starting tab, the second sets
    // the close button, the tab padding and the title room for the starting width.
    updateServiceTabs();
    updateCompactLayout();
}

QPushButton *TitleBar::makeServiceTab(const QString &text, const QString &tooltip)
{
    auto *tab = new QPushButton(text, this);
    tab->setToolTip(tooltip);
    tab->setFixedHeight(50);
    tab->setCursor(Qt::PointingHandCursor);
    // NoFocus keeps a click on a tab from taking keyboard focus away from the rest of the window;
    // the other buttons do the same.
    tab->setFocusPolicy(Qt::NoFocus);
    return tab;
}

QPushButton *TitleBar::makeTextButton(const QString &text, const QString &tooltip)
{
    auto *button = new QPushButton(text, this);
    button->setToolTip(tooltip);
    button->setFixedHeight(32);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid transparent; "
                       "border-radius: 7px; padding: 0 9px; font-size: 11px; font-weight: 650; }"
                       "QPushButton:hover { color: %2; background: %3; border-color: %4; }"
                       "QPushButton:pressed { background: %5; }")
            .arg(Theme::TextDim, Theme::Text, Theme::PanelAlt, Theme::LineStrong, Theme::Line));
    return button;
}

QPushButton *TitleBar::makeWindowButton(const QString &iconPath, const QString &tooltip,
                                        const QString &hoverColour, int side)
{
    auto *button = new QPushButton(this);
    button->setFlat(true);
    button->setIcon(QIcon(iconPath));
    button->setToolTip(tooltip);
    button->setFixedSize(side, side);
    // Window buttons keep the plain arrow, unlike the pointing hand on tabs and text buttons.
    button->setCursor(Qt::ArrowCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(16, 16));
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: 1px solid transparent; "
                       "border-radius: 7px; }QPushButton:hover { background: %1; border-color: %2; }"
                       "QPushButton:pressed { background: %3; }")
            .arg(hoverColour, Theme::LineStrong, Theme::Line));
    return button;
}

// --- Operations -----------------------------------------------------------------

void TitleBar::setActiveService(int index)
{
    // Repeating the current index does nothing; an index outside 0–2 leaves no tab marked active.
    if (index == activeService_)
        return;
    activeService_ = index;
    updateServiceTabs();
}

void TitleBar::updateServiceTabs()
{
    QPushButton *const tabs[] = {playerTab_, ottTab_, originalsTab_};
    for (int i = 0; i < 3; ++i) {
        tabs[i]->setProperty("active", activeService_ == i);
        repolishTab(tabs[i]);
    }
}

void TitleBar::setPinned(bool pinned)
{
    {
        // Blocking signals keeps this programmatic change from reaching onPinToggled, so
        // alwaysOnTopToggled is not echoed back to the caller; the icon and tooltip are therefore
        // updated here directly.
        const QSignalBlocker blocker(pinButton_);
        pinButton_->setChecked(pinned);
    }
    pinned_ = pinned;
    pinButton_->setIcon(QIcon(pinned ? QStringLiteral(":/icons/pin.svg") : QStringLiteral(":/icons/pin_off.svg")));
    pinButton_->setToolTip(pinned ? QStringLiteral("항상 위에 고정 해제") : QStringLiteral("항상 위에 고정"));
}

void TitleBar::onPinToggled(bool pinned)
{
    pinned_ = pinned;
    pinButton_->setIcon(QIcon(pinned ? QStringLiteral(":/icons/pin.svg") : QStringLiteral(":/icons/pin_off.svg")));
    pinButton_->setToolTip(pinned ? QStringLiteral("항상 위에 고정 해제") : QStringLiteral("항상 위에 고정"));
    Q_EMIT alwaysOnTopToggled(pinned);
}

void TitleBar::setWindowState(bool fullscreen)
{
    // One flag drives both buttons: in fullscreen the maximize button also shows the restore icon.
    fullscreenButton_->setIcon(QIcon(fullscreen ? QStringLiteral(":/icons/fullscreen_exit.svg")
                                                : QStringLiteral(":/icons/expand.svg")));
    fullscreenButton_->setToolTip(fullscreen ? QStringLiteral("전체화면 종료") : QStringLiteral("전체화면"));
    maximizeButton_->setIcon(QIcon(fullscreen ? QStringLiteral(":/icons/restore.svg")
                                              : QStringLiteral(":/icons/maximize.svg")));
}

void TitleBar::setMediaFormat(const QString &codec)
{
    // An empty codec clears the badge text, so updateCompactLayout will not show the badge again.
    if (codec.isEmpty()) {
        codecBadge_->clear();
        codecBadge_->hide();
        return;
    }
    // Matching runs on the upper-cased string, so letter case does not matter. Order matters
    // because "EAC3" also contains "AC3" and would otherwise fall into the AC3 branch. An
    // unmatched codec is shown upper-cased, so "flac" shows as "FLAC".
    const QString upper = codec.toUpper();
    const auto has = [&upper](const char *text) { return upper.contains(QLatin1String(text)); };
    QString badge;
    if (has("TRUEHD") && has("ATMOS"))
        badge = QStringLiteral("TrueHD Atmos");
    else if (has("TRUEHD"))
        badge = QStringLiteral("TrueHD");
    else if (has("EAC3") && has("ATMOS"))
        badge = QStringLiteral("DD+ Atmos");
    else if (has("EAC3"))
        badge = QStringLiteral("DD+");
    else if (has("AC3"))
        badge = QStringLiteral("DD");
    else if (has("DTS-HD"))
        badge = QStringLiteral("DTS-HD MA");
    else if (has("DTS"))
        badge = QStringLiteral("DTS");
    else
        badge = upper;
    codecBadge_->setText(badge);
    // In the compact layout the text is set but the badge stays hidden until a wider layout shows
    // it.
    if (!compact_)
        codecBadge_->show();
    // The badge's width changes the left group's width, so the title room is worked out again.
    fitMediaTitle();
}

void TitleBar::setMediaTitle(const QString &title)
{
    static const QString separator = QStringLiteral(" — ");
    QString text = DisplayText::clean(title);
    // Only the part after the last " — " is kept, so "A — B — C" shows "C"; a title without the
    // separator is kept whole.
    const int cut = text.lastIndexOf(separator);
    if (cut >= 0)
        text = text.mid(cut + separator.size());
    text = text.trimmed();
    // The full text is stored and used as the tooltip; the label only gets the elided copy.
    mediaTitle_ = text;
    titleLabel_->setToolTip(text);
    fitMediaTitle();
}

void TitleBar::fitMediaTitle()
{
    auto *grid = qobject_cast<QGridLayout *>(layout());
    QLayoutItem *left = grid ? grid->itemAtPosition(0, 0) : nullptr;
    QLayoutItem *tabs = grid ? grid->itemAtPosition(0, 1) : nullptr;
    QLayoutItem *right = grid ? grid->itemAtPosition(0, 2) : nullptr;
    int room = kTitleElideWidth;
    if (left && tabs && right) {
        const QMargins margins = grid->contentsMargins();
        // The label's size hint reflects its current, elided text, so it is subtracted to leave
        // the width of everything else in the left group; a hidden label takes no space, so
        // nothing is subtracted then.
        const int shownTitle = titleLabel_->isVisibleTo(this) ? titleLabel_->sizeHint().width() : 0;
        const int besideTitle = left->sizeHint().width() - shownTitle;
        // With a bar 1200 wide, margins 14 + 8, tabs 300 and a right group of 500, leftRoom is
        // 378. With 80 pixels of logo and name beside the title, room = 378 - 80 - 12 = 286, which
        // is clamped to 250. Without the grid the fixed 250 is used.
        const int leftRoom = width() - margins.left() - margins.right() - tabs->sizeHint().width()
            - right->sizeHint().width();
        // The clamp keeps room at 0 when the groups already fill the bar.
        room = std::clamp(leftRoom - besideTitle - kTitleGap, 0, kTitleElideWidth);
    }
    // The style sheet sets the label's font: measure with it.
    titleLabel_->ensurePolished();
    titleLabel_->setText(titleLabel_->fontMetrics().elidedText(mediaTitle_, Qt::ElideRight, room));
}

bool TitleBar::isInteractiveAt(const QPoint &pos) const
{
    // Only these buttons count as interactive; the logo, the labels and empty space count as
    // caption.
    const QPushButton *const buttons[] = {playerTab_,   ottTab_,         originalsTab_,   openButton_,
                                          toolsButton_, pinButton_,      minimizeButton_, maximizeButton_,
                                          fullscreenButton_, closeButton_};
    for (const QPushButton *button : buttons) {
        // Visible within the bar: a button hidden by the compact layout is caption.
        if (!button->isVisibleTo(this))
            continue;
        // pos is in bar coordinates; mapFrom converts it to the button's own, where rect() starts
        // at 0,0.
        if (button->rect().contains(button->mapFrom(this, pos)))
            return true;
    }
    return false;
}

// --- Layout ---------------------------------------------------------------------

void TitleBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateCompactLayout();
}

void TitleBar::updateCompactLayout()
{
    // This runs on every resize, so crossing 900 pixels in either direction switches the layout.
    compact_ = width() < kCompactWidth;

    // The badge returns only in the wide layout, and only when setMediaFormat has left text in it.
    codecBadge_->setVisible(!compact_ && !codecBadge_->text().isEmpty());

    titleLabel_->setVisible(!compact_);
    pinButton_->setVisible(!compact_);
    minimizeButton_->setVisible(!compact_);
    maximizeButton_->setVisible(!compact_);
    fullscreenButton_->setVisible(!compact_);
    closeButton_->setVisible(true);

    if (compact_) {
        openButton_->hide();
        toolsButton_->setText(QStringLiteral("⋮"));
        // setFixedWidth sets both the minimum and the maximum to 36.
        toolsButton_->setFixedWidth(36);
    } else {
        openButton_->show();
        toolsButton_->setText(QStringLiteral("도구  ▾"));
        // Never narrower than their texts: the media title gives way instead.
        for (QPushButton *button : {openButton_, toolsButton_}) {
            // Both limits are cleared first; otherwise a tools button fixed at 36 by the compact
            // layout would stay that wide. The minimum is then set to the size hint of the current
            // text.
            button->setMinimumWidth(0);
            button->setMaximumWidth(kMaxWidgetSize);
            button->setMinimumWidth(button->sizeHint().width());
        }
    }

    // The close button stays a 52-pixel square in both layouts; only its content and style change.
    closeButton_->setFixedSize(52, 52);
    closeButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (compact_) {
        closeButton_->setText(QStringLiteral("×"));
        closeButton_->setIcon(QIcon());
        closeButton_->setStyleSheet(kCompactCloseStyle);
    } else {
        closeButton_->setText(QString());
        closeButton_->setIcon(QIcon(QStringLiteral(":/icons/close.svg")));
        closeButton_->setStyleSheet(kCloseStyle);
    }

    // Tabs get 11 pixels of side padding in the compact layout and 18 otherwise.
    const QString tabStyle = kTabStyle.arg(compact_ ? 11 : 18);
    playerTab_->setStyleSheet(tabStyle);
    ottTab_->setStyleSheet(tabStyle);
    originalsTab_->setStyleSheet(tabStyle);
    // Visibility and button widths have just changed, so the title room is worked out last.
    fitMediaTitle();
}

// --- Window drag ----------------------------------------------------------------

bool TitleBar::startSystemMove(QWindow *window)
{
    // A null window gives false, and so does a platform that cannot start a system move; the
    // caller then drags by hand.
    return window && window->startSystemMove();
}

void TitleBar::mousePressEvent(QMouseEvent *event)
{
    // Non-left presses go to QWidget's handler unchanged.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    QWidget *top = window();
    QWindow *native = top ? top->windowHandle() : nullptr;
    // When the system move starts, dragging_ stays false and mouseMoveEvent leaves the motion
    // alone.
    if (!native || !startSystemMove(native)) {
        dragging_ = true;
        // The offset is the cursor's position relative to the window's top-left corner. A press at
        // 500,20 on a window at 300,0 gives 200,20, and moving the cursor to 650,40 then puts the
        // window at 450,20.
        dragOffset_ = roundedGlobal(event) - top->pos();
    }
    event->accept();
}

void TitleBar::mouseMoveEvent(QMouseEvent *event)
{
    // The left button must still be held; motion without it goes to the base handler.
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        window()->move(roundedGlobal(event) - dragOffset_);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    // A release of any button ends the manual drag.
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    // A double-click on the bar asks for maximize, whichever button was used and wherever it
    // landed.
    Q_EMIT maximizeClicked();
}
