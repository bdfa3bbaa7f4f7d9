// The expert tool panel: its pages are created on the first opening, wired
// once, and kept; the play-statistics page lists what was played.
#include "app/MainWindow.h"

#include "app/LazyToolPages.h"
#include "app/TransportLink.h"
#include "base/DisplayText.h"
#include "base/SettingKeys.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/MpvWidget.h"
#include "music/OriginalsWidget.h"
#include "player/OsdWidget.h"
#include "settings/AudioAdvancedWidget.h"
#include "settings/ShortcutConfigWidget.h"
#include "settings/UpscaleWidget.h"
#include "settings/VideoAdvancedWidget.h"
#include "sources/CloudDriveBrowserWidget.h"
#include "sources/CloudDriveManager.h"
#include "sources/MediaLibraryWidget.h"
#include "sources/NetworkBrowserWidget.h"
#include "tools/ChapterWidget.h"
#include "tools/ProFeaturesWidget.h"
#include "tools/ScreenRecorder.h"
#include "tools/SubtitleEditorWidget.h"
#include "tools/VoiceControlWidget.h"
#include "tools/WhisperWidget.h"
#include "base/StoredNumber.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

const QString MainWindow::kWhisperTab = QStringLiteral("AI 자막");
const QString MainWindow::kChapterTab = QStringLiteral("챕터/북마크");
const QString MainWindow::kShortcutsTab = QStringLiteral("⌨ 단축키");
const QString MainWindow::kAudioAdvancedTab = QStringLiteral("하이엔드 오디오");
const QString MainWindow::kVideoAdvancedTab = QStringLiteral("하이엔드 비디오");
const QString MainWindow::kRecorderTab = QStringLiteral("🎥 화면 녹화");

QList<MainWindow::PlayStatRow> MainWindow::readPlayStats(QSettings &store)
{
    QList<PlayStatRow> rows;
    namespace Stats = SettingKeys::PlayStats;
    store.beginGroup(Stats::Group);
    const QStringList keys = store.childGroups();
    store.endGroup();
    for (const QString &key : keys) {
        const QString prefix = QString(Stats::Group) + QLatin1Char('/') + key + QLatin1Char('/');
        PlayStatRow row;
        row.key = key;
        row.path = store.value(prefix + Stats::Path).toString();
        row.count = StoredNumber::read(store, prefix + Stats::Count, 0);
        row.lastPlayed = store.value(prefix + Stats::LastPlayed).toString();
        if (!row.path.isEmpty())
            rows.append(row);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PlayStatRow &a, const PlayStatRow &b) { return a.lastPlayed > b.lastPlayed; });
    return rows;
}

QWidget *MainWindow::buildPlayStatsPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setStyleSheet(QStringLiteral("background:#111; color:#ccc;"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    auto *heading = new QLabel(QStringLiteral("최근 감상 기록"), page);
    heading->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold; color:#4fc3f7; background:transparent;"));
    layout->addWidget(heading);

    auto *table = new QTableWidget(0, 3, page);
    table->setObjectName(QStringLiteral("playStatsTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("파일명"), QStringLiteral("재생 횟수"), QStringLiteral("마지막 재생")});
    table->setStyleSheet(QStringLiteral(
        "QTableWidget { background:#1a1a1a; color:#ccc; border:none; gridline-color:#2a2a2a; }"
        "QHeaderView::section { background:#0d0d0d; color:#888; border:none; padding:4px; font-size:11px; }"
        "QTableWidget::item { padding:4px 8px; border-bottom:1px solid #1e1e1e; }"
        "QTableWidget::item:selected { background:#1a3a5c; }"));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(false);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table, 1);

    const QList<PlayStatRow> rows = readPlayStats(settings_);
    int total = 0;
    for (const PlayStatRow &row : rows)
        total += row.count;
    const int shown = int(std::min<qsizetype>(rows.size(), 100));
    table->setRowCount(shown);
    for (int i = 0; i < shown; ++i) {
        const PlayStatRow &row = rows.at(i);
        auto *name = new QTableWidgetItem(DisplayText::clean(QFileInfo(row.path).fileName()));
        name->setToolTip(DisplayText::bounded(row.path));
        table->setItem(i, 0, name);
        table->setItem(i, 1, new QTableWidgetItem(QString::number(row.count)));
        QString when = row.lastPlayed.left(16);
        const qsizetype t = when.indexOf(QLatin1Char('T'));
        if (t >= 0)
            when[t] = QLatin1Char(' ');
        table->setItem(i, 2, new QTableWidgetItem(when));
    }

    auto *footer = new QHBoxLayout;
    auto *summary = new QLabel(QStringLiteral("전체 재생 기록: %1개 파일  |  누적 재생 횟수: %2회").arg(rows.size()).arg(total), page);
    summary->setObjectName(QStringLiteral("playStatsSummary"));
    summary->setStyleSheet(QStringLiteral("color:#666; font-size:11px; background:transparent;"));
    footer->addWidget(summary, 1);
    auto *csv = new QPushButton(QStringLiteral("CSV 내보내기"), page);
    auto *json = new QPushButton(QStringLiteral("JSON 내보내기"), page);
    // The exports use the rows as they were when the page was built.
    connect(csv, &QPushButton::clicked, this, [this, rows] { exportPlayStatsCsv(rows); });
    connect(json, &QPushButton::clicked, this, [this, rows] { exportPlayStatsJson(rows); });
    footer->addWidget(csv);
    footer->addWidget(json);
    layout->addLayout(footer);
    return page;
}

void MainWindow::createToolTabs()
{
    if (toolPages_)
        return;
    MpvCore *core = engine();
    toolPages_ = new LazyToolPages(toolPanel_, this);
    toolPages_->add(kWhisperTab, [this, core](QWidget *holder) {
        whisperPage_ = new WhisperWidget(holder);
        connect(whisperPage_, &WhisperWidget::subtitleGenerated, this,
                [this](const QString &text, double, double, int confidence) {
                    videoWidget_->setCaptionOverlay(text, confidence);
                });
        // "한국어 번역": the newest line's Korean replaces it on the video.
        connect(whisperPage_, &WhisperWidget::subtitleTranslated, this,
                [this](const QString &text, double, double, int confidence) {
                    videoWidget_->setCaptionOverlay(text, confidence);
                });
        connect(whisperPage_, &WhisperWidget::seekToSubtitle, this,
                [core](double seconds) { core->seek(seconds, false); });
        // The start button runs the recogniser on what plays now.
        connect(whisperPage_, &WhisperWidget::toggleRequested, this, &MainWindow::toggleWhisper);
        connect(core, &MpvCore::positionChanged, whisperPage_, &WhisperWidget::onPositionChanged);
        connect(core, &MpvCore::durationChanged, whisperPage_, &WhisperWidget::setDuration);
        whisperPage_->setCurrentFile(openedFile());
        whisperPage_->setDuration(duration_);
        return whisperPage_;
    });
    toolPages_->add(QStringLiteral("화질 개선"), [this, core](QWidget *holder) {
        upscalePage_ = new UpscaleWidget(core, holder);
        return upscalePage_;
    });
    toolPages_->add(kChapterTab, [this, core](QWidget *holder) {
        chapterWidget_ = new ChapterWidget(core, holder);
        connect(chapterWidget_, &ChapterWidget::seekRequested, this,
                [core](double seconds) { core->seek(seconds, false); });
        connect(core, &MpvCore::positionChanged, chapterWidget_, &ChapterWidget::onPositionChanged);
        // A file that could not be opened has no frames or scenes to find.
        if (!openedFile().isEmpty()) {
            chapterWidget_->setDuration(duration_);
            // Paused, libmpv tells no new position: the page starts where
            // playback stands, not at 00:00.
            chapterWidget_->onPositionChanged(position_);
            fillChapterPage(currentFile_);
        }
        return chapterWidget_;
    });
    toolPages_->add(kAudioAdvancedTab, [this, core](QWidget *holder) {
        audioAdvancedPage_ = new AudioAdvancedWidget(core, holder);
        return audioAdvancedPage_;
    });
    toolPages_->add(kVideoAdvancedTab, [this, core](QWidget *holder) {
        videoAdvancedPage_ = new VideoAdvancedWidget(core, holder);
        return videoAdvancedPage_;
    });
    toolPages_->add(QStringLiteral("네트워크"), [this, core](QWidget *holder) {
        networkPage_ = new NetworkBrowserWidget(core, holder);
        connect(networkPage_, &NetworkBrowserWidget::openFileRequested, this,
                [this](const QString &path) { openFiles({path}); });
        // A WebDAV file: the server's credentials travel as a header of this
        // entry alone, and only to that server; the address, queue and title
        // stay free of them.
        connect(networkPage_, &NetworkBrowserWidget::fileRequested, this,
                [this](const QString &url, const HttpHeaders &headers) { openFiles({url}, headers); });
        return networkPage_;
    });
    toolPages_->add(QStringLiteral("미디어 라이브러리"), [this](QWidget *holder) {
        libraryPage_ = new MediaLibraryWidget(holder);
        connect(libraryPage_, &MediaLibraryWidget::fileRequested, this,
                [this](const QString &path) { openFiles({path}); });
        return libraryPage_;
    });
    toolPages_->add(QStringLiteral("자막 편집기"), [this, core](QWidget *holder) {
        subtitleEditorPage_ = new SubtitleEditorWidget(core, holder);
        return subtitleEditorPage_;
    });
    toolPages_->add(QStringLiteral("재생 통계"), [this](QWidget *holder) {
        statsPage_ = buildPlayStatsPage(holder);
        return statsPage_;
    });
    toolPages_->add(kShortcutsTab, [this](QWidget *holder) {
        shortcutConfig_ = new ShortcutConfigWidget(keyBindings_, holder);
        connect(shortcutConfig_, &ShortcutConfigWidget::shortcutsChanged, this,
                [this] { showOsdMessage(QStringLiteral("⌨ 단축키 설정 저장됨"), 2000); });
        return shortcutConfig_;
    });
    toolPages_->add(kRecorderTab, [this](QWidget *holder) {
        screenRecorder_ = new ScreenRecorder(holder);
        connect(screenRecorder_, &ScreenRecorder::recordingStarted, this,
                [this](const QString &) { showOsdMessage(QStringLiteral("🔴 화면 녹화 시작"), 2000); });
        connect(screenRecorder_, &ScreenRecorder::recordingStopped, this, [this](const QString &output) {
            showOsdMessage(QStringLiteral("✅ 녹화 완료: ") + QFileInfo(output).fileName(), 3000);
        });
        connect(screenRecorder_, &ScreenRecorder::recordingError, this, [this](const QString &error) {
            showOsdMessage(QStringLiteral("⚠ ") + error, 3000);
        });
        return screenRecorder_;
    });
    toolPages_->add(QStringLiteral("🎙 음성 제어"), [this, core](QWidget *holder) {
        voicePage_ = new VoiceControlWidget(holder);
        // "재생" plays and "일시정지" pauses, whatever the state was.
        connect(voicePage_, &VoiceControlWidget::commandPlay, core,
                [core] { core->setProperty(MpvProperty::Pause, false); });
        connect(voicePage_, &VoiceControlWidget::commandPause, core,
                [core] { core->setProperty(MpvProperty::Pause, true); });
        connect(voicePage_, &VoiceControlWidget::commandStop, core,
                [core] { core->command({MpvCommand::Stop}); });
        connect(voicePage_, &VoiceControlWidget::commandNext, core, [core] { Transport::next(core); });
        connect(voicePage_, &VoiceControlWidget::commandPrev, core, [core] { Transport::previous(core); });
        // The voice page reports how far to jump ("30초 앞으로"), not where to.
        connect(voicePage_, &VoiceControlWidget::commandSeek, core,
                [core](double seconds) { core->seek(seconds, true); });
        connect(voicePage_, &VoiceControlWidget::commandVolume, core,
                [core](int volume) { core->setProperty(MpvProperty::Volume, volume); });
        connect(voicePage_, &VoiceControlWidget::commandMute, core,
                [core] { core->command({MpvCommand::Cycle, MpvProperty::Mute}); });
        connect(voicePage_, &VoiceControlWidget::commandFullscreen, this, &MainWindow::toggleFullscreen);
        // "재생 중 자동 청취" follows what the engine reports.
        voicePage_->setPlaying(playing_);
        connect(core, &MpvCore::playbackStarted, voicePage_, [this] { voicePage_->setPlaying(true); });
        for (auto stopped : {&MpvCore::playbackPaused, &MpvCore::playbackStopped, &MpvCore::playbackEnded})
            connect(core, stopped, voicePage_, [this] { voicePage_->setPlaying(false); });
        connect(core, &MpvCore::loadFailed, voicePage_, [this] { voicePage_->setPlaying(false); });
        return voicePage_;
    });
    toolPages_->add(QStringLiteral("☁ 클라우드"), [this](QWidget *holder) {
        auto *cloud = new CloudDriveManager(this);
        cloudPage_ = new CloudDriveBrowserWidget(cloud, holder);
        // The browser re-emits the manager's ready address as its own file
        // request; listening to both would open every chosen file twice.
        connect(cloudPage_, &CloudDriveBrowserWidget::fileRequested, this,
                [this](const QString &url, const QString &, const HttpHeaders &headers) {
                    openFiles({url}, headers);
                });
        return cloudPage_;
    });
    toolPages_->addTabs();
    // The pages that put what they keep into the engine when made are built
    // right after the panel's first frame, one at a time, so the stored
    // display calibration and room correction apply from the panel's first
    // opening on, not only once their tab has been looked at; so is the
    // shortcut page, which has the keys' table ready.
    toolPages_->buildSoon({kAudioAdvancedTab, kVideoAdvancedTab, kShortcutsTab});
}

QWidget *MainWindow::ensureToolPage(const QString &title)
{
    ensureProFeaturesPanel();
    createToolTabs();
    return toolPages_->ensure(title);
}

void MainWindow::toggleProFeatures()
{
    ensureProFeaturesPanel();
    // The panel's own shown state, not its on-screen visibility: a window
    // hidden behind a pop-up player still toggles the panel correctly.
    const bool open = toolPanel_->isHidden();
    proFeaturesShown_ = open;
    if (open) {
        revealOverlays();
        if (overlayHideTimer_)
            overlayHideTimer_->stop();
    }
    // Every tab is there from the first toggle on; each page is built when
    // its tab is first shown.
    createToolTabs();
    toolPanel_->setVisible(open);
}

void MainWindow::toggleWhisper(bool on)
{
    if (!whisperPage_) {
        if (!toolPanel_ || toolPanel_->isHidden())
            toggleProFeatures();
        ensureToolPage(kWhisperTab);
        if (!whisperPage_)
            return;
    }
    whisperPage_->setCurrentFile(openedFile());
    whisperPage_->setActive(on);
}
