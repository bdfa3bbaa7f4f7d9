/*
 * A two-tier playback bar: a seek slider across the top and a transport row below it, which holds
 * the buttons, the time read-out, the audio format line, the title, the track button, volume, the
 * queue button and the settings button. User intents go out as signals. State comes in through
 * setters, and through the MpvCore signals that connectCore wires up. Positions pass through a
 * SeenGate: setPosition only stores the pair, and the gate calls showPosition to draw it. fitRow
 * decides whether the format line fits and how far to shorten the title, and it runs whenever the
 * row's contents or width change. Chapter markers are child widgets of the slider, and the track
 * surface is moved into the window and floats there.
 */
#include "player/ControlBar.h"

#include "base/DisplayText.h"
#include "engine/ChannelLayout.h"
#include "engine/MpvCore.h"
#include "kit/ClickSeekSlider.h"
#include "kit/ClockText.h"
#include "kit/SeenGate.h"
#include "kit/Theme.h"
#include "kit/VolumeSlider.h"
#include "platform/PlatformDefaults.h"
#include "player/ControlIcons.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The handle is centred on the 6 px groove by a negative margin: (16 − 6) / 2 = 5 px normally, and
// (18 − 6) / 2 = 6 px for the larger hover handle.
const QString kSeekSliderStyle = QStringLiteral(
    "QSlider::groove:horizontal { height: 6px; background: #2A3233; border: none; border-radius: 3px; }"
    "QSlider::handle:horizontal { width: 16px; height: 16px; margin: -5px 0;  background: #00D4B4; "
    "border: 2px solid #0A0F10; border-radius: 8px; }"
    "QSlider::handle:horizontal:hover { width: 18px; height: 18px; margin: -6px 0;  background: #2AE2C5; "
    "border-color: #153B36; border-radius: 9px; }"
    "QSlider::sub-page:horizontal { background: #00D4B4; border: none; border-radius: 3px; }");

// The 9 px handle sits on a 2 px groove, so its margin is (9 − 2) / 2 = 3.5 px.
const QString kVolumeSliderStyle = QStringLiteral(
    "QSlider::groove:horizontal { height: 2px; background: #3A4546; border: none; }"
    "QSlider::handle:horizontal { width: 9px; height: 9px; margin: -3.5px 0;  background: #D7E2E0; "
    "border: none; border-radius: 4px; }"
    "QSlider::handle:horizontal:hover { background: #F2F7F6; }"
    "QSlider::sub-page:horizontal { background: #00A991; border: none; }");

// Icon buttons have no background until hovered or pressed; the transparent border keeps their
// size the same in every state.
const QString kIconButtonStyle = QStringLiteral(
    "QPushButton { background:transparent; border:1px solid transparent; border-radius:4px; }"
    "QPushButton:hover { background:#232C2D; border-color:#3A4A4B; }"
    "QPushButton:pressed { background:#2B3A3A; border-color:#00D4B4; }");

// The radius of 19 is half the play button's 38 px side, which makes it a circle.
const QString kPlayButtonStyle = QStringLiteral(
    "QPushButton { background:#152221; border:1px solid #00D4B4; border-radius:19px; }"
    "QPushButton:hover { background:#1D3532; border-color:#2AE2C5; }"
    "QPushButton:pressed { background:#244542; border-color:#00D4B4; }");

// Shown whenever setMediaTitle receives a title that is empty after cleaning and trimming.
const QString kIdleTitle = QStringLiteral("재생할 파일을 열어 주세요");
// The title never gets less room than this in fitRow, even when the other controls already take
// the full width.
constexpr int kTitleMinWidth = 24;
// The floor for the time label's minimum width in setTimeText; longer read-outs raise it.
constexpr int kTimeMinWidth = 96;
constexpr int kTrackSurfaceGap = 6; // between the floating track surface and the bar
// The object name given to every chapter marker widget.
const QString kMarkerName = QStringLiteral("chapterMarker");

// Unpolishing and polishing again makes the style re-read the widget, so style rules that test a
// dynamic property (such as "active") see the new value.
void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

// The widgets are built, named and placed in the row before any signal is connected; the SeenGate
// is created before the slider whose value it will drive.
ControlBar::ControlBar(QWidget *parent)
    : QWidget(parent)
{
    ControlIcons::ensureLoaded();
    QFont barFont = font();
    barFont.setFamilies(PlatformDefaults::fontFamilies(QStringLiteral("Segoe UI")));
    setFont(barFont);

    // 78 px is the 20 px seek slider plus the 58 px transport row, with zero spacing and margins.
    setFixedHeight(78);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("background: transparent; border: none;"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // showPosition runs only through this gate, never directly from setPosition.
    positionShown_ = new SeenGate(this, [this] { showPosition(); });
    seekSlider_ = new ClickSeekSlider(Qt::Horizontal, this);
    seekSlider_->setObjectName(QStringLiteral("seekSlider"));
    // A value of v stands for v / 10000 of the duration, which gives a resolution of one
    // ten-thousandth of the file.
    seekSlider_->setRange(0, 10000);
    seekSlider_->setFixedHeight(20);
    seekSlider_->setFocusPolicy(Qt::NoFocus);
    seekSlider_->setCursor(Qt::PointingHandCursor);
    seekSlider_->setTracking(true);
    seekSlider_->setValue(0);
    seekSlider_->setStyleSheet(kSeekSliderStyle);
    // The bar filters the slider's resize events to place chapter markers again.
    seekSlider_->installEventFilter(this);
    column->addWidget(seekSlider_);

    auto *transport = new QWidget(this);
    transport->setObjectName(QStringLiteral("transportSurface"));
    transport->setFixedHeight(58);
    transport->setStyleSheet(
        QStringLiteral("QWidget#transportSurface { background:transparent; border:none; }"));
    auto *row = new QHBoxLayout(transport);
    row->setContentsMargins(9, 0, 9, 0);
    row->setSpacing(6);
    column->addWidget(transport);

    prevButton_ = makeIconButton(QStringLiteral(":/icons/prev.svg"), QStringLiteral("이전 항목"), 32);
    playPauseButton_ = makeIconButton(QStringLiteral(":/icons/play.svg"),
                                      QStringLiteral("재생/일시정지 (Space)"), 38);
    playPauseButton_->setStyleSheet(kPlayButtonStyle);
    nextButton_ = makeIconButton(QStringLiteral(":/icons/next.svg"), QStringLiteral("다음 항목"), 32);
    stopButton_ = makeIconButton(QStringLiteral(":/icons/stop.svg"), QStringLiteral("정지"), 30);

    // Replaced by setTimeText at the first position update.
    timeLabel_ = new QLabel(QStringLiteral("00:00 / 00:00"), transport);
    timeLabel_->setObjectName(QStringLiteral("timeLabel"));
    timeLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    timeLabel_->setStyleSheet(QStringLiteral(
        "color:#D6E1DF; font-size:11px; font-weight:650;font-family:'Cascadia Mono','Consolas',monospace; "
        "min-width:96px; background:transparent;"));

    formatLabel_ = new QLabel(transport);
    formatLabel_->setObjectName(QStringLiteral("formatLabel"));
    // Rich text, because formatText_ is built from styled spans.
    formatLabel_->setTextFormat(Qt::RichText);
    formatLabel_->setMinimumWidth(0);
    formatLabel_->setMaximumWidth(260);
    // A fixed policy makes the label keep its hint width, capped at 260 px; fitRow hides it
    // instead of letting it shrink.
    formatLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    formatLabel_->setStyleSheet(QStringLiteral(
        "color:#A3B1B0; font-size:10px; font-family:'Cascadia Mono','Consolas',monospace;"
        "background:transparent; border:none; padding:0 3px;"));
    // Stays hidden until onAudioFormatChanged gets both a codec and an output.
    formatLabel_->hide();

    // Titles come from file names and tags: never interpret them as markup.
    titleLabel_ = new QLabel(kIdleTitle, transport);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The title gives way first when the window is narrow (it is shortened
    // with "…"), so no control ever lies under another.
    titleLabel_->setMinimumWidth(kTitleMinWidth);
    titleLabel_->setStyleSheet(QStringLiteral(
        "color:#AAB8B6; font-size:11px; font-weight:550; background:transparent; padding:0 8px;"));
    titleLine_ = kIdleTitle;

    // The surface is created under the transport row, but placeTrackSurface moves it into the
    // window on its first showing.
    trackSurface_ = new QWidget(transport);
    trackSurface_->setObjectName(QStringLiteral("trackSurface"));
    trackSurface_->setMinimumWidth(240);
    trackSurface_->setStyleSheet(QStringLiteral(
        "QWidget#trackSurface { background:#101A1A; border:1px solid #273B39; border-radius:5px; }"));
    trackLayout_ = new QHBoxLayout(trackSurface_);
    trackLayout_->setContentsMargins(6, 1, 6, 1);
    trackLayout_->setSpacing(4);
    // This stretch stays after every widget that insertLeadingWidget puts in at index 0.
    trackLayout_->addStretch(1);
    trackSurface_->hide();
    // The surface floats above the bar instead of taking room in the row,
    // where its two lists would push the title under other controls.
    trackSurface_->setAttribute(Qt::WA_StyledBackground, true);

    tracksButton_ = makeIconButton(QStringLiteral(":/icons/audio.svg"),
                                   QStringLiteral("오디오·자막 트랙"), 30);
    muteButton_ = makeIconButton(QStringLiteral(":/icons/volume.svg"), QStringLiteral("음소거 (M)"), 30);

    // The slider's range ends at MpvCore::MaxVolume, so its value can be passed to the engine as
    // it is.
    volumeSlider_ = makeVolumeSlider(QStringLiteral("volumeSlider"), 94, MpvCore::MaxVolume, transport);
    volumeSlider_->setCursor(Qt::PointingHandCursor);
    volumeSlider_->setStyleSheet(kVolumeSliderStyle);

    volumeLabel_ = new QLabel(QStringLiteral("100%"), transport);
    volumeLabel_->setObjectName(QStringLiteral("volumeLabel"));
    volumeLabel_->setStyleSheet(QStringLiteral(
        "color:#B7C5C3; font-size:10px; font-family:'Cascadia Mono','Consolas',monospace;"
        "min-width:34px; background:transparent;"));

    queueButton_ = makeIconButton(QStringLiteral(":/icons/playlist.svg"), QStringLiteral("대기열"), 30);
    settingsButton_ = makeIconButton(QStringLiteral(":/icons/settings.svg"),
                                     QStringLiteral("환경 설정"), 30);

    prevButton_->setObjectName(QStringLiteral("prevButton"));
    playPauseButton_->setObjectName(QStringLiteral("playPauseButton"));
    nextButton_->setObjectName(QStringLiteral("nextButton"));
    stopButton_->setObjectName(QStringLiteral("stopButton"));
    tracksButton_->setObjectName(QStringLiteral("tracksButton"));
    muteButton_->setObjectName(QStringLiteral("muteButton"));
    queueButton_->setObjectName(QStringLiteral("queueButton"));
    settingsButton_->setObjectName(QStringLiteral("settingsButton"));

    // fitRow walks this row in order. The title is added with stretch 1, so it takes any width
    // that is left over.
    row->addWidget(prevButton_);
    row->addWidget(playPauseButton_);
    row->addWidget(nextButton_);
    row->addWidget(makeSeparator());
    row->addWidget(stopButton_);
    row->addWidget(makeSeparator());
    row->addWidget(timeLabel_);
    row->addWidget(formatLabel_);
    row->addWidget(titleLabel_, 1);
    row->addWidget(tracksButton_);
    row->addWidget(makeSeparator());
    row->addWidget(muteButton_);
    row->addWidget(volumeSlider_);
    row->addWidget(volumeLabel_);
    row->addWidget(makeSeparator());
    row->addWidget(queueButton_);
    row->addWidget(settingsButton_);

    // makeIconButton parents to the bar; the layout re-parents to the row.
    connect(prevButton_, &QPushButton::clicked, this, &ControlBar::prevClicked);
    connect(playPauseButton_, &QPushButton::clicked, this, &ControlBar::playPauseClicked);
    connect(nextButton_, &QPushButton::clicked, this, &ControlBar::nextClicked);
    connect(stopButton_, &QPushButton::clicked, this, &ControlBar::stopClicked);
    connect(queueButton_, &QPushButton::clicked, this, &ControlBar::queueRequested);
    connect(settingsButton_, &QPushButton::clicked, this, &ControlBar::settingsRequested);
    // Toggles the floating surface; no signal goes out for it apart from trackSurfaceChanged.
    connect(tracksButton_, &QPushButton::clicked, this, [this] { toggleTrackSurface(); });
    connect(muteButton_, &QPushButton::clicked, this, [this] { toggleMute(); });

    // Pressing and releasing emit seeked; moving the handle only updates the time text, so a drag
    // seeks once at the press and once at the release.
    connect(seekSlider_, &QSlider::sliderPressed, this, [this] { onSeekPressed(); });
    connect(seekSlider_, &QSlider::sliderMoved, this, &ControlBar::onSeekMoved);
    connect(seekSlider_, &QSlider::sliderReleased, this, [this] { onSeekReleased(); });
    // valueChanged also fires for clicks and wheel steps, not only drags; setVolume blocks it so a
    // value coming from the engine is not sent back.
    connect(volumeSlider_, &QSlider::valueChanged, this, &ControlBar::onVolMoved);
}

// Every button is parented to the bar at first. It is flat, takes no focus and is a fixed square
// of side px.
QPushButton *ControlBar::makeIconButton(const QString &iconPath, const QString &tooltip, int side)
{
    auto *button = new QPushButton(this);
    button->setFlat(true);
    button->setIcon(QIcon(iconPath));
    button->setToolTip(tooltip);
    button->setFixedSize(side, side);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    // 32 and 30 px buttons get 16 px icons; the 38 px play button gets 19 px.
    const int iconSide = side < 38 ? 16 : 19;
    button->setIconSize(QSize(iconSide, iconSide));
    button->setStyleSheet(kIconButtonStyle);
    return button;
}

// A 1×26 px vertical rule placed between groups of the row.
QWidget *ControlBar::makeSeparator()
{
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFixedSize(1, 26);
    line->setStyleSheet(QStringLiteral("background:#313A3B; border:none;"));
    return line;
}

// Called with a null core, it connects nothing.
void ControlBar::connectCore(MpvCore *core)
{
    if (!core)
        return;
    connect(core, &MpvCore::audioFormatChanged, this, &ControlBar::onAudioFormatChanged);
    connect(core, &MpvCore::videoInfoChanged, this, &ControlBar::onVideoInfoChanged);
    connect(core, &MpvCore::playbackStopped, this, &ControlBar::onPlaybackStopped);
    connect(core, &MpvCore::muteChanged, this, &ControlBar::onMuteChanged);
}

// --- Seeking ------------------------------------------------------------------

// Seeks are only requested once the duration is known: without it the slider
// value means nothing, and a seek to 0 would restart a live stream.
void ControlBar::onSeekPressed()
{
    // While dragging_ is set, showPosition leaves the slider handle where the user holds it.
    dragging_ = true;
    if (duration_ > 0.0)
        Q_EMIT seeked(seekSlider_->value() / 10000.0 * duration_);
}

void ControlBar::onSeekMoved(int value)
{
    // With duration 200 s, a value of 2500 previews 2500 / 10000 × 200 = 50 s, without seeking.
    if (duration_ <= 0.0)
        return;
    setTimeText(formatTime(value / 10000.0 * duration_) + QStringLiteral(" / ") + formatTime(duration_));
}

void ControlBar::onSeekReleased()
{
    // The final value is sent on release; clearing dragging_ first lets the next position update
    // move the handle again.
    dragging_ = false;
    if (duration_ > 0.0)
        Q_EMIT seeked(seekSlider_->value() / 10000.0 * duration_);
}

void ControlBar::setPosition(double position, double duration)
{
    // Hidden (music mode, the streaming page, an idle full screen, a
    // minimised window), the bar only keeps the latest position: it is
    // shown once the bar can be seen.
    shownPosition_ = {position, duration};
    positionShown_->request();
}

void ControlBar::showPosition()
{
    // The stored pair is read here, not the duration_ member, so the read-out shows the duration
    // that came with this position.
    const auto [position, duration] = shownPosition_;
    if (!dragging_ && duration > 0.0) {
        // Position 30 s of 120 s gives 30 / 120 × 10000 = 2500.
        const double scaled = position / duration * 10000.0;
        // Clamped before the conversion: a position beyond the duration (or not
        // a number) must not overflow the integer.
        if (!std::isnan(scaled))
            seekSlider_->setValue(static_cast<int>(std::clamp(scaled, 0.0, 10000.0)));
    }
    setTimeText(formatTime(position) + QStringLiteral(" / ") + formatTime(duration));
}

// Only seeking uses this value; the read-out takes its duration from the pair given to
// setPosition.
void ControlBar::setDuration(double seconds)
{
    duration_ = seconds;
}

// Cancelling the gate keeps a position that is still pending from showing after the reset. The
// handle is not reset while the user holds it. onPlaybackStopped also clears the format line.
void ControlBar::clearMedia()
{
    duration_ = 0.0;
    positionShown_->cancel();
    shownPosition_ = {0.0, 0.0};
    if (!dragging_)
        seekSlider_->setValue(0);
    setTimeText(formatTime(0) + QStringLiteral(" / ") + formatTime(0));
    onPlaybackStopped();
    clearChapterMarkers();
}

QString ControlBar::formatTime(double seconds)
{
    return formatClock(seconds); // whole seconds cut, an hour field from one hour on
}

// --- Buttons and volume -------------------------------------------------------

void ControlBar::setPlaying(bool playing)
{
    // Swaps both the icon and the tooltip, so that the button shows the action a click will take.
    playPauseButton_->setIcon(QIcon(playing ? QStringLiteral(":/icons/pause.svg")
                                            : QStringLiteral(":/icons/play.svg")));
    playPauseButton_->setToolTip(playing ? QStringLiteral("일시정지 (Space)")
                                         : QStringLiteral("재생 (Space)"));
}

// The label is set by hand because, with signals blocked, onVolMoved does not run and no
// volumeChanged goes out.
void ControlBar::setVolume(int volume)
{
    volumeSlider_->blockSignals(true);
    volumeSlider_->setValue(volume);
    volumeSlider_->blockSignals(false);
    volumeLabel_->setText(QStringLiteral("%1%").arg(volume));
}

// Runs for every user change of the slider; the label follows the value at once.
void ControlBar::onVolMoved(int value)
{
    volumeLabel_->setText(QStringLiteral("%1%").arg(value));
    Q_EMIT volumeChanged(value);
}

// The local state flips first and the icon follows it before the request goes out, so the button
// does not wait for the engine.
void ControlBar::toggleMute()
{
    muted_ = !muted_;
    applyMuteIcon();
    Q_EMIT muteToggled(muted_);
}

// A state the bar already shows is ignored. No muteToggled goes out here, so the engine's own
// report is never echoed back.
void ControlBar::onMuteChanged(bool muted)
{
    if (muted == muted_)
        return;
    muted_ = muted;
    applyMuteIcon();
}

void ControlBar::applyMuteIcon()
{
    muteButton_->setIcon(QIcon(muted_ ? QStringLiteral(":/icons/mute.svg")
                                      : QStringLiteral(":/icons/volume.svg")));
}

void ControlBar::toggleTrackSurface()
{
    if (!trackSurface_)
        return;
    // A hidden surface is shown and a visible one is hidden.
    setTrackSurfaceShown(trackSurface_->isHidden());
}

void ControlBar::setTrackSurfaceShown(bool show)
{
    // The surface is placed before it is shown, so it never appears at an old geometry, and it is
    // raised above the window's other children.
    if (show)
        placeTrackSurface();
    trackSurface_->setVisible(show);
    if (show)
        trackSurface_->raise();
    // The active property marks the tracks button while the surface is open; repolish makes the
    // style notice the change.
    tracksButton_->setProperty("active", show);
    repolish(tracksButton_);
    // The surface floats above the bar, where the picture's subtitles are:
    // the window keeps that band free of picture while it is shown.
    emit trackSurfaceChanged(show ? trackSurface_->height() + kTrackSurfaceGap : 0);
}

// Right-aligned with the tracks button and just above the bar, inside the
// window the bar is in (it floats over the picture there).
void ControlBar::placeTrackSurface()
{
    // The first placing moves the surface into the window and watches the window's resizes; later
    // placings keep that parent.
    QWidget *host = window();
    if (trackSurface_->parentWidget() != host) {
        trackSurface_->setParent(host);
        host->installEventFilter(this);
    }
    const QSize hint = trackSurface_->sizeHint();
    // Capped to the window minus a 6 px gap on each side: with a 300 px window and a 400 px hint,
    // the width is 300 − 12 = 288.
    const int width = std::min(hint.width(), std::max(0, host->width() - 2 * kTrackSurfaceGap));
    const QPoint buttonRight = tracksButton_->mapTo(host, QPoint(tracksButton_->width(), 0));
    // Right edge under the tracks button's right edge, then kept inside the gaps: with the
    // button's right edge at 500, width 288 and a window of 800, x = 212, which lies within [6,
    // 506].
    const int x = std::clamp(buttonRight.x() - width, kTrackSurfaceGap,
                             std::max(kTrackSurfaceGap, host->width() - width - kTrackSurfaceGap));
    const int barTop = mapTo(host, QPoint(0, 0)).y();
    // The surface goes the gap's height above the bar's top, but never above the window's top
    // edge.
    const int y = std::max(0, barTop - hint.height() - kTrackSurfaceGap);
    trackSurface_->setGeometry(x, y, width, hint.height());
}

// Each new widget goes in at index 0 with stretch 1, so the most recently inserted widget comes
// first, ahead of the earlier ones and of the trailing stretch.
void ControlBar::insertLeadingWidget(QWidget *widget)
{
    if (!widget || !trackLayout_)
        return;
    widget->setParent(trackSurface_);
    trackLayout_->insertWidget(0, widget, 1);
}

// --- Title and format line ----------------------------------------------------

void ControlBar::setMediaTitle(const QString &context, const QString &title, const QString &upNext)
{
    // The parts are cleaned and trimmed and then joined with " · ": an empty title becomes
    // kIdleTitle, while an empty context or up-next part is left out. The tooltip keeps the full
    // line, and fitRow may shorten the shown text.
    if (!titleLabel_)
        return;
    QString line = DisplayText::clean(title).trimmed();
    if (line.isEmpty())
        line = kIdleTitle;
    const QString trimmedContext = DisplayText::clean(context).trimmed();
    if (!trimmedContext.isEmpty())
        line += QStringLiteral("  ·  ") + trimmedContext;
    const QString trimmedNext = DisplayText::clean(upNext).trimmed();
    if (!trimmedNext.isEmpty())
        line += QStringLiteral("  ·  ") + trimmedNext;
    titleLine_ = line;
    titleLabel_->setToolTip(line);
    fitRow();
}

// The row keeps every control whole at any window width: the format line
// shows only where it fits entirely, and the title takes what is left,
// shortened with "…" when it must be.
void ControlBar::fitRow()
{
    // When hidden, the full title is set and the format label's visibility is decided only by
    // whether there is text.
    if (!isVisible()) {
        // Nothing is laid out while the bar is hidden; showing it fits again.
        titleLabel_->setText(titleLine_);
        formatLabel_->setVisible(!formatText_.isEmpty());
        return;
    }
    titleLabel_->ensurePolished(); // their fonts come from their style sheets
    // The row is the transport widget's layout, the parent of the time label.
    auto *row = static_cast<QHBoxLayout *>(timeLabel_->parentWidget()->layout());
    if (!formatText_.isEmpty()) {
        const bool shown = !formatLabel_->isHidden();
        // without is the row's minimum width with the format label left out. For example, a
        // minimum of 700 that includes a 100 px label and 6 px spacing gives 594. With a 220 px
        // hint, needed is 226, so the label shows from a bar width of 820.
        const int without = row->minimumSize().width()
                            - (shown ? formatLabel_->minimumSizeHint().width() + row->spacing() : 0);
        const int needed = std::min(formatLabel_->sizeHint().width(), formatLabel_->maximumWidth()) + row->spacing();
        formatLabel_->setVisible(width() >= without + needed);
    }
    // The title's own share, as the layout will give it.
    int others = 0;
    // Each visible widget other than the title counts its minimum width or minimum hint, whichever
    // is larger, capped at its maximum, plus the row spacing.
    for (int i = 0; i < row->count(); ++i) {
        QWidget *item = row->itemAt(i)->widget();
        if (item && item != titleLabel_ && !item->isHidden())
            others += std::min(item->maximumWidth(), std::max(item->minimumSizeHint().width(), item->minimumWidth()))
                      + row->spacing();
    }
    const QMargins margins = row->contentsMargins();
    // The room is whatever the margins and the other widgets leave, with kTitleMinWidth as the
    // floor.
    const int room = std::max(kTitleMinWidth, width() - margins.left() - margins.right() - others);
    const QFontMetrics metrics(titleLabel_->font());
    const int textRoom = room - 16; // the label's own padding
    // A line that fits is shown whole; otherwise it is cut at the right with "…" to the text room,
    // which is never less than 0.
    titleLabel_->setText(metrics.horizontalAdvance(titleLine_) <= textRoom
                             ? titleLine_
                             : metrics.elidedText(titleLine_, Qt::ElideRight, std::max(0, textRoom)));
}

// fitRow runs only when the needed minimum width changes, not on every tick of the clock.
void ControlBar::setTimeText(const QString &text)
{
    timeLabel_->setText(text);
    timeLabel_->ensurePolished();
    // Long files ("1:02:05 / 1:40:00") need more than the usual room: the
    // label asks for it, so the row never cuts the read-out.
    const int needed = std::max(kTimeMinWidth, timeLabel_->fontMetrics().horizontalAdvance(text) + 2);
    if (timeLabel_->minimumWidth() != needed) {
        timeLabel_->setMinimumWidth(needed);
        fitRow();
    }
}

// Both the title's room and the floating surface's place depend on the bar's width.
void ControlBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitRow();
    if (trackSurface_ && trackSurface_->isVisible())
        placeTrackSurface();
}

// fitRow skips its measuring while the bar is hidden, so it runs again once the bar is shown.
void ControlBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fitRow();
}

void ControlBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A floating surface never outstays the bar it belongs to.
    if (trackSurface_ && !trackSurface_->isHidden())
        setTrackSurfaceShown(false);
}

// Matching is a case-insensitive substring search, so the order matters. "EAC3" is tested before
// "AC3" because it contains it, and "DTS-HD" is tested before "DTS". An unknown codec is cut to 12
// characters, and an empty one gives an empty badge.
QString ControlBar::codecBadge(const QString &codec)
{
    const QString upper = codec.toUpper();
    const auto has = [&upper](const char *text) { return upper.contains(QLatin1String(text)); };
    if (has("TRUEHD") && has("ATMOS"))
        return QStringLiteral("TrueHD Atmos");
    if (has("TRUEHD"))
        return QStringLiteral("TrueHD");
    if (has("EAC3") && has("ATMOS"))
        return QStringLiteral("DD+ Atmos");
    if (has("EAC3"))
        return QStringLiteral("DD+");
    if (has("AC3"))
        return QStringLiteral("DD");
    if (has("DTS-HD") || has("DTSHD"))
        return QStringLiteral("DTS-HD MA");
    if (has("DTS"))
        return QStringLiteral("DTS");
    if (has("FLAC"))
        return QStringLiteral("FLAC");
    if (has("PCM"))
        return QStringLiteral("PCM");
    if (has("AAC"))
        return QStringLiteral("AAC");
    if (has("MP3"))
        return QStringLiteral("MP3");
    if (codec.isEmpty())
        return QString();
    return codec.left(12);
}

void ControlBar::onAudioFormatChanged(const QString &codec, int channels, int sampleRate,
                                      const QString &output)
{
    // When either the codec or the output is blank, the format line is cleared and hidden instead
    // of showing half the information.
    if (codec.trimmed().isEmpty() || output.trimmed().isEmpty()) {
        formatText_.clear();
        formatLabel_->clear();
        formatLabel_->hide();
        fitRow();
        return;
    }
    // Only the exact output "BITSTREAM" counts as passed through; any other output is tagged PCM
    // in a fixed colour.
    const bool bitstream = output == QLatin1String("BITSTREAM");
    const QString tag = bitstream ? QStringLiteral("THRU") : QStringLiteral("PCM");
    const QString tagColour = bitstream ? Theme::Accent : QStringLiteral("#F5B942");

    const QString layout = ChannelLayout::name(channels, ChannelLayout::SevenAsCount);
    // A sample rate below 1 or an empty layout name leaves its part out; 48000 gives "  48000Hz".
    const QString ratePart = sampleRate < 1 ? QString() : QStringLiteral("  %1Hz").arg(sampleRate);
    const QString layoutPart = layout.isEmpty() ? QString() : QStringLiteral("  ") + layout;

    // The line is rich text; the codec name and output description are escaped.
    formatText_ =
        QStringLiteral("<span style='color:%1;font-weight:800;'>%2</span>"
                       "<span style='color:#C2D0CE;'>  %3%4%5</span>"
                       "<span style='color:#00D4B4;font-weight:700;'>  → %6</span>")
            .arg(tagColour, tag, codecBadge(codec).toHtmlEscaped(), layoutPart, ratePart,
                 output.toHtmlEscaped());
    formatLabel_->setText(formatText_);
    formatLabel_->show();
    fitRow();
}

void ControlBar::onVideoInfoChanged(int width, int height, double fps, const QString &codec)
{
    Q_UNUSED(width);
    Q_UNUSED(height);
    Q_UNUSED(fps);
    Q_UNUSED(codec);
}

// Clears the format line and lets fitRow hand its width back to the title.
void ControlBar::onPlaybackStopped()
{
    formatText_.clear();
    formatLabel_->clear();
    formatLabel_->hide();
    fitRow();
}

// --- Chapter markers ----------------------------------------------------------

// Every call replaces the markers: a file without chapters (or without a known
// duration) must not keep the previous file's marks.
void ControlBar::setChapterMarkers(const ChapterList &chapters, double duration)
{
    // Every call clears the previous markers first, whatever the new list holds.
    if (!seekSlider_)
        return;
    clearChapterMarkers();
    if (chapters.isEmpty() || !(duration > 0.0))
        return;
    for (const auto &chapter : chapters) {
        // chapter.first is divided by the duration: 30 s of 120 s gives a fraction of 0.25.
        const double fraction = chapter.first / duration;
        // Fractions of 0 or less, NaN, or 1 and above get no marker, so nothing sits at the very
        // ends of the groove.
        if (!(fraction > 0.0) || fraction >= 1.0)
            continue;
        auto *marker = new QWidget(seekSlider_);
        marker->setObjectName(kMarkerName);
        marker->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.38); border-radius:1px;"));
        // chapter.second becomes the marker's tooltip.
        marker->setToolTip(chapter.second);
        // Clicks pass through the marker to the slider beneath it.
        marker->setAttribute(Qt::WA_TransparentForMouseEvents);
        chapterMarkers_.append({marker, fraction});
    }
    // The markers are given their places before they are shown, so none flashes at the slider's
    // origin.
    placeChapterMarkers();
    for (const auto &entry : std::as_const(chapterMarkers_))
        entry.first->show();
}

void ControlBar::clearChapterMarkers()
{
    // Each marker is hidden at once, and its deletion is left to the event loop.
    for (const auto &entry : std::as_const(chapterMarkers_)) {
        entry.first->hide();
        entry.first->deleteLater();
    }
    chapterMarkers_.clear();
}

void ControlBar::placeChapterMarkers()
{
    // A slider that has not been laid out yet reports a height below 1; the markers then take 6
    // px.
    const int height = seekSlider_->height() < 1 ? 6 : seekSlider_->height();
    const int width = seekSlider_->width();
    for (const auto &entry : std::as_const(chapterMarkers_)) {
        entry.first->setFixedSize(2, height);
        // The marks span the slider's width minus 5 px on each side, and −1 centres the 2 px mark:
        // with width 410 and fraction 0.25, 400 × 0.25 + 5 − 1 = 104.
        const int x = static_cast<int>((width - 10) * entry.second + 5.0) - 1;
        entry.first->move(x, 0);
    }
}

// The bar watches two sources: resizes of the seek slider, and resizes of the window that holds
// the floating surface.
bool ControlBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == seekSlider_ && event->type() == QEvent::Resize)
        placeChapterMarkers();
    // The window's own layout moves the bar after the window's resize: place
    // the floating surface once that is done.
    if (trackSurface_ && watched == trackSurface_->parentWidget() && watched != this
        && event->type() == QEvent::Resize && trackSurface_->isVisible())
        QMetaObject::invokeMethod(this, [this] { placeTrackSurface(); }, Qt::QueuedConnection);
    // The event is always passed on; the filter never consumes it.
    return QWidget::eventFilter(watched, event);
}
