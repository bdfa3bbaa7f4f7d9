/*
 * Draws a confidence percentage as a ring of fixed size. setValue() clamps the number and marks
 * that a value is present, and clear() takes that mark away again; both repaint. paintEvent()
 * always draws a grey track first. Then it draws either a dash and a "no result" word, or a
 * coloured arc as long as the value with the percentage and band word. One set of thresholds gives
 * both the band colour and the band word.
 */
#include "tools/ConfidenceGauge.h"

#include <QPainter>

#include <algorithm>

ConfidenceGauge::ConfidenceGauge(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(88, 88);
}

void ConfidenceGauge::setValue(int percent)
{
    // Out-of-range input is pinned rather than rejected, e.g. 130 shows as 100% and -5 as 0%.
    value_ = std::clamp(percent, 0, 100);
    hasValue_ = true;
    update();
}

void ConfidenceGauge::clear()
{
    // value() reads 0 after a clear, so callers must not treat 0 as meaning a result exists.
    value_ = 0;
    hasValue_ = false;
    update();
}

// Values 90 and up are high and values below 80 are low; 85 fails both tests and falls through to
// the medium colour.
QColor ConfidenceGauge::bandColor(int percent)
{
    if (percent >= 90)
        return {0, 200, 180};
    if (percent < 80)
        return {224, 112, 32};
    return {240, 192, 64};
}

QString ConfidenceGauge::bandWord(int percent)
{
    if (percent >= 90)
        return QStringLiteral("높음");
    if (percent < 80)
        return QStringLiteral("낮음");
    return QStringLiteral("보통");
}

void ConfidenceGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int cx = width() / 2;
    const int cy = height() / 2;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(42, 42, 42), 8, Qt::SolidLine, Qt::RoundCap));
    // A radius of 36 in the fixed 88×88 box leaves room for the 8-pixel pen on every side.
    p.drawEllipse(QPoint(cx, cy), 36, 36);

    QFont valueFont;
    valueFont.setFamilies({QStringLiteral("Malgun Gothic"), QStringLiteral("Noto Sans CJK KR")});
    valueFont.setPointSize(16);
    valueFont.setWeight(QFont::Bold);
    QFont wordFont;
    wordFont.setFamilies({QStringLiteral("Malgun Gothic"), QStringLiteral("Noto Sans CJK KR")});
    wordFont.setPointSize(9);

    if (!hasValue_) {
        p.setFont(valueFont);
        p.setPen(QColor(102, 102, 102));
        p.drawText(QRect(cx - 30, cy - 18, 60, 24), Qt::AlignCenter, QStringLiteral("—"));
        p.setFont(wordFont);
        p.setPen(QColor(136, 136, 136));
        p.drawText(QRect(cx - 30, cy + 8, 60, 14), Qt::AlignCenter, QStringLiteral("결과 없음"));
        return;
    }

    const QColor band = bandColor(value_);
    // Clockwise from twelve o'clock; a zero span draws nothing.
    const int span = int(value_ / -100.0 * 360 * 16);
    // Spans count sixteenths of a degree and a negative span runs clockwise. At 50%,
    // 50/-100×360×16 = -2880, half the ring starting from 90×16, which is twelve o'clock.
    if (span != 0) {
        p.setPen(QPen(band, 8, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRect(cx - 36, cy - 36, 72, 72), 90 * 16, span);
    }

    p.setFont(valueFont);
    p.setPen(band);
    p.drawText(QRect(cx - 30, cy - 18, 60, 24), Qt::AlignCenter, QString::number(value_) + QLatin1Char('%'));

    p.setFont(wordFont);
    p.setPen(QColor(136, 136, 136));
    p.drawText(QRect(cx - 20, cy + 8, 40, 14), Qt::AlignCenter, bandWord(value_));
}
