/*
 * Shows a small frameless, always-on-top strip with cover art, title, artist, codec badge, seek
 * slider and time, plus prev, play, next and expand buttons that appear only while the pointer is
 * over it. The owner drives it through setPlaying, setPosition and setTrackInfo, and the strip
 * reports clicks and seeks as signals. setPosition and showPosition share position_ and duration_:
 * the first stores them, the second draws them when the SeenGate calls it. The strip paints its
 * own rounded background, is dragged by a left-button press that reaches it, and turns a
 * window-manager close into expandRequested.
 */
#include "kit/SymbolButton.h"
#include "player/MiniPlayerWidget.h"

#include "kit/ClockText.h"
#include "kit/SeenGate.h"
#include "player/FontFamilyCss.h"

#include <QCloseEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Shared by the prev, next and expand buttons: no background or border, a grey glyph that turns
// white on hover.
const QString kSmallButtonStyle = QStringLiteral(
    "QPushButton{background:transparent;border:none;color:#aaa;font-size:14px;}"
    "QPushButton:hover{color:white;}");

// Draws cover into a side x side pixmap clipped to rounded corners, scaled to fill the square and
// centred so the overflow is cut evenly. Example: a 200x100 cover with side 56 becomes 112x56 and
// is drawn at x = -28, keeping its middle 56 pixels.
QPixmap roundedArt(const QPixmap &cover, int side, qreal radius)
{
    QPixmap art(side, side);
    // Starts transparent so the corners outside the rounded clip stay see-through.
    art.fill(Qt::transparent);
    QPainter painter(&art);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    painter.setClipPath(clip);
    const QPixmap scaled = cover.scaled(side, side, Qt::KeepAspectRatioByExpanding,
                                        Qt::SmoothTransformation);
    painter.drawPixmap((side - scaled.width()) / 2, (side - scaled.height()) / 2, scaled);
    return art;
}

} // namespace

MiniPlayerWidget::MiniPlayerWidget(QWidget *parent)
    : QWidget(parent)
{
    // With the translucent background attribute, only what paintEvent fills is drawn for this
    // frameless window.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Resizing through the size grip stays within 300x68 and 700x110.
    setMinimumSize(300, 68);
    setMaximumSize(700, 110);
    resize(420, 80);
    setAttribute(Qt::WA_MouseTracking);

    // setPosition only stores values and calls request(); this gate is what runs showPosition.
    positionShown_ = new SeenGate(this, [this] { showPosition(); });
    hoverTimer_ = new QTimer(this);
    hoverTimer_->setSingleShot(true);
    // leaveEvent starts this single-shot timer and enterEvent stops it, so the controls hide only
    // after the pointer has stayed outside for hoverHideDelayMs_.
    connect(hoverTimer_, &QTimer::timeout, this, [this] { controls_->hide(); });

    // Starts at the bottom-right of the primary screen's available area with a 20-pixel gap; e.g.
    // a right edge of 1919 and a width of 420 put the left edge at 1479. Without a primary screen
    // the position is left to the system.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.right() - width() - 20, available.bottom() - height() - 20);
    }

    setupUi();
}

void MiniPlayerWidget::setupUi()
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(10, 8, 10, 8);
    outer->setSpacing(10);

    artLabel_ = new QLabel(QStringLiteral("♪"), this);
    artLabel_->setFixedSize(56, 56);
    artLabel_->setAlignment(Qt::AlignCenter);
    artLabel_->setStyleSheet(QStringLiteral(
        "QLabel { background:#1e1e1e; border-radius:6px; color:#555; font-size:20px; }"));
    outer->addWidget(artLabel_);

    auto *info = new QVBoxLayout;
    info->setSpacing(4);
    info->setContentsMargins(0, 0, 0, 0);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    fullTitle_ = QStringLiteral("트랙 제목");
    titleLabel_ = new QLabel(fullTitle_, this);
    titleLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A long title must not widen the strip; it is elided to the room it gets.
    titleLabel_->setMinimumWidth(1);
    titleLabel_->setStyleSheet(QStringLiteral("color:white; font-size:13px; font-weight:bold;"));
    // The filter re-elides the title each time this label is resized (see eventFilter).
    titleLabel_->installEventFilter(this);
    titleRow->addWidget(titleLabel_, 1);

    artistLabel_ = new QLabel(QStringLiteral("아티스트"), this);
    artistLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    artistLabel_->setStyleSheet(QStringLiteral("color:#888; font-size:11px;"));
    titleRow->addWidget(artistLabel_);

    formatBadge_ = new QLabel(QStringLiteral("FLAC"), this);
    formatBadge_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    formatBadge_->setStyleSheet(
        QStringLiteral("color:#00c8b4; border:1px solid #00c8b4; border-radius:2px;padding:0 4px; "
                       "font-size:10px; font-family:%1;")
            .arg(FontFamilyCss::list({QStringLiteral("Consolas")})));
    titleRow->addWidget(formatBadge_);
    info->addLayout(titleRow);

    auto *seekRow = new QHBoxLayout;
    seekRow->setSpacing(6);
    seekSlider_ = new QSlider(Qt::Horizontal, this);
    // The slider works in thousandths of the duration: 0 is the start, 1000 the end.
    seekSlider_->setRange(0, 1000);
    seekSlider_->setFixedHeight(4);
    seekSlider_->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal{background:#2a2a2a;height:4px;border-radius:2px;}"
        "QSlider::handle:horizontal{background:#00c8b4;width:10px;height:10px;margin:-3px 0;border-radius:5px;}"
        "QSlider::sub-page:horizontal{background:#00c8b4;border-radius:2px;}"));
    seekRow->addWidget(seekSlider_, 1);

    timeLabel_ = new QLabel(QStringLiteral("00:00"), this);
    timeLabel_->setFixedWidth(38);
    timeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    timeLabel_->setStyleSheet(QStringLiteral("color:#555; font-size:10px; font-family:%1;")
                                  .arg(FontFamilyCss::list({QStringLiteral("Consolas")})));
    seekRow->addWidget(timeLabel_);
    info->addLayout(seekRow);
    outer->addLayout(info, 1);

    // Holds the transport buttons; hidden until the pointer enters the strip.
    controls_ = new QWidget(this);
    controls_->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *controlsLayout = new QVBoxLayout(controls_);
    controlsLayout->setSpacing(4);
    controlsLayout->setAlignment(Qt::AlignVCenter);
    controlsLayout->setContentsMargins(0, 0, 0, 0);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(4);
    prevButton_ = new SymbolButton(QStringLiteral("⏮"), controls_);
    prevButton_->setFixedSize(24, 24);
    prevButton_->setStyleSheet(kSmallButtonStyle);
    playButton_ = new SymbolButton(QStringLiteral("▶"), controls_);
    playButton_->setFixedSize(32, 32);
    playButton_->setStyleSheet(QStringLiteral(
        "QPushButton{background:#00c8b4;color:#0e0e0e;border-radius:16px;border:none;font-size:14px;font-weight:bold;}"
        "QPushButton:hover{background:#00e0cc;}"));
    nextButton_ = new SymbolButton(QStringLiteral("⏭"), controls_);
    nextButton_->setFixedSize(24, 24);
    nextButton_->setStyleSheet(kSmallButtonStyle);
    buttonRow->addWidget(prevButton_);
    buttonRow->addWidget(playButton_);
    buttonRow->addWidget(nextButton_);
    controlsLayout->addLayout(buttonRow);

    expandButton_ = new QPushButton(QStringLiteral("⊞"), controls_);
    expandButton_->setFixedSize(20, 20);
    expandButton_->setToolTip(QStringLiteral("메인 플레이어로 돌아가기"));
    expandButton_->setStyleSheet(kSmallButtonStyle);
    controlsLayout->addWidget(expandButton_, 0, Qt::AlignRight);

    // The player controls never take the keyboard focus.
    for (QPushButton *button : {prevButton_, playButton_, nextButton_, expandButton_})
        button->setFocusPolicy(Qt::NoFocus);
    seekSlider_->setFocusPolicy(Qt::NoFocus);

    controls_->hide();
    outer->addWidget(controls_);

    // Lets the frameless strip be resized within the limits set in the constructor.
    auto *grip = new QSizeGrip(this);
    grip->setStyleSheet(QStringLiteral("background: transparent;"));

    connect(playButton_, &QPushButton::clicked, this, &MiniPlayerWidget::playPauseRequested);
    connect(prevButton_, &QPushButton::clicked, this, &MiniPlayerWidget::prevRequested);
    connect(nextButton_, &QPushButton::clicked, this, &MiniPlayerWidget::nextRequested);
    connect(expandButton_, &QPushButton::clicked, this, &MiniPlayerWidget::expandRequested);
    // Only a drag of the handle emits sliderMoved, so setValue in showPosition never seeks. For
    // example, 500 on a 240-second track seeks to 120 s; with no known duration nothing is
    // emitted.
    connect(seekSlider_, &QSlider::sliderMoved, this, [this](int value) {
        if (duration_ > 0.0)
            Q_EMIT seekRequested(value * duration_ / 1000.0);
    });
}

void MiniPlayerWidget::setPlaying(bool playing)
{
    // The button shows pause while playing and play otherwise.
    playing_ = playing;
    playButton_->setText(playing ? QStringLiteral("⏸") : QStringLiteral("▶"));
}

void MiniPlayerWidget::setPosition(double pos, double duration)
{
    // Put away, the player only keeps the latest position for its return.
    duration_ = duration;
    position_ = pos;
    positionShown_->request();
}

void MiniPlayerWidget::showPosition()
{
    // While the user holds the handle the slider is left alone so the drag is not pulled back, but
    // the time still updates. Example: 60 s of 240 gives 250; a zero duration gives 0.
    if (!seekSlider_->isSliderDown()) {
        const int value = duration_ > 0.0 ? int(std::lround(position_ / duration_ * 1000.0)) : 0;
        seekSlider_->setValue(value);
    }
    timeLabel_->setText(formatClock(position_, {ClockStyle::HalfAwayFromZero, ClockStyle::MinutesOnly}));
}

void MiniPlayerWidget::setTrackInfo(const QString &title, const QString &artist,
                                    const QString &codec, const QPixmap &cover)
{
    // An empty title falls back to a placeholder; the tooltip always carries the unshortened
    // title.
    fullTitle_ = title.isEmpty() ? QStringLiteral("알 수 없는 트랙") : title;
    titleLabel_->setToolTip(fullTitle_);
    updateTitleText();

    artistLabel_->setText(artist);
    // Artist and codec badge are hidden when empty instead of leaving a blank gap.
    artistLabel_->setVisible(!artist.isEmpty());

    formatBadge_->setText(codec.toUpper());
    formatBadge_->setVisible(!codec.isEmpty());

    // Without a cover the pixmap is cleared so the note glyph text shows again.
    if (cover.isNull()) {
        artLabel_->setPixmap(QPixmap());
        artLabel_->setText(QStringLiteral("♪"));
    } else {
        // artLabel_ has a fixed 56x56 size, so the art is drawn at that size with 6 px corners to
        // match the label's style.
        artLabel_->setPixmap(roundedArt(cover, artLabel_->width(), 6.0));
    }
}

void MiniPlayerWidget::updateTitleText()
{
    // A width of 1 or less (1 is the label's minimum) means no room is known yet, so the full
    // title is set and a later Resize event elides it.
    const int room = titleLabel_->width();
    titleLabel_->setText(room > 1 ? titleLabel_->fontMetrics().elidedText(fullTitle_, Qt::ElideRight, room)
                                  : fullTitle_);
}

bool MiniPlayerWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == titleLabel_ && event->type() == QEvent::Resize)
        updateTitleText();
    // The event is never consumed, so the label still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void MiniPlayerWidget::enterEvent(QEnterEvent *event)
{
    // Entering cancels a pending hide, so leaving and coming back quickly keeps the controls
    // shown.
    QWidget::enterEvent(event);
    hoverTimer_->stop();
    controls_->show();
}

void MiniPlayerWidget::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    hoverTimer_->start(hoverHideDelayMs_);
}

void MiniPlayerWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        // The offset from the window's corner to the press point keeps that point under the
        // cursor. Example: window at (100,200), press at (130,210) gives offset (30,10); moving
        // the cursor to (230,310) puts the window at (200,300).
        dragOffset_ = event->globalPosition().toPoint() - pos();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MiniPlayerWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging_) {
        move(event->globalPosition().toPoint() - dragOffset_);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void MiniPlayerWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // A release of any button ends a drag.
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

void MiniPlayerWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    // Fills the rounded outline with near-black at alpha 230 of 255 and strokes a 1 px grey
    // border; the corners outside the path stay transparent.
    painter.fillPath(path, QColor(12, 12, 12, 230));
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    painter.drawPath(path);
}

void MiniPlayerWidget::closeEvent(QCloseEvent *event)
{
    // The strip stands in for the hidden main window: a close from the window
    // manager must not end the program behind the main window's back (its
    // resume position and window state would never be saved). Treat it as the
    // way back to the main player instead.
    if (event->spontaneous()) {
        event->ignore();
        Q_EMIT expandRequested();
        return;
    }
    // A close() called from code is not spontaneous and closes the strip as usual.
    QWidget::closeEvent(event);
}
