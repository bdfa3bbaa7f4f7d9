// The window's faces: video, music, the streaming browser and the catalogue
// page, plus the pages built the first time they are needed.
#include "app/MainWindow.h"

#include "app/TransportLink.h"
#include "base/FileNames.h"
#include "base/Redaction.h"
#include "engine/HiFiEngine.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/MpvWidget.h"
#include "kit/SeenGate.h"
#include "music/MusicWidget.h"
#include "music/OriginalsWidget.h"
#include "music/PlaylistPanel.h"
#include "online/AdManager.h"
#include "platform/SmbStreams.h"
#include "player/CompactPlayerWidget.h"
#include "player/ControlBar.h"
#include "player/MiniPlayerWidget.h"
#include "player/OsdWidget.h"
#include "player/TitleBar.h"
#include "tools/ProFeaturesWidget.h"
#include "web/OttWidget.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

void MainWindow::restoreOverlays()
{
    if (fullscreen_ && playing_ && !musicMode_)
        return;
    showTitleBarOverlay();
    if (!musicMode_)
        showControlDeck();
}

void MainWindow::switchToMusicMode()
{
    ensureMusicWidget();
    ottMode_ = false;
    musicMode_ = true;
    showMainPage();
    videoWidget_->setRenderActive(false);
    titleBar_->setActiveService(0);

    videoStack_->setCurrentWidget(musicView_);
    hideControlDeck();
    titleBar_->show();
    overlaysShown_ = true;
    if (cursor().shape() == Qt::BlankCursor)
        unsetCursor();
    musicView_->unsetCursor();

    MpvCore *core = engine();
    HiFiEngine::setGapless(core);
    musicView_->setModeActive(playing_);
    core->setSpectrumEnabled(playing_ && SeenGate::canBeSeen(musicView_));
    connect(core, &MpvCore::spectrumReady, musicView_, &MusicWidget::setSpectrum, Qt::UniqueConnection);
}

void MainWindow::switchToVideoMode()
{
    ottMode_ = false;
    musicMode_ = false;
    showMainPage();
    titleBar_->setActiveService(0);
    returnMainSurface(); // multi-view ends: the video surface comes home
    videoStack_->setCurrentIndex(0);
    // A video must not play behind a hidden window: a pop-up player that stood
    // in for the window gives way to it.
    const bool popupShown = (compactPlayer_ && compactPlayer_->isVisible()) || (miniPlayer_ && miniPlayer_->isVisible());
    if (popupShown) {
        if (compactPlayer_)
            compactPlayer_->hide();
        if (miniPlayer_)
            miniPlayer_->hide();
        show();
        activateWindow();
    }
    videoWidget_->setRenderActive(true);
    setVideoOverlayVisible(!fullscreen_);
    updateVideoShelf();
    MpvCore *core = engine();
    core->setSpectrumEnabled(false);
    if (musicView_) {
        musicView_->setModeActive(false);
        disconnect(core, &MpvCore::spectrumReady, musicView_, &MusicWidget::setSpectrum);
    }
}

// A file opened while the streaming page shows (from the page itself, or
// handed over by a second start) plays in view, not behind the browser
// while the title bar names the player.
void MainWindow::showMainPage()
{
    if (modeStack_->currentIndex() == 0)
        return;
    modeStack_->setCurrentIndex(0);
    showTitleBarOverlay();
}

void MainWindow::leaveMusicMode()
{
    if (!musicMode_)
        return;
    musicMode_ = false;
    if (musicView_)
        musicView_->setModeActive(false);
    engine()->setSpectrumEnabled(false);
}

void MainWindow::switchToPlayerMode()
{
    ottMode_ = false;
    modeStack_->setCurrentIndex(0);
    if (!currentFile_.isEmpty() && (HiFiEngine::isAudioFile(currentFile_) || isMusicEntry(queueEntryFor(currentFile_))))
        switchToMusicMode();
    else
        switchToVideoMode();
    restoreOverlays();
    titleBar_->setActiveService(0);
    // The streaming page's titles gave way to the file that still plays.
    updateWindowTitle(currentName_);
}

void MainWindow::switchToOttMode()
{
    ottMode_ = true;
    leaveMusicMode();
    if (!ottPage_) {
        ottPage_ = new OttWidget(this);
        QWidget *placeholder = modeStack_->widget(1);
        modeStack_->removeWidget(placeholder);
        placeholder->deleteLater();
        modeStack_->insertWidget(1, ottPage_);
        connect(ottPage_, &OttWidget::titleChanged, this, [this](const QString &title) {
            if (ottMode_)
                updateWindowTitle(title);
        });
        connect(ottPage_, &OttWidget::returnToPlayerRequested, this, &MainWindow::switchToPlayerMode);
    }
    modeStack_->setCurrentIndex(1);
    videoWidget_->setRenderActive(false);
    // The page gets the whole window below the title bar: the player's
    // transport deck and tool panel would leave the browser half of it.
    hideToolPanel();
    hideControlDeck();
    showTitleBarOverlay();
    if (adManager_)
        adManager_->fetchAd(QStringLiteral("ott"));
    titleBar_->setActiveService(1);
    setWindowTitle(QStringLiteral("푸레담솔 OTT"));
}

void MainWindow::showOriginalsPage()
{
    ensureOriginalsPage();
    if (videoStack_->currentWidget() != originalsPage_)
        indexBeforeOriginals_ = videoStack_->currentIndex();
    ottMode_ = false;
    leaveMusicMode();
    modeStack_->setCurrentIndex(0);
    hideToolPanel();
    videoStack_->setCurrentWidget(originalsPage_);
    videoWidget_->setRenderActive(false);
    showControlDeck();
    originalsWidget_->setNowPlaying(currentFile_);
    restoreOverlays();
    titleBar_->setActiveService(2);
    setWindowTitle(QStringLiteral("푸레담솔 오리지널"));
}

// --- Pages built on first use -------------------------------------------------

bool MainWindow::isCatalogueEntry(const PlaybackQueue::Entry &entry)
{
    // The catalogue page marks its songs "originals"; "original" is the older spelling.
    return entry.source == QLatin1String("originals") || entry.source == QLatin1String("original");
}

bool MainWindow::isMusicEntry(const PlaybackQueue::Entry &entry)
{
    return isCatalogueEntry(entry) || HiFiEngine::isAudioFile(entry.url);
}

void MainWindow::ensureMusicWidget()
{
    if (musicView_)
        return;
    MpvCore *core = engine();
    musicView_ = new MusicWidget(core, playerPage_);
    int index = videoStack_->indexOf(musicViewPlaceholder_);
    if (index < 0)
        index = 1;
    videoStack_->insertWidget(index, musicView_);
    if (musicViewPlaceholder_) {
        videoStack_->removeWidget(musicViewPlaceholder_);
        musicViewPlaceholder_->deleteLater();
        musicViewPlaceholder_ = nullptr;
    }

    connect(musicView_, &MusicWidget::seekRequested, this, &MainWindow::onMusicSeekRequested);
    connect(musicView_, &MusicWidget::volumeChanged, this, &MainWindow::onMusicVolumeChanged);
    // Seek and volume go through the window's own slots, as for the view's other signals.
    Transport::connectView(musicView_, this, core,
                           {.playPause = &MusicWidget::playPauseRequested,
                            .previous = &MusicWidget::prevRequested,
                            .next = &MusicWidget::nextRequested});
    connect(musicView_, &MusicWidget::eqRequested, this, &MainWindow::onSettingsRequested);
    connect(musicView_, &MusicWidget::settingsRequested, this, &MainWindow::onSettingsRequested);
    connect(musicView_, &MusicWidget::miniModeRequested, this, &MainWindow::toggleMiniPlayer);
    connect(musicView_, &MusicWidget::compactModeRequested, this, &MainWindow::toggleCompactPlayer);
    connect(musicView_, &MusicWidget::shuffleToggled, this, &MainWindow::setShuffle);
    connect(musicView_, &MusicWidget::repeatToggled, this, &MainWindow::setRepeatOne);
    musicView_->setRepeatMode(queue_->repeatMode());
    connect(core, &MpvCore::positionChanged, musicView_, [this](double seconds) {
        musicView_->setPosition(seconds, duration_);
    });
    connect(core, &MpvCore::playbackStarted, musicView_, [this] { musicView_->setPlaying(true); });
    connect(core, &MpvCore::playbackPaused, musicView_, [this] { musicView_->setPlaying(false); });
    connect(core, &MpvCore::audioFormatChanged, musicView_, [this, core] {
        if (!musicMode_)
            return;
        // As libmpv announced it: asking would wait while its core is busy.
        const QVariantMap output = core->announcedAudioOutput();
        const int rate = output.value(QString::fromLatin1(MpvProperty::AudioParamKey::SampleRate)).toInt();
        const QString format = output.value(QString::fromLatin1(MpvProperty::AudioParamKey::Format)).toString();
        const bool exclusive = core->outputExclusive();
        if (rate > 0)
            musicView_->setAudioOutputInfo(rate, format, exclusive);
    });
    connect(musicView_->playlistPanel(), &PlaylistPanel::trackSelected, this, &MainWindow::playQueueRow);
    connect(musicView_, &MusicWidget::addToPlaylistRequested, this, &MainWindow::appendToQueue);
    musicView_->setVolume(core->announcedVolume());
    refreshMusicPlaylist();
    // Its style sheets are worked out now, while it is hidden, not when it is
    // first shown.
    musicView_->ensurePolished();
    // The engine's spectrum feeds only a view someone can see: a minimised
    // window, or one a pop-up player stands in for, asks for none.
    auto *sight = new SeenGate(musicView_, {});
    sight->onSeenChanged(
        [this](bool seen) {
            if (musicMode_)
                engine()->setSpectrumEnabled(seen && playing_);
        },
        this);
}

void MainWindow::ensureOriginalsPage()
{
    if (originalsPage_)
        return;
    originalsPage_ = new QWidget(videoStack_);
    originalsPage_->setObjectName(QStringLiteral("originalsPage"));
    originalsPage_->setStyleSheet(QStringLiteral("QWidget#originalsPage { background:#0A1011; }"));
    auto *layout = new QVBoxLayout(originalsPage_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    originalsWidget_ = new OriginalsWidget(originalsPage_);
    layout->addWidget(originalsWidget_, 1);
    videoStack_->addWidget(originalsPage_);

    connect(originalsWidget_, &OriginalsWidget::queueRequested, this, &MainWindow::playQueue);
    connect(originalsWidget_, &OriginalsWidget::savePlaylistRequested, this, &MainWindow::savePlaylistAs);
    connect(originalsWidget_, &OriginalsWidget::loadSavedPlaylistRequested, this, [this](const QString &name) {
        const QList<PlaybackQueue::Entry> entries = PlaybackQueue::loadSavedPlaylist(name);
        if (!entries.isEmpty())
            playQueue(entries, 0);
    });
    connect(originalsWidget_, &OriginalsWidget::deleteSavedPlaylistRequested, this, [this](const QString &name) {
        if (!PlaybackQueue::removeSavedPlaylist(name))
            return;
        originalsWidget_->setSavedPlaylists(PlaybackQueue::savedPlaylistNames());
        if (osd_)
            osd_->showMessage(QStringLiteral("재생목록 삭제: %1").arg(name), 1600);
    });
    connect(originalsWidget_, &OriginalsWidget::repeatModeRequested, queue_, &PlaybackQueue::setRepeatMode);

    originalsWidget_->setSavedPlaylists(PlaybackQueue::savedPlaylistNames());
    originalsWidget_->setRepeatMode(queue_->repeatMode());
    originalsWidget_->setNowPlaying(currentFile_);
}

void MainWindow::ensureOriginalsQueueOverlay()
{
    if (originalsQueueOverlay_ || !videoContainer_)
        return;
    auto *overlay = new QWidget(videoContainer_);
    overlay->setObjectName(QStringLiteral("originalsQueueOverlay"));
    overlay->setAttribute(Qt::WA_StyledBackground, true);
    overlay->setFixedWidth(460);
    overlay->setStyleSheet(QStringLiteral(
        "QWidget#originalsQueueOverlay { background: rgba(11, 16, 17, 228); border: none; border-radius: 12px; }"
        "QLabel#originalsQueueKicker { color: #00D4B4; font-size: 10px; font-weight: 800; letter-spacing: 1px; "
        "background: transparent; }"
        "QLabel#originalsQueueNow { color: #F2F7F6; font-size: 13px; font-weight: 700; background: transparent; }"
        "QLabel#originalsQueueNext { color: #A3B1B0; font-size: 10px; background: transparent; }"
        "QLabel#originalsQueueCount { color: #86A7A4; font-size: 10px; background: #152523; border-radius: 9px; "
        "padding: 3px 7px; }"
        "QPushButton#originalsQueueBack { background: transparent; color: #B9D8D5; border: 1px solid #2A4A49; "
        "border-radius: 7px; padding: 5px 9px; font-size: 10px; font-weight: 700; }"
        "QPushButton#originalsQueueBack:hover { background: #00D4B4; color: #06201C; border-color: #00D4B4; }"));
    auto *row = new QHBoxLayout(overlay);
    row->setContentsMargins(13, 10, 11, 10);
    row->setSpacing(10);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto makeLabel = [overlay](const char *name, const QString &text) {
        auto *label = new QLabel(text, overlay);
        label->setObjectName(QLatin1String(name));
        label->setWordWrap(false);
        return label;
    };
    column->addWidget(makeLabel("originalsQueueKicker", QStringLiteral("QUENLARK ORIGINALS  ·  YOUTUBE 연속 재생")));
    column->addWidget(makeLabel("originalsQueueNow", QString()));
    column->addWidget(makeLabel("originalsQueueNext", QString()));
    row->addLayout(column, 1);
    row->addWidget(makeLabel("originalsQueueCount", QString()));
    auto *back = new QPushButton(QStringLiteral("플레이어"), overlay);
    back->setObjectName(QStringLiteral("originalsQueueBack"));
    back->setFocusPolicy(Qt::NoFocus);
    back->setCursor(Qt::PointingHandCursor);
    back->setToolTip(QStringLiteral("일반 플레이어 화면으로 돌아가기"));
    connect(back, &QPushButton::clicked, this, &MainWindow::switchToPlayerMode);
    row->addWidget(back);
    overlay->move(18, 16);
    overlay->hide();
    originalsQueueOverlay_ = overlay;
}

void MainWindow::updateOriginalsQueueOverlay()
{
    if (originalsQueueOverlay_)
        originalsQueueOverlay_->hide();
    updateVideoShelf();
}

void MainWindow::ensureProFeaturesPanel()
{
    if (toolPanel_)
        return;
    // Made where the layout keeps it: moved there afterwards, the panel and
    // all its style-sheeted controls were styled once more.
    toolPanel_ = new ProFeaturesWidget(surfaceLayout_ ? surfaceLayout_->parentWidget() : this);
    toolPanel_->hide();
    if (surfaceLayout_)
        surfaceLayout_->addWidget(toolPanel_, 0);
    toolPanel_->setCore(engine());
    connect(toolPanel_, &ProFeaturesWidget::closeRequested, this, &MainWindow::toggleProFeatures);
    connect(toolPanel_, &ProFeaturesWidget::screenshotRequested, this, &MainWindow::takeScreenshotWithNotice);
}

void MainWindow::hideToolPanel()
{
    if (toolPanel_ && !toolPanel_->isHidden()) {
        toolPanel_->hide();
        proFeaturesShown_ = false;
    }
}

void MainWindow::updateVideoShelf()
{
    if (!controlBar_ || !queue_)
        return;
    const PlaybackQueue::Entry current = queue_->currentEntry();
    const QList<PlaybackQueue::Entry> entries = queue_->entries();
    // Neither a title made from an address nor the address itself shows
    // its user or token.
    const auto displayName = [](const PlaybackQueue::Entry &entry) {
        const QString title = entry.title.trimmed();
        return redactAddressesInText(
            title.isEmpty() ? QFileInfo(FileNames::shownName(entry.url)).completeBaseName() : title);
    };
    // A file from a playlist file (M3U) is named itself, not by the list's
    // name; what follows it inside the list is libmpv's to know.
    const bool listEntry = !playingListEntry_.isEmpty();
    const QString title = listEntry ? QFileInfo(playingListEntry_).completeBaseName() : displayName(current);
    QString label;
    if (current.source == QLatin1String("youtube"))
        label = QStringLiteral("ORIGINALS · YOUTUBE 연속 재생");
    else if (isCatalogueEntry(current))
        label = QStringLiteral("QUENLARK ORIGINALS");
    else
        label = QStringLiteral("로컬 미디어");
    // What libmpv plays next: the row after the one that plays, as the
    // rows stand (shuffled, they follow libmpv's order); the queue's next
    // entry while it has no rows.
    std::optional<PlaybackQueue::Entry> next;
    const int i = queue_->currentIndex();
    if (!rows_.isEmpty() && playingRow_ >= 0) {
        for (int r = playingRow_ + 1; r < rows_.size() && !next; ++r) {
            if (rows_.at(r).playable())
                next = PlaybackQueue::Entry{.url = rows_.at(r).url, .title = rows_.at(r).title, .artist = {}, .artworkUrl = {}, .source = {}};
        }
    } else if (i >= 0 && i + 1 < entries.size()) {
        next = entries.at(i + 1);
    }
    QString upNext;
    if (!listEntry && next && !displayName(*next).isEmpty())
        upNext = QStringLiteral("다음: %1").arg(displayName(*next));
    controlBar_->setMediaTitle(label, title, upNext);
}
