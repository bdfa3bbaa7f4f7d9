/*
 * Builds and runs the music-mode page: a stage with the cover, tags and format badges, a hidden
 * assistant panel (lyrics, an equaliser built on first use, a playlist), and a deck with seek,
 * transport and volume controls above a status line. setTrackInfo or showPendingTrack fill the
 * stage and hand the track to the lyrics page. setPosition stores the position and goes through
 * the SeenGate, which shows it on the slider, the clocks and the lyrics page. setAudioOutputInfo
 * keeps the last output report so each later track can be compared against it for the bit-perfect
 * badge. Most user actions leave as signals; the A-B loop and the equaliser talk to engine_
 * directly. fitStage shares the page's height among stage, panel and deck on every resize and
 * every panel toggle.
 */
#include "music/MusicWidget.h"

#include "base/DisplayText.h"
#include "base/FilterGraph.h"
#include "engine/FilterChain.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "kit/ClickSeekSlider.h"
#include "kit/ClockText.h"
#include "kit/CoverColour.h"
#include "kit/SeenGate.h"
#include "kit/SymbolButton.h"
#include "kit/Theme.h"
#include "kit/VolumeSlider.h"
#include "music/EqPanel.h"
#include "music/LyricsWidget.h"
#include "music/PlaylistPanel.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The accent used while no cover is known; showNoCover puts it back whenever a track has no
// picture.
const QColor kDefaultAccent(0, 200, 180);
// Size of spectrum_ and spectrumPeaks_. setSpectrum updates at most this many peaks, however many
// bins arrive.
constexpr int kSpectrumBands = 64;

// %1 appears twice, and QString::arg fills every occurrence of the marker, so a badge's text and
// its border always share one colour.
const char *const kBadgeTemplate =
    "QLabel{color:%1;border:1px solid %1;border-radius:3px;padding:1px 6px;font-size:11px;"
    "font-family:'Consolas',monospace;background:transparent;}";

// One style per abState_: 0 (no loop), 1 (A set, waiting for B) and 2 (looping between A and B).
const char *const kAbInactiveStyle =
    "QPushButton{background:transparent;color:#666;border:1px solid #444;border-radius:4px;"
    "font-size:11px;font-weight:bold;font-family:'Consolas';}"
    "QPushButton:hover{color:#aaa;border-color:#666;}";
const char *const kAbPointAStyle =
    "QPushButton{background:rgba(0,200,180,0.15);color:#00c8b4;border:1px solid #00c8b4;"
    "border-radius:4px;font-size:11px;font-weight:bold;font-family:'Consolas';}"
    "QPushButton:hover{background:rgba(0,200,180,0.25);}";
const char *const kAbLoopingStyle =
    "QPushButton{background:#00c8b4;color:#0e0e0e;border:1px solid #00c8b4;border-radius:4px;"
    "font-size:11px;font-weight:bold;font-family:'Consolas';}"
    "QPushButton:hover{background:#00ddc9;}";

// Shared by the shuffle and repeat buttons: teal while the mode is on, grey with a white hover
// while it is off.
const char *const kToggleOnStyle =
    "QPushButton{background:transparent;color:#00c8b4;border:none;font-size:16px;}";
const char *const kToggleOffStyle =
    "QPushButton{background:transparent;color:#aaa;border:none;font-size:16px;}"
    "QPushButton:hover{color:white;}";

// showOutputLine picks between these: green text when the output is bit-perfect, dim grey
// otherwise.
const char *const kStatusBitPerfectStyle =
    "font-size:10px;color:#4dd0a6;font-family:'Consolas';background:#0a0a0a;padding:4px 0;";
const char *const kStatusSharedStyle =
    "font-size:10px;color:#555;font-family:'Consolas';background:#0a0a0a;padding:4px 0;";

// The volume the mute button restores; one value for the whole program.
int g_rememberedVolume = 0;

// A fixed size policy keeps each badge at its text's width, so the stretch after the badges takes
// the rest of the row.
QLabel *makeBadge(const QString &text, const QString &colour, const QString &objectName,
                  QWidget *parent)
{
    auto *badge = new QLabel(text, parent);
    badge->setObjectName(objectName);
    badge->setStyleSheet(QString::fromLatin1(kBadgeTemplate).arg(colour));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

// NoFocus keeps a click on a deck button from taking keyboard focus away from the page.
QPushButton *makeDeckButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new SymbolButton(text, parent);
    button->setObjectName(objectName);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Both spectrum lists start as kSpectrumBands zeros, so the peak updates and the decay loop can
// index them before any levels arrive.
MusicWidget::MusicWidget(MpvCore *engine, QWidget *parent)
    : QWidget(parent)
    , engine_(engine)
    , accentColor_(kDefaultAccent)
    , spectrum_(kSpectrumBands, 0.0f)
    , spectrumPeaks_(kSpectrumBands, 0.0f)
{
    // Mouse tracking makes mouseMoveEvent fire without a button held, so every move can be passed
    // on to the parent window.
    setMouseTracking(true);
    setAutoFillBackground(false);

    rotationTimer_ = new QTimer(this);
    // At 33 ms per tick and 0.3 degrees per tick in onRotationTick, the angle turns about 9
    // degrees a second, one full turn in roughly 40 seconds.
    rotationTimer_->setInterval(33);
    connect(rotationTimer_, &QTimer::timeout, this, &MusicWidget::onRotationTick);

    spectrumTimer_ = new QTimer(this);
    // Each 50 ms tick multiplies the peaks by 0.92, so an untouched peak falls to about 19 % of
    // its height after one second (0.92 to the power of 20).
    spectrumTimer_->setInterval(50);
    connect(spectrumTimer_, &QTimer::timeout, this, &MusicWidget::onSpectrumDecay);

    // Out of sight (another mode, a pop-up player, a minimised window) the
    // view keeps the latest position and shows it when it comes back; its
    // animation timers rest meanwhile.
    positionShown_ = new SeenGate(this, [this] { showPosition(); });
    // Whenever visibility flips, runTimers is re-evaluated, so both animation timers stop while
    // nobody can see the page and resume when it is seen again.
    positionShown_->onSeenChanged([this](bool) { runTimers(); });

    eqTimer_ = new QTimer(this);
    // Single-shot: onEqChanged starts it only when it is idle, so a burst of band changes produces
    // one applyEqualizer call, which reads the newest eqGains_.
    eqTimer_->setSingleShot(true);
    eqTimer_->setInterval(Timing{}.eqUpdateMs);
    connect(eqTimer_, &QTimer::timeout, this, &MusicWidget::applyEqualizer);

    // The widgets must exist before the engine connection below, whose lambda reads eqPanel_; that
    // stays null until the equaliser page is first opened.
    buildUi();

    if (engine_) {
        connect(engine_->audioFilters(), &FilterChain::segmentFailed, this,
                [this](const QString &label, const QString &message) {
                    // Only failures of the equaliser segment reach the panel. A failure that
                    // arrives before the panel is built is dropped.
                    if (label == FilterChain::EqualizerLabel && eqPanel_)
                        eqPanel_->showError(message);
                });
    }
}

void MusicWidget::setTiming(const Timing &timing)
{
    // Only the equaliser's debounce interval can be changed here; the animation intervals stay as
    // the constructor set them.
    eqTimer_->setInterval(timing.eqUpdateMs);
}

void MusicWidget::buildUi()
{
    // The page's dark fill; the stage, deck and panel lay their own styled backgrounds over it.
    setStyleSheet(QStringLiteral("background:#0A0F10;"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Stage: cover on the left, title block and badges on the right.
    auto *stage = new QWidget(this);
    stage->setObjectName(QStringLiteral("musicStage"));
    stage->setAttribute(Qt::WA_StyledBackground, true);
    stage->setStyleSheet(QStringLiteral(
        "QWidget#musicStage{background:#0D1415;border-bottom:1px solid #1D2A2B;}"
        "QLabel{background:transparent;}"));
    auto *stageLayout = new QHBoxLayout(stage);
    stageLayout->setContentsMargins(48, 32, 48, 24);
    stageLayout->setSpacing(42);
    // Kept so fitStage can hide the stage and change its margins later.
    stage_ = stage;
    stageLayout_ = stageLayout;

    auto *left = new QWidget(stage);
    coverColumn_ = left;
    left->setMinimumWidth(330);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(12);
    leftLayout->setAlignment(Qt::AlignCenter);
    coverLabel_ = new QLabel(QStringLiteral("♪"), left);
    coverLabel_->setObjectName(QStringLiteral("musicAlbumArt"));
    // The starting full size; fitStage later resizes the cover to a square between 96 and 294
    // pixels, or hides it.
    coverLabel_->setFixedSize(294, 294);
    coverLabel_->setAlignment(Qt::AlignCenter);
    coverLabel_->setStyleSheet(QStringLiteral(
        "QLabel#musicAlbumArt{background:#142223;color:#7EA49E;border:1px solid #29403D;"
        "border-radius:12px;font-size:54px;font-weight:300;}"));
    leftLayout->addWidget(coverLabel_, 0, Qt::AlignCenter);
    auto *leftCaption = new QLabel(QStringLiteral("MUSIC  ·  LOCAL / ORIGINALS"), left);
    leftCaption->setObjectName(QStringLiteral("musicCoverCaption"));
    leftCaption->setAlignment(Qt::AlignCenter);
    leftCaption->setStyleSheet(QStringLiteral(
        "color:#6F8481;font-size:10px;font-weight:700;letter-spacing:1.4px;"));
    leftLayout->addWidget(leftCaption);
    stageLayout->addWidget(left);

    auto *right = new QWidget(stage);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 12, 0, 12);
    rightLayout->setSpacing(9);
    auto *nowCaption = new QLabel(QStringLiteral("현재 감상 중"), right);
    nowCaption->setStyleSheet(QStringLiteral(
        "color:#00D4B4;font-size:11px;font-weight:700;letter-spacing:1.5px;"));
    rightLayout->addWidget(nowCaption);
    titleLabel_ = new QLabel(QStringLiteral("트랙 제목"), right);
    titleLabel_->setObjectName(QStringLiteral("musicTitle"));
    titleLabel_->setWordWrap(true);
    titleLabel_->setTextFormat(Qt::PlainText); // tags are shown as typed, never as markup
    titleLabel_->setStyleSheet(QStringLiteral(
        "color:#F3F7F6;font-size:32px;font-weight:750;letter-spacing:-0.5px;"));
    rightLayout->addWidget(titleLabel_);
    // The filter re-elides the tags in eventFilter each time this label is resized.
    titleLabel_->installEventFilter(this);
    artistLabel_ = new QLabel(QStringLiteral("아티스트"), right);
    artistLabel_->setObjectName(QStringLiteral("musicArtist"));
    artistLabel_->setTextFormat(Qt::PlainText);
    // Ignored horizontally: the label takes the width the column gives it instead of widening the
    // column to fit a long name, and showTrackTexts elides the name to that width.
    artistLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // elided to the column
    artistLabel_->setStyleSheet(QStringLiteral("color:#B1C0BE;font-size:17px;font-weight:500;"));
    rightLayout->addWidget(artistLabel_);
    albumLabel_ = new QLabel(right);
    albumLabel_->setObjectName(QStringLiteral("musicAlbum"));
    albumLabel_->setTextFormat(Qt::PlainText);
    albumLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    artistLabel_->installEventFilter(this);
    albumLabel_->installEventFilter(this);
    albumLabel_->setStyleSheet(QStringLiteral("color:#718582;font-size:12px;"));
    rightLayout->addWidget(albumLabel_);
    rightLayout->addSpacing(13);

    auto *badgeRow = new QWidget(right);
    badgeRow->setStyleSheet(QStringLiteral("background:transparent;"));
    auto *badgeLayout = new QHBoxLayout(badgeRow);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->setSpacing(6);
    codecBadge_ = makeBadge(QStringLiteral("FLAC"), QStringLiteral("#00D4B4"),
                            QStringLiteral("musicCodecBadge"), badgeRow);
    bitDepthBadge_ = makeBadge(QStringLiteral("24-bit"), QStringLiteral("#A3B1B0"),
                               QStringLiteral("musicBitDepthBadge"), badgeRow);
    rateBadge_ = makeBadge(QStringLiteral("192kHz"), QStringLiteral("#A3B1B0"),
                           QStringLiteral("musicRateBadge"), badgeRow);
    channelBadge_ = makeBadge(QStringLiteral("Stereo"), QStringLiteral("#A3B1B0"),
                              QStringLiteral("musicChannelBadge"), badgeRow);
    bitPerfectBadge_ = makeBadge(QStringLiteral("BIT-PERFECT"), QStringLiteral("#00D4B4"),
                                 QStringLiteral("musicBitPerfectBadge"), badgeRow);
    // Plain text format keeps codec or tag strings from being read as rich text.
    for (QLabel *badge : {codecBadge_, bitDepthBadge_, rateBadge_, channelBadge_, bitPerfectBadge_}) {
        badge->setTextFormat(Qt::PlainText);
        badgeLayout->addWidget(badge);
    }
    // Shown only while the output is known to be bit-perfect.
    bitPerfectBadge_->hide();
    badgeLayout->addStretch();
    rightLayout->addWidget(badgeRow);
    rightLayout->addStretch();
    auto *hint = new QLabel(QStringLiteral("가사 · EQ · 재생목록은 필요할 때만 열립니다"), right);
    hint->setObjectName(QStringLiteral("musicPanelHint"));
    hint->setStyleSheet(QStringLiteral("color:#6E807E;font-size:11px;"));
    rightLayout->addWidget(hint);
    panelHint_ = hint;
    titleColumn_ = right;
    stageLayout->addWidget(right, 1);
    // The stage takes what the deck and an open assistant panel leave; its
    // parts fit themselves to that (see fitStage).
    stage->setMinimumHeight(0);
    // Ignored vertically, so the stage's own size hint never forces the window taller; fitStage
    // decides whether it is shown and how its parts fit.
    stage->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    // Stretch 1 gives the stage all the height the panel and the deck leave.
    root->addWidget(stage, 1);

    // The panel sits between stage and deck and stays hidden until a tab or a menu entry opens it.
    root->addWidget(buildAssistantPanel());

    // Deck: seek row, transport row, status line.
    auto *deck = new QWidget(this);
    deck->setObjectName(QStringLiteral("musicDeck"));
    deck_ = deck;
    deck->setAttribute(Qt::WA_StyledBackground, true);
    // Used both in the deck's style sheet and as the seek slider's backdrop, so the slider's
    // opaque repaint matches the deck exactly.
    const QColor deckFill(0x0A, 0x0F, 0x10);
    deck->setStyleSheet(
        QStringLiteral("QWidget#musicDeck{background:%1;border-top:1px solid #1A2829;}").arg(deckFill.name()));
    auto *deckLayout = new QVBoxLayout(deck);
    deckLayout->setContentsMargins(32, 12, 32, 10);
    deckLayout->setSpacing(10);

    const QString timeStyle = QStringLiteral(
        "color:#B9C8C5;font-size:11px;font-family:'Cascadia Mono','Consolas';font-weight:700;");
    auto *seekRow = new QHBoxLayout;
    seekRow->setSpacing(10);
    elapsedLabel_ = new QLabel(QStringLiteral("00:00"), deck);
    elapsedLabel_->setObjectName(QStringLiteral("musicElapsed"));
    elapsedLabel_->setFixedWidth(46);
    elapsedLabel_->setStyleSheet(timeStyle);
    auto *seekSlider = new ClickSeekSlider(Qt::Horizontal, deck);
    seekSlider_ = seekSlider;
    seekSlider_->setObjectName(QStringLiteral("musicSeekSlider"));
    // The slider counts per mille of the track: showPosition maps position/duration onto 0–1000
    // and emitSeekFromSlider maps back, so 90 s into a 180 s track is 500.
    seekSlider_->setRange(0, 1000);
    seekSlider_->setFocusPolicy(Qt::NoFocus);
    seekSlider_->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal{height:4px;background:#263536;border-radius:2px;}"
        "QSlider::sub-page:horizontal{background:#00B89D;border-radius:2px;}"
        "QSlider::handle:horizontal{width:9px;height:9px;margin:-5px 0;background:#00D4B4;"
        "border:2px solid #0A0F10;border-radius:6px;}"));
    // The handle moves while a song plays: on the deck's colour, the slider
    // repaints itself alone, not the deck and the views under it.
    seekSlider->setBackdrop(deckFill);
    totalLabel_ = new QLabel(QStringLiteral("00:00"), deck);
    totalLabel_->setObjectName(QStringLiteral("musicTotal"));
    totalLabel_->setFixedWidth(46);
    totalLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totalLabel_->setStyleSheet(timeStyle);
    seekRow->addWidget(elapsedLabel_);
    seekRow->addWidget(seekSlider_, 1);
    seekRow->addWidget(totalLabel_);
    deckLayout->addLayout(seekRow);

    const QString squareStyle = QStringLiteral(
        "QPushButton{background:transparent;color:#C9D5D3;border:1px solid transparent;"
        "border-radius:8px;font-size:17px;}"
        "QPushButton:hover{background:#172425;color:#FFFFFF;border-color:#2D4442;}");
    auto *transport = new QHBoxLayout;
    transport->setContentsMargins(0, 0, 0, 0);
    transport->setSpacing(10);
    shuffleButton_ = makeDeckButton(QStringLiteral("⇌"), QStringLiteral("musicShuffle"), deck);
    prevButton_ = makeDeckButton(QStringLiteral("⏮"), QStringLiteral("musicPrev"), deck);
    playButton_ = makeDeckButton(QStringLiteral("▶"), QStringLiteral("musicPlay"), deck);
    nextButton_ = makeDeckButton(QStringLiteral("⏭"), QStringLiteral("musicNext"), deck);
    repeatButton_ = makeDeckButton(QStringLiteral("↺"), QStringLiteral("musicRepeat"), deck);
    abButton_ = makeDeckButton(QStringLiteral("A-B"), QStringLiteral("musicAbRepeat"), deck);
    // The four small square buttons share one style; play and A-B are sized and styled on their
    // own below.
    for (QPushButton *b : {shuffleButton_, prevButton_, nextButton_, repeatButton_}) {
        b->setFixedSize(34, 34);
        b->setStyleSheet(squareStyle);
    }
    playButton_->setFixedSize(50, 50);
    playButton_->setStyleSheet(QStringLiteral(
        "QPushButton{background:#00BFA5;color:#052521;border:1px solid #57E4CF;border-radius:25px;"
        "font-size:19px;font-weight:800;}QPushButton:hover{background:#35D9C0;}"));
    abButton_->setFixedSize(42, 28);
    abButton_->setToolTip(QStringLiteral("A-B 구간 반복"));
    abButton_->setStyleSheet(QStringLiteral(
        "QPushButton{background:#111C1D;color:#A7B8B5;border:1px solid #2B4240;border-radius:7px;"
        "font-size:10px;font-weight:800;}"
        "QPushButton:hover{color:#EEFFFB;border-color:#00D4B4;}"));
    muteButton_ = makeDeckButton(QStringLiteral("볼륨"), QStringLiteral("musicMute"), deck);
    muteButton_->setFixedHeight(30);
    muteButton_->setToolTip(QStringLiteral("음소거 (M)"));
    muteButton_->setStyleSheet(QStringLiteral(
        "QPushButton{background:transparent;color:#B8C7C4;border:none;padding:0 4px;font-size:11px;"
        "font-weight:700;}QPushButton:hover{color:#FFFFFF;}"));
    volumeSlider_ = makeVolumeSlider(QStringLiteral("musicVolumeSlider"), 104, MpvCore::MaxVolume, deck);
    volumeSlider_->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal{height:3px;background:#334443;border-radius:1px;}"
        "QSlider::sub-page:horizontal{background:#85A6A0;border-radius:1px;}"
        "QSlider::handle:horizontal{width:10px;height:10px;margin:-4px 0;background:#F0F7F5;"
        "border-radius:5px;}"));
    transport->addStretch();
    // Left to right: shuffle, previous, play, next, repeat, A-B, centred between two stretches,
    // with mute and volume after them.
    for (QPushButton *b : {shuffleButton_, prevButton_, playButton_, nextButton_, repeatButton_, abButton_})
        transport->addWidget(b);
    transport->addStretch();
    transport->addSpacing(16);
    transport->addWidget(muteButton_);
    transport->addWidget(volumeSlider_);
    deckLayout->addLayout(transport);

    statusLine_ = new QLabel(QStringLiteral("재생 대기 중"), deck);
    statusLine_->setObjectName(QStringLiteral("musicStatusLine"));
    statusLine_->setAlignment(Qt::AlignCenter);
    statusLine_->setStyleSheet(QStringLiteral(
        "color:#738784;font-size:10px;font-family:'Cascadia Mono','Consolas';letter-spacing:.5px;"
        "background:transparent;padding:2px 0;"));
    deckLayout->addWidget(statusLine_);
    root->addWidget(deck);

    // Transport buttons only emit request signals; whoever owns the engine carries them out and
    // reports back through setPlaying and setPosition.
    connect(playButton_, &QPushButton::clicked, this, &MusicWidget::playPauseRequested);
    connect(prevButton_, &QPushButton::clicked, this, &MusicWidget::prevRequested);
    connect(nextButton_, &QPushButton::clicked, this, &MusicWidget::nextRequested);
    connect(shuffleButton_, &QPushButton::clicked, this, &MusicWidget::onShuffleClicked);
    connect(repeatButton_, &QPushButton::clicked, this, &MusicWidget::onRepeatClicked);
    connect(abButton_, &QPushButton::clicked, this, &MusicWidget::onAbRepeatClicked);
    connect(muteButton_, &QPushButton::clicked, this, &MusicWidget::onMuteClicked);
    // Every volume change, including the mute button's, leaves as volumeChanged; setVolume blocks
    // this signal so an engine report is not sent back as a request.
    connect(volumeSlider_, &QSlider::valueChanged, this, &MusicWidget::volumeChanged);
    // A press, each drag step and the release all emit a seek. The release sends the final value,
    // and showPosition leaves the slider alone while it is held down.
    connect(seekSlider_, &QSlider::sliderPressed, this,
            [this] { emitSeekFromSlider(seekSlider_->value()); });
    connect(seekSlider_, &QSlider::sliderMoved, this, &MusicWidget::emitSeekFromSlider);
    connect(seekSlider_, &QSlider::sliderReleased, this,
            [this] { emitSeekFromSlider(seekSlider_->value()); });
}

// Whole kilohertz lose the decimals, others keep one, and small rates stay in hertz: 800 gives
// "800Hz", 48000 gives "48kHz", 44100 gives "44.1kHz".
QString MusicWidget::rateText(int sampleRate)
{
    if (sampleRate < 1000)
        return QStringLiteral("%1Hz").arg(sampleRate);
    if (sampleRate % 1000 == 0)
        return QStringLiteral("%1kHz").arg(sampleRate / 1000);
    return QStringLiteral("%1kHz").arg(sampleRate / 1000.0, 0, 'f', 1);
}

QString MusicWidget::formatTime(double seconds)
{
    return formatClock(seconds, {ClockStyle::HalfAwayFromZero, ClockStyle::MinutesOnly}); // 120:05
}

// Keeps the hue of the cover's mean midtone colour and makes it vivid enough to stand out.
// Saturation rises by 80 (capped at 255) and brightness is held at 80 or more, so s=100, v=50
// becomes s=180, v=80. With no mean to be had it falls back to a dark teal.
QColor MusicWidget::accentColorFromCover(const QPixmap &cover)
{
    const std::optional<QColor> mean = meanMidtoneColour(cover, 50, 31, 219);
    if (!mean)
        return QColor(0, 120, 100);
    int h = 0, s = 0, v = 0;
    mean->getHsv(&h, &s, &v);
    return QColor::fromHsv(h, std::min(s + 80, 255), std::max(v, 80));
}

QString MusicWidget::channelText() const
{
    // Only stereo is written "2.0"; any other count reads "Nch", so six channels give "6ch" and
    // mono gives "1ch", unlike the "Mono" badge.
    return trackInfo_.channels == 2 ? QStringLiteral("2.0")
                                    : QStringLiteral("%1ch").arg(trackInfo_.channels);
}

// Joins the known parts around "DECODE": codec "flac", 2 channels and rate "44.1kHz" give "FLAC  ·
// DECODE  ·  2.0  ·  44.1kHz", and a rate alone gives "DECODE  ·  44.1kHz". An empty result tells
// the callers there is nothing to show.
QString MusicWidget::decodeLine(const QString &rate) const
{
    const TrackInfo &info = trackInfo_;
    if (info.codec.isEmpty() && info.channels < 1 && rate.isEmpty())
        return {}; // nothing was decoded, or nothing is known of it
    QStringList parts;
    if (!info.codec.isEmpty())
        parts << info.codec.toUpper();
    parts << QStringLiteral("DECODE");
    if (info.channels >= 1)
        parts << channelText();
    if (!rate.isEmpty())
        parts << rate;
    return parts.join(QStringLiteral("  ·  "));
}

void MusicWidget::setTrackInfo(const TrackInfo &info)
{
    // Must come first: showTrackTexts, decodeLine, channelText and updateBitPerfectBadge all read
    // trackInfo_.
    trackInfo_ = info;

    // A new track ends any A-B loop the view had set in the engine.
    if (abState_ != 0)
        clearAbLoop();

    trackShown_ = true;
    // With details no longer pending, an empty title or artist shows the "unknown" placeholder
    // instead of staying blank.
    detailsPending_ = false;
    showTrackTexts();

    // A value nobody measured (a file that could not be decoded has no
    // codec, rate or channels) shows no badge rather than a made-up "PCM",
    // "0Hz" or "Stereo"; lossy formats have no bit depth either.
    const auto showBadge = [](QLabel *badge, const QString &text) {
        badge->setText(text);
        badge->setVisible(!text.isEmpty());
    };
    showBadge(codecBadge_, info.codec.toUpper());
    showBadge(bitDepthBadge_, info.bitDepth < 1 ? QString() : QStringLiteral("%1bit").arg(info.bitDepth));
    showBadge(rateBadge_, info.sampleRate < 1 ? QString() : rateText(info.sampleRate));
    // Zero or negative counts hide the badge, 1 and 2 get names, and higher counts read like
    // "6ch".
    showBadge(channelBadge_, info.channels < 1   ? QString()
                             : info.channels == 1 ? QStringLiteral("Mono")
                             : info.channels == 2 ? QStringLiteral("Stereo")
                                                  : QStringLiteral("%1ch").arg(info.channels));

    if (info.cover.isNull()) {
        showNoCover();
    } else {
        cover_ = info.cover;
        // The accent is taken from this cover; showNoCover resets it to the default for covers
        // that are missing.
        accentColor_ = accentColorFromCover(cover_);
        coverLabel_->setText(QString());
        // showCover scales the stored full-size cover to the label's current square.
        showCover();
        update();
    }

    // The rate badge already holds rateText or nothing (hidden for rates below 1), so the status
    // line and the badge always agree on the rate.
    QString status = decodeLine(rateBadge_->text());
    // Appends the bit-depth badge's text, such as "24bit", only when a depth is known.
    if (info.bitDepth >= 1)
        status += QStringLiteral("  ·  ") + bitDepthBadge_->text();
    if (info.hasReplayGain)
        status += QStringLiteral("  ·  ReplayGain: %1dB").arg(info.replayGainDb, 0, 'f', 1);
    statusLine_->setText(status);
    // Compares the stored output report with the new track's rate, so the badge can appear or
    // vanish without a new report.
    updateBitPerfectBadge();
    // The output libmpv last announced is still the one playing (a new one
    // is announced when it changes), whichever of the two came first; a
    // track nothing was decoded of has none.
    if (outputRate_ > 0 && !info.codec.isEmpty())
        showOutputLine();

    // The raw title and artist: a track without them has no lyrics to look up.
    lyricsWidget_->loadOffset(info.filePath);
    // duration_ is whatever the last setPosition delivered; the new track's own duration arrives
    // with a later position update.
    lyricsWidget_->loadLyrics(info.title, info.artist, info.filePath, duration_, info.album);

    update();
}

// Fills the page with just a name while the track's details are still being read. detailsPending_
// keeps empty tags blank instead of showing "unknown" placeholders, the format badges and status
// line are emptied, and the lyrics page drops the previous track's lines. The A-B loop is left as
// it was.
void MusicWidget::showPendingTrack(const QString &name)
{
    trackInfo_ = TrackInfo();
    trackInfo_.title = name;
    trackShown_ = true;
    detailsPending_ = true;
    showTrackTexts();
    for (QLabel *badge : {codecBadge_, bitDepthBadge_, rateBadge_, channelBadge_})
        badge->hide();
    updateBitPerfectBadge();
    statusLine_->clear();
    showNoCover();
    lyricsWidget_->clearLyrics();
    update();
}

// Clears both the stored pixmap and the label's, so the next showCover call does nothing until a
// cover is set again.
void MusicWidget::showNoCover()
{
    cover_ = QPixmap();
    accentColor_ = kDefaultAccent;
    coverLabel_->setPixmap(QPixmap());
    coverLabel_->setText(QStringLiteral("♪"));
}

// The report is stored so setTrackInfo can show the output line again for later tracks without
// waiting for a new report.
void MusicWidget::setAudioOutputInfo(int outputRate, const QString &outputFormat, bool exclusive)
{
    outputRate_ = outputRate;
    outputFormat_ = outputFormat;
    outputExclusive_ = exclusive;
    showOutputLine();
}

void MusicWidget::showOutputLine()
{
    const int outputRate = outputRate_;
    const bool exclusive = outputExclusive_;
    const QString &outputFormat = outputFormat_;
    // Bit-perfect means exclusive output at exactly the track's rate: a 96000 Hz file into a 96000
    // Hz exclusive device qualifies, while 44100 into 48000, or any shared output, does not.
    const bool bitPerfect = exclusive && trackInfo_.sampleRate > 0
        && outputRate == trackInfo_.sampleRate;
    bitPerfectBadge_->setVisible(bitPerfect);
    // The rate is left out of the decode part, so the line names only the output rate, after
    // "OUT:", followed by the upper-cased format and EXCLUSIVE or SHARED.
    const QString decoded = decodeLine(QString());
    QString line = QStringLiteral("%1OUT: %2 %3 %4")
                       .arg(decoded.isEmpty() ? QString() : decoded + QStringLiteral("  ·  "), rateText(outputRate),
                            outputFormat.toUpper(),
                            exclusive ? QStringLiteral("EXCLUSIVE") : QStringLiteral("SHARED"));
    if (bitPerfect)
        line += QStringLiteral("  ·  BIT-PERFECT");
    statusLine_->setText(line);
    // The style follows the same bitPerfect test as the badge, so colour and badge never disagree.
    statusLine_->setStyleSheet(QString::fromLatin1(bitPerfect ? kStatusBitPerfectStyle
                                                              : kStatusSharedStyle));
}

void MusicWidget::setPlaying(bool playing)
{
    playing_ = playing;
    // Shows the pause glyph while playing and the play glyph while paused, i.e. what a press would
    // do.
    playButton_->setText(playing ? QStringLiteral("⏸") : QStringLiteral("▶"));
    runTimers();
}

void MusicWidget::setModeActive(bool active)
{
    // Repeated calls with the same state return early, so the timers are not re-evaluated for
    // nothing.
    if (active == modeActive_)
        return;
    modeActive_ = active;
    runTimers();
}

// The rotation runs while a song plays in active music mode, the peaks decay
// while the mode is active; neither while no one can see the view.
void MusicWidget::runTimers()
{
    const bool seen = positionShown_->isSeen();
    // start() restarts a timer that is already running, so an active timer is left alone and its
    // tick phase is kept.
    const auto run = [](QTimer *timer, bool on) {
        if (!on)
            timer->stop();
        else if (!timer->isActive())
            timer->start();
    };
    run(spectrumTimer_, modeActive_ && seen);
    run(rotationTimer_, modeActive_ && playing_ && seen);
}

void MusicWidget::setPosition(double pos, double duration)
{
    duration_ = duration;
    position_ = pos;
    // The SeenGate calls showPosition now when the page can be seen, or later with the latest
    // values when it comes back into view.
    positionShown_->request();
}

void MusicWidget::showPosition()
{
    // While the user holds the handle, playback updates must not pull it away from under the drag.
    if (!seekSlider_->isSliderDown()) {
        // 45 s of a 180 s track gives 250. An unknown or zero duration gives 0 instead of dividing
        // by zero.
        const int value = duration_ > 0.0 ? int(std::llround(position_ / duration_ * 1000.0)) : 0;
        // Blocked so this programmatic move sends no slider signal.
        QSignalBlocker block(seekSlider_);
        seekSlider_->setValue(value);
    }
    elapsedLabel_->setText(formatTime(position_));
    totalLabel_->setText(formatTime(duration_));
    // The raw position; LyricsWidget applies the per-file offset itself.
    lyricsWidget_->setPosition(position_);
}

void MusicWidget::setVolume(int volume)
{
    // Without the blocker, an engine report would come back out through valueChanged as a volume
    // request. Out-of-range values are clamped to 0–MaxVolume.
    const QSignalBlocker block(volumeSlider_);
    volumeSlider_->setValue(std::clamp(volume, 0, MpvCore::MaxVolume));
}

void MusicWidget::showNotice(const QString &text, int ms)
{
    // The label and its timer are made on the first notice and reused afterwards; each later
    // notice replaces the text and restarts the countdown.
    if (!notice_) {
        notice_ = new QLabel(this);
        notice_->setObjectName(QStringLiteral("musicNotice"));
        notice_->setTextFormat(Qt::PlainText);
        notice_->setAlignment(Qt::AlignCenter);
        notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
        notice_->setStyleSheet(QStringLiteral(
            "QLabel#musicNotice{background:rgba(16,25,26,235);color:#F2F7F6;border:1px solid #2B4240;"
            "border-radius:9px;padding:9px 16px;font-size:12px;font-weight:700;}"));
        noticeTimer_ = new QTimer(this);
        noticeTimer_->setSingleShot(true);
        connect(noticeTimer_, &QTimer::timeout, notice_, &QWidget::hide);
    }
    notice_->setText(text);
    // One line when the page is wide enough, wrapped within the page otherwise.
    const int widest = std::max(200, width() - 64);
    // Undoes the wrapping and fixed width of an earlier long notice, so adjustSize measures the
    // new text on one line first.
    notice_->setWordWrap(false);
    notice_->setMinimumWidth(0);
    notice_->setMaximumWidth(QWIDGETSIZE_MAX);
    notice_->adjustSize();
    if (notice_->width() > widest) {
        notice_->setWordWrap(true);
        notice_->setFixedWidth(widest);
        notice_->adjustSize();
    }
    // Above the deck, in the middle of the page.
    const QWidget *deck = findChild<QWidget *>(QStringLiteral("musicDeck"));
    const int bottom = deck ? deck->geometry().top() : height();
    // Centred horizontally and 16 px above the deck's top; on a very short page the top is clamped
    // to 0.
    notice_->move((width() - notice_->width()) / 2, std::max(0, bottom - notice_->height() - 16));
    notice_->show();
    notice_->raise();
    // start() on a running timer restarts it, so a new notice always gets its full time.
    noticeTimer_->start(ms);
}

void MusicWidget::setSpectrum(const QList<float> &bins)
{
    // Levels are ignored outside music mode, so stale peaks do not pile up while another mode
    // plays.
    if (!modeActive_)
        return;
    spectrum_ = bins;
    const qsizetype n = std::min<qsizetype>(bins.size(), kSpectrumBands);
    for (qsizetype i = 0; i < n; ++i)
        spectrumPeaks_[i] = std::max(spectrumPeaks_[i], bins[i]);
    // Nothing of the view draws the levels (its look is its child widgets):
    // repainting for them would redraw the whole page 60 times a second.
}

void MusicWidget::onSpectrumDecay()
{
    // Peaks at or under 0.002 are left alone rather than shrunk forever toward zero.
    for (float &peak : spectrumPeaks_) {
        if (peak > 0.002f)
            peak *= 0.92f;
    }
}

void MusicWidget::onRotationTick()
{
    rotationAngle_ += 0.3;
    // Keeps the angle within [0, 360).
    if (rotationAngle_ >= 360.0)
        rotationAngle_ -= 360.0;
}

// Each click moves abState_ through 0 → 1 → 2 → 0: set A, set B and loop, clear.
void MusicWidget::onAbRepeatClicked()
{
    if (!engine_)
        return;
    // libmpv takes each point where its playhead stands (AbLoopMarker): a
    // position announced earlier is behind it, and a B set behind the
    // playhead never loops.
    if (abState_ == 0) {
        abState_ = 1;
        // The callback reports the points the engine took, tagged with the current loop number.
        AbLoopMarker::markStart(engine_, loopPointsShown());
        abButton_->setStyleSheet(QString::fromLatin1(kAbPointAStyle));
    } else if (abState_ == 1) {
        abState_ = 2;
        AbLoopMarker::markEnd(engine_, true, loopPointsShown());
        abButton_->setStyleSheet(QString::fromLatin1(kAbLoopingStyle));
    } else {
        clearAbLoop();
    }
    // Every path leaves the button reading "A-B"; only its style and tooltip tell the state.
    abButton_->setText(QStringLiteral("A-B"));
}

// The returned callback shows the points only when the page still exists (QPointer turns null on
// deletion) and the loop is still the one that was marked.
AbLoopMarker::Done MusicWidget::loopPointsShown()
{
    // A loop cleared meanwhile (a third click, a new track) stays clear.
    QPointer<MusicWidget> self(this);
    const quint64 loop = abLoopNumber_;
    return [self, loop](const AbLoopMarker::Points &points) {
        if (self && loop == self->abLoopNumber_)
            self->showLoopPoints(points);
    };
}

void MusicWidget::showLoopPoints(const AbLoopMarker::Points &points)
{
    // A point the engine did not report is stored as -1.
    abPointA_ = points.a.value_or(-1.0);
    abPointB_ = points.b.value_or(-1.0);
    // With only A set, the tooltip gives A and tells the user to click for B.
    if (abState_ == 1) {
        abButton_->setToolTip(QStringLiteral("B 지점을 클릭하여 구간 반복 시작\nA: %1").arg(formatTime(abPointA_)));
        return;
    }
    abButton_->setToolTip(QStringLiteral("A-B 구간 반복 중\nA: %1  B: %2\n클릭하여 해제")
                              .arg(formatTime(abPointA_), formatTime(abPointB_)));
}

void MusicWidget::clearAbLoop()
{
    // Bumped first, so any loopPointsShown callback for the old loop finds a different number and
    // does nothing.
    ++abLoopNumber_;
    abState_ = 0;
    abPointA_ = -1.0;
    abPointB_ = -1.0;
    if (engine_) {
        // "no" is the value that unsets an A-B point in libmpv.
        engine_->setProperty(MpvProperty::AbLoopA, QStringLiteral("no"));
        engine_->setProperty(MpvProperty::AbLoopB, QStringLiteral("no"));
    }
    abButton_->setToolTip(
        QStringLiteral("A-B 구간 반복\n첫 클릭: A 지점 설정\n두 번째 클릭: B 지점 설정 후 반복 시작\n세 번째 클릭: 해제"));
    abButton_->setStyleSheet(QString::fromLatin1(kAbInactiveStyle));
    abButton_->setText(QStringLiteral("A-B"));
}

void MusicWidget::onShuffleClicked()
{
    // The local flag drives the style and the menu label; the owner of the queue receives it
    // through shuffleToggled.
    shuffleOn_ = !shuffleOn_;
    shuffleButton_->setStyleSheet(QString::fromLatin1(shuffleOn_ ? kToggleOnStyle : kToggleOffStyle));
    emit shuffleToggled(shuffleOn_);
}

void MusicWidget::onRepeatClicked()
{
    // A click moves only between off and repeat-one: from repeat-all, which only setRepeatMode
    // sets, it turns repeat off.
    const bool on = !repeatOn_;
    setRepeatMode(on ? PlaybackQueue::RepeatOne : PlaybackQueue::RepeatOff);
    emit repeatToggled(on);
}

void MusicWidget::setRepeatMode(PlaybackQueue::RepeatMode mode)
{
    repeatOn_ = mode != PlaybackQueue::RepeatOff;
    repeatAll_ = mode == PlaybackQueue::RepeatAll;
    // The glyph tells repeat-all from repeat-one; the style only shows whether any repeat is on.
    repeatButton_->setText(repeatAll_ ? QStringLiteral("🔁") : QStringLiteral("↺"));
    repeatButton_->setToolTip(repeatAll_  ? QStringLiteral("전체 반복 중 (누르면 반복 끔)")
                              : repeatOn_ ? QStringLiteral("한 곡 반복 중 (누르면 반복 끔)")
                                          : QStringLiteral("한 곡 반복"));
    repeatButton_->setStyleSheet(QString::fromLatin1(repeatOn_ ? kToggleOnStyle : kToggleOffStyle));
}

void MusicWidget::onMuteClicked()
{
    // At zero volume the remembered level comes back, or 100 if none was remembered. Otherwise the
    // level is saved and the volume set to 0. Both go through setValue, so volumeChanged carries
    // them to the engine. For example, 70 is saved on mute and restored on unmute.
    if (volumeSlider_->value() <= 0) {
        muteButton_->setText(QStringLiteral("🔊"));
        volumeSlider_->setValue(g_rememberedVolume > 0 ? g_rememberedVolume : 100);
    } else {
        g_rememberedVolume = volumeSlider_->value();
        muteButton_->setText(QStringLiteral("🔇"));
        volumeSlider_->setValue(0);
    }
}

void MusicWidget::emitSeekFromSlider(int value)
{
    // 500 on the slider of a 200 s track asks for 100 s; nothing is emitted while the duration is
    // unknown.
    if (duration_ > 0.0)
        emit seekRequested(value * duration_ / 1000.0);
}

void MusicWidget::showCover()
{
    if (cover_.isNull())
        return;
    // Always scaled from the full-size cover_, so repeated resizes never compound the loss of
    // detail.
    coverLabel_->setPixmap(cover_.scaled(coverLabel_->size(), Qt::KeepAspectRatioByExpanding,
                                         Qt::SmoothTransformation));
}

void MusicWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Height changes alter how much room the stage and panel get.
    fitStage();
}

void MusicWidget::fitStage()
{
    if (!stage_ || !deck_)
        return;
    // The deck keeps its height; an open assistant panel keeps the height
    // its pages want (the equaliser's sliders need their whole range) as
    // long as the window has it; the stage takes the rest.
    const int room = std::max(0, height() - deck_->sizeHint().height());
    const bool panelOpen = assistantPanel_ && !assistantPanel_->isHidden();
    // The hint tells how to open the panel, so it is hidden while the panel is open.
    panelHint_->setVisible(!panelOpen); // it tells how the panel opens
    int panelHeight = 0;
    if (panelOpen)
        panelHeight = std::min(assistantPanel_->sizeHint().height(), room);

    // A tight stage draws closer to its edges before anything is dropped.
    const bool compact = panelOpen || room < 420;
    const QMargins margins = compact ? QMargins(32, 14, 32, 12) : QMargins(48, 32, 48, 24);
    stageLayout_->setContentsMargins(margins);
    auto *titles = static_cast<QVBoxLayout *>(titleColumn_->layout());
    titles->setContentsMargins(0, compact ? 0 : 12, 0, compact ? 0 : 12);
    titles->setSpacing(compact ? 5 : 9);
    const int stageRoom = room - panelHeight;
    const int textNeed = titleColumn_->minimumSizeHint().height() + margins.top() + margins.bottom();
    // Without room for the title column and its margins the whole stage is hidden, and the panel
    // then takes all the room above the deck.
    const bool stageShown = stageRoom >= textNeed;
    stage_->setVisible(stageShown);
    if (panelOpen)
        assistantPanel_->setFixedHeight(stageShown ? panelHeight : room);

    // The cover: as large as the stage allows up to its full 294 px, square
    // and never cropped, its caption below it; dropped when too small to see.
    constexpr int kFullCover = 294;
    constexpr int kSmallestCover = 96;
    const QWidget *caption = coverColumn_->findChild<QWidget *>(QStringLiteral("musicCoverCaption"));
    // The caption's height plus the 12 px column spacing, taken out of the cover's room.
    const int captionHeight = caption ? caption->sizeHint().height() + 12 : 0;
    const int side = std::min(kFullCover, stageRoom - margins.top() - margins.bottom() - captionHeight);
    // Below 96 px the whole cover column is dropped instead of drawn too small to see.
    coverColumn_->setVisible(side >= kSmallestCover);
    // Resizing only when the side changes avoids a new layout pass on every fit.
    if (side >= kSmallestCover && coverLabel_->width() != side)
        coverLabel_->setFixedSize(side, side);
    showCover();
}


// Shows title, artist and album (with the date after a dot), each elided to its label's width and
// the title to two lines. The "unknown" placeholders appear only for a track whose details are no
// longer pending.
void MusicWidget::showTrackTexts()
{
    const TrackInfo &info = trackInfo_;
    QString album = DisplayText::clean(info.album);
    if (!info.date.isEmpty())
        album += QStringLiteral("  ·  ") + DisplayText::clean(info.date);
    // Long tags end in "…" within the column (the title on two lines); the
    // whole text is the tool tip.
    const struct
    {
        QLabel *label;
        QString text;
        int lines;
    } rows[] = {
        {titleLabel_,
         info.title.isEmpty() && !detailsPending_ ? QStringLiteral("알 수 없는 트랙") : DisplayText::clean(info.title), 2},
        {artistLabel_,
         info.artist.isEmpty() && !detailsPending_ ? QStringLiteral("알 수 없는 아티스트")
                                                   : DisplayText::clean(info.artist),
         1},
        {albumLabel_, album, 1},
    };
    for (const auto &row : rows) {
        row.label->ensurePolished(); // the style sheet sets the font
        // Until the layout has given the label its width, the whole text.
        const int width = row.label->testAttribute(Qt::WA_Resized) ? row.label->contentsRect().width() : 0;
        const QString shown = DisplayText::elided(row.text, row.label->font(), width, row.lines);
        // Setting an unchanged text is skipped, so a label whose text stays the same causes no
        // relayout.
        if (row.label->text() != shown)
            row.label->setText(shown);
        // The tooltip holds the full text only when the label shows a cut-down version.
        row.label->setToolTip(shown == row.text ? QString() : row.text);
    }
}

// The same test as in showOutputLine, run when only the track has changed.
void MusicWidget::updateBitPerfectBadge()
{
    // The output format of the last report still holds for a new track until
    // the engine reports a change.
    bitPerfectBadge_->setVisible(outputExclusive_ && trackInfo_.sampleRate > 0
                                 && outputRate_ == trackInfo_.sampleRate);
}

void MusicWidget::paintEvent(QPaintEvent *)
{
    // The page's look comes from its child widgets and style sheets.
}

// --- Assistant panel ------------------------------------------------------

QWidget *MusicWidget::buildAssistantPanel()
{
    // Tab row above a stacked set of pages; the panel stays hidden until onRightPanelToggle opens
    // it.
    assistantPanel_ = new QWidget(this);
    assistantPanel_->setObjectName(QStringLiteral("musicAssistantPanel"));
    assistantPanel_->setAttribute(Qt::WA_StyledBackground, true);
    assistantPanel_->setStyleSheet(QStringLiteral(
        "QWidget#musicAssistantPanel{background:#10191A;border-top:1px solid #233333;"
        "border-bottom:1px solid #233333;}"));
    auto *layout = new QVBoxLayout(assistantPanel_);
    layout->setContentsMargins(32, 12, 32, 14);
    layout->setSpacing(8);

    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(6);
    const QString tabStyle = QStringLiteral(
        "QPushButton{background:transparent;color:#91A3A0;border:1px solid transparent;border-radius:7px;"
        "padding:0 12px;font-size:11px;font-weight:700;}"
        "QPushButton:hover{background:#192727;color:#EFF8F6;border-color:#31504C;}"
        "QPushButton:checked{background:#0B3932;color:#DFFFF7;border-color:#00D4B4;}");
    const QStringList tabTexts{QStringLiteral("가사"), QStringLiteral("이퀄라이저"), QStringLiteral("재생목록")};
    // Tab indices match the stack's page order: 0 lyrics, 1 equaliser, 2 playlist; the context
    // menu opens the same indices.
    for (int page = 0; page < tabTexts.size(); ++page) {
        QPushButton *tab = makeDeckButton(tabTexts.at(page), QStringLiteral("musicTab%1").arg(page),
                                          assistantPanel_);
        tab->setCheckable(true);
        tab->setFixedHeight(30);
        tab->setStyleSheet(tabStyle);
        // A click on a checked tab keeps the panel open on that page; onRightPanelToggle re-checks
        // the tab.
        connect(tab, &QPushButton::clicked, this, [this, page] { onRightPanelToggle(page); });
        tabs->addWidget(tab);
        tabButtons_ << tab;
    }
    tabs->addStretch();
    QPushButton *collapse = makeDeckButton(QStringLiteral("접기"), QStringLiteral("musicCollapse"),
                                           assistantPanel_);
    collapse->setFixedHeight(30);
    collapse->setStyleSheet(QStringLiteral(
        "QPushButton{background:transparent;color:#70827F;border:none;padding:0 8px;font-size:11px;}"
        "QPushButton:hover{color:#F3F7F6;}"));
    connect(collapse, &QPushButton::clicked, this, &MusicWidget::collapseAssistantPanel);
    tabs->addWidget(collapse);
    layout->addLayout(tabs);

    assistantStack_ = new QStackedWidget(assistantPanel_);
    assistantStack_->setObjectName(QStringLiteral("musicAssistantStack"));
    // The pages never shrink below 190 px; fitStage gives the panel its size hint while the window
    // has the room.
    assistantStack_->setMinimumHeight(190);
    const QColor stackFill(0x0D, 0x14, 0x15);
    assistantStack_->setStyleSheet(
        QStringLiteral("QStackedWidget{background:%1;border:1px solid #21302F;border-radius:9px;}")
            .arg(stackFill.name()));
    // The service is parented to the music page, so it lives as long as the page does, not just
    // the lyrics widget.
    lyricsWidget_ = new LyricsWidget(assistantStack_, new LyricsService(this));
    // The lyrics page lies on the stack's fill: its scrolling lines repaint
    // themselves alone.
    lyricsWidget_->setBackdrop(stackFill);
    // The equaliser's page is made when it is first asked for: its ten bands
    // would cost the view's first showing, where most never open it.
    eqPlaceholder_ = new QWidget(assistantStack_);
    playlistPanel_ = new PlaylistPanel(assistantStack_);
    assistantStack_->addWidget(lyricsWidget_);
    assistantStack_->addWidget(eqPlaceholder_);
    assistantStack_->addWidget(playlistPanel_);
    // The lyrics page is the one shown the first time the panel opens.
    assistantStack_->setCurrentIndex(0);
    layout->addWidget(assistantStack_);

    // fitStage reads isHidden to decide whether the panel takes any height.
    assistantPanel_->hide();
    return assistantPanel_;
}

// Returns the equaliser, building it on first call. It is wrapped in a scroll area that takes the
// placeholder's index, so tab indices stay right, and it is made current if the placeholder was
// showing.
EqPanel *MusicWidget::eqPanel()
{
    if (eqPanel_)
        return eqPanel_;
    // Made without a parent; the scroll area takes it over through setWidget, and the stack takes
    // the scroll area over through insertWidget.
    eqPanel_ = new EqPanel;
    // In a window too small for its sliders' whole range the equaliser
    // scrolls instead of laying its rows over each other.
    auto *eqScroll = new QScrollArea;
    eqScroll->setObjectName(QStringLiteral("musicEqScroll"));
    eqScroll->setFrameShape(QFrame::NoFrame);
    eqScroll->setWidgetResizable(true);
    eqScroll->setStyleSheet(QStringLiteral(
        "QScrollArea{background:transparent;border:none;}"
        "QScrollBar:vertical{background:transparent;width:7px;}"
        "QScrollBar::handle:vertical{background:#2A403D;border-radius:3px;min-height:30px;}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
        "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));
    eqScroll->setWidget(eqPanel_);
    eqScroll_ = eqScroll;
    // While the page scrolls, the wheel scrolls it; a band moves with a drag.
    for (QSlider *band : eqPanel_->findChildren<QSlider *>())
        band->installEventFilter(this);
    const int index = assistantStack_->indexOf(eqPlaceholder_);
    const bool current = assistantStack_->currentIndex() == index;
    assistantStack_->insertWidget(index, eqScroll);
    assistantStack_->removeWidget(eqPlaceholder_);
    // Deleted and nulled, so onRightPanelToggle's placeholder check can never match again and the
    // equaliser is built once.
    delete std::exchange(eqPlaceholder_, nullptr);
    if (current)
        assistantStack_->setCurrentWidget(eqScroll);
    // Connected only now, because the panel did not exist before; onEqChanged and
    // onEqEnabledChanged dereference eqPanel_ without checking.
    connect(eqPanel_, &EqPanel::eqChanged, this, &MusicWidget::onEqChanged);
    connect(eqPanel_, &EqPanel::enabledChanged, this, &MusicWidget::onEqEnabledChanged);
    return eqPanel_;
}

// Label resizes re-elide the tags once a track has been shown. A wheel over a band slider moves
// the page while its scroll bar is visible and is consumed; otherwise the slider handles the wheel
// as usual.
bool MusicWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The tag labels fit their texts to the width the layout gives them.
    if (event->type() == QEvent::Resize && trackShown_
        && (watched == titleLabel_ || watched == artistLabel_ || watched == albumLabel_))
        showTrackTexts();
    if (event->type() == QEvent::Wheel && eqScroll_ && eqScroll_->verticalScrollBar()->isVisible()
        && qobject_cast<QSlider *>(watched)) {
        QCoreApplication::sendEvent(eqScroll_->verticalScrollBar(), event);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MusicWidget::onRightPanelToggle(int panel)
{
    // Indices outside the stack are ignored, so a stray index cannot show an empty panel.
    if (!assistantStack_ || !assistantPanel_ || panel < 0 || panel >= assistantStack_->count())
        return;
    // The equaliser is built the first time its page is asked for.
    if (assistantStack_->widget(panel) == eqPlaceholder_)
        eqPanel();
    assistantStack_->setCurrentIndex(panel);
    assistantPanel_->show();
    // Exactly one tab is checked afterwards, including the one just clicked, whose checkable
    // toggle would otherwise have unchecked it.
    for (int i = 0; i < tabButtons_.size(); ++i)
        tabButtons_.at(i)->setChecked(i == panel);
    // Opening the panel takes height from the stage, so the layout is refitted.
    fitStage();
}

void MusicWidget::collapseAssistantPanel()
{
    if (!assistantPanel_)
        return;
    assistantPanel_->hide();
    // No tab stays checked while the panel is hidden.
    for (QPushButton *tab : std::as_const(tabButtons_))
        tab->setChecked(false);
    fitStage();
}

// --- Equaliser ------------------------------------------------------------

QString MusicWidget::equalizerFilter(const QList<double> &gains)
{
    // One peaking equalizer per band, an octave wide: a 1000 Hz band at +3 dB becomes
    // "equalizer=f=1000:t=o:w=1:g=3.0". Extra gains or bands without a partner are left out.
    QStringList graph;
    const QList<double> &bands = EqPanel::bandFrequencies();
    const qsizetype n = std::min(gains.size(), bands.size());
    for (qsizetype i = 0; i < n; ++i) {
        graph << QStringLiteral("equalizer=f=%1:t=o:w=1:g=%2")
                     .arg(bands.at(i), 0, 'f', 0)
                     .arg(gains.at(i), 0, 'f', 1);
    }
    return FilterGraph::lavfi(graph);
}

void MusicWidget::onEqChanged(const QList<double> &gains)
{
    // Gains are kept even while the equaliser is off, so turning it on applies the latest ones.
    eqGains_ = gains;
    eqTouched_ = true;
    // While the timer runs, the pending apply will read these new gains when it fires.
    if (!eqPanel_->isEqualizerOn() || eqTimer_->isActive())
        return;
    eqTimer_->start();
}

void MusicWidget::onEqEnabledChanged(bool on)
{
    // Turning on applies gains only if the user has moved a band; untouched bands add no filter.
    if (on) {
        if (eqTouched_)
            eqTimer_->start();
        return;
    }
    // Turning off cancels any pending apply, removes the segment from the chain and clears any
    // error shown.
    eqTimer_->stop();
    if (engine_)
        engine_->audioFilters()->removeSegment(FilterChain::EqualizerLabel);
    eqPanel_->showError(QString());
}

void MusicWidget::applyEqualizer()
{
    // The apply is dropped if the equaliser was turned off or the engine is missing by the time
    // the timer fires.
    if (!engine_ || !eqTouched_ || !eqPanel_->isEqualizerOn())
        return;
    // Without waiting for libmpv to rebuild the chain while a band is
    // dragged; refusals come back through segmentFailed and show on the panel.
    eqPanel_->showError(QString());
    engine_->audioFilters()->setSegmentSoon(FilterChain::EqualizerLabel, equalizerFilter(eqGains_));
}

// --- Context menu, file information, mouse moves --------------------------

void MusicWidget::populateContextMenu(QMenu &menu)
{
    // Labels reflect the current play, shuffle and repeat state; the actions call the same slots
    // and signals as the deck buttons.
    menu.addAction(playing_ ? QStringLiteral("⏸  일시정지") : QStringLiteral("▶  재생"), this,
                   &MusicWidget::playPauseRequested);
    menu.addAction(QStringLiteral("⏮  이전 트랙"), this, &MusicWidget::prevRequested);
    menu.addAction(QStringLiteral("⏭  다음 트랙"), this, &MusicWidget::nextRequested);
    menu.addSeparator();
    menu.addAction(shuffleOn_ ? QStringLiteral("✓  셔플 켜짐") : QStringLiteral("⇌  셔플"), this,
                   &MusicWidget::onShuffleClicked);
    menu.addAction(repeatAll_  ? QStringLiteral("✓  전체 반복 켜짐")
                   : repeatOn_ ? QStringLiteral("✓  반복 켜짐")
                               : QStringLiteral("↺  반복"),
                   this,
                   &MusicWidget::onRepeatClicked);
    menu.addSeparator();
    // Same page indices as the tabs: 2 playlist, 0 lyrics, 1 equaliser.
    menu.addAction(QStringLiteral("☰  재생목록 보기"), this, [this] { onRightPanelToggle(2); });
    menu.addAction(QStringLiteral("♪  가사 보기"), this, [this] { onRightPanelToggle(0); });
    menu.addAction(QStringLiteral("🎚  이퀄라이저"), this, [this] { onRightPanelToggle(1); });
    menu.addSeparator();
    // File actions appear only for a track with a path. The path is copied into the lambda, so it
    // names the track that was shown when the menu opened.
    if (!trackInfo_.filePath.isEmpty()) {
        menu.addAction(QStringLiteral("ℹ  파일 정보"), this, &MusicWidget::showFileInfo);
        const QString path = trackInfo_.filePath;
        menu.addAction(QStringLiteral("➕  재생목록에 추가"), this,
                       [this, path] { emit addToPlaylistRequested(path); });
        menu.addSeparator();
    }
    menu.addAction(QStringLiteral("⚙  설정"), this, &MusicWidget::settingsRequested);
}

void MusicWidget::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("musicContextMenu"));
    menu.setStyleSheet(menuStyleSheet());
    populateContextMenu(menu);
    // exec blocks until the menu closes; the menu lives on the stack and goes with this call.
    menu.exec(event->globalPos());
}

void MusicWidget::showFileInfo()
{
    // Reports the name, folder, size, codec, rate, bit depth and channels; the size is bytes over
    // 1048576 with two decimals, so 31457280 bytes reads "30.00 MB".
    const QFileInfo file(trackInfo_.filePath);
    QString channels;
    if (trackInfo_.channels == 1)
        channels = QStringLiteral("모노");
    else if (trackInfo_.channels == 2)
        channels = QStringLiteral("스테레오");
    else
        channels = QStringLiteral("%1ch").arg(trackInfo_.channels);
    const QString unknown = QStringLiteral("알 수 없음");
    const QString text =
        QStringLiteral("파일명: %1\n경로: %2\n크기: %3 MB\n코덱: %4\n샘플레이트: %5 Hz\n비트 깊이: %6 bit\n채널: %7")
            .arg(DisplayText::clean(file.fileName()), DisplayText::clean(file.absolutePath()),
                 QString::number(file.size() / 1048576.0, 'f', 2),
                 trackInfo_.codec.isEmpty() ? unknown : trackInfo_.codec.toUpper(),
                 QString::number(trackInfo_.sampleRate),
                 trackInfo_.bitDepth > 0 ? QString::number(trackInfo_.bitDepth) : unknown, channels);

    // Modal without a nested event loop: the box closes itself.
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("musicFileInfo"));
    // The box deletes itself when closed, since it outlives this call.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("파일 정보"));
    box->setTextFormat(Qt::PlainText); // names and tags shown as typed
    box->setText(text);
    box->setStyleSheet(QStringLiteral(
        "QMessageBox{background:#1e1e1e;color:white;}QLabel{color:white;font-size:13px;}"
        "QPushButton{background:#333;color:white;border:1px solid #555;border-radius:4px;"
        "padding:4px 16px;}QPushButton:hover{background:#444;}"));
    box->setWindowModality(Qt::ApplicationModal);
    // open() returns at once while application modality still blocks the other windows.
    box->open();
}

void MusicWidget::mouseMoveEvent(QMouseEvent *event)
{
    // The base handler runs first; the parent gets a copy of the event, and the original is left
    // to this page.
    QWidget::mouseMoveEvent(event);
    // The main window uses moves over the music page as it uses moves over
    // its own area (showing the controls and the cursor).
    if (QWidget *parent = parentWidget()) {
        // postEvent takes ownership of the new event and delivers it later from the event loop.
        QCoreApplication::postEvent(
            parent, new QMouseEvent(event->type(), event->position(), event->scenePosition(),
                                    event->globalPosition(), event->button(), event->buttons(),
                                    event->modifiers(), QPointingDevice::primaryPointingDevice()));
    }
}
