/*
 * Keeps a rolling window of at most SampleCount readings, each clamped to 0..100, beside a header
 * string, and repaints on every change; paintEvent maps the window onto the widget's right-aligned
 * slots as a polyline.
 */
#include "settings/PerfGraph.h"

#include "platform/PlatformDefaults.h"

#include <QFont>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>

PerfGraph::PerfGraph(const QString &title, const QString &unit, QWidget *parent)
    : QWidget(parent)
    , title_(title)
    , unit_(unit)
    , valueText_(unavailableText())
{
    setMinimumHeight(70);
    samples_.reserve(SampleCount);
}

QString PerfGraph::unavailableText()
{
    return QStringLiteral("측정 불가");
}

void PerfGraph::setValueText(const QString &text)
{
    valueText_ = text;
    update();
}

void PerfGraph::setValue(double value)
{
    value_ = value;
    update();
}

void PerfGraph::pushSample(double percent)
{
    // Dropping the oldest first holds the list at SampleCount: the 61st push removes reading 1.
    if (samples_.size() >= SampleCount)
        samples_.removeFirst();
    samples_.append(std::clamp(percent, 0.0, 100.0));
    update();
}

void PerfGraph::setUnavailable()
{
    samples_.clear();
    valueText_ = unavailableText();
    update();
}

QString PerfGraph::header() const
{
    // The numeric form shows only once valueText_ is set empty, since the constructor and
    // setUnavailable fill it; 42.7 with unit "%" reads "42%", truncated.
    return title_ + QStringLiteral("  ")
           + (valueText_.isEmpty() ? QString::number(int(value_)) + unit_ : valueText_);
}

void PerfGraph::paintEvent(QPaintEvent *)
{
    static const QColor accent(0, 200, 180);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(26, 26, 26));
    painter.setPen(accent);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont font;
    font.setFamilies(PlatformDefaults::fontFamilies(QStringLiteral("Consolas")));
    font.setPointSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(8, 6, width() - 16, 20), Qt::AlignLeft | Qt::AlignVCenter, header());
    const qsizetype n = samples_.size();
    if (n < 2)
        return;
    // The newest figure at the right edge; older ones to its left.
    QPolygonF line;
    line.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        // Slots right-align the window: with 10 readings, i=0 lands in slot 50 and the newest in
        // slot 59, at x = width()-8.
        const qsizetype slot = SampleCount - n + i;
        // 100 maps to y=30, just under the header band, and 0 to height()-6.
        line << QPointF(8 + double(slot) * (width() - 16) / double(SampleCount - 1),
                        height() - 6 - samples_.at(i) / 100.0 * (height() - 36));
    }
    painter.setPen(QPen(accent, 1.5));
    painter.drawPolyline(line);
}
