#pragma once

#include "engine/PlaybackQueue.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QWidget>

class ClickSeekSlider;
class QLabel;
class QListWidget;
class QPainter;
class QPushButton;
class QSlider;
class QTimer;
class SeenGate;

// Portrait pop-up player that stands in for the main window in music mode:
// cover art over a blurred copy of itself, title, artist, format line, seek
// bar, transport and volume in the upper area, the engine's playlist in the
// lower one. Frameless with its own rounded frame; moved by its upper area,
// resized from 6 px edge zones, split by a draggable divider. It knows nothing
// of the engine: intents go out as signals, state comes in through setters.
class CompactPlayerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CompactPlayerWidget(QWidget *parent = nullptr);

    // album is accepted and not shown.
    void setTrackInfo(const QString &title, const QString &artist, const QString &album,
                      const QPixmap &cover, const QString &codec, int bitDepth, int sampleRate,
                      int channels, bool bitPerfect = false);
    void setPlaying(bool playing);
    // The play queue's repeat mode: ↺ checked for the current song, 🔁
    // checked for the whole queue (no repeatToggled is sent for it).
    void setRepeatMode(PlaybackQueue::RepeatMode mode);
    // The volume the engine plays at.
    void setVolume(int volume);
    void setPlaylist(const QStringList &paths, int current);
    // Both in seconds.
    void setPosition(double pos, double duration);

    QColor accentColor() const { return accentColor_; }
    int dividerPosition() const { return dividerY_; }

    // Resize edge codes returned by hitTestEdge.
    enum Edge { EdgeNone = 0, EdgeLeft, EdgeRight, EdgeTop, EdgeBottom,
                EdgeTopLeft, EdgeTopRight, EdgeBottomLeft, EdgeBottomRight };
    int hitTestEdge(const QPoint &pos) const;

    // rgb(0, 200, 180) for no cover or one without mid-tone pixels; otherwise
    // the mean mid-tone colour, more saturated and at least moderately bright.
    static QColor accentColorFromCover(const QPixmap &cover);
    // The cover squeezed to size and softened by three 3x3 box-blur passes.
    static QPixmap blurredCover(const QPixmap &cover, const QSize &size);
    // "FLAC  ·  96.0kHz  ·  24bit  ·  Stereo  ·  BIT-PERFECT", parts left out
    // when their value is unknown.
    static QString formatLine(const QString &codec, int bitDepth, int sampleRate, int channels,
                              bool bitPerfect);
    // "m:ss" of the rounded seconds.
    static QString formatTime(double seconds);

Q_SIGNALS:
    void playPauseRequested();
    void prevRequested();
    void nextRequested();
    void seekRequested(double pos);
    void volumeChanged(int vol);
    void trackSelected(int index);
    void expandRequested();
    void alwaysOnTopToggled(bool on);
    void shuffleToggled(bool on);
    void repeatToggled(bool on);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setupUi();
    // The latest position on the slider and the clocks.
    void showPosition();
    void connectSignals();
    void onAlwaysOnTopToggled(bool on);
    void onDecayTick();
    void paintSpectrum(QPainter &painter, const QRect &strip);
    static QPushButton *makeRoundButton(QWidget *parent, const QString &text, int size, bool accent);

    QPixmap cover_;
    QPixmap backdrop_;
    QColor accentColor_{0, 200, 180};
    QRect coverRect_;

    QLabel *titleLabel_ = nullptr;
    QLabel *artistLabel_ = nullptr;
    QLabel *formatLabel_ = nullptr;
    QPushButton *shuffleButton_ = nullptr;
    QPushButton *prevButton_ = nullptr;
    QPushButton *playButton_ = nullptr;
    QPushButton *nextButton_ = nullptr;
    QPushButton *repeatButton_ = nullptr;
    ClickSeekSlider *seekSlider_ = nullptr;
    QLabel *currentTimeLabel_ = nullptr;
    QLabel *totalTimeLabel_ = nullptr;
    QSlider *volumeSlider_ = nullptr;
    QPushButton *pinButton_ = nullptr;
    QPushButton *expandButton_ = nullptr;
    QPushButton *closeButton_ = nullptr;
    QListWidget *playlist_ = nullptr;

    int dividerY_ = 380;
    bool draggingDivider_ = false;

    QList<float> spectrumLevels_;
    QList<float> spectrumPeaks_;
    QTimer *decayTimer_ = nullptr;

    bool playing_ = false;
    double duration_ = 0.0;
    double position_ = 0.0;             // the latest one given to setPosition
    SeenGate *positionShown_ = nullptr; // holds it while the player is put away

    bool draggingWindow_ = false;
    QPoint dragOffset_;

    bool resizing_ = false;
    QPoint pressGlobal_;
    QRect pressGeometry_; // position and size at the press
    int resizeEdge_ = EdgeNone;

    // The user holds the seek handle: position updates leave it alone.
    bool seekHeld_ = false;
};
