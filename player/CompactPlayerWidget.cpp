/*
 * Runs a small frameless, translucent player window that takes the place of the main player while
 * that is put away. It shows a cover card with a spectrum strip, the title and format lines, seek,
 * transport and volume controls, and a playlist below a draggable divider. User actions leave only
 * as signals; the owner pushes state back through the setters, which block signals where a value
 * is only being shown. resizeEvent lays everything out by hand from the width and dividerY_, and
 * paintEvent draws the backdrop, cover, header band and frame around the child widgets. The mouse
 * handlers move the window, resize it from its edges and move the divider.
 */
#include "base/DisplayText.h"
#include "kit/SymbolButton.h"
#include "player/CompactPlayerWidget.h"

#include "engine/MpvCore.h"
#include "kit/ClickSeekSlider.h"
#include "kit/ClockText.h"
#include "kit/CoverColour.h"
#include "kit/SeenGate.h"
#include "kit/VolumeSlider.h"
#include "player/FontFamilyCss.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Width in pixels of the band along each window edge where a press starts a resize instead of a
// window drag.
constexpr int kEdgeZone = 6;
// How far above or below the divider, in pixels, a press still grabs it; this is tested before the
// edges, so the divider wins.
constexpr int kDividerGrab = 7;
// Lowest divider position, leaving the upper area room for the cover, labels and controls. With
// the minimum height of 520, h - 100 is at least 420, so the divider's allowed range is never
// empty.
constexpr int kDividerMin = 320;
// Number of spectrum and peak values kept; paintSpectrum draws at most 24 of them.
constexpr int kSpectrumBands = 28;
// Matches the style sheets' #00c8b4; used when there is no cover or no usable colour in it.
const QColor kDefaultAccent(0, 200, 180);

const QString kTopButtonStyle = QStringLiteral(
    "QPushButton{background:rgba(255,255,255,0.06);border:1px solid rgba(255,255,255,0.08);"
    "border-radius:11px;color:rgba(200,200,210,0.7);font-size:10px;}"
    "QPushButton:hover{background:rgba(255,255,255,0.14);color:#fff;}");

const QString kToggleCheckedStyle = QStringLiteral(
    "QPushButton:checked{color:#00c8b4;border-color:rgba(0,200,180,0.4);}");

// Small fixed 22 px buttons for the top-right corner; resizeEvent places them 28 px apart,
// counting from the right edge.
QPushButton *makeTopButton(QWidget *parent, const QString &text, const QString &tip)
{
    auto *button = new QPushButton(text, parent);
    button->setFixedSize(22, 22);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tip);
    button->setStyleSheet(kTopButtonStyle);
    return button;
}

} // namespace

CompactPlayerWidget::CompactPlayerWidget(QWidget *parent)
    : QWidget(parent)
{
    // Frameless, so there is no title bar: the mouse handlers below do the moving and resizing.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Translucent, so the corners outside paintEvent's rounded clip stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_MouseTracking);
    setMinimumSize(300, 520);
    setMaximumSize(480, 860);
    resize(340, 620);

    // Both lists start with one zero per band; paintSpectrum reads levels with at(), so the list
    // must hold at least as many entries as bars drawn.
    spectrumLevels_ = QList<float>(kSpectrumBands, 0.0f);
    spectrumPeaks_ = QList<float>(kSpectrumBands, 0.0f);
    positionShown_ = new SeenGate(this, [this] { showPosition(); });
    // Fires every 40 ms, 25 times a second, for onDecayTick to lower the peak markers.
    decayTimer_ = new QTimer(this);
    decayTimer_->setInterval(40);
    connect(decayTimer_, &QTimer::timeout, this, &CompactPlayerWidget::onDecayTick);

    // setupUi must run first, because connectSignals connects to the widgets it creates.
    setupUi();
    connectSignals();

    // Starts near the bottom-right corner of the primary screen's free area, 24 px in from the
    // right and 48 px up from the bottom; without a screen the window keeps its default position.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.right() - width() - 24, available.bottom() - height() - 48);
    }
}

// Every transport button goes through here: a fixed square of the given size with a hand cursor
// and no focus, so keyboard focus never lands on it.
QPushButton *CompactPlayerWidget::makeRoundButton(QWidget *parent, const QString &text, int size,
                                                  bool accent)
{
    // The transport symbols come from the emoji font: drawn from cached pictures.
    auto *button = new SymbolButton(text, parent);
    button->setFixedSize(size, size);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    // The accent button's radius is half its size, making a full circle, and its glyph is a third
    // of that size: the 52 px play button gets radius 26 and a 17 px font.
    if (accent) {
        button->setStyleSheet(
            QStringLiteral("QPushButton{background:#00c8b4;color:#0a0a0c;border-radius:%1px;border:none;"
                           "font-size:%2px;font-weight:700;}QPushButton:hover{background:#00ddc9;}"
                           "QPushButton:pressed{background:#00b5a3;}")
                .arg(size / 2)
                .arg(size / 3));
    } else {
        button->setStyleSheet(QStringLiteral(
            "QPushButton{background:rgba(255,255,255,0.07);border:1px solid rgba(255,255,255,0.10);"
            "border-radius:50%;color:rgba(220,220,230,0.85);font-size:13px;}"
            "QPushButton:hover{background:rgba(255,255,255,0.14);color:#fff;}"
            "QPushButton:pressed{background:rgba(255,255,255,0.05);}"));
    }
    return button;
}

void CompactPlayerWidget::setupUi()
{
    const QString uiFonts = FontFamilyCss::list({QStringLiteral("Segoe UI"), QStringLiteral("맑은 고딕")});

    // Close and expand both lead back to the full player, since both send expandRequested.
    closeButton_ = makeTopButton(this, QStringLiteral("✕"), QStringLiteral("전체 플레이어로 돌아가기"));
    expandButton_ = makeTopButton(this, QStringLiteral("⊞"), QStringLiteral("전체 플레이어로 돌아가기"));
    pinButton_ = makeTopButton(this, QStringLiteral("📌"), QStringLiteral("항상 위에 고정"));
    // Checkable, so its toggled signal drives onAlwaysOnTopToggled.
    pinButton_->setCheckable(true);
    pinButton_->setChecked(false);
    pinButton_->setStyleSheet(kTopButtonStyle
                              + QStringLiteral("QPushButton:checked{background:rgba(0,200,180,0.25);"
                                               "border-color:rgba(0,200,180,0.4);color:#00c8b4;}"));

    seekSlider_ = new ClickSeekSlider(Qt::Horizontal, this);
    // The slider works in thousandths of the duration; the sliderMoved handler and showPosition
    // convert between this range and seconds.
    seekSlider_->setRange(0, 1000);
    seekSlider_->setObjectName(QStringLiteral("compactSeek"));
    seekSlider_->setCursor(Qt::PointingHandCursor);
    seekSlider_->setFocusPolicy(Qt::NoFocus);
    seekSlider_->setStyleSheet(QStringLiteral(
        "QSlider{background:transparent;}"
        "QSlider::groove:horizontal{background:rgba(255,255,255,0.10);height:3px;border-radius:2px;}"
        "QSlider::handle:horizontal{background:#fff;width:12px;height:12px;margin:-4.5px 0;border-radius:6px;}"
        "QSlider::sub-page:horizontal{background:#00c8b4;border-radius:2px;}"));

    const QString timeStyle =
        QStringLiteral("font-size:10px;color:rgba(180,180,190,0.7);font-family:%1;background:transparent;")
            .arg(FontFamilyCss::list({QStringLiteral("Segoe UI")}));
    // Fixed 32 px labels on either side of the seek slider, which resizeEvent places from x = 48
    // to 48 px short of the right edge.
    currentTimeLabel_ = new QLabel(QStringLiteral("0:00"), this);
    currentTimeLabel_->setObjectName(QStringLiteral("compactElapsed"));
    currentTimeLabel_->setFixedWidth(32);
    currentTimeLabel_->setStyleSheet(timeStyle);
    totalTimeLabel_ = new QLabel(QStringLiteral("0:00"), this);
    totalTimeLabel_->setObjectName(QStringLiteral("compactTotal"));
    totalTimeLabel_->setFixedWidth(32);
    totalTimeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totalTimeLabel_->setStyleSheet(timeStyle);

    shuffleButton_ = makeRoundButton(this, QStringLiteral("⇌"), 30, false);
    shuffleButton_->setCheckable(true);
    // Checked toggles take the accent colour from kToggleCheckedStyle, appended after the round
    // button style.
    shuffleButton_->setStyleSheet(shuffleButton_->styleSheet() + kToggleCheckedStyle);
    prevButton_ = makeRoundButton(this, QStringLiteral("⏮"), 36, false);
    playButton_ = makeRoundButton(this, QStringLiteral("▶"), 52, true);
    nextButton_ = makeRoundButton(this, QStringLiteral("⏭"), 36, false);
    repeatButton_ = makeRoundButton(this, QStringLiteral("↺"), 30, false);
    repeatButton_->setCheckable(true);
    repeatButton_->setObjectName(QStringLiteral("compactRepeat"));
    repeatButton_->setStyleSheet(repeatButton_->styleSheet() + kToggleCheckedStyle);

    volumeSlider_ = makeVolumeSlider(QStringLiteral("compactVolumeSlider"), 72, MpvCore::MaxVolume, this);
    volumeSlider_->setCursor(Qt::PointingHandCursor);
    volumeSlider_->setStyleSheet(QStringLiteral(
        "QSlider{background:transparent;}"
        "QSlider::groove:horizontal{background:rgba(255,255,255,0.10);height:2px;border-radius:1px;}"
        "QSlider::handle:horizontal{background:rgba(220,220,230,0.8);width:8px;height:8px;margin:-3px 0;border-radius:4px;}"
        "QSlider::sub-page:horizontal{background:rgba(220,220,230,0.5);border-radius:1px;}"));

    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName(QStringLiteral("compactTitle"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    // No word wrap: setTrackInfo elides long titles instead.
    titleLabel_->setWordWrap(false);
    titleLabel_->setStyleSheet(
        QStringLiteral("font-size:16px;font-weight:700;color:#f0f0f5;font-family:%1;background:transparent;")
            .arg(uiFonts));

    artistLabel_ = new QLabel(this);
    artistLabel_->setObjectName(QStringLiteral("compactArtist"));
    artistLabel_->setAlignment(Qt::AlignCenter);
    artistLabel_->setStyleSheet(
        QStringLiteral("font-size:12px;color:rgba(180,180,195,0.8);font-family:%1;background:transparent;")
            .arg(uiFonts));

    formatLabel_ = new QLabel(this);
    formatLabel_->setObjectName(QStringLiteral("compactFormat"));
    formatLabel_->setAlignment(Qt::AlignCenter);
    formatLabel_->setStyleSheet(
        QStringLiteral("font-size:10px;color:rgba(100,200,185,0.7);font-family:%1;background:transparent;"
                       "letter-spacing:1px;")
            .arg(FontFamilyCss::list({QStringLiteral("Consolas"), QStringLiteral("Courier New")})));

    playlist_ = new QListWidget(this);
    // Only vertical scrolling, so long names stay on one line.
    playlist_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    playlist_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    playlist_->setFrameShape(QFrame::NoFrame);
    playlist_->setStyleSheet(
        QStringLiteral("QListWidget{background:transparent;border:none;color:rgba(180,180,195,0.75);"
                       "font-size:11px;font-family:%1;outline:none;}"
                       "QListWidget::item{padding:8px 16px;border-bottom:1px solid rgba(255,255,255,0.04);}"
                       "QListWidget::item:hover{background:rgba(255,255,255,0.05);color:rgba(220,220,235,0.9);}"
                       "QListWidget::item:selected{background:rgba(0,200,180,0.12);color:#00c8b4;"
                       "border-left:2px solid #00c8b4;}")
            .arg(uiFonts));
}

void CompactPlayerWidget::connectSignals()
{
    connect(playButton_, &QPushButton::clicked, this, &CompactPlayerWidget::playPauseRequested);
    connect(prevButton_, &QPushButton::clicked, this, &CompactPlayerWidget::prevRequested);
    connect(nextButton_, &QPushButton::clicked, this, &CompactPlayerWidget::nextRequested);
    connect(expandButton_, &QPushButton::clicked, this, &CompactPlayerWidget::expandRequested);
    connect(closeButton_, &QPushButton::clicked, this, &CompactPlayerWidget::expandRequested);
    connect(pinButton_, &QPushButton::toggled, this, &CompactPlayerWidget::onAlwaysOnTopToggled);
    connect(shuffleButton_, &QPushButton::toggled, this, &CompactPlayerWidget::shuffleToggled);
    connect(repeatButton_, &QPushButton::toggled, this, &CompactPlayerWidget::repeatToggled);
    // Only drags send seeks, at value/1000 of the duration: 250 on a 200 s track asks for 50 s.
    // While the duration is unknown, nothing is sent.
    connect(seekSlider_, &QSlider::sliderMoved, this, [this](int value) {
        if (duration_ > 0.0)
            Q_EMIT seekRequested(value * duration_ / 1000.0);
    });
    // The click-to-seek slider reports its hold through these two signals;
    // while held, position updates must not pull the handle from the pointer.
    connect(seekSlider_, &QSlider::sliderPressed, this, [this] { seekHeld_ = true; });
    connect(seekSlider_, &QSlider::sliderReleased, this, [this] { seekHeld_ = false; });
    // The user's volume changes pass straight out; setVolume blocks this signal when it shows the
    // engine's value.
    connect(volumeSlider_, &QSlider::valueChanged, this, &CompactPlayerWidget::volumeChanged);
    // Sends the row of the double-clicked item, which matches the index setPlaylist stores in it.
    connect(playlist_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { Q_EMIT trackSelected(playlist_->row(item)); });
}

void CompactPlayerWidget::onAlwaysOnTopToggled(bool on)
{
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    show(); // changing the window flags hides the window
    Q_EMIT alwaysOnTopToggled(on);
}

void CompactPlayerWidget::onDecayTick()
{
    // Each tick shrinks every visible peak by 12%: a peak of 1.0 falls to about 0.28 after ten
    // ticks and drops under 0.001 after about 55 ticks, a little over two seconds.
    bool changed = false;
    for (float &peak : spectrumPeaks_) {
        if (peak > 0.001f) {
            peak *= 0.88f;
            changed = true;
        }
    }
    // Once no peak has changed, the timer stops itself, so an idle window does no work until
    // something starts it again.
    if (changed)
        update();
    else
        decayTimer_->stop();
}

// --- State setters ------------------------------------------------------------

QString CompactPlayerWidget::formatLine(const QString &codec, int bitDepth, int sampleRate,
                                        int channels, bool bitPerfect)
{
    // Builds the line from whichever facts are known, in a fixed order: "flac", 44100 Hz, 16 bit,
    // 2 channels and bit-perfect give "FLAC  ·  44.1kHz  ·  16bit  ·  Stereo  ·  BIT-PERFECT".
    // Zero values are left out, and channel counts other than one or two add nothing.
    QStringList parts;
    if (!codec.isEmpty())
        parts << codec.toUpper();
    if (sampleRate > 0)
        parts << QStringLiteral("%1kHz").arg(sampleRate / 1000.0, 0, 'f', 1);
    if (bitDepth > 0)
        parts << QStringLiteral("%1bit").arg(bitDepth);
    if (channels == 1)
        parts << QStringLiteral("Mono");
    else if (channels == 2)
        parts << QStringLiteral("Stereo");
    if (bitPerfect)
        parts << QStringLiteral("BIT-PERFECT");
    return parts.join(QStringLiteral("  ·  "));
}

QString CompactPlayerWidget::formatTime(double seconds)
{
    return formatClock(seconds, {ClockStyle::HalfAwayFromZero, ClockStyle::MinutesOnly, 1}); // 3:07
}

void CompactPlayerWidget::setTrackInfo(const QString &title, const QString &artist,
                                       const QString & /*album*/, const QPixmap &cover,
                                       const QString &codec, int bitDepth, int sampleRate,
                                       int channels, bool bitPerfect)
{
    // A missing title is replaced by a fixed placeholder; the album argument is not used.
    const QString shownTitle = title.isEmpty() ? QStringLiteral("알 수 없는 트랙") : title;
    // Polished first so the font metrics include the label's 16 px style-sheet font; otherwise
    // elision would measure with the default font.
    titleLabel_->ensurePolished();
    titleLabel_->setText(
        titleLabel_->fontMetrics().elidedText(shownTitle, Qt::ElideRight, width() - 32));
    artistLabel_->setText(artist);
    formatLabel_->setText(formatLine(codec, bitDepth, sampleRate, channels, bitPerfect));

    // The original cover is kept for the card; the backdrop is a small blurred copy that
    // paintEvent stretches over the upper area.
    cover_ = cover;
    if (cover.isNull()) {
        // Without a cover both fall back: no backdrop, so paintEvent fills plain dark, and the
        // default accent.
        backdrop_ = QPixmap();
        accentColor_ = kDefaultAccent;
    } else {
        backdrop_ = blurredCover(cover, QSize(200, 200));
        accentColor_ = accentColorFromCover(cover);
    }
    update();
}

void CompactPlayerWidget::setVolume(int volume)
{
    // The engine's volume, shown: not sent back as the user's.
    const QSignalBlocker block(volumeSlider_);
    volumeSlider_->setValue(volume);
}

void CompactPlayerWidget::setPlaying(bool playing)
{
    // playing_ decides whether the accent outline is drawn around the cover, hence the repaint.
    playing_ = playing;
    playButton_->setText(playing ? QStringLiteral("⏸") : QStringLiteral("▶"));
    update();
}

void CompactPlayerWidget::setRepeatMode(PlaybackQueue::RepeatMode mode)
{
    // Shown, not sent: blocking keeps setChecked from emitting repeatToggled back to the owner.
    const QSignalBlocker quiet(repeatButton_);
    repeatButton_->setChecked(mode != PlaybackQueue::RepeatOff);
    // A check state can only say on or off, so the glyph separates the modes: RepeatAll has its
    // own symbol, while RepeatOne and off share the other and differ by check state.
    repeatButton_->setText(mode == PlaybackQueue::RepeatAll ? QStringLiteral("🔁") : QStringLiteral("↺"));
    repeatButton_->setToolTip(mode == PlaybackQueue::RepeatAll   ? QStringLiteral("전체 반복 중")
                              : mode == PlaybackQueue::RepeatOne ? QStringLiteral("한 곡 반복 중")
                                                                 : QStringLiteral("한 곡 반복"));
}

void CompactPlayerWidget::setPlaylist(const QStringList &paths, int current)
{
    // Rebuilt from scratch on each call; each item shows the file's base name passed through
    // DisplayText::clean and keeps its index under Qt::UserRole.
    playlist_->clear();
    for (int i = 0; i < paths.size(); ++i) {
        auto *item = new QListWidgetItem(DisplayText::clean(QFileInfo(paths.at(i)).completeBaseName()));
        item->setData(Qt::UserRole, i);
        // The current track is coloured with the accent, independent of the list's selection.
        if (i == current)
            item->setForeground(QColor(0, 200, 180));
        playlist_->addItem(item);
    }
    // A current index out of range, such as -1, selects no row and scrolls nowhere.
    if (current >= 0 && current < playlist_->count()) {
        playlist_->setCurrentRow(current);
        playlist_->scrollToItem(playlist_->item(current));
    }
    update(); // the header counts the tracks
}

void CompactPlayerWidget::setPosition(double pos, double duration)
{
    // Put away (the main window shows), the player only keeps the latest
    // position; it shows it when it comes back.
    duration_ = duration;
    position_ = pos;
    // positionShown_ was given showPosition at construction and decides when it runs.
    positionShown_->request();
}

void CompactPlayerWidget::showPosition()
{
    // While the handle is held, whether through the click-seek signals or a plain drag, it stays
    // under the pointer; only the time labels move.
    if (!seekHeld_ && !seekSlider_->isSliderDown()) {
        // Position in thousandths of the duration, rounded: 50 s of 200 s gives 250. Without a
        // duration the handle sits at 0.
        const int value = duration_ > 0.0 ? int(std::lround(position_ / duration_ * 1000.0)) : 0;
        seekSlider_->setValue(value);
    }
    currentTimeLabel_->setText(formatTime(position_));
    totalTimeLabel_->setText(formatTime(duration_));
}

// --- Cover helpers --------------------------------------------------------------

QColor CompactPlayerWidget::accentColorFromCover(const QPixmap &cover)
{
    const std::optional<QColor> mean = meanMidtoneColour(cover, 32, 26, 229);
    // If the cover yields no usable colour, the default accent is used.
    if (!mean)
        return kDefaultAccent;
    int h = 0, s = 0, v = 0;
    mean->getHsv(&h, &s, &v);
    // The mean colour is made more vivid and never too dark: saturation rises by 60, capped at
    // 255, and value is raised to at least 100. A mean with s 100 and v 60 becomes s 160 and v
    // 100; the hue is kept.
    return QColor::fromHsv(h, std::min(s + 60, 255), std::max(v, 100), 255);
}

QPixmap CompactPlayerWidget::blurredCover(const QPixmap &cover, const QSize &size)
{
    if (cover.isNull())
        return {};
    // Scaled to the fixed size first, ignoring aspect ratio, so the blur costs the same for any
    // cover; ARGB32 lets the loop read and write QRgb rows directly.
    QImage image = cover.toImage()
                       .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    // Three passes of a 3×3 mean: each inner pixel becomes the average of itself and its eight
    // neighbours. The one-pixel border is never visited and keeps its scaled colour.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 1; y < h - 1; ++y) {
            for (int x = 1; x < w - 1; ++x) {
                int r = 0, g = 0, b = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y + dy));
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QRgb p = line[x + dx];
                        r += qRed(p);
                        g += qGreen(p);
                        b += qBlue(p);
                    }
                }
                // Written back opaque, since qRgb sets full alpha.
                reinterpret_cast<QRgb *>(image.scanLine(y))[x] = qRgb(r / 9, g / 9, b / 9);
            }
        }
    }
    return QPixmap::fromImage(image);
}

// --- Geometry and mouse ---------------------------------------------------------

int CompactPlayerWidget::hitTestEdge(const QPoint &pos) const
{
    // Each flag marks a band kEdgeZone px wide: on a 340 px wide window, x < 6 is the left band
    // and x > 334 the right.
    const bool l = pos.x() < kEdgeZone;
    const bool r = pos.x() > width() - kEdgeZone;
    const bool t = pos.y() < kEdgeZone;
    const bool b = pos.y() > height() - kEdgeZone;
    // Corners are tested before sides, so a point inside two bands resizes both edges.
    if (l && t) return EdgeTopLeft;
    if (r && t) return EdgeTopRight;
    if (l && b) return EdgeBottomLeft;
    if (r && b) return EdgeBottomRight;
    if (l) return EdgeLeft;
    if (r) return EdgeRight;
    if (t) return EdgeTop;
    if (b) return EdgeBottom;
    return EdgeNone;
}

void CompactPlayerWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    // Keeps the divider between kDividerMin and 100 px above the bottom, so the playlist keeps
    // some height; every position below hangs off the divider d and the centre g.
    dividerY_ = std::max(kDividerMin, std::min(dividerY_, h - 100));
    const int d = dividerY_;
    const int g = w / 2;

    pinButton_->move(w - 90, 12);
    expandButton_->move(w - 62, 12);
    closeButton_->move(w - 34, 12);

    // The cover's side follows the available room: the divider less 250 or the width less 64,
    // whichever is smaller, held between 100 and 200. At width 340 with the divider at 440, this
    // gives 190.
    const int a = std::clamp(std::min(d - 250, w - 64), 100, 200);
    // Centres the cover together with the 234 px block of labels and controls below it, shifted 44
    // px down for the top buttons: for d 440 and side 190, top is 52.
    const int top = (d - a - 234) / 2 + 44;
    coverRect_ = QRect((w - a) / 2, top, a, a);

    titleLabel_->setGeometry(12, top + a + 12, w - 24, 22);
    artistLabel_->setGeometry(12, top + a + 36, w - 24, 16);
    formatLabel_->setGeometry(12, top + a + 54, w - 24, 14);

    currentTimeLabel_->move(12, d - 84);
    seekSlider_->setGeometry(48, d - 88, w - 96, 22);
    totalTimeLabel_->move(w - 44, d - 84);

    // The transport row is centred on g, with offsets chosen so that the 52 px play button, the 36
    // px skip buttons and the 30 px toggles all have their centres at d - 36.
    playButton_->move(g - 26, d - 62);
    prevButton_->move(g - 70, d - 54);
    nextButton_->move(g + 34, d - 54);
    shuffleButton_->move(g - 110, d - 51);
    repeatButton_->move(g + 80, d - 51);

    volumeSlider_->move(w - 84, d - 24);
    // The playlist starts 32 px under the divider, leaving the band where paintEvent draws the
    // header.
    playlist_->setGeometry(0, d + 32, w, h - d - 32);
}

void CompactPlayerWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint p = event->position().toPoint();
    const QPoint global = event->globalPosition().toPoint();
    // Priority goes to the divider grab zone first, then the resize edges, then any point above
    // the divider, which moves the window. A press below the divider that reaches this widget
    // starts nothing but is still accepted.
    if (std::abs(p.y() - dividerY_) <= kDividerGrab) {
        draggingDivider_ = true;
    } else if (const int edge = hitTestEdge(p); edge != EdgeNone) {
        resizing_ = true;
        resizeEdge_ = edge;
        // The press point and geometry are kept so that each move computes the new rectangle from
        // the start of the drag, not from the last step.
        pressGlobal_ = global;
        pressGeometry_ = geometry();
    } else if (p.y() < dividerY_) {
        draggingWindow_ = true;
        // Offset from the window's corner to the pointer, so the window follows without jumping
        // under it.
        dragOffset_ = global - pos();
    }
    event->accept();
}

void CompactPlayerWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    const QPoint global = event->globalPosition().toPoint();

    if (draggingDivider_) {
        // Same range as in resizeEvent; here only the playlist and the painting follow the
        // divider.
        dividerY_ = std::max(kDividerMin, std::min(height() - 100, p.y()));
        playlist_->setGeometry(0, dividerY_ + 32, width(), height() - dividerY_ - 32);
        update();
        return;
    }

    if (resizing_) {
        // Deltas are measured from the press: dragging the right edge 40 px to the right turns a
        // width of 340 into 380.
        const int dx = global.x() - pressGlobal_.x();
        const int dy = global.y() - pressGlobal_.y();
        QRect target = pressGeometry_;
        const int e = resizeEdge_;
        if (e == EdgeLeft || e == EdgeTopLeft || e == EdgeBottomLeft)
            target.setLeft(pressGeometry_.left() + dx); // right edge stays
        if (e == EdgeRight || e == EdgeTopRight || e == EdgeBottomRight)
            target.setWidth(pressGeometry_.width() + dx);
        if (e == EdgeTop || e == EdgeTopLeft || e == EdgeTopRight)
            target.setTop(pressGeometry_.top() + dy); // bottom edge stays
        if (e == EdgeBottom || e == EdgeBottomLeft || e == EdgeBottomRight)
            target.setHeight(pressGeometry_.height() + dy);
        // A size the window cannot take would let the clamped window slide
        // away from the edge that should stay put: such moves change nothing.
        if (target.width() < minimumWidth() || target.height() < minimumHeight()
            || target.width() > maximumWidth() || target.height() > maximumHeight())
            return;
        setGeometry(target);
        return;
    }

    if (draggingWindow_) {
        move(global - dragOffset_);
        return;
    }

    // Hover feedback only: the cursor shows what a press here would do, and the divider's vertical
    // cursor takes priority over the edges.
    if (std::abs(p.y() - dividerY_) > kDividerGrab) {
        switch (hitTestEdge(p)) {
        case EdgeLeft:
        case EdgeRight: setCursor(Qt::SizeHorCursor); break;
        case EdgeTop:
        case EdgeBottom: setCursor(Qt::SizeVerCursor); break;
        case EdgeTopLeft:
        case EdgeBottomRight: setCursor(Qt::SizeFDiagCursor); break;
        case EdgeTopRight:
        case EdgeBottomLeft: setCursor(Qt::SizeBDiagCursor); break;
        default: setCursor(Qt::ArrowCursor); break;
        }
    } else {
        setCursor(Qt::SizeVerCursor);
    }
}

void CompactPlayerWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Any release ends every drag mode, whichever one was active.
    draggingWindow_ = false;
    resizing_ = false;
    draggingDivider_ = false;
    event->accept();
}

void CompactPlayerWidget::closeEvent(QCloseEvent *event)
{
    // This window stands in for the hidden main window: a close from the
    // window manager must not end the program behind the main window's back
    // (its resume position and window state would never be saved). Treat it
    // as the way back to the full player instead.
    if (event->spontaneous()) {
        event->ignore();
        Q_EMIT expandRequested();
        return;
    }
    // Closes the program asks for itself pass through normally.
    QWidget::closeEvent(event);
}

// --- Painting --------------------------------------------------------------------

void CompactPlayerWidget::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    const int d = dividerY_;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

    // Everything is clipped to a rectangle with 14 px rounded corners, so the translucent window's
    // corners stay clear.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 14, 14);
    painter.setClipPath(clip);

    // Upper area: the blurred cover under a dark veil, or plain dark.
    const QRect upper(0, 0, w, d);
    if (backdrop_.isNull()) {
        painter.fillRect(upper, QColor(10, 10, 12));
    } else {
        // The small blurred backdrop is stretched to the upper area whatever its aspect, then
        // darkened by a vertical veil so the text over it stays readable.
        painter.drawPixmap(upper, backdrop_.scaled(w, d, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        QLinearGradient veil(0, 0, 0, d);
        veil.setColorAt(0.0, QColor(8, 8, 10, 210));
        veil.setColorAt(0.5, QColor(10, 10, 14, 185));
        veil.setColorAt(1.0, QColor(12, 12, 16, 200));
        painter.fillRect(upper, veil);
    }
    // The lower area behind the playlist, whose own background is transparent.
    painter.fillRect(QRect(0, d, w, h - d), QColor(10, 10, 13));

    // Cover card.
    if (!coverRect_.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 80));
        // A translucent shadow, offset 4 px right and 6 px down, drawn before the card.
        painter.drawRoundedRect(coverRect_.translated(4, 6), 14, 14);
        // Without a cover, the card is a dark tile with a note glyph a third of its height.
        if (cover_.isNull()) {
            painter.setBrush(QColor(28, 28, 34));
            painter.drawRoundedRect(coverRect_, 14, 14);
            QFont note = font();
            note.setPixelSize(std::max(1, coverRect_.height() / 3));
            painter.setFont(note);
            painter.setPen(QColor(60, 60, 72));
            painter.drawText(coverRect_, Qt::AlignCenter, QStringLiteral("♪"));
        } else {
            // The cover is drawn into its own pixmap with a rounded clip so its corners round off;
            // scaled to fill and centred, it is cropped rather than letterboxed.
            QPixmap card(coverRect_.size());
            card.fill(Qt::transparent);
            {
                QPainter cardPainter(&card);
                cardPainter.setRenderHint(QPainter::Antialiasing, true);
                cardPainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                QPainterPath round;
                round.addRoundedRect(QRectF(card.rect()), 14, 14);
                cardPainter.setClipPath(round);
                const QPixmap scaled = cover_.scaled(card.size(), Qt::KeepAspectRatioByExpanding,
                                                     Qt::SmoothTransformation);
                cardPainter.drawPixmap((card.width() - scaled.width()) / 2,
                                       (card.height() - scaled.height()) / 2, scaled);
            }
            painter.drawPixmap(coverRect_.topLeft(), card);
            // While playing, a 1.5 px outline in a lighter accent marks the card.
            if (playing_) {
                painter.setPen(QPen(accentColor_.lighter(130), 1.5));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(coverRect_, 14, 14);
            }
        }
    }

    // Spectrum strip along the cover's lower edge.
    if (!spectrumLevels_.isEmpty() && !coverRect_.isEmpty()) {
        // A 32 px strip over the bottom of the card, shaded toward black so the bars stand out.
        const QRect strip(coverRect_.left(), coverRect_.bottom() - 32, coverRect_.width(), 32);
        QLinearGradient shade(strip.topLeft(), strip.bottomLeft());
        shade.setColorAt(0.0, QColor(0, 0, 0, 0));
        shade.setColorAt(1.0, QColor(0, 0, 0, 120));
        painter.fillRect(strip, shade);
        paintSpectrum(painter, strip);
    }

    // Divider, playlist header band and grab handle.
    painter.setPen(QPen(QColor(255, 255, 255, 12), 1));
    painter.drawLine(0, d, w, d);
    // The header band is filled after the line is drawn; the playlist widget starts just below it.
    painter.fillRect(QRect(0, d, w, 32), QColor(14, 14, 17));

    QFont header = font();
    header.setPixelSize(10);
    header.setWeight(QFont::Bold);
    header.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    painter.setFont(header);
    painter.setPen(QColor(100, 100, 115));
    painter.drawText(QRect(16, d + 8, 80, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("PLAYLIST"));
    // The track count is drawn right-aligned in the band only when the list has items.
    if (playlist_->count() > 0) {
        QFont count = font();
        count.setPixelSize(10);
        count.setWeight(QFont::Normal);
        count.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        painter.setFont(count);
        painter.setPen(QColor(70, 70, 82));
        painter.drawText(QRect(w - 60, d + 8, 50, 16), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1 tracks").arg(playlist_->count()));
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 18));
    // The grab handle sits centred just above the divider, 36 px wide.
    painter.drawRoundedRect(QRect(w / 2 - 18, d - 4, 36, 4), 2, 2);

    QFont brand = font();
    brand.setPixelSize(11);
    brand.setWeight(QFont::Bold);
    brand.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    painter.setFont(brand);
    painter.setPen(QColor(0, 200, 180, 160));
    painter.drawText(QRect(14, 12, 80, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("푸레담솔"));

    // Clipping is turned off for the border, which is drawn at half-pixel offsets so the 1 px line
    // lands on whole pixels along the rounded outline.
    painter.setClipping(false);
    painter.setPen(QPen(QColor(255, 255, 255, 14), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 14, 14);
}

void CompactPlayerWidget::paintSpectrum(QPainter &painter, const QRect &strip)
{
    // At most 24 bars are drawn, however many bands are held, spread across the strip: a 190 px
    // strip puts bars about 7.9 px apart, each 1 px narrower than its slot.
    const int n = std::min<int>(int(spectrumLevels_.size()), 24);
    if (n <= 0)
        return;
    const double barWidth = double(strip.width()) / n;
    QColor bar = accentColor_;
    bar.setAlpha(100);
    QColor peakColor = accentColor_;
    peakColor.setAlpha(180);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        const double x = strip.left() + barWidth * i + 0.5;
        // Levels are fractions of the strip height, scaled by 0.9 so a full bar stops short of the
        // top: at 32 px, a level of 1.0 draws 29 px.
        const int height = int(std::lround(strip.height() * spectrumLevels_.at(i) * 0.9));
        if (height > 0)
            painter.fillRect(QRectF(x, strip.bottom() - height + 1, barWidth - 1, height), bar);
        // value() returns 0 for a missing entry, so a shorter peak list simply draws no marker for
        // that bar.
        const int peak = int(std::lround(strip.height() * spectrumPeaks_.value(i) * 0.9));
        // Peaks of one pixel or less are skipped; any other peak draws a 2 px marker just above
        // its height.
        if (peak > 1)
            painter.fillRect(QRectF(x, strip.bottom() - peak - 1, barWidth - 1, 2), peakColor);
    }
}
