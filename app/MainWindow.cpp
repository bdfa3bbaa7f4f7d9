// Construction of the main window: members, widget tree, connections and the
// deferred start-up steps.
#include "app/MainWindow.h"

#include "app/TransportLink.h"
#include "base/MakerService.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/HiFiEngine.h"
#include "engine/KeyBindings.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "engine/WheelGuard.h"
#include "kit/Theme.h"
#include "music/ArtworkFetcher.h"
#include "online/AdManager.h"
#include "online/SMTCManager.h"
#include "online/ScrobbleManager.h"
#include "online/UpdateChecker.h"
#include "platform/KeepAwake.h"
#include "platform/TaskbarProgress.h"
#include "player/CompactPlayerWidget.h"
#include "player/ControlBar.h"
#include "player/MiniPlayerWidget.h"
#include "player/OsdWidget.h"
#include "player/ShortcutOverlay.h"
#include "player/TitleBar.h"
#include "player/TrackSelector.h"
#include "web/SplashAdWidget.h"
#include "web/UpdateDialog.h"

#include <QApplication>
#include <QJsonObject>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>

// Forwards to the full constructor with default StartupTimings, so the deferred steps run at 500,
// 1000, 1200 and 5000 ms after construction and the splash ad is fetched at 5000 ms.
MainWindow::MainWindow(bool multiSession, QWidget *parent)
    : MainWindow(multiSession, StartupTimings{}, parent)
{
}

// The order matters: setupUi must run before setupConnections, which connects to videoWidget_, the
// engine, controlBar_ and titleBar_, all made in setupUi; the stored addresses are cleaned and
// secrets moved before the window state is restored and before any deferred step starts.
MainWindow::MainWindow(bool multiSession, const StartupTimings &startup, QWidget *parent)
    : QMainWindow(parent)
    , settings_(SettingsStores::player())
    , multiSession_(multiSession)
    , startupTimings_(startup)
{
    // Before any page is built: every slider, spin box and combo box of a
    // scrolling page, here or in the dialogs, takes the wheel only with focus.
    qApp->installEventFilter(new WheelGuard(this));
    setWindowTitle(QStringLiteral("푸레담솔"));
    setMinimumSize(640, 420);
    setAcceptDrops(true);
    // The window draws its own caption and borders (title bar, resize bands).
    setWindowFlag(Qt::FramelessWindowHint, true);

    // Made before setupConnections, which connects to the queue's repeatModeChanged.
    queue_ = new PlaybackQueue(this);
    keepAwake_ = new KeepAwake(this);
    taskbar_ = new TaskbarProgress(this);

    // The four recovery timers exist from the start, so the recovery steps can start or stop them
    // at any time without checking for null.
    audioRecoveryTimer_ = new QTimer(this);
    sleepStabilizeTimer_ = new QTimer(this);
    multichannelVerifyTimer_ = new QTimer(this);
    multichannelRetryTimer_ = new QTimer(this);
    // Single-shot: each start gives exactly one timeout, and starting one again while it runs
    // moves that timeout back instead of adding a second.
    for (QTimer *timer : {audioRecoveryTimer_, sleepStabilizeTimer_, multichannelVerifyTimer_,
                          multichannelRetryTimer_})
        timer->setSingleShot(true);
    // The object names let these timers be looked up with findChild.
    audioRecoveryTimer_->setObjectName(QStringLiteral("audioRecoveryTimer"));
    sleepStabilizeTimer_->setObjectName(QStringLiteral("sleepStabilizeTimer"));
    multichannelVerifyTimer_->setObjectName(QStringLiteral("multichannelVerifyTimer"));
    multichannelRetryTimer_->setObjectName(QStringLiteral("multichannelRetryTimer"));
    connect(audioRecoveryTimer_, &QTimer::timeout, this, &MainWindow::onAudioRecoveryTimeout);
    connect(sleepStabilizeTimer_, &QTimer::timeout, this, &MainWindow::onSleepStabilizeTimeout);
    connect(multichannelVerifyTimer_, &QTimer::timeout, this, &MainWindow::verifyMultichannelOutput);
    connect(multichannelRetryTimer_, &QTimer::timeout, this, &MainWindow::retryMultichannelEndpoint);

    // A flag left in the settings by an earlier run: when it is set, the multichannel recovery
    // that sleep interrupted is owed and is taken up again when the next file loads.
    sleepMultichannelRecoveryPending_ = SettingKeys::AudioSleepRecoveryPending.read(settings_);
    if (sleepMultichannelRecoveryPending_)
        qInfo() << "[MainWindow] 이전 절전 복귀의 멀티채널 복구를 다음 파일 로드 시 재개";

    // engine() is null until this call creates videoWidget_.
    setupUi();

    // The engine is not initialised yet: the mode takes effect when it is.
    if (multiSession_ && engine())
        engine()->setAudioSessionMode(MultiSharedPcm, false);

    // setupConnections is where the engine's signals are first connected, so every connection is
    // in place before onMpvInitialized can run.
    setupConnections();
    setupSystemEvents();
    cleanStoredAddresses(settings_);
    moveLeftoverSecrets();
    restoreWindowState();

    // Each delay is counted from construction, not from the first show; with the defaults the
    // remote control starts at 1000 ms and the update check at 5000 ms.
    QTimer::singleShot(startupTimings_.ytdlpManagerMs, this, &MainWindow::startYtdlpManager);
    QTimer::singleShot(startupTimings_.remoteServerMs, this, &MainWindow::startRemoteServer);
    QTimer::singleShot(startupTimings_.updateCheckMs, this, &MainWindow::startUpdateCheck);
}

// windowStateSaved_ tells whether the state was already written, so it is written once whether or
// not a close event came first.
MainWindow::~MainWindow()
{
    // The event loop can end without a close event; the state is kept then too.
    if (!windowStateSaved_)
        saveWindowState();
    // A resize cursor is set for the whole application: it must not outlive the window.
    setEdgeCursor(EdgeZone::None);
    // The compact and mini players are top-level windows without this window as parent, so Qt's
    // child deletion does not reach them and they are deleted here.
    delete compactPlayer_;
    delete miniPlayer_;
}

// Null before setupUi has made videoWidget_; afterwards it is the widget's core.
MpvCore *MainWindow::engine() const
{
    return videoWidget_ ? videoWidget_->core() : nullptr;
}

// Builds the tree mainSurface_ → modeStack_ (player page at index 0, streaming placeholder at
// index 1), with the player page holding videoStack_ (video container at index 0, music
// placeholder at index 1); the title bar and the overlay deck are children of mainSurface_ outside
// its layout and are placed by the positioning methods.
void MainWindow::setupUi()
{
    setFocusPolicy(Qt::StrongFocus);
    // This sets the whole application's style sheet, replacing any sheet set before, so it carries
    // only the tool-tip rule.
    qApp->setStyleSheet(QStringLiteral(
        "QToolTip { background:#111A1B; color:#F8FCFB; border:1px solid #66807B; border-radius:5px; "
        "padding:6px 9px; font-family:'Segoe UI','Malgun Gothic',sans-serif; font-size:12px; font-weight:600; }"));

    mainSurface_ = new QWidget(this);
    mainSurface_->setObjectName(QStringLiteral("mainSurface"));
    mainSurface_->setStyleSheet(
        QStringLiteral("QWidget#mainSurface { background: %1; color: %2; font-family: 'Segoe UI'; }")
            .arg(Theme::Base, Theme::Text));
    setCentralWidget(mainSurface_);
    surfaceLayout_ = new QVBoxLayout(mainSurface_);
    surfaceLayout_->setSpacing(0);

    titleBar_ = new TitleBar(mainSurface_);
    // The title bar is not in the layout; the top margin equal to its height keeps the mode stack
    // from lying under it.
    surfaceLayout_->setContentsMargins(0, titleBar_->height(), 0, 0);

    // A 48-pixel strip along the top, hidden outside fullscreen; mouse tracking makes it report
    // moves with no button held, and its events go to the window's eventFilter.
    fullscreenTopEdge_ = new QWidget(mainSurface_);
    fullscreenTopEdge_->setObjectName(QStringLiteral("fullscreenTopEdgeTrigger"));
    fullscreenTopEdge_->setFixedHeight(48);
    fullscreenTopEdge_->setMouseTracking(true);
    fullscreenTopEdge_->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    fullscreenTopEdge_->hide();
    fullscreenTopEdge_->installEventFilter(this);

    modeStack_ = new QStackedWidget(this);
    modeStack_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    playerPage_ = new QWidget(this);
    auto *playerLayout = new QVBoxLayout(playerPage_);
    playerLayout->setContentsMargins(0, 0, 0, 0);
    playerLayout->setSpacing(0);

    videoContainer_ = new QWidget(playerPage_);
    videoContainer_->setStyleSheet(QStringLiteral("background: #000000;"));
    videoContainer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *containerLayout = new QVBoxLayout(videoContainer_);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->setSpacing(0);

    videoWidget_ = new MpvWidget(videoContainer_);
    videoWidget_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    videoWidget_->setFocusPolicy(Qt::ClickFocus);
    containerLayout->addWidget(videoWidget_, 1);

    // A fixed 78-pixel deck holding the control bar; it is hidden until placed and shown by
    // placeOverlays.
    videoOverlayDeck_ = new QWidget(mainSurface_);
    videoOverlayDeck_->setObjectName(QStringLiteral("videoOverlayDeck"));
    videoOverlayDeck_->setAttribute(Qt::WA_StyledBackground, true);
    videoOverlayDeck_->setFixedHeight(78);
    videoOverlayDeck_->setStyleSheet(QStringLiteral(
        "QWidget#videoOverlayDeck { background:#171717; border:none; border-top:1px solid #303839; }"
        "QLabel { background:transparent; }"));
    auto *deckLayout = new QVBoxLayout(videoOverlayDeck_);
    deckLayout->setContentsMargins(0, 0, 0, 0);
    deckLayout->setSpacing(0);
    videoOverlayDeck_->hide();

    videoStack_ = new QStackedWidget(playerPage_);
    videoStack_->addWidget(videoContainer_);
    musicViewPlaceholder_ = new QWidget(playerPage_);
    videoStack_->addWidget(musicViewPlaceholder_);
    playerLayout->addWidget(videoStack_, 1);

    // engine() is not null here, since videoWidget_ was made above.
    hifiEngine_ = new HiFiEngine(engine(), this);

    modeStack_->addWidget(playerPage_);
    modeStack_->addWidget(new QWidget(this)); // replaced by the streaming browser on first use
    surfaceLayout_->addWidget(modeStack_, 1);

    // The track selector goes in at the front of the control bar, ahead of its own controls.
    trackSelector_ = new TrackSelector(videoOverlayDeck_);
    controlBar_ = new ControlBar(videoOverlayDeck_);
    controlBar_->setObjectName(QStringLiteral("videoOverlayTransport"));
    controlBar_->insertLeadingWidget(trackSelector_);
    connect(controlBar_, &ControlBar::queueRequested, this, &MainWindow::showOriginalsPage);
    connect(controlBar_, &ControlBar::settingsRequested, this, &MainWindow::onSettingsRequested);
    // The track lists' height is kept so that the safe insets, recomputed for the present
    // fullscreen state, leave room for them.
    connect(controlBar_, &ControlBar::trackSurfaceChanged, this, [this](int height) {
        trackSurfaceHeight_ = height;
        updateContentSafeInsets(fullscreen_);
    });
    deckLayout->addWidget(controlBar_);

    const auto placeOverlays = [this] {
        positionTitleBarOverlay();
        positionVideoOverlayDeck();
        showControlDeck();
    };
    // Placed once now, so the window's first show already gives the video
    // surface its final size: a surface resized after it is shown makes a new
    // framebuffer and the whole window is composed twice before the first
    // picture. Placed again once the window has its real size.
    placeOverlays();
    // The zero-delay call runs on the first turn of the event loop, once the window has its real
    // size.
    QTimer::singleShot(0, this, placeOverlays);

    keyBindings_ = new KeyBindings(this);
    // Both are children of the video widget, so they lie over the picture and move with it.
    shortcutOverlay_ = new ShortcutOverlay(videoWidget_);
    shortcutOverlay_->setKeyBindings(keyBindings_);
    shortcutOverlay_->hide();
    osd_ = new OsdWidget(videoWidget_);
    osd_->hide();

    adManager_ = new AdManager(this);
    splashAd_ = new SplashAdWidget(this);
    adManager_->setVersion(MakerService::AdVersion);
    // The splash ad is asked for only after splashAdMs (5000 ms by default); only a non-empty
    // answer for the "splash" slot is shown.
    QTimer::singleShot(startupTimings_.splashAdMs, this, [this] { adManager_->fetchAd(QStringLiteral("splash")); });
    connect(adManager_, &AdManager::adReady, this, [this](const QString &slot, const QJsonObject &ad) {
        if (!ad.isEmpty() && slot == QLatin1String("splash"))
            splashAd_->showAd(ad);
    });
    connect(splashAd_, &SplashAdWidget::clicked, adManager_, &AdManager::reportClick);
}

// Needs setupUi to have run: every object connected here is made there or in the constructor
// before it.
void MainWindow::setupConnections()
{
    videoWidget_->setMouseTracking(true);
    videoWidget_->installEventFilter(this);
    setMouseTracking(true);
    // An application-wide filter: the window's eventFilter sees events for every object, not only
    // its own children.
    qApp->installEventFilter(this);

    // Polls the pointer every 100 ms; it is only set up here and starts elsewhere.
    cursorPollTimer_ = new QTimer(this);
    cursorPollTimer_->setInterval(100);
    cursorPollTimer_->setTimerType(Qt::CoarseTimer);
    connect(cursorPollTimer_, &QTimer::timeout, this, &MainWindow::pollCursorForOverlays);

    // With Qt::SingleShotConnection the connection is broken after its first emission, so
    // onMpvInitialized runs at most once even if the widget signals again.
    connect(videoWidget_, &MpvWidget::mpvInitialized, this, &MainWindow::onMpvInitialized,
            Qt::SingleShotConnection);
    connect(queue_, &PlaybackQueue::repeatModeChanged, this, &MainWindow::onRepeatModeChanged);

    MpvCore *core = engine();
    connect(core, &MpvCore::fileLoaded, this, &MainWindow::onFileLoaded);
    connect(core, &MpvCore::playbackStarted, this, &MainWindow::onPlaybackStarted);
    connect(core, &MpvCore::playbackPaused, this, &MainWindow::onPlaybackPaused);
    connect(core, &MpvCore::playbackEnded, this, &MainWindow::onPlaybackEnded);
    connect(core, &MpvCore::playbackStopped, this, &MainWindow::onPlaybackStopped);
    connect(core, &MpvCore::positionChanged, this, &MainWindow::onPositionChanged);
    connect(core, &MpvCore::durationChanged, this, &MainWindow::onDurationChanged);
    connect(core, &MpvCore::volumeChanged, this, &MainWindow::onVolumeChanged);
    connect(core, &MpvCore::audioFormatChanged, this, &MainWindow::onAudioFormatChanged);
    connect(core, &MpvCore::videoInfoChanged, this, &MainWindow::onVideoInfoChanged);
    connect(core, &MpvCore::tracksChanged, this, &MainWindow::onTracksChanged);
    // Failures (a file that cannot be played, the exclusive-output fallback)
    // are told on the display; a failed file also clears what it left behind.
    connect(core, &MpvCore::loadFailed, this, &MainWindow::onLoadFailed);
    // Slots of one signal run in the order they were connected, so onLoadFailed has run before the
    // row is marked; false keeps the row from telling the failure a second time.
    connect(core, &MpvCore::loadFailed, this, [this](const QString &path, const QString &reason) {
        markRowUnavailable(rowForPath(path), reason, false); // the engine's notice tells it
    });
    connect(core, &MpvCore::errorOccurred, this, [this](const QString &message) {
        showOsdMessage(message, overlayTimings_.errorNoticeMs);
    });
    // Muting (key, button or menu) is told like a volume change; the first
    // report is the state at start-up, not a change.
    connect(core, &MpvCore::muteChanged, this, [this](bool muted) {
        // muteKnown_ starts false: the first report (say, unmuted at start) only records that the
        // state is known, and each later report shows the volume notice with the mute state.
        const bool known = muteKnown_;
        muteKnown_ = true;
        if (known && osd_)
            osd_->showVolume(engine()->announcedVolume(), muted);
    });

    // Made before connectScrobbler and Transport::connectView, which use them.
    smtc_ = new SMTCManager(this);
    scrobbler_ = new ScrobbleManager(this);
    artwork_ = new ArtworkFetcher(this);
    connectScrobbler(core);
    QTimer::singleShot(startupTimings_.mediaControlsMs, this, &MainWindow::attachMediaControls);
    Transport::connectView(smtc_, this, core,
                           {.play = &SMTCManager::playRequested,
                            .pause = &SMTCManager::pauseRequested,
                            .stop = &SMTCManager::stopRequested,
                            .previous = &SMTCManager::previousRequested,
                            .next = &SMTCManager::nextRequested});
    // smtc_ as the context object ends the connection if the media controls are destroyed.
    connect(core, &MpvCore::playbackStarted, smtc_, [this] { smtc_->setPlaying(true); });
    // A pause asked of an idle player (the desktop's own pause button) pauses nothing.
    connect(core, &MpvCore::playbackPaused, smtc_, [this, core] {
        if (!core->announcedIdle())
            smtc_->setPlaying(false);
    });
    // Stop and the end of the queue tell it through showStoppedControls.
    // A file that failed (or whose share went away midway) plays no more.
    connect(core, &MpvCore::loadFailed, smtc_, &SMTCManager::setStopped);
    // The timeline takes the length the window last recorded in duration_; onPositionChanged,
    // connected earlier to the same signal, runs before it.
    connect(core, &MpvCore::positionChanged, smtc_, [this](double seconds) {
        smtc_->updateTimeline(seconds, duration_);
    });
    connect(core, &MpvCore::renderQualityDegraded, this, [this](const QString &reason) {
        osd_->showMessage(QStringLiteral("⚠ 렌더링 자동 최적화: ") + reason, 4000);
    });
    connect(core, &MpvCore::renderQualityRestored, this, [this] {
        osd_->showMessage(QStringLiteral("✅ 렌더링 품질 복원됨"), 3000);
    });

    controlBar_->connectCore(core);
    trackSelector_->setCore(core);

    Transport::connectView(controlBar_, this, core,
                           {.playPause = &ControlBar::playPauseClicked,
                            .stop = &ControlBar::stopClicked,
                            .previous = &ControlBar::prevClicked,
                            .next = &ControlBar::nextClicked,
                            .seek = &ControlBar::seeked});
    // Volume and mute from the control bar go straight to the engine, without passing through the
    // window.
    connect(controlBar_, &ControlBar::volumeChanged, core, &MpvCore::setVolume);
    connect(controlBar_, &ControlBar::muteToggled, core, &MpvCore::setMute);

    connect(titleBar_, &TitleBar::minimizeClicked, this, &QWidget::showMinimized);
    // One button toggles between maximized and normal.
    connect(titleBar_, &TitleBar::maximizeClicked, this, [this] {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
    });
    connect(titleBar_, &TitleBar::fullscreenClicked, this, &MainWindow::toggleFullscreen);
    connect(titleBar_, &TitleBar::closeClicked, this, &QWidget::close);
    connect(titleBar_, &TitleBar::alwaysOnTopToggled, this, &MainWindow::setAlwaysOnTop);
    connect(titleBar_, &TitleBar::playerServiceClicked, this, &MainWindow::switchToPlayerMode);
    connect(titleBar_, &TitleBar::ottServiceClicked, this, &MainWindow::switchToOttMode);
    connect(titleBar_, &TitleBar::originalsServiceClicked, this, &MainWindow::showOriginalsPage);
    connect(titleBar_, &TitleBar::openFileClicked, this, &MainWindow::onOpenFile);
    connect(titleBar_, &TitleBar::toolsClicked, this, &MainWindow::showWindowContextMenu);
}

// Changing a window flag on a shown widget hides it, so show() brings the window back; the choice
// is then written to the settings.
void MainWindow::setAlwaysOnTop(bool pinned)
{
    setWindowFlag(Qt::WindowStaysOnTopHint, pinned);
    show();
    SettingKeys::WindowAlwaysOnTop.write(settings_, pinned);
}

// The checker is a child of the window and lives as long as it does; the update dialog runs
// modally and is deleted when closed through WA_DeleteOnClose.
void MainWindow::startUpdateCheck()
{
    auto *checker = new UpdateChecker(this);
    connect(checker, &UpdateChecker::updateAvailable, this,
            [this](const QString &version, const QString &notes, const QString &installerUrl,
                   const QStringList &partChecksums) {
                auto *dialog = new UpdateDialog(version, notes, installerUrl, this);
                // The installer's part checksums go to the dialog along with the version, notes
                // and installer address.
                dialog->setPartChecksums(partChecksums);
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                dialog->exec();
            });
    checker->checkForUpdates();
}
