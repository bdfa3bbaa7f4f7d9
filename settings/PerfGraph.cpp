#include "settings/PerfGraph.h"

#include "platform/PlatformDefaults.h"

#include <QFont>
#include <QPainter>
#include <QPolygonF>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

PerfGraph::PerfGraph(const QString &title, const QString &unit, QWidget *parent)
    : QWidget(parent)
    , title_(title)
    , unit_(unit)
    , timer_(new QTimer(this))
{
    setMinimumHeight(70);
    samples_.reserve(SampleCount);
    for (int i = 0; i < SampleCount; ++i)
        samples_.append(QRandomGenerator::global()->bounded(20, 60));
    connect(timer_, &QTimer::timeout, this, &PerfGraph::onTick);
    timer_->start(500);
}

void PerfGraph::setTitle(const QString &title)
{
    title_ = title;
    update();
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
    if (sampled_) {
        sampled_ = false;
        timer_->stop();
    }
    samples_.removeFirst();
    samples_.append(std::clamp(percent, 0.0, 100.0));
    update();
}

void PerfGraph::onTick()
{
    samples_.removeFirst();
    const int next = QRandomGenerator::global()->bounded(20, 70);
    samples_.append(next);
    value_ = next;
    update();
}

QString PerfGraph::header() const
{
    QString text = title_ + QStringLiteral("  ")
        + (valueText_.isEmpty() ? QString::number(int(value_)) + unit_ : valueText_);
    if (sampled_)
        text += QStringLiteral("  (샘플)");
    return text;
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
    QPolygonF line;
    line.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        line << QPointF(8 + double(i) * (width() - 16) / double(n - 1),
                        height() - 6 - samples_.at(i) / 100.0 * (height() - 36));
    }
    painter.setPen(QPen(accent, 1.5));
    painter.drawPolyline(line);
}
