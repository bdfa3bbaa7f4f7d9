#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QTimer;

// A small line graph of the last 60 values on a 0..100 scale, with a header
// "title  value". Until its owner feeds it figures (pushSample), it draws
// generated sample values every 500 ms, and its header then says so.
class PerfGraph : public QWidget
{
    Q_OBJECT

public:
    static constexpr int SampleCount = 60;

    PerfGraph(const QString &title, const QString &unit, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    // Replaces value and unit in the header when not empty.
    void setValueText(const QString &text);
    void setValue(double value);
    double value() const { return value_; }
    // A measured figure (0..100) from now on: the generated samples stop.
    void pushSample(double percent);
    // Whether the line shows generated samples rather than measurements.
    bool isSampled() const { return sampled_; }
    // The header as drawn.
    QString header() const;
    const QList<double> &samples() const { return samples_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onTick();

    QString title_;
    QString unit_;
    QString valueText_;
    QList<double> samples_;
    double value_ = 45;
    bool sampled_ = true;
    QTimer *timer_ = nullptr;
};
