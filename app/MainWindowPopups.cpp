// The compact and mini players that stand in for the window in music mode, and
// the multi-view page that borrows the main video surface.
#include "app/MainWindow.h"

#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "music/MusicWidget.h"
#include "music/TrackInfo.h"
#include "player/CompactPlayerWidget.h"
#include "player/MiniPlayerWidget.h"
#include "player/MultiViewWidget.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Both pop-up players share their transport buttons' meaning.
template <typename Player>
void connectTransport(Player *player, MpvCore *core)
{
    QObject::connect(player, &Player::playPauseRequested, core, &MpvCore::togglePause);
    QObject::connect(player, &Player::prevRequested, core,
                     [core] { core->command({QStringLiteral("playlist-prev")}); });
    QObject::connect(player, &Player::nextRequested, core,
                     [core] { core->command({QStringLiteral("playlist-next")}); });
}

} // namespace

void MainWindow::toggleCompactPlayer()
{
    // The way back to the main window always works, even when the mode has
    // changed while the player stood in for it (a video opened from outside):
    // otherwise the main window could never be shown again.
    if (compactPlayer_ && compactPlayer_->isVisible()) {
        compactPlayer_->hide();
        show();
        activateWindow();
        return;
    }
    if (!musicMode_)
        return;
    MpvCore *core = engine();
    if (!compactPlayer_) {
        compactPlayer_ = new CompactPlayerWidget(nullptr);
        connectTransport(compactPlayer_, core);
        connect(compactPlayer_, &CompactPlayerWidget::seekRequested, core,
                [core](double pos) { core->seek(pos, false); });
        connect(compactPlayer_, &CompactPlayerWidget::volumeChanged, core, &MpvCore::setVolume);
        connect(compactPlayer_, &CompactPlayerWidget::trackSelected, core, [core](int index) {
            core->command({QStringLiteral("playlist-play-index"), QString::number(index)});
        });
        connect(compactPlayer_, &CompactPlayerWidget::expandRequested, this, &MainWindow::toggleCompactPlayer);
        connect(core, &MpvCore::positionChanged, compactPlayer_,
                [this](double seconds) { compactPlayer_->setPosition(seconds, duration_); });
        // The engine also announces a start after every seek, paused or not:
        // the button must show the engine's real state.
        connect(core, &MpvCore::playbackStarted, compactPlayer_,
                [this, core] { compactPlayer_->setPlaying(!core->isPaused()); });
        connect(core, &MpvCore::playbackPaused, compactPlayer_, [this] { compactPlayer_->setPlaying(false); });
    }
    if (musicView_) {
        const TrackInfo &track = musicView_->trackInfo();
        compactPlayer_->setTrackInfo(track.title, track.artist, track.album, track.cover, track.codec,
                                     track.bitDepth, track.sampleRate, track.channels, false);
        compactPlayer_->setPosition(core->position(), duration_);
        compactPlayer_->setPlaying(!core->isPaused());
        QStringList paths;
        const int count = core->property(QStringLiteral("playlist-count")).toInt();
        for (int i = 0; i < count; ++i)
            paths << core->property(QStringLiteral("playlist/%1/filename").arg(i)).toString();
        compactPlayer_->setPlaylist(paths, core->property(QStringLiteral("playlist-pos")).toInt());
    }
    hide();
    compactPlayer_->show();
    compactPlayer_->raise();
    compactPlayer_->activateWindow();
}

void MainWindow::updateMiniPlayerTrack()
{
    if (!miniPlayer_ || !musicView_)
        return;
    const TrackInfo &track = musicView_->trackInfo();
    miniPlayer_->setTrackInfo(track.title, track.artist, track.codec, track.cover);
}

void MainWindow::toggleMiniPlayer()
{
    // As for the compact player: the way back always works.
    if (miniPlayer_ && miniPlayer_->isVisible()) {
        miniPlayer_->hide();
        show();
        activateWindow();
        return;
    }
    if (!musicMode_)
        return;
    MpvCore *core = engine();
    if (!miniPlayer_) {
        miniPlayer_ = new MiniPlayerWidget(nullptr);
        connectTransport(miniPlayer_, core);
        connect(miniPlayer_, &MiniPlayerWidget::expandRequested, this, &MainWindow::toggleMiniPlayer);
        // The strip's slider seeks the engine, like every other position slider.
        connect(miniPlayer_, &MiniPlayerWidget::seekRequested, core, [core](double pos) { core->seek(pos, false); });
        connect(core, &MpvCore::positionChanged, miniPlayer_,
                [this](double seconds) { miniPlayer_->setPosition(seconds, duration_); });
        connect(core, &MpvCore::playbackStarted, miniPlayer_,
                [this, core] { miniPlayer_->setPlaying(!core->isPaused()); });
        connect(core, &MpvCore::playbackPaused, miniPlayer_, [this] { miniPlayer_->setPlaying(false); });
    }
    if (musicView_) {
        updateMiniPlayerTrack();
        miniPlayer_->setPosition(core->position(), duration_);
        miniPlayer_->setPlaying(!core->isPaused());
    }
    hide();
    miniPlayer_->show();
    miniPlayer_->raise();
}

void MainWindow::toggleMultiView(MultiViewLayout layout)
{
    if (layout == MultiViewSingle) {
        showSingleView();
        return;
    }
    if (!multiView_) {
        multiView_ = new MultiViewWidget(videoWidget_, videoStack_);
        videoStack_->addWidget(multiView_);
    } else if (!multiView_->mainSurface()) {
        multiView_->attachMainSurface(videoWidget_);
    }
    multiView_->setLayout(layout);
    videoStack_->setCurrentWidget(multiView_);
    showControlDeck();
}

void MainWindow::returnMainSurface()
{
    if (!multiView_)
        return;
    if (MpvWidget *surface = multiView_->releaseMainSurface())
        static_cast<QVBoxLayout *>(videoContainer_->layout())->addWidget(surface, 1);
}

void MainWindow::showSingleView()
{
    returnMainSurface(); // the main video goes back to its own page
    if (multiView_)
        multiView_->hide();
    videoStack_->setCurrentIndex(0);
}
