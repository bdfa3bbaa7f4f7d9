#pragma once

#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QTimer;

// The short notice box over the video: a glyph, one line of text and, for
// volume and seek read-outs, a thin progress bar along the bottom. The box is
// 220 wide, or as wide as its line needs up to the surface's width. Each call
// replaces what the box shows and restarts its hide timer; when the timer
// fires the box fades and hides. A call during the fade cancels the fade.
class OsdWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity STORED true DESIGNABLE true SCRIPTABLE true)

public:
    explicit OsdWidget(QWidget *parent = nullptr);

    void showMessage(const QString &text, int timeMs);
    void showSeek(double position, double duration);
    // Where playback stands: "00:05 / 00:30" with the bar (the time alone
    // while the duration is unknown).
    void showPosition(double position, double duration);
    void showSpeed(double speed);
    void showVolume(int volume, bool muted);

    double opacity() const;
    void setOpacity(double value);

    // The fade's length; 300 ms by default. Tests shorten it.
    void setFadeDuration(int ms);

    // Read-outs of the current notice.
    QString iconText() const;
    QString text() const;
    int progress() const { return progress_; }
    bool showsProgress() const { return showProgress_; }
    bool isHideTimerActive() const;
    int hideTimerInterval() const;
    bool isFading() const;

    static QString formatSeekTime(double seconds);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showOsd(int timeMs);
    void fitToLine();
    void fadeOut();

    QLabel *iconLabel_ = nullptr;
    QLabel *textLabel_ = nullptr;
    QString line_; // the notice's whole text (the label may show it shortened)
    QTimer *hideTimer_ = nullptr;
    QPropertyAnimation *fadeAnimation_ = nullptr;
    int fadeDurationMs_ = 300;
    int progress_ = 0;
    bool showProgress_ = false;
};
