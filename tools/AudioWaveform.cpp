/*
 * Paints a strip of bars with a playhead line and position and duration labels, and turns mouse
 * presses into seek requests. Bar heights are random levels, not audio data; a timer that runs
 * only while the widget is shown shifts them left one bar per tick. setPosition stores the
 * position and duration that both paintEvent and mousePressEvent read.
 */
#include "tools/AudioWaveform.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>

AudioWaveform::AudioWaveform(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(44);
    values_.reserve(kBarCount);
    for (int i = 0; i < kBarCount; ++i)
        values_.append(randomLevel());
    scrollTimer_.setInterval(kScrollMs);
    connect(&scrollTimer_, &QTimer::timeout, this, &AudioWaveform::scroll);
}

// bounded(70) gives 0 to 69, so levels run from 0.20 to 0.89.
float AudioWaveform::randomLevel()
{
    return float(QRandomGenerator::global()->bounded(70) + 20) / 100.0f;
}

// Dropping the oldest bar and appending a new one keeps the bar count at kBarCount.
void AudioWaveform::scroll()
{
    if (values_.isEmpty())
        return;
    values_.removeFirst();
    values_.append(randomLevel());
    update();
}

void AudioWaveform::setPosition(double positionSec, double durationSec)
{
    position_ = positionSec;
    duration_ = durationSec;
    update();
}

// Returns -1 when the duration is not positive (NaN included, since the test is negated) or the
// width is not positive. Example: x 50, width 200, duration 120 gives 30 s; presses past either
// edge clamp to 0 or the duration.
double AudioWaveform::secondsAt(int x, int width, double durationSec)
{
    if (!(durationSec > 0.0) || width <= 0)
        return -1.0;
    return std::clamp(durationSec * x / width, 0.0, durationSec);
}

void AudioWaveform::mousePressEvent(QMouseEvent *event)
{
    const double sec = secondsAt(qRound(event->position().x()), width(), duration_);
    if (sec >= 0.0)
        Q_EMIT seekRequested(sec);
}

void AudioWaveform::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    scrollTimer_.start();
}

void AudioWaveform::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    scrollTimer_.stop();
}

namespace {

QString minutesSeconds(double sec)
{
    // Negative input becomes 0 and fractions are dropped, e.g. 125.7 gives "02:05".
    const int s = std::max(0, int(sec));
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

void AudioWaveform::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(14, 14, 14));
    if (values_.isEmpty())
        return;
    const int w = width();
    const int h = height();
    const int mid = h / 2;
    // Example: position 30 s of 120 s on a 200 px widget puts the playhead at 50 px; it is 0 when
    // there is no duration.
    const int playhead = duration_ > 0.0 ? int(position_ / duration_ * w) : 0;
    const double step = double(w) / values_.size();
    // One pixel narrower than the step to leave a gap, but never below 1.
    const int barWidth = std::max(1, int(step) - 1);
    const QColor played(0, 200, 180, 200);
    const QColor ahead(68, 68, 68, 180);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < values_.size(); ++i) {
        const int x = int(i * step);
        // Half-height is level × h × 0.42; with h 44 and level 0.5, r is 9, so the bar is 18 px
        // tall, centred at 22.
        const int r = int(values_.at(i) * h * 0.42);
        p.fillRect(QRect(x, mid - r, barWidth, 2 * r), x > playhead ? ahead : played);
    }
    p.setPen(QPen(QColor(0, 200, 180), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.drawLine(QPointF(playhead, 0), QPointF(playhead, h));
    if (duration_ > 0.0) {
        QFont font(QStringLiteral("Consolas"));
        font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono")});
        font.setPointSize(8);
        p.setFont(font);
        p.setPen(QColor(85, 85, 85));
        p.drawText(QPoint(4, h - 4), minutesSeconds(position_));
        // The duration label starts 36 px in from the right edge.
        p.drawText(QPoint(w - 36, h - 4), minutesSeconds(duration_));
    }
}
