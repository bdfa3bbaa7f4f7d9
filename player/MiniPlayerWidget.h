#pragma once

#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class SeenGate;

// Small frameless strip that stands in for the main window: art tile, title
// row with a format badge, a thin seek slider with the current time and, while
// the pointer is over the strip, transport buttons and a way back to the main
// player. It knows nothing of the engine: intents go out as signals, state
// comes in through the setters.
class MiniPlayerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MiniPlayerWidget(QWidget *parent = nullptr);

    void setPlaying(bool playing);
    // Both in seconds.
    void setPosition(double pos, double duration);
    // The track the strip shows. Called when the strip is shown and on every
    // new file, so it never shows a stale or sample title. An empty title
    // shows "알 수 없는 트랙", an empty codec hides the badge and a null cover
    // shows the note symbol.
    void setTrackInfo(const QString &title, const QString &artist, const QString &codec,
                      const QPixmap &cover);

    // How long the buttons stay after the pointer leaves (2000 ms by default).
    void setHoverHideDelay(int ms) { hoverHideDelayMs_ = ms; }
    int hoverHideDelay() const { return hoverHideDelayMs_; }

Q_SIGNALS:
    void playPauseRequested();
    void prevRequested();
    void nextRequested();
    void expandRequested();
    void closeRequested();
    void seekRequested(double pos);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupUi();
    // The latest position on the slider and the clocks.
    void showPosition();
    void updateTitleText();

    QLabel *artLabel_ = nullptr;
    QLabel *titleLabel_ = nullptr;
    QLabel *artistLabel_ = nullptr;
    QLabel *formatBadge_ = nullptr;
    QSlider *seekSlider_ = nullptr;
    QLabel *timeLabel_ = nullptr;
    QPushButton *prevButton_ = nullptr;
    QPushButton *playButton_ = nullptr;
    QPushButton *nextButton_ = nullptr;
    QPushButton *expandButton_ = nullptr;
    QWidget *controls_ = nullptr;
    QTimer *hoverTimer_ = nullptr;
    bool playing_ = false;
    double duration_ = 0.0;
    double position_ = 0.0;             // the latest one given to setPosition
    SeenGate *positionShown_ = nullptr; // holds it while the player is put away
    bool dragging_ = false;
    QPoint dragOffset_;
    QString fullTitle_;
    int hoverHideDelayMs_ = 2000;
};
