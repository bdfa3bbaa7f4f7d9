// The compact and mini players that stand in for the window in music mode, and
// the multi-view page that borrows the main video surface.
#include "app/MainWindow.h"

#include "app/TransportLink.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/MpvWidget.h"
#include "music/MusicWidget.h"
#include "music/TrackInfo.h"
#include "player/CompactPlayerWidget.h"
#include "player/MiniPlayerWidget.h"
#include "player/MultiViewWidget.h"

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Both pop-up players share their transport buttons' and position slider's
// meaning, and follow the engine's position and play state alike. `duration`
// is the window's record of the current file's length.
template <typename Player>
void connectPopupPlayer(Player *player, MainWindow *window, MpvCore *core, const double &duration)
{
    Transport::connectView(player, window, core,
                           {.playPause = &Player::playPauseRequested,
                            .previous = &Player::prevRequested,
                            .next = &Player::nextRequested,
                            .seek = &Player::seekRequested});
    QObject::connect(core, &MpvCore::positionChanged, player,
                     [player, &duration](double seconds) { player->setPosition(seconds, duration); });
    // The engine also announces a start after every seek, paused or not: the
    // button must show the engine's real state.
    QObject::connect(core, &MpvCore::playbackStarted, player,
                     [player, core] { player->setPlaying(!core->announcedPaused()); });
    QObject::connect(core, &MpvCore::playbackPaused, player, [player] { player->setPlaying(false); });
}

// Whether a file plays now, as libmpv announced it: after the end of the
// queue nothing is paused, and nothing plays either.
bool playsNow(const MpvCore *core)
{
    return !core->announcedPaused() && !core->announcedIdle();
}

} // namespace

bool MainWindow::returnFromPopup(QWidget *popup)
{
    if (!popup || !popup->isVisible())
        return false;
    popup->hide();
    show();
    activateWindow();
    return true;
}

void MainWindow::toggleCompactPlayer()
{
    // The way back to the main window always works, even when the mode has
    // changed while the player stood in for it (a video opened from outside):
    // otherwise the main window could never be shown again.
    if (returnFromPopup(compactPlayer_))
        return;
    if (!musicMode_)
        return;
    MpvCore *core = engine();
    if (!compactPlayer_) {
        compactPlayer_ = new CompactPlayerWidget(nullptr);
        connectPopupPlayer(compactPlayer_, this, core, duration_);
        // Shown from the engine from here on (onVolumeChanged).
        compactPlayer_->setVolume(core->announcedVolume());
        connect(compactPlayer_, &CompactPlayerWidget::volumeChanged, core, &MpvCore::setVolume);
        connect(compactPlayer_, &CompactPlayerWidget::trackSelected, core, [core](int index) {
            core->command({MpvCommand::PlaylistPlayIndex, QString::number(index)});
        });
        connect(compactPlayer_, &CompactPlayerWidget::expandRequested, this, &MainWindow::toggleCompactPlayer);
        connect(compactPlayer_, &CompactPlayerWidget::repeatToggled, this, &MainWindow::setRepeatOne);
        showRepeatMode();
    }
    if (musicView_) {
        updatePopupTracks();
        compactPlayer_->setPosition(core->announcedPosition(), duration_);
        compactPlayer_->setPlaying(playsNow(core));
        fillCompactPlaylist();
    }
    hide();
    compactPlayer_->show();
    compactPlayer_->raise();
    compactPlayer_->activateWindow();
}

void MainWindow::fillCompactPlaylist()
{
    MpvCore *core = engine();
    if (!compactPlayer_ || !core)
        return;
    // The list comes when libmpv answers: the player shows at once even
    // while libmpv's core is busy.
    QPointer<CompactPlayerWidget> player = compactPlayer_;
    core->propertyAsync(QString::fromLatin1(MpvProperty::Playlist), [player](const QVariant &list) {
        if (!player)
            return;
        QStringList paths;
        int current = -1;
        for (const QVariant &entry : list.toList()) {
            const QVariantMap map = entry.toMap();
            if (map.value(QStringLiteral("current")).toBool())
                current = int(paths.size());
            paths << map.value(QStringLiteral("filename")).toString();
        }
        player->setPlaylist(paths, current);
    });
}

void MainWindow::updatePopupTracks()
{
    if (!musicView_)
        return;
    const TrackInfo &track = musicView_->trackInfo();
    if (miniPlayer_)
        miniPlayer_->setTrackInfo(track.title, track.artist, track.codec, track.cover);
    if (compactPlayer_) {
        compactPlayer_->setTrackInfo(track.title, track.artist, track.album, track.cover, track.codec, track.bitDepth,
                                     track.sampleRate, track.channels, false);
        if (compactPlayer_->isVisible())
            fillCompactPlaylist(); // its list marks the entry now playing
    }
}

void MainWindow::toggleMiniPlayer()
{
    // As for the compact player: the way back always works.
    if (returnFromPopup(miniPlayer_))
        return;
    if (!musicMode_)
        return;
    MpvCore *core = engine();
    if (!miniPlayer_) {
        miniPlayer_ = new MiniPlayerWidget(nullptr);
        connectPopupPlayer(miniPlayer_, this, core, duration_);
        connect(miniPlayer_, &MiniPlayerWidget::expandRequested, this, &MainWindow::toggleMiniPlayer);
    }
    if (musicView_) {
        updatePopupTracks();
        miniPlayer_->setPosition(core->announcedPosition(), duration_);
        miniPlayer_->setPlaying(playsNow(core));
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
