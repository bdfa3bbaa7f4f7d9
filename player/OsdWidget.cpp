#include "player/OsdWidget.h"

#include "base/DisplayText.h"
#include "kit/ClockText.h"
#include "platform/PlatformDefaults.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSeekTimeMs = 1200;
constexpr int kBoxHeight = 64;
constexpr int kMinBoxWidth = 220; // short notices keep the box's usual size
constexpr int kHostMargin = 12;   // space kept free at the surface's sides
// Margins, glyph and the gap between glyph and text.
constexpr int kBoxChrome = 16 + 28 + 10 + 16;
constexpr int kReadoutTimeMs = 1600;
constexpr double kShownOpacity = 0.88;

// Rounds half away from zero; values beyond the int range are held at its ends.
int roundAway(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    return static_cast<int>(std::clamp(rounded, -2147483648.0, 2147483647.0));
}

} // namespace

OsdWidget::OsdWidget(QWidget *parent)
    : QWidget(parent)
{
    // No window-type bit: the box stays a child widget of the video surface.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setFixedSize(kMinBoxWidth, kBoxHeight);

    QFont osdFont = font();
    osdFont.setFamilies(PlatformDefaults::fontFamilies(QStringLiteral("Segoe UI")));
    setFont(osdFont);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    column->addLayout(row);

    iconLabel_ = new QLabel(this);
    iconLabel_->setFixedWidth(28);
    iconLabel_->setAlignment(Qt::AlignCenter);
    iconLabel_->setStyleSheet(QStringLiteral("color: #fff; font-size: 20px; background: transparent;"));
    row->addWidget(iconLabel_, 0);

    // Notices carry file and playlist names: never interpret them as markup.
    textLabel_ = new QLabel(this);
    textLabel_->setObjectName(QStringLiteral("osdText"));
    textLabel_->setTextFormat(Qt::PlainText);
    textLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    textLabel_->setStyleSheet(QStringLiteral(
        "color: #fff; font-size: 15px; font-weight: 600;font-family: 'Segoe UI', 'Malgun Gothic', sans-serif;"
        "background: transparent;"));
    row->addWidget(textLabel_, 1);

    hideTimer_ = new QTimer(this);
    hideTimer_->setSingleShot(true);
    connect(hideTimer_, &QTimer::timeout, this, [this] { fadeOut(); });

    QWidget::hide();
}

double OsdWidget::opacity() const
{
    return windowOpacity();
}

void OsdWidget::setOpacity(double value)
{
    setWindowOpacity(value);
}

void OsdWidget::setFadeDuration(int ms)
{
    fadeDurationMs_ = std::max(0, ms);
    if (fadeAnimation_)
        fadeAnimation_->setDuration(fadeDurationMs_);
}

QString OsdWidget::iconText() const
{
    return iconLabel_->text();
}

QString OsdWidget::text() const
{
    return line_;
}

bool OsdWidget::isHideTimerActive() const
{
    return hideTimer_->isActive();
}

int OsdWidget::hideTimerInterval() const
{
    return hideTimer_->interval();
}

bool OsdWidget::isFading() const
{
    return fadeAnimation_ && fadeAnimation_->state() == QAbstractAnimation::Running;
}

// --- Entry points ---------------------------------------------------------------

void OsdWidget::showMessage(const QString &text, int timeMs)
{
    iconLabel_->setText(QStringLiteral("ℹ"));
    line_ = DisplayText::bounded(text); // a message may quote a name from outside
    showProgress_ = false;
    showOsd(timeMs);
}

QString OsdWidget::formatSeekTime(double seconds)
{
    return formatClock(seconds, {ClockStyle::HalfAwayFromZero, ClockStyle::HoursWhenNeeded});
}

void OsdWidget::showSeek(double position, double duration)
{
    iconLabel_->setText(QStringLiteral("⏩"));
    line_ = formatSeekTime(position);
    progress_ = duration > 0.0 ? roundAway(position / duration * 100.0) : 0;
    showProgress_ = duration > 0.0;
    showOsd(kSeekTimeMs);
}

void OsdWidget::showPosition(double position, double duration)
{
    iconLabel_->setText(QStringLiteral("⏱"));
    line_ = formatSeekTime(position);
    if (duration > 0.0)
        line_ += QStringLiteral(" / ") + formatSeekTime(duration);
    progress_ = duration > 0.0 ? roundAway(position / duration * 100.0) : 0;
    showProgress_ = duration > 0.0;
    showOsd(kReadoutTimeMs);
}

void OsdWidget::showSpeed(double speed)
{
    QString icon = QStringLiteral("▶");
    if (speed > 1.0)
        icon = QStringLiteral("⏩");
    else if (speed < 1.0)
        icon = QStringLiteral("⏪");
    iconLabel_->setText(icon);
    line_ = QStringLiteral("속도  x%1").arg(speed, 0, 'f', 2);
    showProgress_ = false;
    showOsd(kReadoutTimeMs);
}

void OsdWidget::showVolume(int volume, bool muted)
{
    QString icon;
    if (muted)
        icon = QStringLiteral("🔇");
    else if (volume >= 61)
        icon = QStringLiteral("🔊");
    else if (volume >= 21)
        icon = QStringLiteral("🔉");
    else
        icon = QStringLiteral("🔈");
    iconLabel_->setText(icon);
    line_ = muted ? QStringLiteral("음소거") : QStringLiteral("볼륨  %1%").arg(volume);
    progress_ = muted ? 0 : std::min(volume, 100);
    showProgress_ = true;
    showOsd(kReadoutTimeMs);
}

// --- Showing and fading ---------------------------------------------------------

void OsdWidget::showOsd(int timeMs)
{
    // An abandoned fade must not hide the new notice when it would have ended.
    if (fadeAnimation_)
        fadeAnimation_->stop();
    setWindowOpacity(kShownOpacity);
    fitToLine();
    if (QWidget *host = parentWidget()) {
        move((host->width() - width()) / 2, (2 * host->height()) / 3 - height() / 2);
    }
    show();
    raise();
    hideTimer_->start(timeMs);
}

// The box grows with its line so a longer notice is read whole; a line wider
// than the surface is shortened in the middle, where a file name loses least.
void OsdWidget::fitToLine()
{
    textLabel_->ensurePolished(); // the label's font comes from its style sheet
    const QFontMetrics metrics(textLabel_->font());
    // A pixel of slack per side: the label's own rounding must not elide a line that fits.
    const int wanted = std::max(kMinBoxWidth, kBoxChrome + metrics.horizontalAdvance(line_) + 2);
    int widest = wanted;
    if (const QWidget *host = parentWidget())
        widest = std::max(kMinBoxWidth, host->width() - 2 * kHostMargin);
    const int width = std::min(wanted, widest);
    textLabel_->setText(width < wanted ? metrics.elidedText(line_, Qt::ElideMiddle, width - kBoxChrome - 2)
                                       : line_);
    setFixedSize(width, kBoxHeight);
}

void OsdWidget::fadeOut()
{
    if (!fadeAnimation_) {
        fadeAnimation_ = new QPropertyAnimation(this, "opacity", this);
        fadeAnimation_->setDuration(fadeDurationMs_);
        connect(fadeAnimation_, &QPropertyAnimation::finished, this, &QWidget::hide);
    }
    fadeAnimation_->stop();
    fadeAnimation_->setStartValue(windowOpacity());
    fadeAnimation_->setEndValue(0.0);
    fadeAnimation_->start();
}

void OsdWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(box, QColor(0, 0, 0, 170));

    if (showProgress_ && progress_ >= 0) {
        painter.setPen(Qt::NoPen);
        const int trackWidth = width() - 24;
        const QRectF track(12, height() - 7, trackWidth, 3);
        painter.setBrush(QColor(60, 60, 60));
        painter.drawRoundedRect(track, 1.0, 1.0);
        // A position past the end would otherwise draw beyond the track.
        const int fill = trackWidth * std::min(progress_, 100) / 100;
        if (fill > 0) {
            painter.setBrush(QColor(79, 195, 247));
            painter.drawRoundedRect(QRectF(12, height() - 7, fill, 3), 1.0, 1.0);
        }
    }
}
