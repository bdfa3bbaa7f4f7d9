// Opening media: every play request ends here. Paths and addresses become
// queue entries, the mode follows the first entry, and 150 ms later libmpv gets
// the chosen entry with the rest of the queue behind it.
#include "app/MainWindow.h"

#include "base/FileNames.h"
#include "base/DisplayText.h"
#include "base/Redaction.h"
#include "base/SettingKeys.h"
#include "base/WebAddress.h"
#include "engine/HiFiEngine.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/MpvWidget.h"
#include "engine/NetworkErrorText.h"
#include "engine/SubtitleBounds.h"
#include "engine/WebAddressHandOff.h"
#include "online/StreamResolver.h"
#include "online/YtdlpManager.h"
#include "platform/PlatformDefaults.h"
#include "player/OsdWidget.h"
#include "player/UrlDialog.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>

namespace {

bool isWebVideoQueue(const QList<PlaybackQueue::Entry> &entries)
{
    for (const PlaybackQueue::Entry &entry : entries) {
        if (entry.source == QLatin1String("youtube"))
            return true;
    }
    return false;
}

const char *const kMediaFilter =
    "미디어 파일 (*.mkv *.mp4 *.avi *.mov *.wmv *.asf *.flv *.f4v *.ts *.m2ts *.mts *.m2t *.m4v "
    "*.webm *.ogv *.ogm *.3gp *.3g2 *.mpg *.mpeg *.mpe *.vob *.rm *.rmvb *.divx *.xvid *.mxf "
    "*.dvr-ms *.tp *.trp *.tod *.mod *.mp3 *.mp2 *.mpa *.aac *.m4a *.alac *.flac *.wav *.wave "
    "*.wma *.ogg *.oga *.opus *.ape *.wv *.dsf *.dff *.dsd *.mka *.dts *.ac3 *.eac3 *.truehd "
    "*.thd *.aiff *.aif *.au *.amr *.tak *.tta *.mpc *.spx);;모든 파일 (*.*)";

bool isHttpAddress(const QString &path)
{
    const QString scheme = QUrl(path).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Long enough to read a reason that names a server.
constexpr int kResolveFailureNoticeMs = 6000;

} // namespace

void MainWindow::openStartupFiles(const QStringList &files)
{
    if (!files.isEmpty()) {
        openFiles(files);
        return;
    }
    // A window opened beside another (a multi-window session) starts empty.
    if (multiSession_ || !SettingKeys::GeneralResume.read(settings_))
        return;
    // The file played last; its remembered position is restored as it
    // loads. Web addresses are not resumed: their links expire, and a
    // stream has no position to come back to.
    const QStringList recent = SettingKeys::RecentFiles.read(settings_);
    if (recent.isEmpty() || WebAddress::isHttp(recent.first()) || WebAddress::hasYtdlPrefix(recent.first()))
        return;
    qInfo() << "[MainWindow] 마지막 재생 파일 자동 재개";
    openFiles({recent.first()});
}

void MainWindow::openFiles(const QStringList &paths)
{
    openFiles(paths, {});
}

PlaybackQueue::Entry MainWindow::fileEntry(const QString &path, const HttpHeaders &headers)
{
    PlaybackQueue::Entry entry;
    entry.url = path;
    // An address's query (a drive's pre-authorised download link) may
    // carry a token, and its password any character (QUrl would read a '#'
    // in it as the fragment's start): its title comes from its shown name.
    entry.title = QFileInfo(FileNames::shownName(path)).completeBaseName();
    entry.source = path.startsWith(QLatin1String("http")) ? QStringLiteral("stream") : QStringLiteral("local");
    entry.headers = headers;
    return entry;
}

void MainWindow::openFiles(const QStringList &paths, const HttpHeaders &headers)
{
    if (!headers.isEmpty() && paths.size() == 1 && isHttpAddress(paths.first())) {
        openResolved(paths.first(), headers);
        return;
    }
    // Subtitle files (dropped, chosen in the open dialog, named on the
    // command line) are added to what plays, never opened as media; those
    // that come with media go to the first of it.
    QList<PlaybackQueue::Entry> entries;
    QStringList subtitles;
    for (const QString &path : paths) {
        if (path.trimmed().isEmpty())
            continue;
        if (SubtitleBounds::isSubtitleFile(path) && !FileNames::hasScheme(path))
            subtitles << path;
        else
            entries.append(fileEntry(path, headers));
    }
    if (entries.isEmpty()) {
        if (!subtitles.isEmpty())
            addSubtitles(subtitles);
        return;
    }
    playQueue(entries, 0);
    droppedSubtitles_ = subtitles;
    droppedSubtitlesToken_ = playRequestToken_;
}

void MainWindow::openResolved(const QString &url, const HttpHeaders &headers)
{
    if (!streamResolver_)
        streamResolver_ = new StreamResolver(this);
    // Another play request while the server is asked wins over this one.
    const qint64 token = ++playRequestToken_;
    const QString title = fileEntry(url, {}).title; // named by the address chosen
    streamResolver_->resolve(url, headers, this, [this, token, title, url](const StreamResolver::Outcome &outcome) {
        if (token != playRequestToken_)
            return;
        if (!outcome.ok) {
            showOsdMessage(QStringLiteral("⚠ 열 수 없음: ") + outcome.error, kResolveFailureNoticeMs);
            return;
        }
        if (outcome.namesAddresses && !outcome.headers.isEmpty()) {
            // libmpv would open none of what it names, and stop what plays
            // only to say the format is unknown.
            showOsdMessage(QStringLiteral("재생할 수 없습니다: %1 (%2)")
                               .arg(FileNames::shownName(url), credentialedReferencesText()),
                           kResolveFailureNoticeMs);
            return;
        }
        resolvedAddress_ = outcome.url;
        askedAddress_ = url;
        PlaybackQueue::Entry entry = fileEntry(outcome.url, outcome.headers);
        entry.title = title;
        playQueue({entry}, 0);
    });
}

QString MainWindow::addressAsAsked(const QString &path) const
{
    return !path.isEmpty() && path == resolvedAddress_ ? askedAddress_ : path;
}

void MainWindow::parkUrl(const QString &url)
{
    pendingUrl_ = url;
    pendingUrlToken_ = ++playRequestToken_;
}

void MainWindow::setYtdlpRawOptions()
{
    if (!engine() || !ytdlp_)
        return;
    const QString program = ytdlp_->ytdlpPath();
    if (program.isEmpty())
        return;
    // libmpv's web-video hook is told where the program is (the raw option alone
    // does not tell it). Both are appended as single key=value items, so a comma
    // in a folder name cannot smuggle in further options.
    // When our runner sits beside the player, the engine has pointed the hook
    // at it and it runs yt-dlp: then a page's password or token reaches
    // yt-dlp through a pipe, never its command line (WebAddressHandOff).
    const QString runner = WebAddressHandOff::runnerPath();
    MpvCore *core = engine();
    if (runner.isEmpty())
        core->command({MpvCommand::ChangeList, MpvProperty::ScriptOpts, QStringLiteral("append"),
                       QStringLiteral("ytdl_hook-ytdl_path=") + program});
    core->setProperty(MpvProperty::YtdlRawOptions, QString());
    core->command({MpvCommand::ChangeList, MpvProperty::YtdlRawOptions, QStringLiteral("append"),
                   QStringLiteral("paths=home:") + QFileInfo(program).absolutePath()});
    if (!runner.isEmpty())
        core->command({MpvCommand::ChangeList, MpvProperty::YtdlRawOptions, QStringLiteral("append"),
                       QStringLiteral("quenlark-ytdlp=") + program});
}

void MainWindow::openUrl(const QString &url)
{
    if (!ytdlp_) {
        parkUrl(url);
        const qint64 token = pendingUrlToken_;
        QTimer::singleShot(playbackTimings_.parkedUrlRetryMs, this, [this, token] {
            if (playRequestToken_ != token || pendingUrl_.isEmpty())
                return;
            const QString parked = pendingUrl_;
            pendingUrl_.clear();
            pendingUrlToken_ = 0;
            openUrl(parked);
        });
        return;
    }

    if (ytdlp_->isAvailable() || !YtdlpManager::needsYtdlp(url)) {
        if (ytdlp_->isAvailable())
            setYtdlpRawOptions();
        videoWidget_->setPlaceholderVisible(false);
        PlaybackQueue::Entry entry;
        entry.url = url;
        entry.title = DisplayText::bounded(withoutCredentials(url)); // shown on the control bar
        entry.source = YtdlpManager::isYoutubeUrl(url) ? QStringLiteral("youtube") : QStringLiteral("stream");
        playQueue({entry}, 0);
        return;
    }

    parkUrl(url);
    auto *dialog = new QProgressDialog(
        QStringLiteral("yt-dlp 다운로드 중...\n(유튜브 5.1 서라운드 지원을 위한 툴입니다)"),
        QStringLiteral("취소"), 0, 100, this);
    dialog->setWindowTitle(QStringLiteral("yt-dlp 설치"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setStyleSheet(QStringLiteral("QProgressDialog { background: #1a1a1a; color: #ddd; }"
                                         "QProgressBar { background: #111; border: 1px solid #333; }"
                                         "QProgressBar::chunk { background: #1565c0; }"));
    connect(dialog, &QProgressDialog::canceled, this, [this] {
        pendingUrl_.clear();
        pendingUrlToken_ = 0;
    });
    closeInstallDialog();
    ytdlpProgress_ = dialog;
    dialog->show();
    ytdlp_->downloadYtdlp();
}

void MainWindow::closeInstallDialog()
{
    if (!ytdlpProgress_)
        return;
    ytdlpProgress_->hide();
    ytdlpProgress_->deleteLater();
    ytdlpProgress_ = nullptr;
}

void MainWindow::dropParkedWebVideoWork()
{
    pendingEntries_.clear();
    pendingStartIndex_ = 0;
    pendingUrl_.clear();
    pendingUrlToken_ = 0;
    closeInstallDialog();
}

// The queue becomes the request's: listed, looped as its mode says, and the
// audio session follows what it holds.
void MainWindow::takeQueue(const QList<PlaybackQueue::Entry> &entries, int startIndex, const QList<QueueRow> &rows)
{
    const bool webVideo = isWebVideoQueue(entries);
    queue_->setQueue(entries, startIndex);
    queueEnded_ = false;
    playingListEntry_.clear();
    setQueueRows(rows);
    applyRepeatMode();

    updateOriginalsQueueOverlay();

    if (!webVideo)
        dropParkedWebVideoWork();

    if (!multiSession_ && engine())
        engine()->setAudioSessionMode(webVideo ? OnlineSharedPcm : SinglePreferred, true);
}

void MainWindow::playQueue(const QList<PlaybackQueue::Entry> &entries, int startIndex)
{
    if (entries.isEmpty())
        return;
    const qint64 token = ++playRequestToken_;
    const bool webVideo = isWebVideoQueue(entries);
    const bool ytdlpReady = ytdlp_ && ytdlp_->isAvailable();

    if (!videoWidget_->isMpvReady() || (webVideo && !ytdlpReady)) {
        // Played once the engine, or yt-dlp, is ready (then looked up as
        // below): the queue is the request's meanwhile.
        takeQueue(entries, startIndex, QueueRows::plain(PlaybackQueue::kept(entries)));
        if (webVideo && !ytdlpReady) {
            pendingEntries_ = entries;
            pendingStartIndex_ = startIndex;
            if (!ytdlp_ || ytdlpProgress_)
                return; // replayed by the manager's creation or the running download
            auto *dialog = new QProgressDialog(QStringLiteral("YouTube 재생 준비 중..."),
                                               QStringLiteral("취소"), 0, 100, this);
            dialog->setWindowTitle(QStringLiteral("yt-dlp 설치"));
            dialog->setWindowModality(Qt::WindowModal);
            connect(dialog, &QProgressDialog::canceled, this, [this] {
                pendingEntries_.clear();
                pendingStartIndex_ = 0;
            });
            ytdlpProgress_ = dialog;
            dialog->show();
            ytdlp_->downloadYtdlp();
            return;
        }
        // Kept whole (entries, titles, sources and start index), so the play
        // request made before the engine was ready starts where it was asked to.
        pendingStartupEntries_ = queue_->entries();
        pendingStartupIndex_ = startIndex;
        pendingStartupFiles_ = queue_->urls();
        qInfo().noquote() << "[MainWindow] playQueue: MPV 초기화 전 → 대기열 보관"
                          << redactAddressList(pendingStartupFiles_, QStringLiteral(", "));
        return;
    }

    // Playlist files are opened and local files looked up on the pool (the
    // disk may be slow or gone) before anything changes: a request with
    // nothing to play is refused with a notice, and what plays plays on,
    // shown as it was. What is missing is never handed over.
    QElapsedTimer asked;
    asked.start();
    const QList<PlaybackQueue::Entry> kept = PlaybackQueue::kept(entries);
    if (kept.isEmpty())
        return; // only blank addresses: nothing was asked for
    // A song asked for plays in the music view: a view not made yet is made
    // hidden while the pool looks the files up, in a turn of its own, neither
    // in the request's (a click) nor in the switch to it and its first frame.
    // (A timer, not a queued call: input, timers and the window's repaint
    // waiting are served between.)
    if (!musicView_ && isMusicEntry(entries.at(std::clamp<qsizetype>(startIndex, 0, entries.size() - 1))))
        QTimer::singleShot(1, this, &MainWindow::ensureMusicWidget);
    const int askedEntry = std::clamp(startIndex, 0, int(kept.size()) - 1);
    // Whether the queue starts in the music view: a song asked for, or a
    // list whose first file to play is one.
    const auto startsWithMusic = [this, askedEntry, kept](const QList<QueueRow> &rows) {
        const PlaybackQueue::Entry &entry = kept.at(askedEntry);
        if (isMusicEntry(entry))
            return true;
        if (!QueueRows::isPlaylistFile(entry.url))
            return false;
        const auto played = [](const QueueRow &row) { return row.playable(); };
        auto first = std::find_if(rows.cbegin(), rows.cend(), [&](const QueueRow &row) {
            return row.entry >= askedEntry && played(row);
        });
        if (first == rows.cend())
            first = std::find_if(rows.cbegin(), rows.cend(), played); // as loadQueueRows falls back
        return first != rows.cend() && HiFiEngine::isAudioFile(first->url);
    };
    const auto take = [this, token, entries, startIndex, webVideo, asked, startsWithMusic](
                          const QueueRows::Built &built) {
        const QList<QueueRow> &rows = built.rows;
        if (built.leftOut > 0)
            qWarning().noquote() << "[MainWindow] 재생목록 항목" << built.leftOut << "개는"
                                 << QueueRows::MaxRows << "개를 넘어 열지 않음";
        // What plays is left here: its point to come back to is
        // kept now, before the clocks and the file it names go.
        saveResumePosition();
        const bool music = startsWithMusic(rows);
        takeQueue(entries, startIndex, rows);
        if (webVideo)
            setYtdlpRawOptions();
        const PlaybackQueue::Entry current = queue_->currentEntry();
        setCurrentFile(current.url);
        const int startEntry = queue_->currentIndex();
        const qsizetype leftOut = built.leftOut;
        // The view is switched in a turn of its own, and the files are
        // handed over in the one after it: timers, not queued calls, so the
        // window draws the view (and answers) between them instead of
        // holding the queue's taking, the switch, its drawing and the
        // hand-over's start in one.
        QTimer::singleShot(1, this, [this, token, music, startEntry, leftOut, asked] {
            if (token != playRequestToken_)
                return;
            if (music) {
                switchToMusicMode();
                hifiEngine_->apply();
            } else {
                switchToVideoMode();
            }
            const int left = std::max<qint64>(1, playbackTimings_.loadDelayMs - asked.elapsed());
            QTimer::singleShot(left, this, [this, token, startEntry, leftOut] {
                if (token != playRequestToken_)
                    return;
                int chosen = 0;
                for (int i = 0; i < rows_.size(); ++i) {
                    if (rows_.at(i).entry >= startEntry) {
                        chosen = i;
                        break;
                    }
                }
                loadQueueRows(chosen);
                if (leftOut > 0)
                    showOsdMessage(QStringLiteral("재생목록이 너무 길어 처음 %1개만 엽니다 (%2개 제외)")
                                       .arg(QLocale(QLocale::Korean).toString(qlonglong(QueueRows::MaxRows)),
                                            QLocale(QLocale::Korean).toString(qlonglong(leftOut))),
                                   4000);
            });
        });
    };
    auto *watcher = new QFutureWatcher<QueueRows::Built>(this);
    connect(watcher, &QFutureWatcher<QueueRows::Built>::finished, this,
            [this, watcher, token, take, startsWithMusic] {
                watcher->deleteLater();
                if (token != playRequestToken_)
                    return;
                const QueueRows::Built built = watcher->result();
                const QList<QueueRow> &rows = built.rows;
                if (std::none_of(rows.cbegin(), rows.cend(), [](const QueueRow &row) { return row.playable(); })) {
                    tellNothingToPlay(rows);
                    return;
                }
                if (!musicView_ && startsWithMusic(rows)) {
                    // The view is made now, hidden, and shown with the queue
                    // in a later turn: made, filled and drawn in one, they
                    // would hold the window for all three. (A timer, not a
                    // queued call: input and timers waiting are served between.)
                    ensureMusicWidget();
                    QTimer::singleShot(1, this, [this, token, take, built] {
                        if (token == playRequestToken_)
                            take(built);
                    });
                    return;
                }
                take(built);
            });
    watcher->setFuture(QtConcurrent::run(&QueueRows::build, kept));
}

void MainWindow::applyRepeatMode()
{
    MpvCore *core = engine();
    if (!queue_ || !core || !core->isInitialized())
        return;
    switch (queue_->repeatMode()) {
    case PlaybackQueue::RepeatOff:
        core->setProperty(MpvProperty::LoopFile, QStringLiteral("no"));
        core->setProperty(MpvProperty::LoopPlaylist, QStringLiteral("no"));
        break;
    case PlaybackQueue::RepeatAll:
        core->setProperty(MpvProperty::LoopFile, QStringLiteral("no"));
        core->setProperty(MpvProperty::LoopPlaylist, QStringLiteral("inf"));
        break;
    case PlaybackQueue::RepeatOne:
        core->setProperty(MpvProperty::LoopFile, QStringLiteral("inf"));
        core->setProperty(MpvProperty::LoopPlaylist, QStringLiteral("no"));
        break;
    }
}

void MainWindow::enterMultiSession()
{
    if (multiSession_)
        return;
    multiSession_ = true;
    if (engine())
        engine()->setAudioSessionMode(MultiSharedPcm, true);
    if (osd_)
        osd_->showMessage(QStringLiteral("다중 재생: %1 공유 PCM 모드 (DD+/DTS 비트스트림 일시 중지)")
                              .arg(PlatformDefaults::audioOutputName()),
                          4200);
    qInfo() << "[MainWindow] 다중 재생 shared PCM 세션 전환";
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    if (!paths.isEmpty())
        openFiles(paths);
}

void MainWindow::addSubtitles(const QStringList &files)
{
    MpvCore *core = engine();
    if (!engineReady() || core->announcedIdle()) { // without waiting for a busy core
        showOsdMessage(QStringLiteral("자막을 붙일 영상이 없습니다. 먼저 영상을 열어 주세요."), 3000);
        return;
    }
    core->keepSubtitleChoiceForThisFile(); // the next file chooses its own track
    // Told at once, as asked; the engine's check then tells a refusal or a cut over it.
    for (const QString &file : files)
        core->addSubtitle({MpvCommand::SubAdd, file, QStringLiteral("select")});
    showOsdMessage(QStringLiteral("자막 로드: %1").arg(QFileInfo(files.last()).fileName()), 3000);
}

void MainWindow::onOpenFile()
{
    const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("파일 열기"), QString(),
                                                            QString::fromUtf8(kMediaFilter));
    if (!files.isEmpty())
        openFiles(files);
}

void MainWindow::onOpenUrl()
{
    UrlDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString url = dialog.url().trimmed();
    if (!url.isEmpty())
        openUrl(url);
}

void MainWindow::onYtdlpDownloadProgress(int percent)
{
    if (ytdlpProgress_)
        ytdlpProgress_->setValue(percent);
}

void MainWindow::onYtdlpReady(const QString &path)
{
    Q_UNUSED(path);
    closeInstallDialog();
    setYtdlpRawOptions(); // for every web address from now on, however it comes
    if (!pendingEntries_.isEmpty()) {
        const QList<PlaybackQueue::Entry> entries = pendingEntries_;
        const int start = pendingStartIndex_;
        pendingEntries_.clear();
        pendingStartIndex_ = 0;
        playQueue(entries, start);
        return;
    }
    if (!pendingUrl_.isEmpty()) {
        const QString url = pendingUrl_;
        const qint64 token = pendingUrlToken_;
        pendingUrl_.clear();
        pendingUrlToken_ = 0;
        if (token == playRequestToken_)
            openUrl(url);
    }
}

void MainWindow::onYtdlpDownloadFailed(const QString &error)
{
    closeInstallDialog();
    pendingUrl_.clear();
    pendingUrlToken_ = 0;
    pendingEntries_.clear();
    pendingStartIndex_ = 0;
    QMessageBox::warning(this, QStringLiteral("yt-dlp 다운로드 실패"),
                         QStringLiteral("yt-dlp를 다운로드할 수 없습니다.\n%1\n\nyt-dlp.exe를 수동으로 다운로드하여 "
                                        "푸레담솔 폴더에 넣어주세요.\n")
                                 .arg(error)
                             + QStringLiteral("https://github.com/yt-dlp/yt-dlp/releases/latest"),
                         QMessageBox::Ok);
}
