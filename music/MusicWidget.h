#pragma once

#include "engine/AbLoopMarker.h"
#include "engine/PlaybackQueue.h"
#include "music/TrackInfo.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class EqPanel;
class QHBoxLayout;
class QScrollArea;
class LyricsWidget;
class MpvCore;
class PlaylistPanel;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTimer;
class SeenGate;

// The now-playing view of music mode: cover, title block with format badges,
// the deck with seek slider, transport and volume, and the status line. The
// main window pushes the track, position, playing state and output format in;
// the view reports the user's intents through its signals. Only the A-B loop,
// a new track and the equaliser (its own "@eq" segment of the audio filter
// chain) touch the engine directly. The collapsible assistant panel stacks the
// lyrics, the equaliser and the playlist pages.
class MusicWidget : public QWidget
{
    Q_OBJECT

public:
    // Shipped delays; tests set shorter ones.
    struct Timing
    {
        // Equaliser changes within this interval reach the engine as one
        // filter update (a preset moves up to ten bands; a drag moves many).
        int eqUpdateMs = 50;
    };

    explicit MusicWidget(MpvCore *engine, QWidget *parent = nullptr);
    void setTiming(const Timing &timing);

    void setTrackInfo(const TrackInfo &info);
    // A track asked for or just opened, whose information is still being
    // read: its name (none until libmpv has opened it) and nothing of the
    // track before, neither its details, badges, cover nor lyrics.
    void showPendingTrack(const QString &name);
    void setAudioOutputInfo(int outputRate, const QString &outputFormat, bool exclusive);
    void setPlaying(bool playing);
    // The play queue's repeat mode: ↺ lit for the current song, 🔁 lit for
    // the whole queue, dim when off. A click on it lit turns repeat off,
    // on it dim repeats the current song (repeatToggled).
    void setRepeatMode(PlaybackQueue::RepeatMode mode);
    void setModeActive(bool active);
    void setPosition(double pos, double duration);
    // The engine's volume, however it changed (keys, other views, a stored
    // setting): the slider follows it without reporting it back.
    void setVolume(int volume);
    // A short notice over the page (the video's display is not shown in
    // music mode); hidden after ms.
    void showNotice(const QString &text, int ms);

    // The record last given to setTrackInfo; the compact player is filled from it.
    const TrackInfo &trackInfo() const { return trackInfo_; }

    bool isPlaying() const { return playing_; }
    bool isModeActive() const { return modeActive_; }
    int abState() const { return abState_; }
    QColor accentColor() const { return accentColor_; }
    const QList<float> &spectrumPeaks() const { return spectrumPeaks_; }

    // The assistant panel's pages; the main window fills and wires the playlist.
    LyricsWidget *lyricsWidget() const { return lyricsWidget_; }
    EqPanel *eqPanel(); // made on first use, in its page's place
    PlaylistPanel *playlistPanel() const { return playlistPanel_; }

    // Text helpers shared by the badges and the status lines.
    static QString rateText(int sampleRate);
    static QString formatTime(double seconds);
    static QColor accentColorFromCover(const QPixmap &cover);
    // The audio filter of the "@eq" segment for ten band gains in dB: one
    // octave-wide peaking filter per band, chained.
    static QString equalizerFilter(const QList<double> &gains);

public Q_SLOTS:
    void setSpectrum(const QList<float> &bins);
    void onRotationTick();
    void onAbRepeatClicked();
    void onRightPanelToggle(int panel);

Q_SIGNALS:
    void seekRequested(double pos);
    void playPauseRequested();
    void prevRequested();
    void nextRequested();
    void shuffleToggled(bool on);
    void repeatToggled(bool on);
    void volumeChanged(int vol);
    void eqRequested();
    void settingsRequested();
    void miniModeRequested();
    void compactModeRequested();
    void addToPlaylistRequested(const QString &filePath);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private Q_SLOTS:
    void onShuffleClicked();
    void onRepeatClicked();
    void onMuteClicked();
    void onSpectrumDecay();
    void onEqChanged(const QList<double> &gains);
    void onEqEnabledChanged(bool on);
    void applyEqualizer();
    void collapseAssistantPanel();
    void showFileInfo();

private:
    void buildUi();
    QWidget *buildAssistantPanel();
    void populateContextMenu(QMenu &menu);
    void updateBitPerfectBadge();
    void showOutputLine();
    void showTrackTexts(); // title, artist and album, cleaned and fitted to the column
    void showNoCover(); // the note in place of a cover, the accent back to its default
    void showCover();
    // Fits the stage (cover, titles) into what the deck and an open
    // assistant panel leave of the page.
    void fitStage();
    void emitSeekFromSlider(int value);
    // The latest position on the slider, the clocks and the lyrics.
    void showPosition();
    void runTimers();
    AbLoopMarker::Done loopPointsShown();
    void showLoopPoints(const AbLoopMarker::Points &points);
    void clearAbLoop();
    QString channelText() const;
    // The status line's "codec  ·  DECODE  ·  channels  ·  rate" with only
    // the values the track's record knows (empty when it knows none).
    QString decodeLine(const QString &rate) const;

    QPointer<MpvCore> engine_;
    TrackInfo trackInfo_;
    int abState_ = 0;          // 0 no loop, 1 point A set, 2 loop running
    quint64 abLoopNumber_ = 0; // counts the loops cleared, so late answers of one are dropped
    double abPointA_ = -1.0;
    double abPointB_ = -1.0;
    bool playing_ = false;
    bool shuffleOn_ = false;
    bool repeatOn_ = false;
    bool repeatAll_ = false; // what repeats is the whole queue
    bool modeActive_ = false;
    double duration_ = 0.0;
    double position_ = 0.0; // the latest one given to setPosition
    SeenGate *positionShown_ = nullptr;
    double rotationAngle_ = 0.0;
    QColor accentColor_;
    QPixmap cover_;
    QList<float> spectrum_;
    QList<float> spectrumPeaks_;
    QTimer *rotationTimer_ = nullptr;
    QTimer *spectrumTimer_ = nullptr;
    // Last output format reported, for the bit-perfect badge of a new track.
    int outputRate_ = 0;
    QString outputFormat_;
    bool outputExclusive_ = false;
    // Equaliser: the gains last reported by the panel, whether the user has
    // set any yet (until then the engine gets no equaliser), and the timer
    // that gathers a burst of changes into one filter update.
    QList<double> eqGains_;
    bool eqTouched_ = false;
    QTimer *eqTimer_ = nullptr;

    QWidget *stage_ = nullptr;
    QHBoxLayout *stageLayout_ = nullptr;
    QWidget *coverColumn_ = nullptr;
    QWidget *titleColumn_ = nullptr;
    QWidget *panelHint_ = nullptr;
    QWidget *deck_ = nullptr;
    QWidget *assistantPanel_ = nullptr;
    QScrollArea *eqScroll_ = nullptr;
    QStackedWidget *assistantStack_ = nullptr;
    QList<QPushButton *> tabButtons_;
    LyricsWidget *lyricsWidget_ = nullptr;
    EqPanel *eqPanel_ = nullptr;
    QWidget *eqPlaceholder_ = nullptr; // the equaliser's page until it is first asked for
    PlaylistPanel *playlistPanel_ = nullptr;

    QLabel *coverLabel_ = nullptr;
    bool trackShown_ = false; // a track has been set: its texts follow the width
    bool detailsPending_ = false; // showPendingTrack: no "unknown" stands for what is still being read
    QLabel *titleLabel_ = nullptr;
    QLabel *artistLabel_ = nullptr;
    QLabel *albumLabel_ = nullptr;
    QLabel *codecBadge_ = nullptr;
    QLabel *bitDepthBadge_ = nullptr;
    QLabel *rateBadge_ = nullptr;
    QLabel *channelBadge_ = nullptr;
    QLabel *bitPerfectBadge_ = nullptr;
    QLabel *elapsedLabel_ = nullptr;
    QLabel *totalLabel_ = nullptr;
    QSlider *seekSlider_ = nullptr;
    QPushButton *shuffleButton_ = nullptr;
    QPushButton *prevButton_ = nullptr;
    QPushButton *playButton_ = nullptr;
    QPushButton *nextButton_ = nullptr;
    QPushButton *repeatButton_ = nullptr;
    QPushButton *abButton_ = nullptr;
    QPushButton *muteButton_ = nullptr;
    QSlider *volumeSlider_ = nullptr;
    QLabel *statusLine_ = nullptr;
    QLabel *notice_ = nullptr;
    QTimer *noticeTimer_ = nullptr;
};
