#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A ring that shows a recognition confidence in percent, coloured by band:
// high (90 and more), medium (80 to 89), low (below 80). Before the first
// value it shows an empty grey ring and a dash: "0% 낮음" would claim a
// result that does not exist.
class ConfidenceGauge : public QWidget
{
    Q_OBJECT

public:
    explicit ConfidenceGauge(QWidget *parent = nullptr);

    // Clamped to 0..100; repaints.
    void setValue(int percent);
    int value() const { return value_; }
    // Back to the state before the first value.
    void clear();

    // The band colour and word of a confidence (also the history rows' colour).
    static QColor bandColor(int percent);
    static QString bandWord(int percent);

    QSize sizeHint() const override { return {88, 88}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int value_ = 0;
    bool hasValue_ = false;
};
