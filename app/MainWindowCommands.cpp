// Handlers the main window runs for its own menu, the engine-ready step, the
// repeat-mode feedback, post-load refreshes, screenshots, saved playlists, the
// deferred start-up services and the play-statistics exports.
#include "app/MainWindow.h"

#include "base/DisplayText.h"
#include "base/Redaction.h"
#include "base/SettingKeys.h"
#include "engine/AudioOutputChoice.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/MpvWidget.h"
#include "engine/OutputFiles.h"
#include "engine/ScreenshotFile.h"
#include "kit/Theme.h"
#include "music/MusicWidget.h"
#include "music/OriginalsWidget.h"
#include "online/SMTCManager.h"
#include "online/YtdlpManager.h"
#include "platform/PlatformDefaults.h"
#include "player/CompactPlayerWidget.h"
#include "player/ControlBar.h"
#include "player/OsdWidget.h"
#include "player/TitleBar.h"
#include "tools/ChapterWidget.h"
#include "web/SplashAdWidget.h"

#include <QDir>
#include <QSaveFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>

#include <algorithm>

namespace {

QString repeatLabel(int mode)
{
    switch (mode) {
    case 1: return QStringLiteral("전체 반복");
    case 2: return QStringLiteral("한 곡 반복");
    default: return QStringLiteral("반복 끔");
    }
}

// A CSV field in double quotes; quotes inside are doubled, so names holding
// quotes, commas or line breaks read back unchanged. A field that a
// spreadsheet would take for a formula (a file named "=HYPERLINK(...)" or
// starting with "+", "-", "@", a tab or a carriage return) gets the usual
// leading apostrophe, so opening the export runs nothing.
QString csvField(const QString &text)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    if (!quoted.isEmpty() && formulaStarts.contains(quoted.front()))
        quoted.prepend(QLatin1Char('\''));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A JSON string literal with every character that needs it escaped; Linux
// file names may hold quotes, backslashes and control characters.
QString jsonString(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\b': out += QStringLiteral("\\b"); break;
        case '\f': out += QStringLiteral("\\f"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString lastPlayedShort(const QString &iso)
{
    return iso.left(16).replace(QLatin1Char('T'), QLatin1Char(' '));
}

} // namespace

void MainWindow::onMpvInitialized()
{
    MpvCore *core = engine();
    const AudioOutputChoice output = AudioOutputChoice::read(settings_);
    if (!multiSession_ && core && output.exclusive) {
        core->setAudioExclusive(true);
        if (output.passthrough) {
            core->setPassthroughCodecs(output.codecs);
            qInfo().noquote() << "[MainWindow] mpvInitialized: 패스스루 코덱 적용:" << output.codecList();
        }
    }

    applyRepeatMode();
    setYtdlpRawOptions(); // the engine may be ready after the yt-dlp search

    // The volume the user left at the last close: before this point the
    // engine could not take it. Its report is no change the user made.
    if (core) {
        const int volume = SettingKeys::AudioVolume.read(settings_);
        restoredVolume_ = volume;
        core->setVolume(volume);
    }

    if (!pendingStartupFiles_.isEmpty()) {
        qInfo().noquote() << "[MainWindow] mpvInitialized: pendingStartupFiles_ 처리"
                          << redactAddressList(pendingStartupFiles_, QStringLiteral(", "));
        const QList<PlaybackQueue::Entry> entries = pendingStartupEntries_;
        const int start = pendingStartupIndex_;
        const QStringList files = pendingStartupFiles_;
        pendingStartupFiles_.clear();
        pendingStartupEntries_.clear();
        pendingStartupIndex_ = 0;
        if (!entries.isEmpty())
            playQueue(entries, start);
        else
            openFiles(files);
    }

    // The advertisement toast's window is made while the first file waits
    // its hand-over to the engine: then it is neither on the way to the
    // first picture nor a stall in the middle of playback.
    if (splashAd_)
        QTimer::singleShot(0, splashAd_, &SplashAdWidget::prepareWindow);
}

void MainWindow::onRepeatModeChanged(PlaybackQueue::RepeatMode mode)
{
    applyRepeatMode();
    const QString label = repeatLabel(mode);
    showRepeatMode();
    if (osd_)
        osd_->showMessage(QStringLiteral("🔁 %1").arg(label), 1600);
}

void MainWindow::setRepeatOne(bool on)
{
    queue_->setRepeatMode(on ? PlaybackQueue::RepeatOne : PlaybackQueue::RepeatOff);
}

// The queue's mode is the one state of repeat: libmpv loops as it says
// (applyRepeatMode), and each control shows it, the whole queue's repeat
// too. The ↺ toggles stand for repeating the current song: lit, they turn
// repeat off.
void MainWindow::showRepeatMode()
{
    const PlaybackQueue::RepeatMode mode = queue_->repeatMode();
    if (originalsWidget_)
        originalsWidget_->setRepeatMode(mode);
    if (musicView_)
        musicView_->setRepeatMode(mode);
    if (compactPlayer_)
        compactPlayer_->setRepeatMode(mode);
}

void MainWindow::updateChapters()
{
    MpvCore *core = engine();
    if (!core)
        return;
    // Asked for without waiting: this comes as libmpv starts the file's
    // video, and a read then would hold the window until the first picture.
    const QPointer<MainWindow> self(this);
    core->propertiesAsync({MpvProperty::ChapterList, MpvProperty::Duration}, [self](const QVariantList &values) {
        if (self)
            self->showChapterMarkers(values.at(0), values.at(1).toDouble());
    });
}

void MainWindow::fillChapterPage(const QString &path)
{
    MpvCore *core = engine();
    if (!core || !chapterWidget_)
        return;
    // Asked for without waiting: a file is opening, or the tool panel opens
    // for the first time, and libmpv's core may be busy.
    const QPointer<MainWindow> self(this);
    core->propertyAsync(QString::fromLatin1(MpvProperty::ChapterList), [self, path](const QVariant &list) {
        if (!self || !self->chapterWidget_ || path != self->currentFile_)
            return; // a later file asks for its own
        self->chapterWidget_->setEngineChapters(list.toList());
        self->chapterWidget_->generateThumbnails(path); // the page keeps the loaded path
    });
}

void MainWindow::showChapterMarkers(const QVariant &list, double duration)
{
    ControlBar::ChapterList chapters;
    if (list.typeId() != QMetaType::QVariantList || duration <= 0) {
        // A file without chapters must not keep the previous file's markers.
        controlBar_->setChapterMarkers({}, 0);
        return;
    }
    const QVariantList items = list.toList();
    for (int i = 0; i < items.size(); ++i) {
        const QVariantMap map = items.at(i).toMap();
        QString title = map.value(QStringLiteral("title")).toString();
        // libmpv's Matroska reader names a chapter without any title "(unnamed)".
        if (title.isEmpty() || title == QLatin1String("(unnamed)"))
            title = QStringLiteral("챕터 %1").arg(i + 1);
        chapters.append({map.value(QStringLiteral("time")).toDouble(), title});
    }
    controlBar_->setChapterMarkers(chapters, duration); // an empty list clears the old markers
}

void MainWindow::attachMediaControls()
{
    if (!smtc_ || smtc_->isInitialized())
        return;
    if (smtc_->initialize(winId()))
        qInfo() << "[MainWindow] SMTC 초기화 성공";
    else
        qWarning().noquote() << QStringLiteral("[MainWindow] SMTC 초기화 실패 (%1)")
                                    .arg(PlatformDefaults::mediaControlsRequirement());
}

void MainWindow::updateMediaTitle(const QString &path, const QPixmap &cover)
{
    MpvCore *core = engine();
    if (path != currentFile_ || !core || !smtc_)
        return;
    // Asked without waiting: libmpv's core may be busy right after a load.
    namespace P = MpvProperty;
    core->propertiesAsync({P::MediaTitle, P::MetadataArtist, P::MetadataAlbum, P::Filename},
                          [this, path, cover](const QVariantList &values) {
                              if (path != currentFile_ || !smtc_)
                                  return;
                              const QString title = DisplayText::clean(
                                  titleFromEngine(values.at(0).toString(), values.at(3).toString(), addressAsAsked(path)));
                              // Told before the controls are attached too: they show it once they are.
                              smtc_->updateMetadata(title, DisplayText::clean(values.at(1).toString()),
                                                    DisplayText::clean(values.at(2).toString()), cover);
                              if (playing_)
                                  smtc_->setPlaying(true);
                          });
}

MainWindow::ScreenshotPlace MainWindow::screenshotPlace() const
{
    ScreenshotPlace place;
    place.folder = SettingKeys::GeneralScreenshotDir.read(settings_);
    // Without a folder the picture would land in the working folder.
    if (place.folder.isEmpty())
        place.folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    place.format = SettingKeys::GeneralScreenshotFormat.read(settings_).toLower();
    return place;
}

QString MainWindow::shownFolder(const QString &folder)
{
    QString shown = QDir::cleanPath(folder);
    const QString home = QDir::homePath();
    if (shown == home || shown.startsWith(home + QLatin1Char('/')))
        shown = QLatin1Char('~') + shown.mid(home.size());
    return QDir::toNativeSeparators(shown);
}

QString MainWindow::screenshotNotice(const QString &folder)
{
    return QStringLiteral("화면 캡처 저장: %1").arg(shownFolder(folder));
}

void MainWindow::takeScreenshot()
{
    saveScreenshot(false);
}

void MainWindow::takeScreenshotWithNotice()
{
    saveScreenshot(true);
}

void MainWindow::saveScreenshot(bool notice)
{
    if (!engine())
        return;
    applyScreenshotSettings();
    writeScreenshot(screenshotPlace(), notice);
}

void MainWindow::saveScreenshotAsEngineIsSet()
{
    MpvCore *core = engine();
    if (!core)
        return;
    // The engine's folder and format as they stand (asked without waiting).
    core->propertiesAsync({MpvProperty::ScreenshotDirectory, MpvProperty::ScreenshotFormat},
                          [this](const QVariantList &values) {
                              // Before the engine was given a folder, the settings'
                              // one: not whatever folder the player was started in.
                              ScreenshotPlace place = screenshotPlace();
                              if (values.at(0).isValid() && !values.at(0).toString().isEmpty())
                                  place.folder = values.at(0).toString();
                              if (values.at(1).isValid() && !values.at(1).toString().isEmpty())
                                  place.format = values.at(1).toString();
                              writeScreenshot(place, true);
                          });
}

void MainWindow::writeScreenshot(const ScreenshotPlace &place, bool notice)
{
    // libmpv has nothing to save before a picture has been shown, and a
    // folder may refuse the file: the notice says what really happened.
    ScreenshotFile::save(engine(), place.folder, currentFile_, position_, place.format, this,
                         [this, notice, folder = place.folder](const QString &file) {
                             if (!file.isEmpty())
                                 qInfo().noquote() << "[MainWindow] 화면 캡처:" << file;
                             if (notice)
                                 showOsdMessage(file.isEmpty() ? screenshotFailedNotice(folder) : screenshotNotice(folder),
                                                2000);
                         });
}

QString MainWindow::screenshotFailedNotice(const QString &folder)
{
    return QStringLiteral("화면 캡처 실패: 아직 표시된 화면이 없거나 %1에 저장할 수 없습니다")
        .arg(shownFolder(folder));
}

void MainWindow::applyScreenshotSettings()
{
    MpvCore *core = engine();
    if (!core)
        return;
    // The engine's own screenshot command follows the same settings.
    const ScreenshotPlace place = screenshotPlace();
    // libmpv 0.35 knows the folder option only as "screenshot-directory",
    // later releases as "screenshot-dir": both are written (the one libmpv
    // lacks is refused quietly), so nothing has to ask libmpv which it has
    // while its core may be busy.
    core->setProperty(QString::fromLatin1(MpvProperty::ScreenshotDirectory), place.folder);
    core->setProperty(QString::fromLatin1(MpvProperty::ScreenshotDir), place.folder);
    core->setProperty(MpvProperty::ScreenshotFormat, place.format);
    core->setProperty(MpvProperty::ScreenshotTemplate, QStringLiteral("Quenlark_%F_%p_%n"));
}

void MainWindow::savePlaylistAs(const QList<PlaybackQueue::Entry> &entries)
{
    bool accepted = false;
    const QString name = PlaybackQueue::cleanPlaylistName(
        QInputDialog::getText(this, QStringLiteral("재생목록 저장"), QStringLiteral("재생목록 이름:"),
                              QLineEdit::Normal, QString(), &accepted));
    if (!accepted || name.isEmpty())
        return;
    if (!PlaybackQueue::savePlaylist(name, entries))
        return;
    if (originalsWidget_)
        originalsWidget_->setSavedPlaylists(PlaybackQueue::savedPlaylistNames());
    if (osd_)
        osd_->showMessage(QStringLiteral("♪ 재생목록 저장: %1").arg(name), 1800);
}

void MainWindow::startYtdlpManager()
{
    ytdlp_ = new YtdlpManager(this);
    connect(ytdlp_, &YtdlpManager::ytdlpReady, this, &MainWindow::onYtdlpReady);
    connect(ytdlp_, &YtdlpManager::downloadProgress, this, &MainWindow::onYtdlpDownloadProgress);
    connect(ytdlp_, &YtdlpManager::downloadFailed, this, &MainWindow::onYtdlpDownloadFailed);
    // Web addresses reach libmpv from the command line, playlist files and
    // every other way, not only through openUrl: its hook runs the yt-dlp
    // found here for all of them.
    if (ytdlp_->isAvailable())
        setYtdlpRawOptions();
    if (!pendingEntries_.isEmpty()) {
        const QList<PlaybackQueue::Entry> entries = pendingEntries_;
        const int start = pendingStartIndex_;
        pendingEntries_.clear();
        playQueue(entries, start);
    }
}

void MainWindow::showWindowContextMenu()
{
    QMenu menu(this);
    menu.setStyleSheet(menuStyleSheet());
    menu.addAction(QStringLiteral("파일 열기"), this, &MainWindow::onOpenFile);
    menu.addSeparator();
    menu.addAction(QStringLiteral("환경 설정"), this, &MainWindow::onSettingsRequested);
    menu.addSeparator();
    QAction *compact = menu.addAction(QStringLiteral("컴팩트 플레이어"), this, &MainWindow::toggleCompactPlayer);
    compact->setEnabled(musicMode_);
    QAction *mini = menu.addAction(QStringLiteral("미니 플레이어"), this, &MainWindow::toggleMiniPlayer);
    mini->setEnabled(musicMode_);
    menu.addSeparator();
    menu.addAction(QStringLiteral("고급 기능"), this, &MainWindow::toggleProFeatures);
    menu.addSeparator();
    QAction *pin = menu.addAction(QStringLiteral("항상 위에 고정"));
    pin->setCheckable(true);
    pin->setChecked(windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    connect(pin, &QAction::toggled, this, [this](bool on) {
        setAlwaysOnTop(on);
        titleBar_->setPinned(on);
    });
    menu.addAction(QStringLiteral("최소화"), this, &QWidget::showMinimized);
    menu.addAction(isMaximized() ? QStringLiteral("이전 크기") : QStringLiteral("최대화"), this, [this] {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
    });
    menu.addAction(fullscreen_ ? QStringLiteral("전체화면 종료") : QStringLiteral("전체화면"), this,
                   &MainWindow::toggleFullscreen);
    menu.exec(titleBar_->mapToGlobal(QPoint(titleBar_->width() - 240, titleBar_->height())));
}

void MainWindow::exportPlayStatsCsv(const QList<PlayStatRow> &rows)
{
    const QString path = QFileDialog::getSaveFileName(nullptr, QStringLiteral("재생 통계 CSV 내보내기"), QString(),
                                                      QStringLiteral("CSV 파일 (*.csv)"));
    if (!path.isEmpty())
        exportPlayStats(path, rows, &MainWindow::writePlayStatsCsv);
}

void MainWindow::exportPlayStatsJson(const QList<PlayStatRow> &rows)
{
    const QString path = QFileDialog::getSaveFileName(nullptr, QStringLiteral("재생 통계 JSON 내보내기"), QString(),
                                                      QStringLiteral("JSON 파일 (*.json)"));
    if (!path.isEmpty())
        exportPlayStats(path, rows, &MainWindow::writePlayStatsJson);
}

void MainWindow::exportPlayStats(const QString &path, const QList<PlayStatRow> &rows, PlayStatsWriter writer)
{
    // Written on the pool: the disk may be slow or gone. A file that could
    // not be written is said, with why and what to do, as every save is.
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        const QString reason = watcher->result();
        if (reason.isNull())
            return;
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("저장 실패"),
                                    OutputFiles::notWrittenText(QStringLiteral("재생 통계를 내보낼 수 없습니다"), path,
                                                                reason),
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("playStatsExportFailed"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    watcher->setFuture(QtConcurrent::run([path, rows, writer] {
        QString reason;
        return writer(path, rows, &reason) ? QString() : reason;
    }));
}

namespace {

// Writes an export through `body`; false, with why in `reason`, when the
// file could not be written.
bool writeStatsFile(const QString &path, const std::function<void(QTextStream &)> &body, QString *reason)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(true); // a writable file in a folder we may not create files in
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Text);
    if (written) {
        QTextStream out(&file);
        out.setEncoding(QStringConverter::Utf8);
        body(out);
        out.flush();
        written = out.status() == QTextStream::Ok && file.commit();
    }
    if (written)
        return true;
    qWarning().noquote() << "[MainWindow] 재생 통계 내보내기 실패:" << path << file.errorString();
    if (reason) {
        *reason = OutputFiles::whyNotWritten(path, file.errorString());
        if (reason->isEmpty())
            *reason = QStringLiteral("알 수 없는 오류");
    }
    return false;
}

} // namespace

bool MainWindow::writePlayStatsCsv(const QString &path, const QList<PlayStatRow> &rows, QString *reason)
{
    return writeStatsFile(path, [&rows](QTextStream &out) {
        out << "\"파일명\",\"전체 경로\",\"재생 횟수\",\"마지막 재생\"\n";
        for (const PlayStatRow &row : rows) {
            out << csvField(QFileInfo(row.path).fileName()) << ',' << csvField(row.path) << ',' << row.count << ','
                << csvField(lastPlayedShort(row.lastPlayed)) << '\n';
        }
    }, reason);
}

bool MainWindow::writePlayStatsJson(const QString &path, const QList<PlayStatRow> &rows, QString *reason)
{
    return writeStatsFile(path, [&rows](QTextStream &out) {
        out << "[\n";
        for (int i = 0; i < rows.size(); ++i) {
            const PlayStatRow &row = rows.at(i);
            out << "  {\"file\": " << jsonString(QFileInfo(row.path).fileName()) << ", \"path\": "
                << jsonString(row.path) << ", \"count\": " << row.count << ", \"last_played\": "
                << jsonString(lastPlayedShort(row.lastPlayed)) << '}' << (i + 1 < rows.size() ? "," : "") << '\n';
        }
        out << "]\n";
    }, reason);
}
