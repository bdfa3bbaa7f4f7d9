#pragma once

#include <QList>
#include <QString>
#include <QWidget>

// A small line graph of the last 60 measurements on a 0..100 scale, with a
// header "title  value". It draws only what its owner measured: until a
// figure comes, and whenever the owner says none can be had, the header
// reads "측정 불가" and no line is drawn.
class PerfGraph : public QWidget
{
    Q_OBJECT

public:
    static constexpr int SampleCount = 60;

    PerfGraph(const QString &title, const QString &unit, QWidget *parent = nullptr);

    // Replaces value and unit in the header when not empty.
    void setValueText(const QString &text);
    void setValue(double value);
    double value() const { return value_; }
    // A measured figure (0..100), appended to the line.
    void pushSample(double percent);
    // No figure can be had: the line goes and the header says so.
    void setUnavailable();
    bool isAvailable() const { return !samples_.isEmpty(); }
    // The header as drawn.
    QString header() const;
    const QList<double> &samples() const { return samples_; }

    static QString unavailableText();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString title_;
    QString unit_;
    QString valueText_;
    QList<double> samples_;
    double value_ = 0;
};
