#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

class ClickSeekSlider;
class MpvCore;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class SeenGate;

// The transport bar of the main window's bottom control deck: a full-width
// click-to-seek position slider over one row of transport buttons, the time
// read-out, the audio-format line, the media title, the track surface, the
// mute button with the volume slider, and the queue and settings buttons.
// It reports user intents as signals and is driven through plain setters;
// it listens to a few engine signals itself (connectCore).
class ControlBar : public QWidget
{
    Q_OBJECT

public:
    // Chapter start in seconds and its title.
    using ChapterList = QList<QPair<double, QString>>;

    explicit ControlBar(QWidget *parent = nullptr);

    void connectCore(MpvCore *core);

    // Shown at once while the bar can be seen; a hidden bar (or one in a
    // minimised window) does no work for it and shows the latest position
    // when it can be seen again.
    void setPosition(double position, double duration);
    void setDuration(double seconds);
    void setPlaying(bool playing);
    void setVolume(int volume);
    void setMediaTitle(const QString &context, const QString &title, const QString &upNext);
    void setChapterMarkers(const ChapterList &chapters, double duration);
    // Nothing is loaded any more: position, time, duration, format line and
    // chapter marks go back to their empty state (the title stays).
    void clearMedia();
    void insertLeadingWidget(QWidget *widget);

    bool isMuted() const { return muted_; }
    bool isDragging() const { return dragging_; }
    double duration() const { return duration_; }

    static QString formatTime(double seconds);
    static QString codecBadge(const QString &codec);

Q_SIGNALS:
    void playPauseClicked();
    void stopClicked();
    void seeked(double seconds);
    void volumeChanged(int vol);
    void muteToggled(bool muted);
    void prevClicked();
    void nextClicked();
    void queueRequested();
    void settingsRequested();
    // The track surface was shown or hidden: the height it takes above the
    // bar (0 when hidden).
    void trackSurfaceChanged(int height);

public Q_SLOTS:
    void onAudioFormatChanged(const QString &codec, int channels, int sampleRate,
                              const QString &output);
    void onVideoInfoChanged(int width, int height, double fps, const QString &codec);
    void onPlaybackStopped();
    // The engine's mute state changed (by the button, a key or a menu): the
    // button shows it without asking the engine again.
    void onMuteChanged(bool muted);

private Q_SLOTS:
    void onSeekMoved(int value);
    void onVolMoved(int value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QPushButton *makeIconButton(const QString &iconPath, const QString &tooltip, int side);
    QWidget *makeSeparator();
    void onSeekPressed();
    void onSeekReleased();
    void toggleMute();
    void toggleTrackSurface();
    void setTrackSurfaceShown(bool show);
    void placeTrackSurface();
    void fitRow();
    void showPosition();
    void setTimeText(const QString &text);
    void applyMuteIcon();
    void clearChapterMarkers();
    void placeChapterMarkers();

    ClickSeekSlider *seekSlider_ = nullptr;
    QPushButton *prevButton_ = nullptr;
    QPushButton *playPauseButton_ = nullptr;
    QPushButton *nextButton_ = nullptr;
    QPushButton *stopButton_ = nullptr;
    QPushButton *tracksButton_ = nullptr;
    QPushButton *muteButton_ = nullptr;
    QPushButton *queueButton_ = nullptr;
    QPushButton *settingsButton_ = nullptr;
    QSlider *volumeSlider_ = nullptr;
    QLabel *volumeLabel_ = nullptr;
    QLabel *timeLabel_ = nullptr;
    QLabel *formatLabel_ = nullptr;
    QLabel *titleLabel_ = nullptr;
    QPointer<QWidget> trackSurface_; // floats in the bar's window once shown; that window owns it then
    QHBoxLayout *trackLayout_ = nullptr;

    // Chapter markers and the fraction of the duration where each sits, so
    // they can follow the slider when it is resized.
    QList<QPair<QWidget *, double>> chapterMarkers_;

    QString titleLine_;  // the whole title line (the label may show it shortened)
    QString formatText_; // the format line's rich text; empty when there is none
    double duration_ = 0.0;
    QPair<double, double> shownPosition_{0.0, 0.0}; // the latest position and its duration
    SeenGate *positionShown_ = nullptr;             // holds the position while the bar cannot be seen
    bool dragging_ = false;
    bool muted_ = false;
};
