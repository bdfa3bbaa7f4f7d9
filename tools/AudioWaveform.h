#pragma once

#include <QList>
#include <QTimer>
#include <QWidget>

// A strip of bars scrolling left with a playhead over them: the speech
// panel's sign that it is alive. The bars are decoration, not taken from the
// audio. A click asks for a seek to the time under the pointer.
class AudioWaveform : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBarCount = 120;
    static constexpr int kScrollMs = 80;

    explicit AudioWaveform(QWidget *parent = nullptr);

    void setPosition(double positionSec, double durationSec);
    double position() const { return position_; }
    double duration() const { return duration_; }
    bool isScrolling() const { return scrollTimer_.isActive(); }

    // The time a click at x asks for on a strip `width` wide, clamped to
    // 0..duration; negative when the duration is unknown (no seek).
    static double secondsAt(int x, int width, double durationSec);

    QSize sizeHint() const override { return {200, 40}; }

Q_SIGNALS:
    void seekRequested(double sec);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    // The bars only scroll while someone can see them.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    static float randomLevel();
    void scroll();

    QList<float> values_;
    double position_ = 0.0;
    double duration_ = 0.0;
    QTimer scrollTimer_;
};
