#pragma once

#include "app/QueueRows.h"
#include "app/WindowChrome.h"
#include "engine/PlaybackQueue.h"
#include "online/RemoteControlServer.h"
#include "player/MultiViewLayout.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AdManager;
class ArtworkFetcher;
class ChapterWidget;
class CompactPlayerWidget;
class MiniPlayerWidget;
class MultiViewWidget;
class ControlBar;
class HiFiEngine;
class KeepAwake;
class MpvCore;
class MpvWidget;
class StreamResolver;
class MusicWidget;
class OriginalsWidget;
class OpeningPanel;
class OsdWidget;
class OttWidget;
class ProFeaturesWidget;
class QMenu;
class QProgressDialog;
class ScreenRecorder;
class WhisperWidget;
class NetworkBrowserWidget;
class MediaLibraryWidget;
class VoiceControlWidget;
class CloudDriveBrowserWidget;
class KeyBindings;
class ShortcutConfigWidget;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class ScrobbleManager;
class SleepWatcher;
class ShortcutOverlay;
class LazyToolPages;
class SMTCManager;
class SplashAdWidget;
class TaskbarProgress;
class TitleBar;
class TrackSelector;
class YtdlpManager;

// The one top-level player window and the hub of the player: it builds and
// owns every view, wires them to the engine and to each other, and turns user
// intents into engine calls. Its implementation is split by concern over the
// MainWindow*.cpp files.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // One row of the play statistics, as listed and exported.
    struct PlayStatRow
    {
        QString key;
        QString lastPlayed; // ISO 8601 text
        int count = 0;
        QString path;
    };

    // Intervals of the overlay behaviour; tests shorten them.
    struct OverlayTimings
    {
        int overlayHideMs = 900;
        int cursorHideMs = 1200;
        int popupRearmMs = 1000;
        int errorNoticeMs = 4000; // how long the engine's failure notices stay on the display
    };

    // Intervals of the sleep and device recovery steps; tests shorten them.
    struct RecoveryTimings
    {
        int resumeAudioMs = 1200;
        int audioRecoveryMs = 1800;
        int stabilizeMs = 5200;
        int verifyMs = 8200;
        int retryMs = 2200;
        int deviceChangeMs = 800;
        int displayRepaintMs = 500;
        int pendingResumeMs = 900;      // file loaded -> an owed multichannel recovery resumes
        int multichannelFormatMs = 250; // multichannel format reported -> owed recovery resumes
        int outputReopenCheckMs = 250;  // output still reopening at a check -> checked again
    };

    // Delays of the steps the window defers after it is built, counted from
    // construction; tests shorten them.
    struct StartupTimings
    {
        int ytdlpManagerMs = 500;
        int remoteServerMs = 1000;
        int mediaControlsMs = 1200;
        int updateCheckMs = 5000;
        int splashAdMs = 5000;
    };

    // Delays of the playback steps; tests shorten them.
    struct PlaybackTimings
    {
        int loadDelayMs = 150;      // play request -> its files handed to libmpv
        int parkedUrlRetryMs = 550; // address parked before the web-video manager exists -> retried
        int endCheckMs = 80;        // a file's end -> libmpv's idle state looked at
        int mediaTitleMs = 200;     // file loaded -> media controls told its title
        int musicInfoMs = 200;      // file loaded -> music information read
        int chaptersMs = 300;       // file loaded -> chapter markers read
    };

    explicit MainWindow(bool multiSession, QWidget *parent = nullptr);
    MainWindow(bool multiSession, const StartupTimings &startup, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Opening media (MainWindowOpening.cpp).
    // What the program opens once the window shows: the files it was started
    // with, or else, when "마지막 재생 파일 자동 재개" is on, the file played
    // last (from its remembered position).
    void openStartupFiles(const QStringList &files);
    void openFiles(const QStringList &paths);
    // The same, each request for the paths sent with these HTTP headers
    // (a WebDAV server's or a cloud drive's authorisation), which stay out of
    // the address. A web address with headers is first followed through its
    // redirects (StreamResolver): it opens at the address it leads to, with
    // the headers only while that is the origin they were given for, or not
    // at all (a message says why).
    void openFiles(const QStringList &paths, const HttpHeaders &headers);
    void openUrl(const QString &url);
    void playQueue(const QList<PlaybackQueue::Entry> &entries, int startIndex);
    void applyRepeatMode();
    void enterMultiSession();

    MpvWidget *videoWidget() const { return videoWidget_; }
    MpvCore *engine() const;
    PlaybackQueue *queue() const { return queue_; }
    bool isMultiSession() const { return multiSession_; }
    bool isMusicMode() const { return musicMode_; }
    bool isFullscreenMode() const { return fullscreen_; }
    QString currentFile() const { return currentFile_; }
    // What the tools that read the file itself work on (scene detection,
    // speech recognition): the current file, unless libmpv could not open it.
    QString openedFile() const { return currentFile_ == failedFile_ ? QString() : currentFile_; }

    void setOverlayTimings(const OverlayTimings &timings) { overlayTimings_ = timings; }
    void setPlaybackTimings(const PlaybackTimings &timings) { playbackTimings_ = timings; }

    // The right-click menu for the engine's current state, built but not run;
    // the caller owns it (MainWindowMenu.cpp).
    QMenu *buildContextMenu();
    void setRecoveryTimings(const RecoveryTimings &timings);
    // The remote-control port and address; tests use a free port on 127.0.0.1.
    // Must be set before the server starts.
    void setRemotePort(quint16 port) { remotePort_ = port; }
    void setRemoteAddress(const QHostAddress &address) { remoteAddress_ = address; }
    RemoteControlServer *remoteServer() const { return remoteServer_; }
    // Starts the remote control when "remote/enabled" is set (the deferred step
    // runs it 1000 ms after construction); nothing while a server exists. It
    // listens once the pairing token has been read from the secret store.
    void startRemoteServer();
    // Attaches the desktop's media controls, which then show what plays (the
    // deferred step runs it 1200 ms after construction); nothing once attached.
    void attachMediaControls();
    // Starts or stops the remote control as "remote/enabled" now says (the
    // settings were applied); a server that could not listen tries again.
    void applyRemoteSetting();

    // Keys of the history store, for the address as the player keeps it
    // (withoutCredentials).
    // Whether a played file is kept in recent files, statistics and resume
    // positions: not a web address (its page may not give the same video
    // again), and not a name longer than any shown (every settings write
    // would rewrite its megabytes on the GUI thread).
    static bool isKeptInHistory(const QString &path);
    static QString resumeKey(const QString &path);
    static QString statsKey(const QString &path);
    // Takes the user information and token-like items out of the addresses
    // that recent files, statistics and resume positions of earlier runs
    // kept, merging entries that then name the same file.
    static void cleanStoredAddresses(QSettings &store);
    // The on-screen notice of a restored position ("이어보기: m:ss부터 재생").
    static QString resumeNotice(double seconds);
    // The notice after a screenshot, naming the folder ("화면 캡처 저장: ~/사진"),
    // and the one when libmpv could not save it.
    static QString screenshotNotice(const QString &folder);
    static QString screenshotFailedNotice(const QString &folder);

    // Where the window opens: the saved geometry when it fits the available
    // area, otherwise the default size centred (and then written back).
    struct RestoredGeometry
    {
        QRect rect;
        bool writeBack = false;
    };
    static RestoredGeometry restoredGeometry(const QRect &available, const QSize &savedSize,
                                             const QPoint &savedPos);

    // Milliseconds of a monotonic clock for the taskbar throttle; tests
    // inject their own. Null restores the window's own clock.
    void setTaskbarClock(std::function<qint64()> clock) { taskbarClockSource_ = std::move(clock); }

    // Play statistics exports (MainWindowCommands.cpp); false, with why in
    // `reason` (in Korean), when the file could not be written.
    static bool writePlayStatsCsv(const QString &path, const QList<PlayStatRow> &rows, QString *reason = nullptr);
    static bool writePlayStatsJson(const QString &path, const QList<PlayStatRow> &rows, QString *reason = nullptr);

    // Play statistics as stored, most recent first (MainWindowTools.cpp).
    static QList<PlayStatRow> readPlayStats(QSettings &store);

    // Side-car cover lookup (MainWindowPlayback.cpp); safe on pool threads.
    static QImage findFolderCover(const QString &mediaPath);
    static QImage readFolderCover(const QString &path);
    // Bits per sample from libmpv's sample format text ("s16", "s32", "float"...).
    static int bitDepthFromFormat(const QString &format);
    // The bit depth the music view shows for a codec decoded to that sample
    // format, given the bits the file's own header names (0: not read, as for
    // a network file): 0 for formats that have none (lossy codecs, decoded to
    // floating point whatever the file); for lossless and PCM codecs the
    // file's own, else the size a PCM codec names, else what the decoded
    // samples tell, which is nothing when libmpv widened them to 32 bits.
    static int bitDepthOf(const QString &codec, const QString &format, int fileBits = 0);
    // A song of the music catalogue (streamed over http, but music all the same).
    static bool isCatalogueEntry(const PlaybackQueue::Entry &entry);
    // What plays in music mode: an audio file or a catalogue song.
    static bool isMusicEntry(const PlaybackQueue::Entry &entry);

    // The row of the play queue, as the music view lists them (playlist
    // files opened), that plays; -1 for none (MainWindowQueueRows.cpp).
    int playingRow() const { return playingRow_; }
    // Play requests made so far: each is looked up off the GUI thread
    // before the queue takes it, so a request is known by this at once.
    qint64 playRequestCount() const { return playRequestToken_; }

public Q_SLOTS:
    // Opening media.
    void onOpenFile();
    void onOpenUrl();

    // Playback events (MainWindowPlayback.cpp).
    void onFileLoaded(const QString &path);
    void onPlaybackStarted();
    void onPlaybackPaused();
    void onPlaybackEnded();
    void onPlaybackStopped();
    void onPositionChanged(double seconds);
    void onDurationChanged(double seconds);
    void onVolumeChanged(int volume);
    void onAudioFormatChanged(const QString &codec, int channels, int sampleRate, const QString &output);
    void onVideoInfoChanged(int width, int height, double fps, const QString &codec);
    void onTracksChanged();
    void onLoadFailed(const QString &path);
    void onMusicSeekRequested(double position);
    void onMusicVolumeChanged(int volume);
    void onSettingsRequested();
    void onSubtitleSearch();
    void onChapterBookmark();

    // Transport intents of every view (MainWindowPlayback.cpp). When libmpv has
    // unloaded its file (after the end or Stop) they start the last entry
    // again, from the start or from the asked position; otherwise they drive
    // the engine as it stands.
    void requestPlayPause();
    void requestPlay();
    void requestSeek(double seconds);

    // Web-video preparation (MainWindowOpening.cpp).
    void onYtdlpReady(const QString &path);
    void onYtdlpDownloadProgress(int percent);
    void onYtdlpDownloadFailed(const QString &error);

    // Engine-ready step and repeat-mode feedback (MainWindowCommands.cpp).
    void onMpvInitialized();
    void onRepeatModeChanged(PlaybackQueue::RepeatMode mode);
    // The R key and the ↺ buttons: repeat the current song, or nothing.
    void setRepeatOne(bool on);
    // Every repeat control shows the queue's mode.
    void showRepeatMode();

    // Pages built on first use (MainWindowModes.cpp).
    void ensureOriginalsQueueOverlay();
    void updateOriginalsQueueOverlay();
    void updateVideoShelf();

    // Overlays (MainWindowOverlays.cpp).
    void positionTitleBarOverlay();
    void positionVideoOverlayDeck();
    void setTitleBarOverlayMode(bool fullscreenOverlay);
    void setVideoOverlayVisible(bool visible);
    void toggleFullscreen();

    // Modes (MainWindowModes.cpp).
    void switchToMusicMode();
    void switchToVideoMode();
    void switchToPlayerMode();
    void switchToOttMode();
    void showOriginalsPage();
    void toggleCompactPlayer();
    void toggleMiniPlayer();

    void toggleMultiView(MultiViewLayout layout);

    // Expert tool panel (MainWindowTools.cpp).
    void toggleProFeatures();
    void toggleWhisper(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Hands a key meant for a plain control of the tool panel (a button, a
    // check box, a slider, a list) to the player's key handling; true when
    // the player used it (MainWindowKeys.cpp).
    bool routePlayerKey(QObject *receiver, QKeyEvent *event);
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Construction (MainWindow.cpp).
    void setupUi();
    void setupConnections();
    void startUpdateCheck();
    void setAlwaysOnTop(bool pinned);

    // Commands and deferred steps (MainWindowCommands.cpp).
    void startYtdlpManager();
    void showWindowContextMenu();
    void updateChapters();
    void showChapterMarkers(const QVariant &list, double duration);
    // The chapters page gets the file's chapters (and their pictures) once
    // libmpv has listed them.
    void fillChapterPage(const QString &path);
    // Tells the media controls the track at path, with its own cover (none
    // for a video or a track without one).
    void updateMediaTitle(const QString &path, const QPixmap &cover = QPixmap());
    void takeScreenshot();
    void applyScreenshotSettings();
    // Saves the picture on screen as a new file (ScreenshotFile) where the
    // settings say; with `notice`, says on screen whether it was saved.
    void saveScreenshot(bool notice);
    // The same with the folder and format the engine has now (the
    // rebindable shortcut), and the notice.
    void saveScreenshotAsEngineIsSet();
    // Where screenshots go and in which format, as the settings say.
    struct ScreenshotPlace
    {
        QString folder;
        QString format; // "png", "jpg", ...
    };
    ScreenshotPlace screenshotPlace() const;
    void writeScreenshot(const ScreenshotPlace &place, bool notice);
    // A folder as the notices show it: the home folder as "~".
    static QString shownFolder(const QString &folder);
    void savePlaylistAs(const QList<PlaybackQueue::Entry> &entries);
    void exportPlayStatsCsv(const QList<PlayStatRow> &rows);
    void exportPlayStatsJson(const QList<PlayStatRow> &rows);
    using PlayStatsWriter = bool (*)(const QString &, const QList<PlayStatRow> &, QString *);
    // Writes the export off the GUI thread; a failure is shown with its reason.
    void exportPlayStats(const QString &path, const QList<PlayStatRow> &rows, PlayStatsWriter writer);

    // Opening media helpers (MainWindowOpening.cpp).
    void setYtdlpRawOptions();
    void parkUrl(const QString &url);
    void listenForRemote(const QString &token);
    // Reads the pairing token ahead of a start the user may ask for.
    void readRemoteToken();
    // Every secret an earlier version left in a settings file moves to the
    // secret store, whatever feature owns it, before any feature is used.
    void moveLeftoverSecrets();
    void openResolved(const QString &url, const HttpHeaders &headers);
    // The address a file is named by: the one the user chose when the
    // server sent the player on to another (whose own name, a store's key
    // or a copy's, is not the file's); otherwise the file's own.
    QString addressAsAsked(const QString &path) const;
    static PlaybackQueue::Entry fileEntry(const QString &path, const HttpHeaders &headers);
    void dropParkedWebVideoWork();
    // Makes the request's entries the queue, listed as `rows`.
    void takeQueue(const QList<PlaybackQueue::Entry> &entries, int startIndex, const QList<QueueRow> &rows);
    void closeInstallDialog();
    // Adds subtitle files to what plays now and selects the last one.
    void addSubtitles(const QStringList &files);

    // Playback helpers (MainWindowPlayback.cpp).
    void handlePlaybackEnd();
    void showStoppedControls();
    bool canRestart() const;
    void followPlayingEntry(const QString &path);
    // seekTo: the position a seek asked for; none for play.
    bool restartIfIdle(std::optional<double> seekTo, bool idle);
    void restartOr(std::optional<double> seekTo, std::function<void(MpvCore *)> otherwise);
    void updateMusicInfo(const QString &path);
    // Fills the music view from the properties updateMusicInfo read.
    void showMusicInfo(const QString &path, const QVariantList &values);
    // The queue entry of a loaded path (the playing entry when the path is a
    // playlist file's entry).
    PlaybackQueue::Entry queueEntryFor(const QString &path) const;
    void updateWaitingMusicInfo();
    // Feeds the Last.fm client the playing track and its play time.
    void connectScrobbler(MpvCore *core);
    // Why the online subtitle search cannot serve the file at `path` (empty
    // when it can): the menu shows it beside the disabled entry.
    static QString subtitleSearchBlocker(const QString &path);

    // History (MainWindowHistory.cpp).
    void saveResumePosition();
    void restoreResumePosition(const QString &path);
    void removeResumeEntry(const QString &path);
    void addRecentFile(const QString &path);
    void countPlay(const QString &path);
    void updateTaskbarProgress(double position, double duration, bool paused, bool stopped);
    qint64 taskbarNow(bool restart);
    void updateWindowTitle(const QString &name);
    // The playing file and its shown name, together.
    void setCurrentFile(const QString &path);
    void restoreWindowState();
    // A settings store whose file this user cannot read: the player starts
    // from defaults, writes nothing to it, and says so once.
    void tellStoresNotRead();
    // Says once, over the window, that `file` was not read (`what`, in
    // Korean) and was left as it was.
    void tellNotRead(const QString &file, const QString &what);
    void saveWindowState();

    // Pages and modes (MainWindowModes.cpp).
    void ensureMusicWidget();
    // The music view's playlist page lists the play queue's rows; a chosen
    // row plays that file (MainWindowQueueRows.cpp).
    void refreshMusicPlaylist();
    void playQueueRow(int row);
    void playRowFromPlaylist(int row);
    void setQueueRows(const QList<QueueRow> &rows);
    // Hands libmpv the queue's present rows, from the one of startRow on.
    void loadQueueRows(int startRow);
    // The next rows of a hand-over, as many as one turn of the event loop
    // takes; the rest in later turns.
    void handOverRows();
    // Nothing more of the hand-over under way goes to libmpv.
    void dropHandOver();
    int rowForPath(const QString &path) const;
    void followPlayingRow(const QString &path);
    // A file is handed to libmpv: nothing of the one before stays on show,
    // and a web address shows that it opens, with "취소", until libmpv
    // loads it or says why it could not (MainWindowAddressWait.cpp).
    void noteHandOver(const QString &url);
    // No view shows a position or a length no one measured for the file on
    // its way, or the one that failed: the window's record, every view's
    // clock and the desktop's controls go back to nothing.
    void clearClocks();
    // A request none of whose files can be played: told why, nothing else changes.
    void tellNothingToPlay(const QList<QueueRow> &rows);
    // A row that cannot be played: marked in the list and told.
    void markRowUnavailable(int row, const QString &reason, bool tell);
    // The file's own title and artist, shown in its rows once known.
    void noteTrackTitle(const QString &path, const QString &title, const QString &artist);
    // "➕ 재생목록에 추가": the file joins the end of the play queue.
    void appendToQueue(const QString &path);
    void ensureOriginalsPage();
    void ensureProFeaturesPanel();
    // Closes the tool panel when it is open (a page that needs the whole window).
    void hideToolPanel();
    void restoreOverlays();
    // The player's page in front of the streaming page.
    void showMainPage();
    void leaveMusicMode();
    // ⇌ and the X key: libmpv's "shuffle" (a repeated queue is shuffled
    // anew at its end, a queue opened later too) and the playlist now
    // (MainWindowQueueRows.cpp).
    void setShuffle(bool on);
    // libmpv's playlist laid out anew and the rows with it: shuffled after
    // what plays (which stays where it is, so that every entry after it
    // plays once), or back as the rows were listed; AsItStands only brings
    // the rows into the order libmpv chose itself (a repeated queue it
    // shuffled at its end). One at a time: one asked for meanwhile follows.
    enum class Arrangement { Shuffled, Listed, AsItStands };
    void arrangePlaylist(Arrangement how);

    // Overlays (MainWindowOverlays.cpp).
    bool isFullscreenVideo() const;
    bool cursorMayHide() const;
    void updateContentSafeInsets(bool fullscreenOverlay);
    void showTitleBarOverlay();
    void showControlDeck();
    void hideControlDeck();
    void revealOverlays();
    void restoreCursor();
    void resetCursors();
    void startCursorHideTimer();
    void hideIdleCursor();
    void updateOverlayHover(const QPoint &globalPos);
    void hideOverlays();
    void pollCursorForOverlays();
    // While the 360-degree view is on, a drag over the video turns it and the
    // wheel zooms it; true when the event went there.
    bool steerProjection(QEvent *event);

    // Window chrome and system events (MainWindowChrome.cpp).
    EdgeZone hitTestEdge(const QPoint &pos) const;
    void setupSystemEvents();
    void setEdgeCursor(EdgeZone zone);
    bool handleChromeMouse(QEvent *event);

    // Pop-up players and multi-view (MainWindowPopups.cpp).
    // The pop-up players shown name the track the music view names.
    void updatePopupTracks();
    // The compact player's list, as libmpv's playlist holds it now.
    void fillCompactPlaylist();
    bool returnFromPopup(QWidget *popup);
    void returnMainSurface();

    // Context menu (MainWindowMenu.cpp).
    void showContextMenu(const QPoint &globalPos);
    void showSingleView();

    // Keys (MainWindowKeys.cpp).
    bool handleCustomShortcut(QKeyEvent *event);
    bool runShortcut(const QString &id);
    void toggleExclusiveOutput();
    void seekWithOsd(double seconds);
    // Whether a file is loaded (as libmpv announced it); if not, the notice
    // says that nothing plays. For the keys that act on the playing file.
    bool filePlayingOrSay();
    void stepVolume(int delta);
    void stepSpeed(double delta);
    void setSpeedWithOsd(double speed);
    void showOsdMessage(const QString &text, int ms);
    // A screenshot as the settings say, with the notice once libmpv has answered.
    void takeScreenshotWithNotice();

    // Expert tool panel (MainWindowTools.cpp).
    // Adds every tab of the tool panel (once); their pages are built when
    // first shown or needed.
    void createToolTabs();
    // The page of a tool tab, built now if it was not yet.
    QWidget *ensureToolPage(const QString &title);
    QWidget *buildPlayStatsPage(QWidget *parent);
    // Titles of the tabs whose pages other parts of the window need.
    static const QString kWhisperTab;
    static const QString kChapterTab;
    static const QString kShortcutsTab;
    static const QString kAudioAdvancedTab;
    static const QString kVideoAdvancedTab;
    static const QString kRecorderTab;

    // Remote control (MainWindowRemote.cpp).
    // Carries out a remote command; false when there is no engine to do it.
    bool onRemoteCommand(RemoteControlServer::Command command, double argument);

    // Recovery (MainWindowRecovery.cpp).
    bool engineReady() const;
    void scheduleSleepMultichannelRecovery();
    void stopRecoveryTimers();
    void onAudioRecoveryTimeout();
    void onSleepStabilizeTimeout();
    void verifyMultichannelOutput();
    void retryMultichannelEndpoint();
    bool checkAgainWhileOutputReopens(QTimer *check);
    void finishSleepAudioRecovery();
    void onSystemSuspending();
    void onSystemResumed();
    void onAudioDevicesChanged();
    void onDisplayChanged();

    // --- Shared state ------------------------------------------------------
    QSettings settings_;
    bool multiSession_ = false;
    StartupTimings startupTimings_;
    PlaybackQueue *queue_ = nullptr;

    // Sleep and device recovery.
    QTimer *audioRecoveryTimer_ = nullptr;
    QTimer *sleepStabilizeTimer_ = nullptr;
    QTimer *multichannelVerifyTimer_ = nullptr;
    QTimer *multichannelRetryTimer_ = nullptr;
    bool sleepMultichannelRecoveryPending_ = false;
    bool sleepMultichannelRecoveryActive_ = false;
    int multichannelRetryCount_ = 0;
    int outputReopenChecks_ = 0; // checks put off in a row while the output reopened
    RecoveryTimings recoveryTimings_;

    // Playback.
    QString currentFile_;
    QString failedFile_; // the last file libmpv could not open, until one loads
    // The file libmpv loaded last, until it plays to its end or a file fails:
    // only its position is one to come back to.
    QString loadedFile_;
    // currentFile_'s shown name, made once per file: an address may be
    // megabytes long, and the remote control asks for the name every second.
    QString currentName_;
    QString playingListEntry_; // the loaded file when it is no queue entry (an M3U's entry)
    QStringList toldNotRead_; // the files the window said it could not read
    QList<QueueRow> rows_;     // what the queue holds, as listed and played
    bool arranging_ = false;   // libmpv's playlist is being laid out anew
    std::optional<Arrangement> nextArrangement_; // asked for meanwhile
    int playingRow_ = -1;
    // The rows loadQueueRows still hands libmpv, and the count of
    // hand-overs begun, by which a turn left for later knows it is void.
    // The rows after the chosen one go first, in order, so whatever plays
    // next is right however early the chosen one ends; each row before it
    // is then put in its place in front of it.
    struct HandOver
    {
        struct Step
        {
            int row = 0;     // index into rows_
            int place = -1;  // where it goes in libmpv's playlist; -1: at its end
        };
        QList<Step> steps;
        int next = 0;   // of the steps
        int handed = 0; // entries in libmpv's playlist so far
    };
    HandOver handOver_;
    quint64 handOverTurn_ = 0;
    ArtworkFetcher *artwork_ = nullptr; // a catalogue song's cover
    QString musicInfoWaitsForAudio_; // the file whose music information waits for its decoded audio
    double position_ = 0.0;
    double duration_ = 0.0;
    bool playing_ = false;
    bool muteKnown_ = false; // the engine has reported its mute state once
    bool volumeKnown_ = false; // and its volume
    std::optional<int> restoredVolume_; // the stored volume put back at start, until the engine reports it
    bool windowStateSaved_ = false;
    // A restart of the last entry on its way: the play request it made (0 for
    // none) and the position the file starts from.
    qint64 restartToken_ = 0;
    double restartStart_ = 0.0;
    // The queue played to its end (not stopped): play starts it again from
    // its first row.
    bool queueEnded_ = false;

    // Opening media.
    PlaybackTimings playbackTimings_;
    qint64 playRequestToken_ = 0;
    QString pendingUrl_;
    // The address a server sent the last resolved request on to, and the one asked for.
    QString resolvedAddress_;
    QString askedAddress_;
    qint64 pendingUrlToken_ = 0;
    QStringList pendingStartupFiles_;
    QList<PlaybackQueue::Entry> pendingStartupEntries_; // the whole request parked before engine-ready
    int pendingStartupIndex_ = 0;
    QList<PlaybackQueue::Entry> pendingEntries_;
    int pendingStartIndex_ = 0;
    // Subtitle files dropped with media: added when the play request they came
    // with loads its file.
    QStringList droppedSubtitles_;
    qint64 droppedSubtitlesToken_ = 0;
    QPointer<QProgressDialog> ytdlpProgress_;

    // Modes.
    bool musicMode_ = false;
    bool ottMode_ = false;
    bool fullscreen_ = false;
    bool proFeaturesShown_ = false;
    int indexBeforeOriginals_ = 0;

    // Overlays.
    bool overlaysShown_ = true;
    bool pointerInTopBand_ = false;
    bool pointerInBottomBand_ = false;
    QTimer *overlayHideTimer_ = nullptr;
    QTimer *cursorHideTimer_ = nullptr;
    QTimer *cursorPollTimer_ = nullptr;
    OverlayTimings overlayTimings_;

    // Widget tree.
    QWidget *mainSurface_ = nullptr;
    QVBoxLayout *surfaceLayout_ = nullptr;
    TitleBar *titleBar_ = nullptr;
    QWidget *fullscreenTopEdge_ = nullptr;
    QStackedWidget *modeStack_ = nullptr;
    QWidget *playerPage_ = nullptr;
    QStackedWidget *videoStack_ = nullptr;
    QWidget *videoContainer_ = nullptr;
    QWidget *musicViewPlaceholder_ = nullptr;
    MpvWidget *videoWidget_ = nullptr;
    QWidget *videoOverlayDeck_ = nullptr;
    TrackSelector *trackSelector_ = nullptr;
    ControlBar *controlBar_ = nullptr;
    HiFiEngine *hifiEngine_ = nullptr;
    ShortcutOverlay *shortcutOverlay_ = nullptr;
    OsdWidget *osd_ = nullptr;
    OpeningPanel *openingPanel_ = nullptr; // made for the first web address
    QString openingAddress_;               // the web address handed over, until libmpv answers
    AdManager *adManager_ = nullptr;
    SplashAdWidget *splashAd_ = nullptr;

    // Pages built on first use.
    MusicWidget *musicView_ = nullptr;
    QWidget *originalsPage_ = nullptr;
    OriginalsWidget *originalsWidget_ = nullptr;
    QWidget *originalsQueueOverlay_ = nullptr;
    ProFeaturesWidget *toolPanel_ = nullptr;
    LazyToolPages *toolPages_ = nullptr;
    int trackSurfaceHeight_ = 0; // of the control bar's track lists while shown
    ChapterWidget *chapterWidget_ = nullptr;
    OttWidget *ottPage_ = nullptr;
    CompactPlayerWidget *compactPlayer_ = nullptr; // top-level, deleted by the window
    MiniPlayerWidget *miniPlayer_ = nullptr;       // top-level, deleted by the window
    MultiViewWidget *multiView_ = nullptr;
    // The key table, with the user's keys read at start (the shortcut page,
    // the key sheet and the key handler share it).
    KeyBindings *keyBindings_ = nullptr;
    ShortcutConfigWidget *shortcutConfig_ = nullptr;
    ScreenRecorder *screenRecorder_ = nullptr;
    WhisperWidget *whisperPage_ = nullptr;
    QWidget *upscalePage_ = nullptr;
    QWidget *audioAdvancedPage_ = nullptr;
    QWidget *videoAdvancedPage_ = nullptr;
    NetworkBrowserWidget *networkPage_ = nullptr;
    MediaLibraryWidget *libraryPage_ = nullptr;
    QWidget *subtitleEditorPage_ = nullptr;
    QWidget *statsPage_ = nullptr;
    VoiceControlWidget *voicePage_ = nullptr;
    CloudDriveBrowserWidget *cloudPage_ = nullptr;

    // Services.
    SMTCManager *smtc_ = nullptr;
    ScrobbleManager *scrobbler_ = nullptr;
    YtdlpManager *ytdlp_ = nullptr;
    StreamResolver *streamResolver_ = nullptr;
    RemoteControlServer *remoteServer_ = nullptr;
    QString remoteToken_;         // the pairing token, once read from the secret store
    bool remoteStarting_ = false; // the pairing token is being read
    QString remoteTokenError_;    // why the last start had no pairing token (empty: it had one)
    // Shows the remote control's state in the open settings dialog, when a
    // start waited for the token.
    std::function<void()> remoteStateShown_;
    bool remoteListening_ = false;
    quint16 remotePort_ = RemoteControlServer::DefaultPort;
    QHostAddress remoteAddress_ = QHostAddress::Any;
    KeepAwake *keepAwake_ = nullptr;
    TaskbarProgress *taskbar_ = nullptr;

    // Window chrome.
    SleepWatcher *sleepWatcher_ = nullptr;
    bool edgeCursorActive_ = false;
    bool resizing_ = false;
    EdgeZone resizeZone_ = EdgeZone::None;
    QPoint resizePressGlobal_;
    QRect resizeStartGeometry_;
    // Where the pointer was at the last step of a drag that steers the
    // 360-degree view; none while no such drag runs.
    std::optional<QPointF> steerFrom_;

    // Taskbar progress.
    QElapsedTimer taskbarClock_;
    std::function<qint64()> taskbarClockSource_; // replaces taskbarClock_ when set
    qint64 lastTaskbarUpdateMs_ = -1;
};
