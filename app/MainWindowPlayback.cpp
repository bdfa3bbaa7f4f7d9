// The engine's playback events turned into updates of every view, the window
// title, history, statistics, taskbar progress and the keep-awake request.
#include "app/MainWindow.h"
#include "base/FileNames.h"
#include "online/RemoteControlServer.h"

#include "base/DisplayText.h"
#include "base/Redaction.h"
#include "base/SettingKeys.h"
#include "base/WebAddress.h"
#include "engine/CoverArtReader.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/MpvWidget.h"
#include "engine/SampleDepthReader.h"
#include "kit/SeenGate.h"
#include "music/ArtworkFetcher.h"
#include "music/MusicWidget.h"
#include "music/OriginalsWidget.h"
#include "music/TrackInfo.h"
#include "online/SMTCManager.h"
#include "online/ScrobbleManager.h"
#include "platform/KeepAwake.h"
#include "platform/TaskbarProgress.h"
#include "player/CompactPlayerWidget.h"
#include "player/ControlBar.h"
#include "player/MiniPlayerWidget.h"
#include "player/OsdWidget.h"
#include "player/TitleBar.h"
#include "player/TrackSelector.h"
#include "settings/SettingsDialog.h"
#include "tools/ChapterWidget.h"
#include "tools/ProFeaturesWidget.h"
#include "tools/WhisperWidget.h"
#include "web/SubtitleSearchDialog.h"

#include <QCursor>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QUrl>
#include <QTimer>

#include <algorithm>
#include <utility>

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
    failedFile_.clear();
    if (!currentFile_.isEmpty() && currentFile_ != path)
        saveResumePosition();
    loadedFile_ = path;
    setCurrentFile(path);
    queueEnded_ = false;
    followPlayingEntry(path);
    updateOriginalsQueueOverlay();
    position_ = 0.0;
    updateWindowTitle(currentName_);
    if (isKeptInHistory(path))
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
    if (isKeptInHistory(path))
        countPlay(path);
    if (originalsWidget_)
        originalsWidget_->setNowPlaying(path);
    // A track of music mode is told to the media controls with its cover,
    // once that has been read (updateMusicInfo); anything else now.
    if (!musicMode_)
        QTimer::singleShot(playbackTimings_.mediaTitleMs, this, [this, path] { updateMediaTitle(path); });
    // A pause asked for while the file opened holds: the controls show it.
    // (Not read back from libmpv: it is busy opening the file now.) Every
    // view's button follows it, the one not in front too: the control bar
    // stands under the catalogue page while a song plays in music mode.
    const bool playing = !engine()->pausedAtLoad();
    controlBar_->setPlaying(playing);
    if (musicView_)
        musicView_->setPlaying(playing);
    if (musicMode_) {
        // The name now, as the title bar has it; the rest once it is read.
        if (musicView_ && musicView_->trackInfo().filePath != path) {
            musicView_->showPendingTrack(currentName_);
            updatePopupTracks();
        }
        QTimer::singleShot(playbackTimings_.musicInfoMs, this, [this, path] { updateMusicInfo(path); });
    } else {
        videoWidget_->setPlaceholderVisible(false); // a failed entry before this one showed it
    }
    // An A-B loop belongs to the file it was set on (libmpv drops its points
    // itself when the next file starts): the panel shows none any more.
    if (toolPanel_)
        toolPanel_->clearAbLoop();
    if (whisperPage_)
        whisperPage_->setCurrentFile(path);
    if (chapterWidget_) {
        chapterWidget_->setDuration(duration_);
        fillChapterPage(path);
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
    followPlayingRow(path);
}

PlaybackQueue::Entry MainWindow::queueEntryFor(const QString &path) const
{
    for (const PlaybackQueue::Entry &entry : queue_->entries()) {
        if (entry.url == path)
            return entry;
    }
    const int row = rowForPath(path);
    return row >= 0 ? queue_->entries().value(rows_.at(row).entry) : PlaybackQueue::Entry{};
}

void MainWindow::onPlaybackStarted()
{
    updateWaitingMusicInfo();
    MpvCore *core = engine();
    controlBar_->setPlaying(true); // in every mode: the bar shows again under another page
    if (musicMode_ && musicView_) {
        musicView_->setModeActive(true);
        core->setSpectrumEnabled(SeenGate::canBeSeen(musicView_));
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
    // The file played to its end: it keeps no point to come back to, even
    // when libmpv last told its position before the end's last stretch (a
    // short song on a busy machine). What plays next is looked after as it loads.
    const QString finished = std::exchange(loadedFile_, QString());
    if (isKeptInHistory(finished))
        removeResumeEntry(finished);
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
            if (!core)
                return;
            // Asked without waiting: libmpv's core may be busy opening the
            // next entry just now.
            core->propertyAsync(QString::fromLatin1(MpvProperty::IdleActive), [this, ended](const QVariant &idle) {
                if (ended == currentFile_ && idle.toBool())
                    handlePlaybackEnd();
            });
        });
        return;
    }
    handlePlaybackEnd();
}

void MainWindow::handlePlaybackEnd()
{
    playing_ = false;
    queueEnded_ = true;
    removeResumeEntry(currentFile_);
    showStoppedControls();
    keepAwake_->setPlaying(false);
}

// Nothing plays any more: the controls stay in view and every view shows the
// stopped state, the desktop's media controls and the pop-up players too
// (after the end of the queue libmpv announces no pause, only that it is idle).
void MainWindow::showStoppedControls()
{
    if (overlayHideTimer_)
        overlayHideTimer_->stop();
    titleBar_->show();
    if (smtc_)
        smtc_->setStopped();
    if (miniPlayer_)
        miniPlayer_->setPlaying(false);
    if (compactPlayer_)
        compactPlayer_->setPlaying(false);
    if (musicView_)
        musicView_->setPlaying(false);
    controlBar_->setPlaying(false);
    if (!musicMode_) {
        showControlDeck();
        videoWidget_->setPlaceholderVisible(true);
    }
}

void MainWindow::onPlaybackStopped()
{
    playing_ = false;
    dropHandOver(); // "stop" empties libmpv's playlist: the rows not handed over yet stay out of it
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
    if (musicView_)
        musicView_->setVolume(volume);
    if (compactPlayer_)
        compactPlayer_->setVolume(volume);
    // Only a change is told. libmpv's first report is the volume it starts
    // with, and the report of the stored volume put back at start is none
    // the user made (either may come late on a busy machine, over a notice
    // that matters).
    const bool first = !volumeKnown_;
    volumeKnown_ = true;
    const bool restored = restoredVolume_ == volume;
    if (restored)
        restoredVolume_.reset();
    if (osd_ && !first && !restored)
        osd_->showVolume(volume, engine()->announcedMuted());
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
    failedFile_ = path;
    loadedFile_.clear(); // libmpv let go of the file before for this one
    restartToken_ = 0;
    playing_ = false;
    clearClocks(); // the song before's clock, in every view and on the desktop's controls
    followPlayingEntry(path);
    updateVideoShelf();
    titleBar_->setMediaFormat(QString());
    updateWindowTitle(QString());
    // No query, no token; a redirected address by the name of the one asked for.
    const QString name = QFileInfo(FileNames::shownName(addressAsAsked(path))).completeBaseName();
    // The desktop's controls name the entry that failed, as the views do,
    // not the track before it.
    if (smtc_)
        smtc_->updateMetadata(name, QString(), QString(), QPixmap());
    if (musicMode_ && musicView_) {
        TrackInfo info;
        info.title = name;
        info.filePath = path;
        musicView_->setTrackInfo(info);
        updatePopupTracks();
    }
    if (whisperPage_)
        whisperPage_->setCurrentFile(QString()); // nothing to recognise speech in
    if (toolPanel_)
        toolPanel_->clearAbLoop(); // the loop was the file before's, and libmpv dropped it
    if (chapterWidget_) {
        // Neither the chapters nor a scene detection of the file before
        // belong to this one (bookmarks stay, as across every file).
        chapterWidget_->setDuration(0.0);
        chapterWidget_->onPositionChanged(0.0);
        chapterWidget_->setEngineChapters({});
        chapterWidget_->generateThumbnails(QString());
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
// play. Play starts the stopped entry again, or the queue from its first row
// once it has ended; a seek starts the last entry at that position.
bool MainWindow::restartIfIdle(std::optional<double> seekTo, bool idle)
{
    if (!engineReady())
        return false;
    const double start = std::max(0.0, seekTo.value_or(0.0));
    if (restartToken_ != 0 && restartToken_ == playRequestToken_) {
        restartStart_ = start; // already on its way: a later click moves where it starts
        return true;
    }
    if (!idle || !canRestart())
        return false;
    const qint64 before = playRequestToken_;
    const QList<PlaybackQueue::Entry> entries = queue_->entries();
    const int index = queueEnded_ && !seekTo && !entries.isEmpty() ? 0 : queue_->currentIndex();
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

// Whether libmpv holds a file is asked without waiting (its core may be busy
// opening one); the intent is carried out when it answers, in the order the
// intents came.
void MainWindow::restartOr(std::optional<double> seekTo, std::function<void(MpvCore *)> otherwise)
{
    MpvCore *core = engine();
    if (!core)
        return;
    core->propertyAsync(QString::fromLatin1(MpvProperty::IdleActive),
                        [this, core, seekTo, otherwise = std::move(otherwise)](const QVariant &idle) {
                            // Before initialisation libmpv has no answer: nothing is loaded.
                            if (!restartIfIdle(seekTo, !idle.isValid() || idle.toBool()))
                                otherwise(core);
                        });
}

void MainWindow::requestPlayPause()
{
    restartOr(std::nullopt, [](MpvCore *core) { core->togglePause(); });
}

void MainWindow::requestPlay()
{
    restartOr(std::nullopt, [](MpvCore *core) { core->play(); });
}

void MainWindow::requestSeek(double seconds)
{
    restartOr(seconds, [seconds](MpvCore *core) { core->seek(seconds, false); });
}

void MainWindow::onMusicVolumeChanged(int volume)
{
    engine()->setVolume(volume);
}

void MainWindow::onSettingsRequested()
{
    SettingsDialog dialog(engine(), scrobbler_, this);
    const auto showRemoteState = [this, &dialog] {
        using State = SettingsDialog::RemoteState;
        const bool wanted = SettingKeys::RemoteEnabled.read(settings_);
        dialog.setRemoteState(remoteServer_                              ? (remoteServer_->isListening() ? State::Listening
                                                                                                          : State::PortUnavailable)
                              : wanted && !remoteTokenError_.isEmpty() ? State::TokenUnavailable
                                                                         : State::Off,
                              remotePort_, remoteTokenError_);
    };
    // Applied settings that the window itself acts on take effect at once
    // (the remote control once its pairing token has been read from the
    // secret store: switched on here, it starts a moment later and the
    // dialog then shows its state). The token is not asked for while the
    // remote is off: nobody is asked to unlock, or make, a keyring for a
    // feature they do not use.
    connect(&dialog, &SettingsDialog::settingsApplied, this, [this, showRemoteState] {
        applyRemoteSetting();
        showRemoteState();
    });
    if (SettingKeys::RemoteEnabled.read(settings_))
        readRemoteToken();
    remoteStateShown_ = showRemoteState;
    showRemoteState();
    dialog.exec();
    remoteStateShown_ = nullptr;
}

QString MainWindow::subtitleSearchBlocker(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("재생 중인 파일이 없습니다");
    // Subtitles are saved beside the video: only a local file has a folder
    // to save them in (a share's or a server's address has none of ours).
    const QUrl url(path);
    if (WebAddress::isWebAddress(path) || (!url.scheme().isEmpty() && !url.isLocalFile()))
        return QStringLiteral("네트워크 주소의 파일은 자막을 영상 옆에 저장할 수 없어 자동 검색을 쓸 수 없습니다");
    return {};
}

void MainWindow::onSubtitleSearch()
{
    if (!subtitleSearchBlocker(currentFile_).isEmpty() || !QFileInfo(currentFile_).isFile())
        return;
    SubtitleSearchDialog dialog(currentFile_, this);
    if (dialog.exec() != QDialog::Accepted || dialog.savedPath().isEmpty())
        return;
    const QString file = dialog.savedPath();
    engine()->keepSubtitleChoiceForThisFile();
    engine()->addSubtitle({MpvCommand::SubAdd, file, QStringLiteral("select")});
    engine()->command({MpvCommand::ShowText, QStringLiteral("자막 로드: %1").arg(QFileInfo(file).fileName()),
                       QStringLiteral("3000")});
}

void MainWindow::onChapterBookmark()
{
    if (!videoWidget_)
        return;
    const double position = engine()->announcedPosition(); // without waiting for a busy core
    if (!chapterWidget_) {
        // The first bookmark opens the panel and makes its chapter page.
        if (!proFeaturesShown_)
            toggleProFeatures();
        ensureToolPage(kChapterTab);
    }
    if (chapterWidget_)
        chapterWidget_->addBookmark(position);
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
    if (path != currentFile_)
        return;
    if (!musicMode_) {
        updateMediaTitle(path); // left music mode since the file loaded: no cover to wait for
        return;
    }
    ensureMusicWidget();
    // Asked for without waiting: right after a file loads libmpv's core can
    // be busy for seconds (a large lyrics file beside a song is loaded as its
    // subtitle), and a read that waited would hold the window meanwhile.
    namespace P = MpvProperty;
    engine()->propertiesAsync({P::MediaTitle, P::MetadataTitle, P::MetadataArtist, P::MetadataAlbum,
                               P::MetadataDate, P::AudioParams, P::AudioCodecName, P::Duration, P::Filename},
                              [this, path](const QVariantList &values) { showMusicInfo(path, values); });
}

int MainWindow::bitDepthOf(const QString &codec, const QString &format, int fileBits)
{
    // Lossy codecs keep no samples of a fixed size: libmpv decodes them to
    // floating point, which says nothing of the file.
    static const QStringList lossless{QStringLiteral("flac"),         QStringLiteral("alac"),
                                      QStringLiteral("ape"),          QStringLiteral("wavpack"),
                                      QStringLiteral("tta"),          QStringLiteral("tak"),
                                      QStringLiteral("mlp"),          QStringLiteral("truehd"),
                                      QStringLiteral("wmalossless"),  QStringLiteral("shorten"),
                                      QStringLiteral("mp4als")};
    const QString name = codec.toLower();
    if (name.startsWith(QLatin1String("dsd_")))
        return 1;
    // PCM names its own sample size ("pcm_s24le", "pcm_f32le").
    static const QRegularExpression pcm(QStringLiteral("^pcm_[suf](\\d+)"));
    const QRegularExpressionMatch pcmMatch = pcm.match(name);
    if (!pcmMatch.hasMatch() && !lossless.contains(name))
        return 0;
    const int decoded = bitDepthFromFormat(format);
    const bool widened = decoded == 32 && !format.contains(QLatin1String("float"));
    // 16-bit samples hold no more than 16 bits: a header that says otherwise
    // is not the one of what plays.
    if (fileBits > 0 && (decoded != 16 || fileBits <= 16))
        return fileBits;
    if (pcmMatch.hasMatch())
        return pcmMatch.captured(1).toInt();
    // libmpv decodes every sample wider than 16 bits to a 32-bit one: 24 and
    // 32 look alike there, so without the file's word the depth is unknown.
    return widened ? 0 : decoded;
}

// The values are those updateMusicInfo asked for, in its order.
void MainWindow::showMusicInfo(const QString &path, const QVariantList &values)
{
    if (!musicMode_ || path != currentFile_ || !musicView_)
        return;
    const PlaybackQueue::Entry entry = queueEntryFor(path);
    const QString taggedTitle = values.at(1).toString();
    TrackInfo info;
    // A catalogue song's address names no title: the catalogue does. One
    // made from the address keeps none of its secrets.
    info.title = DisplayText::clean(taggedTitle.isEmpty() && isCatalogueEntry(entry) && !entry.title.isEmpty()
                                        ? entry.title
                                        : titleFromEngine(values.at(0).toString(), values.at(8).toString(),
                                                          addressAsAsked(path)));
    info.artist = DisplayText::clean(values.at(2).toString());
    if (info.artist.isEmpty())
        info.artist = DisplayText::clean(entry.artist);
    info.album = DisplayText::clean(values.at(3).toString());
    info.date = DisplayText::clean(values.at(4).toString());
    const QVariantMap params = values.at(5).toMap();
    info.sampleRate = params.value(QString::fromLatin1(MpvProperty::AudioParamKey::SampleRate)).toInt();
    // libmpv knows the decoded audio's format only once its decoder has
    // given sound, which on a busy machine comes well after the file loaded:
    // until then the information waits, rather than show no sample rate.
    if (info.sampleRate <= 0) {
        musicInfoWaitsForAudio_ = path;
        return;
    }
    info.channels = params.value(QString::fromLatin1(MpvProperty::AudioParamKey::ChannelCount)).toInt();
    info.codec = values.at(6).toString();
    const QString sampleFormat = params.value(QString::fromLatin1(MpvProperty::AudioParamKey::Format)).toString();
    info.filePath = path;

    const double duration = duration_ > 0 ? duration_ : values.at(7).toDouble();
    if (duration > 0)
        duration_ = duration;
    scrobbler_->startTrack(info.title, info.artist, info.album, duration, !engine()->announcedPaused());
    noteTrackTitle(path, info.title, info.artist);

    // The cover is read on a pool thread (a file's own or one beside it) or
    // fetched (a catalogue song's), so a large picture never stalls the
    // window; the view is filled when it arrives, if the track is still the
    // one playing. The media controls announce the track with this cover, not
    // with the one the view still shows. A local file's header, read on the
    // same thread, gives its own bit depth; a network file's is not asked for.
    const auto show = [this, info, path, duration, sampleFormat](const QImage &cover, int fileBits) {
        if (path != currentFile_)
            return;
        TrackInfo shown = info;
        shown.cover = QPixmap::fromImage(cover);
        shown.bitDepth = bitDepthOf(shown.codec, sampleFormat, fileBits);
        updateMediaTitle(path, shown.cover);
        if (!musicMode_ || !musicView_)
            return;
        musicView_->setPosition(0, duration);
        musicView_->setTrackInfo(shown);
        updatePopupTracks(); // and so do the pop-up players
    };
    if (WebAddress::isWebAddress(path)) {
        artwork_->fetch(QUrl(entry.artworkUrl), this, [show](const QImage &cover) { show(cover, 0); });
        return;
    }
    struct FileFacts
    {
        QImage cover;
        int bits = 0;
    };
    auto *watcher = new QFutureWatcher<FileFacts>(this);
    connect(watcher, &QFutureWatcher<FileFacts>::finished, this, [watcher, show] {
        watcher->deleteLater();
        const FileFacts facts = watcher->result();
        show(facts.cover, facts.bits);
    });
    watcher->setFuture(QtConcurrent::run([path] {
        FileFacts facts;
        facts.cover = CoverArtReader::extractImage(path);
        if (facts.cover.isNull())
            facts.cover = findFolderCover(path);
        if (!FileNames::hasScheme(path))
            facts.bits = SampleDepthReader::read(path);
        return facts;
    }));
}

// The audio format became known, or playback began: music information that
// waited for the decoded audio is read now.
void MainWindow::updateWaitingMusicInfo()
{
    if (!musicInfoWaitsForAudio_.isEmpty())
        updateMusicInfo(std::exchange(musicInfoWaitsForAudio_, QString()));
}
