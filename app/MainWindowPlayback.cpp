// The engine's playback events turned into updates of every view, the window
// title, history, statistics, taskbar progress and the keep-awake request.
#include "app/MainWindow.h"
#include "engine/FileNames.h"

#include "engine/CoverArtReader.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/MpvWidget.h"
#include "music/MusicWidget.h"
#include "music/OriginalsWidget.h"
#include "music/ScrobbleManager.h"
#include "music/TrackInfo.h"
#include "online/SMTCManager.h"
#include "online/SubtitleSearchDialog.h"
#include "platform/KeepAwake.h"
#include "platform/TaskbarProgress.h"
#include "player/ControlBar.h"
#include "player/OsdWidget.h"
#include "player/TitleBar.h"
#include "player/TrackSelector.h"
#include "settings/SettingsDialog.h"
#include "tools/ChapterWidget.h"
#include "tools/ProFeaturesWidget.h"
#include "tools/WhisperWidget.h"

#include <QCursor>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

bool isWebAddress(const QString &path)
{
    return path.startsWith(QLatin1String("http"));
}

} // namespace

int MainWindow::bitDepthFromFormat(const QString &format)
{
    if (format.contains(QLatin1String("16")))
        return 16;
    if (format.contains(QLatin1String("24")))
        return 24;
    if (format.contains(QLatin1String("32")))
        return 32;
    if (format.contains(QLatin1String("float")))
        return 32;
    return 16;
}

// Reads a side-car cover image, scaled while reading so a huge picture never
// decodes at full size. Null when the file is missing, empty, too big or broken.
QImage MainWindow::readFolderCover(const QString &path)
{
    constexpr qint64 kMaxBytes = 12582912; // 12 MiB
    const QFileInfo info(path);
    if (!info.exists() || info.size() <= 0 || info.size() > kMaxBytes)
        return {};
    QImageReader reader(info.absoluteFilePath());
    reader.setAutoDetectImageFormat(true);
    reader.setAutoTransform(true);
    return CoverArtReader::readCapped(reader);
}

// The first usable cover beside the file; names match in any letter case,
// since Linux file systems tell "Cover.JPG" from "cover.jpg".
QImage MainWindow::findFolderCover(const QString &mediaPath)
{
    static const QStringList names{QStringLiteral("cover.jpg"), QStringLiteral("cover.png"),
                                   QStringLiteral("folder.jpg"), QStringLiteral("albumart.jpg"),
                                   QStringLiteral("front.jpg")};
    const QDir dir = QFileInfo(mediaPath).absoluteDir();
    const QStringList present = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString &wanted : names) {
        for (const QString &file : present) {
            if (file.compare(wanted, Qt::CaseInsensitive) != 0)
                continue;
            const QImage image = readFolderCover(dir.filePath(file));
            if (!image.isNull())
                return image;
        }
    }
    return {};
}

void MainWindow::onFileLoaded(const QString &path)
{
    if (!currentFile_.isEmpty() && currentFile_ != path)
        saveResumePosition();
    currentFile_ = path;
    followPlayingEntry(path);
    updateOriginalsQueueOverlay();
    position_ = 0.0;
    updateWindowTitle(FileNames::shownName(path));
    if (!isWebAddress(path))
        addRecentFile(path);
    if (!droppedSubtitles_.isEmpty() && droppedSubtitlesToken_ == playRequestToken_) {
        addSubtitles(droppedSubtitles_);
        droppedSubtitles_.clear();
    }
    if (restartToken_ != 0 && restartToken_ == playRequestToken_) {
        // A restart asked for its own position: no remembered one applies.
        restartToken_ = 0;
        if (restartStart_ > 0.0)
            engine()->seek(restartStart_, false);
    } else {
        restoreResumePosition(path);
    }
    if (!isWebAddress(path))
        countPlay(path);
    if (originalsWidget_)
        originalsWidget_->setNowPlaying(path);
    if (smtc_ && smtcReady_)
        QTimer::singleShot(playbackTimings_.mediaTitleMs, this, [this, path] { updateMediaTitle(path); });
    // A pause asked for while the file opened holds: the controls show it.
    // (Not read back from libmpv: it is busy opening the file now.)
    const bool playing = !engine()->pausedAtLoad();
    if (musicMode_) {
        QTimer::singleShot(playbackTimings_.musicInfoMs, this, [this, path] { updateMusicInfo(path); });
        if (musicView_)
            musicView_->setPlaying(playing);
    } else {
        controlBar_->setPlaying(playing);
        videoWidget_->setPlaceholderVisible(false); // a failed entry before this one showed it
    }
    if (whisperPage_)
        whisperPage_->setCurrentFile(path);
    if (chapterWidget_) {
        chapterWidget_->setDuration(duration_);
        chapterWidget_->loadChapters();
        chapterWidget_->generateThumbnails(path); // the page keeps the loaded path
    }
    QTimer::singleShot(playbackTimings_.chaptersMs, this, &MainWindow::updateChapters);
    if (sleepMultichannelRecoveryPending_ && !sleepMultichannelRecoveryActive_) {
        QTimer::singleShot(recoveryTimings_.pendingResumeMs, this, [this, path] {
            if (path == currentFile_ && sleepMultichannelRecoveryPending_)
                scheduleSleepMultichannelRecovery();
        });
    }
}

// The queue follows the file libmpv plays; an entry of a playlist file (M3U)
// plays under the list's own queue entry and is remembered by itself.
void MainWindow::followPlayingEntry(const QString &path)
{
    queue_->setCurrentByUrl(path);
    playingListEntry_ = queue_->urls().contains(path) ? QString() : path;
}

void MainWindow::onPlaybackStarted()
{
    updateWaitingMusicInfo();
    MpvCore *core = engine();
    if (!musicMode_) {
        controlBar_->setPlaying(true);
    } else if (musicView_) {
        musicView_->setModeActive(true);
        core->setSpectrumEnabled(true);
    }
    if (!overlayHideTimer_) {
        overlayHideTimer_ = new QTimer(this);
        overlayHideTimer_->setSingleShot(true);
        overlayHideTimer_->setObjectName(QStringLiteral("overlayHideTimer"));
        connect(overlayHideTimer_, &QTimer::timeout, this, &MainWindow::hideOverlays);
    }
    playing_ = true;
    if (fullscreen_) {
        if (musicMode_) {
            showTitleBarOverlay();
        } else {
            titleBar_->hide();
            hideControlDeck();
            updateContentSafeInsets(true);
            pointerInTopBand_ = false;
            pointerInBottomBand_ = false;
            overlaysShown_ = false;
            QTimer::singleShot(0, this, [this] {
                updateOverlayHover(QCursor::pos());
                if (!overlaysShown_ && overlayHideTimer_)
                    overlayHideTimer_->start(overlayTimings_.overlayHideMs);
                startCursorHideTimer();
            });
        }
    } else {
        titleBar_->show();
        if (!musicMode_)
            showControlDeck();
    }
    keepAwake_->setPlaying(true);
}

void MainWindow::onPlaybackPaused()
{
    playing_ = false;
    if (musicMode_ && musicView_) {
        musicView_->setModeActive(false);
        engine()->setSpectrumEnabled(false);
    }
    controlBar_->setPlaying(false);
    if (overlayHideTimer_)
        overlayHideTimer_->stop();
    restoreCursor();
    titleBar_->show();
    if (!musicMode_)
        showControlDeck();
    updateTaskbarProgress(position_, duration_, true, false);
    keepAwake_->setPlaying(false);
}

void MainWindow::onPlaybackEnded()
{
    if (musicMode_ && musicView_) {
        musicView_->setModeActive(false);
        engine()->setSpectrumEnabled(false);
    }
    if (!queue_->entries().isEmpty()) {
        // With more entries libmpv is usually already starting the next one:
        // only a player that went idle has really reached the end. A play
        // request made meanwhile has already named its own file as current;
        // that file must keep its resume position and its playing state.
        const QString ended = currentFile_;
        QTimer::singleShot(playbackTimings_.endCheckMs, this, [this, ended] {
            if (ended != currentFile_)
                return;
            MpvCore *core = engine();
            if (core && core->isIdle())
                handlePlaybackEnd();
        });
        return;
    }
    handlePlaybackEnd();
}

void MainWindow::handlePlaybackEnd()
{
    playing_ = false;
    removeResumeEntry(currentFile_);
    showStoppedControls();
    keepAwake_->setPlaying(false);
}

// Nothing plays any more: the controls stay in view and every view shows the
// stopped state.
void MainWindow::showStoppedControls()
{
    if (overlayHideTimer_)
        overlayHideTimer_->stop();
    titleBar_->show();
    if (musicMode_) {
        if (musicView_)
            musicView_->setPlaying(false);
    } else {
        showControlDeck();
        controlBar_->setPlaying(false);
        videoWidget_->setPlaceholderVisible(true);
    }
}

void MainWindow::onPlaybackStopped()
{
    playing_ = false;
    if (musicMode_ && musicView_) {
        musicView_->setModeActive(false);
        engine()->setSpectrumEnabled(false);
    }
    showStoppedControls();
    updateWindowTitle(QString());
    lastTaskbarUpdateMs_ = taskbarNow(true);
    taskbar_->setState(TaskbarProgress::NoProgress);
    keepAwake_->setPlaying(false);
}

void MainWindow::onPositionChanged(double seconds)
{
    controlBar_->setPosition(seconds, duration_);
    position_ = seconds;
    updateTaskbarProgress(seconds, duration_, false, false);
}

void MainWindow::onDurationChanged(double seconds)
{
    duration_ = seconds;
    controlBar_->setDuration(seconds);
    // libmpv reports the duration after the file-loaded event.
    if (chapterWidget_)
        chapterWidget_->setDuration(seconds);
}

void MainWindow::onVolumeChanged(int volume)
{
    controlBar_->setVolume(volume);
    if (osd_)
        osd_->showVolume(volume, engine()->property(MpvProperty::Mute).toBool());
}

void MainWindow::onAudioFormatChanged(const QString &codec, int channels, int sampleRate, const QString &output)
{
    Q_UNUSED(channels);
    Q_UNUSED(sampleRate);
    Q_UNUSED(output);
    titleBar_->setMediaFormat(codec.toUpper());
    updateWaitingMusicInfo();
    MpvCore *core = engine();
    if (sleepMultichannelRecoveryPending_ && !sleepMultichannelRecoveryActive_ && core
        && core->isMultichannelPcmSource()) {
        QTimer::singleShot(recoveryTimings_.multichannelFormatMs, this, [this] {
            if (sleepMultichannelRecoveryPending_ && !sleepMultichannelRecoveryActive_)
                scheduleSleepMultichannelRecovery();
        });
    }
}

void MainWindow::onVideoInfoChanged(int width, int height, double fps, const QString &codec)
{
    Q_UNUSED(width);
    Q_UNUSED(height);
    Q_UNUSED(fps);
    Q_UNUSED(codec);
}

void MainWindow::onTracksChanged()
{
    trackSelector_->onTracksChanged();
}

// A file that cannot be played: nothing of the file before it stays on
// screen. libmpv goes on with the next entry of its playlist by itself; that
// one's load fills everything in again.
void MainWindow::onLoadFailed(const QString &path)
{
    restartToken_ = 0;
    playing_ = false;
    position_ = 0.0;
    duration_ = 0.0;
    followPlayingEntry(path);
    updateVideoShelf();
    controlBar_->clearMedia();
    titleBar_->setMediaFormat(QString());
    updateWindowTitle(QString());
    if (musicMode_ && musicView_) {
        TrackInfo info;
        info.title = QFileInfo(path).completeBaseName();
        info.filePath = path;
        musicView_->setPosition(0, 0);
        musicView_->setTrackInfo(info);
    }
    showStoppedControls();
    if (!musicMode_)
        videoWidget_->update(); // the last frame of the file before goes too
    keepAwake_->setPlaying(false);
}

void MainWindow::onMusicSeekRequested(double position)
{
    requestSeek(position);
}

bool MainWindow::canRestart() const
{
    return !queue_->currentEntry().url.isEmpty() || !currentFile_.isEmpty();
}

// With "keep-open" off libmpv unloads a file at its end and at Stop; toggling
// or seeking an empty engine would do nothing while the controls claimed to
// play. The last entry starts again instead.
bool MainWindow::restartIfIdle(double startSeconds)
{
    if (!engineReady())
        return false;
    const double start = std::max(0.0, startSeconds);
    if (restartToken_ != 0 && restartToken_ == playRequestToken_) {
        restartStart_ = start; // already on its way: a later click moves where it starts
        return true;
    }
    if (!engine()->isIdle() || !canRestart())
        return false;
    const qint64 before = playRequestToken_;
    const QList<PlaybackQueue::Entry> entries = queue_->entries();
    const int index = queue_->currentIndex();
    if (index >= 0 && index < entries.size())
        playQueue(entries, index);
    else
        openFiles({currentFile_});
    if (playRequestToken_ == before)
        return false;
    restartToken_ = playRequestToken_;
    restartStart_ = start;
    return true;
}

void MainWindow::requestPlayPause()
{
    if (!restartIfIdle(0.0))
        engine()->togglePause();
}

void MainWindow::requestPlay()
{
    if (!restartIfIdle(0.0))
        engine()->play();
}

void MainWindow::requestSeek(double seconds)
{
    if (!restartIfIdle(seconds))
        engine()->seek(seconds, false);
}

void MainWindow::onMusicVolumeChanged(int volume)
{
    engine()->setVolume(volume);
}

void MainWindow::onSettingsRequested()
{
    SettingsDialog dialog(engine(), scrobbler_, this);
    dialog.exec();
}

void MainWindow::onSubtitleSearch()
{
    // Subtitles are saved beside the video: only an existing local file has
    // a folder to save them in.
    if (currentFile_.isEmpty() || isWebAddress(currentFile_) || !QFileInfo(currentFile_).isFile())
        return;
    SubtitleSearchDialog dialog(currentFile_, this);
    if (dialog.exec() != QDialog::Accepted || dialog.savedPath().isEmpty())
        return;
    const QString file = dialog.savedPath();
    engine()->keepSubtitleChoiceForThisFile();
    engine()->command({MpvCommand::SubAdd, file, QStringLiteral("select")});
    engine()->command({MpvCommand::ShowText, QStringLiteral("자막 로드: %1").arg(QFileInfo(file).fileName()),
                       QStringLiteral("3000")});
}

void MainWindow::onChapterBookmark()
{
    if (!videoWidget_)
        return;
    const double position = engine()->property(MpvProperty::TimePos).toDouble();
    if (chapterWidget_)
        chapterWidget_->addBookmark(position);
    else if (!proFeaturesShown_)
        toggleProFeatures();
}

void MainWindow::connectScrobbler(MpvCore *core)
{
    // A track counts from its music information on (updateMusicInfo); any
    // other file, a stop or the end leaves nothing to scrobble.
    connect(core, &MpvCore::fileLoaded, scrobbler_, &ScrobbleManager::endTrack);
    connect(core, &MpvCore::playbackStopped, scrobbler_, &ScrobbleManager::endTrack);
    connect(core, &MpvCore::playbackEnded, scrobbler_, &ScrobbleManager::endTrack);
    connect(core, &MpvCore::playbackStarted, scrobbler_, [this] { scrobbler_->setPlaying(true); });
    connect(core, &MpvCore::playbackPaused, scrobbler_, [this] { scrobbler_->setPlaying(false); });
    connect(core, &MpvCore::positionChanged, scrobbler_, &ScrobbleManager::checkProgress);
    connect(scrobbler_, &ScrobbleManager::scrobbled, this, [](const QString &title, const QString &artist) {
        qInfo().noquote() << "[Lastfm] 스크로블 완료:" << artist << "-" << title;
    });
    connect(scrobbler_, &ScrobbleManager::error, this, [](const QString &message) {
        qWarning().noquote() << "[Lastfm]" << message;
    });
}

void MainWindow::updateMusicInfo(const QString &path)
{
    if (!musicMode_ || path != currentFile_)
        return;
    ensureMusicWidget();
    MpvCore *core = engine();
    // libmpv knows the decoded audio's format only once its decoder has
    // given sound, which on a busy machine comes well after the file loaded:
    // until then the information waits, rather than show no sample rate.
    const int sampleRate = core->property(MpvProperty::AudioParamsSampleRate).toInt();
    if (sampleRate <= 0) {
        musicInfoWaitsForAudio_ = path;
        return;
    }
    TrackInfo info;
    info.title = core->property(MpvProperty::MediaTitle).toString();
    info.artist = core->property(MpvProperty::MetadataArtist).toString();
    info.album = core->property(MpvProperty::MetadataAlbum).toString();
    info.date = core->property(MpvProperty::MetadataDate).toString();
    info.sampleRate = sampleRate;
    info.bitDepth = bitDepthFromFormat(core->property(MpvProperty::AudioParamsFormat).toString());
    info.channels = core->property(MpvProperty::AudioParamsChannelCount).toInt();
    info.codec = core->property(MpvProperty::AudioCodecName).toString();
    info.filePath = path;

    double duration = duration_ > 0 ? duration_ : core->property(MpvProperty::Duration).toDouble();
    if (duration > 0)
        duration_ = duration;
    scrobbler_->startTrack(info.title, info.artist, info.album, duration, !core->isPaused());

    // The cover is read from disk on a pool thread so a large picture never
    // stalls the window; the view is filled when it arrives, if the track is
    // still the one playing.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, info, path, duration]() mutable {
        watcher->deleteLater();
        if (!musicMode_ || path != currentFile_ || !musicView_)
            return;
        info.cover = QPixmap::fromImage(watcher->result());
        musicView_->setPosition(0, duration);
        musicView_->setTrackInfo(info);
        updateMiniPlayerTrack(); // the strip shows the track now playing
    });
    watcher->setFuture(QtConcurrent::run([path] {
        QImage cover = CoverArtReader::extractImage(path);
        if (cover.isNull())
            cover = findFolderCover(path);
        return cover;
    }));
}

// The audio format became known, or playback began: music information that
// waited for the decoded audio is read now.
void MainWindow::updateWaitingMusicInfo()
{
    if (!musicInfoWaitsForAudio_.isEmpty())
        updateMusicInfo(std::exchange(musicInfoWaitsForAudio_, QString()));
}
