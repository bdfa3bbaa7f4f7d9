#pragma once

#include "base/HttpHeaders.h"
#include "engine/LoadFailureReason.h"
#include "engine/LongNames.h"
#include "engine/PlaylistFeed.h"
#include "engine/QueuedPropertyWrites.h"
#include "engine/RenderTypes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <initializer_list>
#include <span>

struct mpv_handle;
struct mpv_event;
struct mpv_event_log_message;
struct mpv_event_property;
class FilterChain;
class HwdecChooser;
class LongNameShield;
class MpvLogWriter;
class StartedEntries;
class OwnTextTracks;
class SideCarSubtitles;
class WebHeaderGuard;
class QTimer;

// Wrapper around one libmpv client handle; one per video surface. Every other
// part of the player reaches playback through this class. All of it runs on
// the GUI thread: libmpv's threads only queue a drain of the event queue.
class MpvCore : public QObject
{
    Q_OBJECT

public:
    // The loudest volume the player offers (percent). libmpv stops at 130
    // unless told, so the engine raises its ceiling to this.
    static constexpr int MaxVolume = 200;

    // Delays of the engine's own follow-up steps after an event. The defaults
    // are the player's; tests shorten them so they do not wait in real time.
    struct Timing
    {
        int subtitleRestyleMs = 150; // file loaded -> subtitle style applied again
        int forcedRefreshMs = 300;   // file loaded -> duration, format and tracks re-announced
        int stallWatchdogMs = 2000;  // file loaded -> a stalled start is looked for
        int stallConfirmMs = 1000;   // a start that looked stalled -> looked at again
        int exclusiveRetryMs = 100;  // exclusive output failed -> the entry is restarted shared
        int logPieceWaitMs = 100;    // libmpv's last log line -> a line held as it may go on is written
        int subtitleLookMs = 120000; // a file's own text track read ahead -> left off as not checked
    };

    explicit MpvCore(QObject *parent = nullptr);
    ~MpvCore() override;

    // --- Lifecycle ---------------------------------------------------------
    // windowId 0 renders through libmpv's render API (the video surface);
    // a native window id embeds libmpv's own window instead.
    bool initialize(quint64 windowId);
    void shutdown();
    bool isInitialized() const { return initialized_; }
    mpv_handle *handle() const { return mpv_; }

    void applySubtitleStyle();
    void reapplyAudioSessionPolicy();
    // Writes one line to the application's debug log when QUENLARK_DEBUG is
    // set; addresses in it are redacted.
    static void debugLog(const QString &message);

    // --- Transport and state ----------------------------------------------
    // Loads (or with append, queues) a file or address. headers travel with
    // this entry alone (credentials for an HTTP server); "path" and the
    // playlist keep the bare address. Returns false, loading nothing, when a
    // header cannot be carried (a value with "," or a line break, see
    // HttpHeaderFields; errorOccurred tells the user) or the engine is not
    // initialised.
    bool loadFile(const QString &path, bool append = false, const HttpHeaders &headers = {});
    // Moves playlist entry `from` to stand before entry `to` (to the end
    // when `to` is the playlist's length), once the appends asked for before
    // it have reached the playlist.
    void movePlaylistEntry(int from, int to);
    // libmpv's playlist (its "playlist" property) as it stands once the
    // appends and moves asked for before have reached it: a plain read could
    // overtake those still held back. Null when the engine is not running.
    void playlistAfterFeed(std::function<void(const QVariant &)> done);
    void play();
    void pause();
    void togglePause();
    bool isPaused() const;
    // Whether the file last loaded started paused (the user paused while it
    // opened), as the engine set it when it announced the file: known
    // without asking libmpv, which is busy opening the file then.
    bool pausedAtLoad() const { return pausedAtLoad_; }
    void stop();
    void seek(double seconds, bool relative = false);
    double position() const;
    double duration() const;
    QString currentPath() const;
    void setVolume(int volume);
    int volume() const;
    void setMute(bool muted);
    void setSpeed(double speed);
    // The choice lasts for the file playing now; the next file picks its own.
    void setSubtitleTrack(int id);
    // Makes the next changes of the subtitle track (through "sid" or a "cycle
    // sub" command) apply to the current file only.
    void keepSubtitleChoiceForThisFile();
    QVariantList audioTracks() const;
    QVariantList subtitleTracks() const;
    // libmpv's "track-list" as last announced (tracksChanged follows each
    // change), so views need not ask a core that may be busy opening a file.
    const QVariantList &trackList() const { return announcedTracks_; }
    // The tracks of one type ("audio", "video", "sub") of a track list.
    static QVariantList tracksOfType(const QVariantList &trackList, const QString &type);
    // libmpv's reason for a failed file (an error code), in Korean words.
    static QString describeEndFileError(int error);

    // --- Generic access ----------------------------------------------------
    void setProperty(const QString &name, const QVariant &value);
    // Sends the command and returns at once, without a result.
    void command(const QStringList &args);
    // Runs the command and returns whether libmpv carried it out, for callers
    // whose next step depends on it (filter chains, track switches). Waits
    // for libmpv's core, usually well under a millisecond, a few while an
    // audio or video chain is rebuilt. False before initialisation and for
    // the commands command() refuses.
    bool commandChecked(const QStringList &args);
    // The same check without the wait: `done` gets libmpv's verdict on the
    // GUI thread when its reply comes (at once, false, before initialisation
    // and for refused commands; never when the handle goes first). For a
    // caller that changes something often, such as a dragged slider.
    void commandAsync(const QStringList &args, std::function<void(bool accepted)> done);
    // Adds a subtitle file to what plays: `args` is libmpv's "sub-add"
    // command (file, then optional flags, title and language). Every
    // subtitle the player hands libmpv comes this way (command() and
    // commandAsync() send "sub-add" here): SubtitleBounds checks the file
    // off the GUI thread, libmpv gets the file or its bounded copy, and a
    // refusal or a cut is told through errorOccurred. `done` (may be empty)
    // gets whether libmpv added it, on the GUI thread.
    void addSubtitle(const QStringList &args, std::function<void(bool added)> done = {});
    QVariant property(const QString &name) const;
    // Returns once libmpv has carried out the property writes asked for so
    // far (the engine's own reads do this first); for code that reads
    // libmpv directly through handle().
    void settleWrites() const
    {
        noteBlockingCall("settle");
        writes_.settle();
    }
    // The same read without the wait: `done` gets the value on the GUI
    // thread when libmpv answers, after the writes asked for before it (an
    // invalid value when libmpv has no such property, at once before
    // initialisation; never when the handle goes first). For a view that
    // reads while libmpv may be busy opening a file.
    void propertyAsync(const QString &name, std::function<void(const QVariant &value)> done);
    // propertyAsync() for several properties: `done` gets their values in
    // the order named once the last has come.
    void propertiesAsync(std::initializer_list<const char *> names,
                         std::function<void(const QVariantList &values)> done);

    // --- Announced values --------------------------------------------------
    // The value libmpv last announced for a property the engine observes
    // (see observedProperties), without asking libmpv. A read that asks
    // waits for libmpv's core, which can be busy for seconds (opening a
    // file, loading a large subtitle beside it), and the window would stand
    // still meanwhile; views and timers read these instead. Invalid before
    // the first announcement and while libmpv has no value. The engine's own
    // writes of these properties count at once, so a second key press while
    // libmpv's core is busy steps from the first one's value.
    QVariant announced(const char *name) const;
    double announcedPosition() const; // "time-pos"; 0 when unknown
    bool announcedPaused() const;     // "pause"; true when unknown
    int announcedVolume() const;      // "volume"; 100 when unknown
    bool announcedMuted() const;      // "mute"; false when unknown
    bool announcedIdle() const;       // "idle-active"; true when unknown
    double announcedSpeed() const;    // "speed"; 1 when unknown
    // "audio-out-params" as last announced (empty while no output is open).
    QVariantMap announcedAudioOutput() const { return announcedAudio_.output; }

    // The audio ("af") and video ("vf") filter chains, shared by their
    // writers segment by segment (see FilterChain). Owned by the engine.
    FilterChain *audioFilters() const { return audioFilters_; }
    FilterChain *videoFilters() const { return videoFilters_; }

    // --- Audio output policy ----------------------------------------------
    void applyAudioSessionPolicy(bool reloadOutput);
    void setAudioSessionMode(int mode, bool reloadOutput);
    int audioSessionMode() const { return audioSessionMode_; }
    void setAudioDevice(const QString &name);
    void setAudioExclusive(bool on);
    // Exclusive output as asked: a change held back while a file starts
    // counts already.
    bool audioExclusive() const;
    // The output device as asked, in the same way.
    QString audioDevice() const;
    // Whether the output really is exclusive: asked for, and on a device
    // this system can give to one program alone. What views claim
    // ("EXCLUSIVE", "BIT-PERFECT") follows this, not the wish.
    bool outputExclusive() const;
    void setPassthrough(bool on);
    void setPassthroughCodecs(const QStringList &codecs);
    void setAudioTrack(int id);
    // libmpv's output devices as last announced (asked only before the first
    // announcement, right after start).
    QVariantList audioDevices() const;
    bool isPassthroughCapableDevice() const;
    bool isMultichannelPcmSource() const;
    bool checkStereoFallback() const;
    // The channels the audio output was opened with; 0 while it is closed or
    // being opened again (nothing known yet).
    int outputChannelCount() const;
    bool passthroughEnabled() const { return passthroughEnabled_; }
    QString passthroughCodecs() const { return passthroughCodecs_; }

    // Pure helpers of the audio policy (values in, values out).
    static QString describeAudioOutput(mpv_handle *handle, int &channels, int &sampleRate);
    // The same from the map libmpv gives as "audio-out-params".
    static QString describeAudioOutput(const QVariantMap &outParams, int &channels, int &sampleRate);
    static QString describeOutputFormat(const QString &format, int channels);
    static int channelCountFromLayout(const QString &layout);
    static QString channelLayoutName(int channels);
    static bool descriptionLooksPassthroughCapable(const QString &description);

    // --- Render environment and profiles ----------------------------------
    RenderEnv detectRenderEnvironment();
    RenderEnv renderEnvironment() const { return renderEnv_; }
    RenderProfile renderProfile() const { return renderProfile_; }
    void applyRenderProfile(RenderProfile profile);
    // `handle` is the engine's own (its write is queued with the others).
    void chooseScaleForRatio(mpv_handle *handle, int videoWidth, int videoHeight, const RenderEnv &env);
    static QString scaleForRatio(int videoWidth, int videoHeight, const RenderEnv &env);
    // The per-codec decoder is chosen for each file before decoding starts
    // (see HwdecChooser); this applies the same rule at once.
    void applyHwdecForCodec(const QString &codec);
    static QString hwdecForCodec(const QString &codec, int gpuCode, int tier);
    // The decoder a file of this codec gets here, or empty to leave it alone.
    static QString hwdecTarget(const QString &codec, bool isLaptop, const RenderEnv &env);
    void setHwdec(const QString &value);
    void applyVideoSync(double fps);
    static QString chooseVideoSync(double fps, double refreshHz);
    void setMotionSmoothing(bool on);
    static QString gpuTierName(int tier);
    static void classifyGpu(const QString &renderer, const QString &vendor, RenderEnv &env);
    static void chooseRenderDefaults(RenderEnv &env);
    static ResolutionClass resolutionClassFor(int width, int height);
    static RenderEnv fallbackRenderEnv();
    bool isLaptop() const { return isLaptop_; }

    // --- Spectrum ----------------------------------------------------------
    void setSpectrumEnabled(bool enabled);

    void setTiming(const Timing &timing) { timing_ = timing; }
    Timing timing() const { return timing_; }

    // Runs on the fresh handle just before mpv_initialize; lets tests make
    // initialisation fail. Not used by the player.
    static void setPreInitializeHookForTesting(std::function<void(mpv_handle *)> hook);
    // Called with the property or command name at every call of the engine
    // that waits for libmpv's core (reads, checked commands, settling the
    // queued writes); lets tests show that a path never waits. Not used by
    // the player.
    static void setBlockingCallHookForTesting(std::function<void(const char *name)> hook);

Q_SIGNALS:
    void fileLoaded(const QString &path);
    void playbackStarted();
    void playbackPaused();
    void playbackStopped();
    void playbackEnded();
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void volumeChanged(int vol);
    void tracksChanged();
    void audioFormatChanged(const QString &codec, int channels, int sampleRate,
                            const QString &output);
    void videoInfoChanged(int width, int height, double fps, const QString &codec);
    void errorOccurred(const QString &message);
    void renderProfileChanged(RenderProfile profile);
    void spectrumReady(const QList<float> &bins);
    void renderQualityDegraded(const QString &reason);
    void renderQualityRestored();
    // A file could not be played (it ended with an error, or a share's file
    // could not be read to its end): its path as given to libmpv and the
    // reason in Korean. errorOccurred follows with the notice.
    void loadFailed(const QString &path, const QString &reason);
    // libmpv's "mute" property changed, whoever changed it.
    void muteChanged(bool muted);
    // libmpv's subtitle delay ("sub-delay", seconds) changed, whoever changed
    // it; it returns to 0 when the next file plays.
    void subDelayChanged(double seconds);
    // The list of audio output devices changed (a device arrived or went away).
    void audioDevicesChanged();

private Q_SLOTS:
    void onMpvEvents();
    void onSpectrumTick();

private:
    void check(int result) const;
    static void noteBlockingCall(const char *name);
    // The engine's writes of the announced values it keeps at once.
    void writePause(bool paused);
    // A write of an observed property, counted as announced at once.
    void countWritten(const char *name, const QVariant &value);
    void rememberAnnounced(const mpv_event_property &property);
    void setOption(const char *name, const QString &value);
    // Property writes go through writes_ (see QueuedPropertyWrites); the
    // engine's blocking calls settle it first.
    void setPropertyString(const char *name, const QString &value); // logs a refusal
    void setPropertyQuiet(const char *name, const QString &value);  // result ignored
    QString readString(const char *name, bool *ok = nullptr) const;
    // The names handed to libmpv, for reads of `property` when it holds names.
    const LongNames *namesFor(const char *property) const
    {
        return LongNames::holdsNames(property) ? &longNames_ : nullptr;
    }
    qint64 readInt64(const char *name, qint64 fallback, bool *ok = nullptr) const;
    double readDouble(const char *name, double fallback, bool *ok = nullptr) const;
    bool readFlag(const char *name, bool fallback, bool *ok = nullptr) const;

    void applyRenderEnvironment();
    void handleEvent(const mpv_event *event);
    void handleLogMessage(const mpv_event_log_message *message);
    QString loadedPath() const;
    QString entryFilename(qint64 entryId) const; // empty when the playlist has no such entry
    void handleFileLoaded();
    // What the start of a file, and the beginning of its playback, change;
    // also when the event that told it was lost (entry: libmpv's id of the
    // playlist entry; name: its file name when known).
    void noteFileStarted(qint64 entry, const QString &name);
    void notePlaybackRestart();
    // libmpv's event queue overflowed: the file and playback events lost
    // are made up from libmpv's properties.
    void recoverLostEvents();
    void catchUpWithLibmpv(int playingIndex);
    void noteLostEnd();
    // propertiesAsync() for names made at run time.
    void readTogether(const QStringList &names, std::function<void(const QVariantList &values)> done);
    void handleEndFileError(int error, qint64 entryId);
    // Tells the failure handleEndFileError noted, with its reason.
    void reportPendingFailure();
    bool reportLostStream(qint64 entryId);
    void restartPlaylistEntry(qint64 entryId);
    void handlePropertyChange(const mpv_event_property *property);
    void emitAudioFormat(bool substituteEmptyOutput);
    // The video parameters are read as one group, without waiting: the
    // request goes out at each change (one at a time) and the replies are
    // handled together.
    void requestVideoGroup();

    // The properties the engine observes, one row each: libmpv's name, the
    // format it reports the value in (an mpv_format) and the handler of its
    // changes. The one table drives both observing and dispatching.
    using PropertyHandler = void (MpvCore::*)(const mpv_event_property &);
    struct ObservedProperty
    {
        const char *name;
        int format;
        PropertyHandler handler;
    };
    static std::span<const ObservedProperty> observedProperties();
    void onTimePosChange(const mpv_event_property &property);
    void onDurationChange(const mpv_event_property &property);
    void onPauseChange(const mpv_event_property &property);
    void onVolumeChange(const mpv_event_property &property);
    void onMuteChange(const mpv_event_property &property);
    void onSubDelayChange(const mpv_event_property &property);
    void onTrackListChange(const mpv_event_property &property);
    void onAudioParamsChange(const mpv_event_property &property);
    void onVideoParamsChange(const mpv_event_property &property);
    void onAudioDeviceListChange(const mpv_event_property &property);
    void forcedRefresh();
    void stallWatchdog();
    // One look at a start that may have stalled: `done` gets whether it
    // stands still with a real device open, and the position.
    void requestStallLook(std::function<void(bool stalled, double position)> done);
    void recoverAudioOutput(bool fromWatchdog);
    // Output options (device, exclusive, pass-through) and output reloads
    // wait while a file is starting: libmpv 0.35 can hang when its output is
    // reopened before playback has begun.
    void writeOutputOption(const char *name, const QString &value);
    QString outputOption(const char *name) const;
    void requestOutputReload();
    void releaseHeldOutputChanges();

    static void wakeup(void *context);
    static void writeMpvLog(const QString &line);

    void startHwdecChooser();
    void reportHwdecChoice(const QString &codec, const QString &hwdec, bool written);

    mpv_handle *mpv_ = nullptr;
    // A drain of libmpv's events is posted to this thread and not begun yet:
    // libmpv calls wakeup() for every event it adds, and a drain per event
    // would fill the thread's queue with thousands while a long list is
    // appended, each turn of the event loop then working through all of them.
    std::atomic_bool drainPosted_{false};
    QueuedPropertyWrites writes_;
    HwdecChooser *hwdecChooser_ = nullptr; // while initialised
    WebHeaderGuard *headerGuard_ = nullptr; // while initialised
    LongNameShield *longNameShield_ = nullptr; // while initialised
    StartedEntries *startedEntries_ = nullptr; // while initialised
    SideCarSubtitles *sideCars_ = nullptr;      // while initialised
    void startSideCarSubtitles();
    OwnTextTracks *ownTracks_ = nullptr;        // while initialised
    // Whether a write of `value` to the subtitle track `property` may go
    // to libmpv now; one held or refused by ownTracks_ is answered here.
    bool subtitlePickGoesAhead(const char *property, const QVariant &value);
    void onSubtitleTrackChange(const mpv_event_property &prop);
    // commandAsync() without its checks.
    void sendCommandAsync(const QStringList &args, std::function<void(bool accepted)> done);
    FilterChain *audioFilters_ = nullptr;
    FilterChain *videoFilters_ = nullptr;
    PlaylistFeed feed_; // the appends to libmpv's playlist, a few at a time
    LongNames longNames_; // the long ones of the names in libmpv's playlist
    // Lets go of the long names: libmpv's playlist is replaced or emptied.
    void dropLongNames();
    bool longNamesLeft_ = false; // some were let go since the last file loaded
    // Commands that carry a long name (see LongNames) are converted and
    // handed to libmpv on this thread, one at a time in the order asked:
    // the conversion and libmpv's copies of a name of megabytes would hold
    // the GUI thread. What changes the playlist meanwhile goes the same way
    // (appends wait), so nothing overtakes them. `done` (may be empty) gets
    // whether libmpv took it, on the GUI thread.
    void handOff(const QStringList &args, std::function<void(bool accepted)> done);
    QThreadPool handOffs_;
    int handOffsInFlight_ = 0;
    // Counts libmpv's playlist replaced or emptied: a hand-off still waiting
    // then is void.
    std::shared_ptr<std::atomic<quint64>> playlist_ = std::make_shared<std::atomic<quint64>>(0);
    // Hands one append to libmpv with an awaited answer (see PlaylistFeed).
    PlaylistFeed::Sent sendAppend(const QStringList &args, std::function<void()> answered);
    bool initialized_ = false;
    bool shutDown_ = false;
    bool writesMpvLog_ = false; // libmpv's messages go to the libmpv debug log
    // Redacts and writes libmpv's log lines, one at a time in libmpv's
    // order: a line may be megabytes long (a crafted tag, an address), and
    // even cut short its redaction is no work for the GUI thread. The writer
    // is used on that thread only, and outlives it.
    std::unique_ptr<MpvLogWriter> logWriter_;
    QThreadPool logLines_;
    QTimer *logFlush_ = nullptr;
    void flushLogLines();
    bool isLaptop_ = false;
    bool passthroughEnabled_ = true;
    QString passthroughCodecs_ = QStringLiteral("ac3,eac3,dts,dts-hd,truehd");
    int audioSessionMode_ = SinglePreferred;
    RenderProfile renderProfile_ = Quality;
    RenderEnv renderEnv_;
    QTimer *spectrumTimer_ = nullptr;
    QList<float> spectrumBins_;
    QList<float> spectrumSmoothed_;
    float spectrumLevel_ = 0.0f;
    bool spectrumEnabled_ = false;
    double videoFps_ = 0.0;
    QString videoCodec_;
    qint64 startedEntryId_ = -1;     // playlist entry libmpv last started
    qint64 loadedEntryId_ = -1;      // the one whose load was announced, until it ends
    quint64 filesStarted_ = 0;       // files libmpv has started, counted
    quint64 subtitleChoiceKeptAt_ = 0; // filesStarted_ when "sid" was last made file-local
    // Its file name, asked for without waiting as it starts: by the time it
    // has loaded, libmpv is busy opening its decoders.
    QString startedEntryName_;
    bool audioRecoveryDone_ = false; // the driver recovery ran for this file
    LoadFailureReason loadFailure_;  // why the file now opening failed, as libmpv's log said
    struct PendingFailure
    {
        QString path;
        int error = 0;
        QString refused; // why the player refused to open it, when it did
    };
    std::optional<PendingFailure> pendingFailure_; // a failed file not yet told
    bool referencesRefused_ = false; // libmpv kept this file with headers from opening another address
    // The addresses of libmpv's playlist that go with headers (and so may
    // open no address they name), until the playlist is replaced.
    QSet<QString> credentialedEntries_;
    qint64 filterRetryEntry_ = -1;   // the entry last played again without its filters
    bool loadPending_ = false;              // a file is opening: loaded, started or failed next
    // A file was asked to replace what plays and libmpv has not started it:
    // the position and length it still reports are the file before's.
    bool replacing_ = false;
    bool restartedSinceStart_ = false;      // the current file's playback has begun (first restart seen)
    bool startPending_ = false;             // a file started and has neither begun nor ended
    QList<QPair<QByteArray, QString>> heldOutputWrites_; // in the order asked, one per option
    bool heldOutputReload_ = false;
    // Verdicts awaited for commandAsync(), by reply id (0 is the id of the
    // asynchronous commands whose answer nobody waits for).
    quint64 nextReplyId_ = 1;
    QHash<quint64, std::function<void(bool)>> pendingReplies_;
    QHash<quint64, std::function<void(const QVariant &)>> pendingReads_; // propertyAsync(), by the same ids
    void handleReadReply(const mpv_event *event);
    bool pauseRequestedDuringLoad_ = false; // the user paused while it opened
    bool pausedAtLoad_ = false;
    // The video parameters the per-file render choices were last made for:
    // libmpv announces them one property at a time, and the same parameters
    // need the choices (and libmpv's renderer the changes) only once.
    struct VideoParams
    {
        int width = 0;
        int height = 0;
        double fps = 0.0;
        QString codec;
        bool operator==(const VideoParams &) const = default;
    };
    VideoParams renderChoicesFor_;
    void handleVideoGroup(const VideoParams &params);
    bool videoGroupReading_ = false;   // a group's replies are on their way
    bool videoGroupChanged_ = false;   // and a change came after it was asked
    // The audio parameters as libmpv last announced them. Their handler
    // works from these instead of reading all of them back at each change:
    // a read waits for libmpv's core, which answers late while a file opens
    // (it is busy opening decoders and the audio output), and the window
    // would stand still meanwhile, the file's first picture held back too.
    struct AudioParams
    {
        QString codec;
        QString channels;
        qint64 sampleRate = 0;
        QVariantMap output; // "audio-out-params"
        QString driver;     // "current-ao"
    };
    AudioParams announcedAudio_;
    QVariantList announcedTracks_;
    QHash<QByteArray, QVariant> announcedValues_; // every observed property, by name
    QHash<QByteArray, QString> startOptions_;      // the options set before libmpv started
    bool deviceListSeen_ = false;
    QStringList audioDeviceNames_;
    Timing timing_;
};
