/*
 * The media library page: it builds the search, filter and tab UI and keeps one process-wide GUI
 * connection to the library file. It runs folder scans on a pool thread through
 * MediaLibraryScanner, which answers with queued onScanProgress and onScanFinished calls. It fills
 * the video and music lists a slice per event-loop turn through a zero-interval timer, and reads
 * music covers in pool tasks, one per slice. It drives LibraryTagger runs. tagStore_, a one-thread
 * pool, runs the store work in order: schema preparation, the untagged-path query, the genre list,
 * and the tagger's writes.
 */
#include "sources/MediaLibraryWidget.h"

#include "base/SettingsStores.h"
#include "engine/CoverArtReader.h"
#include "kit/DialogParent.h"
#include "platform/ProgramLocator.h"
#include "sources/LibraryTagger.h"
#include "sources/MediaLibraryDatabase.h"
#include "sources/MediaLibraryScanner.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

// The icons live in the core library's resources; a static library has to
// register them explicitly.
static void registerLibraryIcons()
{
    // A function-local static is initialized once, and thread-safely, so the resource is
    // registered only once however many pages are made.
    static const bool registered = [] {
        Q_INIT_RESOURCE(library_icons);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

// The settings value under this key is the QStringList of chosen folders; onAddFolder writes it
// and the constructor reads it.
const QString FoldersKey = QStringLiteral("library/folders");
const QString AnalyzeText = QStringLiteral("🤖 AI 태깅");
const QString NoFoldersText = QStringLiteral("폴더를 추가하여 라이브러리를 구성하세요");
constexpr int ThumbSide = 40;
// Rows added to a list per event-loop turn, and files looked at at most: a
// few milliseconds of work.
constexpr int RowsPerTurn = 300;
// With 10,000 files and no search, a turn adds 300 rows; with a search that keeps one file in a
// hundred, a turn stops after 4000 files and about 40 rows, so a refill takes three turns (4000,
// 4000, 2000).
constexpr qsizetype FilesPerTurn = 4000;

QSqlDatabase libraryConnection()
{
    // Passing true opens the named connection if it is closed; initDatabase registers it once per
    // process.
    return QSqlDatabase::database(MediaLibraryDatabase::GuiConnection, true);
}

const QString &listStyleSheet()
{
    static const QString style = QStringLiteral(
        "QListWidget { background: #111; border: none; color: #ccc; }"
        "QListWidget::item { border-radius: 6px; padding: 4px; margin: 4px; }"
        "QListWidget::item:selected { background: #1a3a5c; color: #fff; }"
        "QListWidget::item:hover { background: #1e1e1e; }");
    return style;
}

const QString ComboStyle = QStringLiteral(
    "QComboBox { background: #1a1a1a; border: 1px solid #2a2a2a; border-radius: 3px;  padding: 3px 6px; "
    "color: #ccc; font-size: 11px; }QComboBox::drop-down { border: none; }"
    "QComboBox QAbstractItemView { background: #1a1a1a; color: #ccc; }");

// Zero top and bottom margins let the bar's fixed height decide the vertical room; only 8 px is
// kept on each side.
QHBoxLayout *barLayout(QWidget *bar)
{
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 0, 8, 0);
    return layout;
}

// A cover scaled to fill 40 x 40 and cut to a rounded square, the overflow
// trimmed evenly. Runs on a pool thread, hence QImage.
QImage roundedThumbnail(const QImage &cover)
{
    // A null result is how callers learn a file has no cover, so an empty cover must stay null and
    // not become a blank thumbnail.
    if (cover.isNull())
        return {};
    // Expanding keeps the aspect and covers both sides: a 400 x 300 cover becomes 53 x 40, drawn
    // at x = (40 - 53) / 2 = -6, so 6 px are cut on the left and 7 on the right.
    const QImage scaled = cover.scaled(ThumbSide, ThumbSide, Qt::KeepAspectRatioByExpanding,
                                       Qt::SmoothTransformation);
    // The corners outside the rounded clip keep this transparent fill.
    QImage thumb(ThumbSide, ThumbSide, QImage::Format_ARGB32_Premultiplied);
    thumb.fill(Qt::transparent);
    QPainter painter(&thumb);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, ThumbSide, ThumbSide), 4, 4);
    painter.setClipPath(clip);
    painter.drawImage((ThumbSide - scaled.width()) / 2, (ThumbSide - scaled.height()) / 2, scaled);
    return thumb;
}

// The file name without its last suffix ("a.b" of "/m/a.b.mp3"), without a
// QFileInfo per row: a refill of 10,000 rows runs on every keystroke.
QString completeBaseName(const QString &path)
{
    // Traced: "/m/a.b.mp3" gives slash 2, dot 6, start 3, so "a.b". For "/m/.hidden" the dot is
    // not after start, so the whole ".hidden" stays. For "/m.d/file" the only dot lies in the
    // folder, so "file".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype start = slash + 1;
    return dot > start ? path.mid(start, dot - start) : path.mid(start);
}

} // namespace

MediaLibraryWidget::MediaLibraryWidget(QWidget *parent)
    : QWidget(parent)
{
    // setupUi must run before initDatabase, because it makes tagStore_, which initDatabase and
    // refreshGenres queue work on. refreshGenres comes after, so its read waits behind the schema
    // preparation on that one-thread pool.
    registerLibraryIcons();
    setupUi();
    initDatabase();
    refreshGenres();
    // A scan runs at start only when folders were saved earlier; otherwise the status keeps the
    // no-folders text.
    folders = SettingsStores::player().value(FoldersKey).toStringList();
    if (!folders.isEmpty())
        refresh();
}

MediaLibraryWidget::~MediaLibraryWidget()
{
    // scanCancelled_ is null until the first scan.
    if (scanCancelled_)
        scanCancelled_->store(true);
    // The scan stops after its current file, then commits and drops its connection before the page
    // goes on tearing down.
    scanTask_.waitForFinished();
    // A running tagging run's probes are killed; nothing of it reaches the
    // page any more.
    tagger_->disconnect(this);
    // The tagger is deleted here, not left to the page's children, so its probes end while the
    // page's members are still whole.
    delete tagger_;
    tagger_ = nullptr;
    // Queued store tasks hold only copies of the file path; waiting lets them finish before the
    // pool, a child of the page, is destroyed.
    tagStore_->waitForDone();
}

void MediaLibraryWidget::setupUi()
{
    setStyleSheet(QStringLiteral("background: #111; color: #ccc;"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *topBar = new QWidget(this);
    topBar->setFixedHeight(44);
    topBar->setStyleSheet(QStringLiteral("background: #0d0d0d; border-bottom: 1px solid #1e1e1e;"));
    auto *top = barLayout(topBar);
    top->setSpacing(6);
    searchEdit = new QLineEdit(topBar);
    searchEdit->setObjectName(QStringLiteral("librarySearch"));
    searchEdit->setPlaceholderText(QStringLiteral("검색..."));
    searchEdit->setStyleSheet(QStringLiteral(
        "QLineEdit { background: #1a1a1a; border: 1px solid #2a2a2a; border-radius: 4px;  padding: 4px 8px; "
        "color: #e0e0e0; font-size: 12px; }QLineEdit:focus { border-color: #4fc3f7; }"));
    auto *addButton = new QPushButton(QStringLiteral("+ 폴더 추가"), topBar);
    addButton->setObjectName(QStringLiteral("libraryAddFolder"));
    addButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: #1a3a5c; color: #4fc3f7; border: none; border-radius: 3px;  padding: 6px 12px; "
        "font-size: 12px; }QPushButton:hover { background: #1e4a6e; }"));
    auto *refreshButton = new QPushButton(QStringLiteral("↺"), topBar);
    refreshButton->setObjectName(QStringLiteral("libraryRefresh"));
    refreshButton->setFixedSize(32, 32);
    refreshButton->setToolTip(QStringLiteral("라이브러리 새로고침"));
    refreshButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; color: #666; border: none; font-size: 16px; }"
        "QPushButton:hover { color: #4fc3f7; }"));
    const QString analyzeStyle = QStringLiteral(
        "QPushButton { background: #1a3a2a; color: #00D4B4; border: none; border-radius: 3px;  padding: 6px 12px; "
        "font-size: 12px; }QPushButton:hover { background: #1e4a3a; }"
        "QPushButton:disabled { color: #444; background: #111; }");
    // finishAnalyzing puts AnalyzeText back after a run changes the label.
    analyzeButton = new QPushButton(AnalyzeText, topBar);
    analyzeButton->setObjectName(QStringLiteral("libraryAnalyze"));
    analyzeButton->setToolTip(QStringLiteral("음악 파일의 BPM, 분위기, 장르를 AI가 자동 분석합니다"));
    analyzeButton->setStyleSheet(analyzeStyle);
    // Tagging waits on one ffprobe start per file: a long run can be stopped.
    stopAnalyzeButton = new QPushButton(QStringLiteral("■ 중지"), topBar);
    stopAnalyzeButton->setObjectName(QStringLiteral("libraryAnalyzeStop"));
    stopAnalyzeButton->setToolTip(QStringLiteral("AI 태깅 중지"));
    stopAnalyzeButton->setStyleSheet(analyzeStyle);
    stopAnalyzeButton->hide();
    top->addWidget(searchEdit, 1);
    top->addWidget(addButton);
    top->addWidget(refreshButton);
    top->addWidget(analyzeButton);
    top->addWidget(stopAnalyzeButton);

    auto *filterBar = new QWidget(this);
    filterBar->setFixedHeight(38);
    filterBar->setStyleSheet(QStringLiteral("background: #0a0a0a; border-bottom: 1px solid #1a1a1a;"));
    auto *filters = barLayout(filterBar);
    filters->setSpacing(6);
    auto *filterLabel = new QLabel(QStringLiteral("필터:"), filterBar);
    filterLabel->setStyleSheet(QStringLiteral("color: #555; font-size: 11px;"));
    moodCombo = new QComboBox(filterBar);
    moodCombo->setObjectName(QStringLiteral("libraryMood"));
    moodCombo->addItems({QStringLiteral("분위기 전체"), QStringLiteral("😌 평온"), QStringLiteral("🎵 여유"),
                         QStringLiteral("⚡ 활기"), QStringLiteral("🔥 신남"), QStringLiteral("💥 격렬")});
    bpmCombo = new QComboBox(filterBar);
    bpmCombo->setObjectName(QStringLiteral("libraryBpm"));
    bpmCombo->addItems({QStringLiteral("BPM 전체"), QStringLiteral("~80 BPM"), QStringLiteral("80~120 BPM"),
                        QStringLiteral("120~160 BPM"), QStringLiteral("160~ BPM")});
    genreCombo = new QComboBox(filterBar);
    genreCombo->setObjectName(QStringLiteral("libraryGenre"));
    // The first genre entry carries an empty string as data; populateLists reads index 0 as no
    // genre filter, and showGenres keeps this entry when it refills.
    genreCombo->addItem(QStringLiteral("장르 전체"), QString());
    auto *resetButton = new QPushButton(QStringLiteral("✕ 초기화"), filterBar);
    resetButton->setObjectName(QStringLiteral("libraryFilterReset"));
    resetButton->setFixedHeight(26);
    resetButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; color: #444; border: none; font-size: 11px; }"
        "QPushButton:hover { color: #00D4B4; }"));
    filters->addWidget(filterLabel);
    // Any filter change refills only the tab on show; the other tab keeps its rows until it is
    // refilled.
    for (QComboBox *combo : {moodCombo, bpmCombo, genreCombo}) {
        combo->setFixedWidth(110);
        combo->setStyleSheet(ComboStyle);
        filters->addWidget(combo);
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { repopulateCurrentTab(); });
    }
    filters->addWidget(resetButton);
    filters->addStretch();

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("libraryTabs"));
    tabs->setDocumentMode(true);
    tabs->setStyleSheet(QStringLiteral(
        "QTabWidget::pane { border: none; background: #111; }QTabBar::tab { background: #0d0d0d; color: #666; "
        "padding: 8px 20px; border: none;  border-bottom: 2px solid transparent; font-size: 12px; }"
        "QTabBar::tab:selected { color: #4fc3f7; border-bottom: 2px solid #4fc3f7; }"
        "QTabBar::tab:hover { color: #ccc; }"));
    videoList = new QListWidget(tabs);
    videoList->setObjectName(QStringLiteral("libraryVideoList"));
    videoList->setViewMode(QListView::IconMode);
    videoList->setIconSize(QSize(120, 80));
    videoList->setGridSize(QSize(140, 110));
    videoList->setResizeMode(QListView::Adjust);
    videoList->setMovement(QListView::Static);
    videoList->setWordWrap(true);
    videoList->setSpacing(4);
    musicList = new QListWidget(tabs);
    musicList->setObjectName(QStringLiteral("libraryMusicList"));
    musicList->setViewMode(QListView::ListMode);
    musicList->setIconSize(QSize(ThumbSide, ThumbSide));
    musicList->setSpacing(2);
    // Both lists store the full path in Qt::UserRole, so one double-click handler serves both.
    for (QListWidget *list : {videoList, musicList}) {
        list->setStyleSheet(listStyleSheet());
        // Every item has the same height: the view then lays out a refill of
        // thousands of items without measuring each.
        list->setUniformItemSizes(true);
        connect(list, &QListWidget::itemDoubleClicked, this, &MediaLibraryWidget::onItemDoubleClicked);
    }
    tabs->addTab(videoList, QStringLiteral("🎬  비디오"));
    tabs->addTab(musicList, QStringLiteral("🎵  음악"));

    auto *bottomBar = new QWidget(this);
    bottomBar->setFixedHeight(28);
    bottomBar->setStyleSheet(QStringLiteral("background: #0d0d0d; border-top: 1px solid #1a1a1a;"));
    auto *bottom = barLayout(bottomBar);
    progressBar = new QProgressBar(bottomBar);
    progressBar->setObjectName(QStringLiteral("libraryProgress"));
    progressBar->setFixedHeight(4);
    progressBar->setTextVisible(false);
    progressBar->setStyleSheet(QStringLiteral(
        "QProgressBar { background: #1a1a1a; border: none; border-radius: 2px; }"
        "QProgressBar::chunk { background: #4fc3f7; border-radius: 2px; }"));
    progressBar->hide();
    statusLabel = new QLabel(NoFoldersText, bottomBar);
    statusLabel->setObjectName(QStringLiteral("libraryStatus"));
    statusLabel->setStyleSheet(QStringLiteral("color: #555; font-size: 11px;"));
    bottom->addWidget(progressBar, 1);
    bottom->addWidget(statusLabel);

    outer->addWidget(topBar);
    outer->addWidget(filterBar);
    outer->addWidget(tabs, 1);
    outer->addWidget(bottomBar);

    connect(searchEdit, &QLineEdit::textChanged, this, &MediaLibraryWidget::onSearch);
    connect(addButton, &QPushButton::clicked, this, &MediaLibraryWidget::onAddFolder);
    connect(refreshButton, &QPushButton::clicked, this, &MediaLibraryWidget::refresh);
    connect(analyzeButton, &QPushButton::clicked, this, &MediaLibraryWidget::onAnalyzeAll);
    connect(stopAnalyzeButton, &QPushButton::clicked, this, &MediaLibraryWidget::stopAnalyzing);
    connect(resetButton, &QPushButton::clicked, this, [this] {
        moodCombo->setCurrentIndex(0);
        bpmCombo->setCurrentIndex(0);
        genreCombo->setCurrentIndex(0);
    });

    fillTimer_ = new QTimer(this);
    // A zero interval fires once per event-loop turn after pending events, so input and painting
    // get a turn between slices; addPendingRows starts and stops it.
    fillTimer_->setInterval(0);
    connect(fillTimer_, &QTimer::timeout, this, &MediaLibraryWidget::addPendingRowsOfAllLists);

    tagStore_ = new QThreadPool(this);
    // One thread runs store tasks one at a time, in the order they were queued.
    tagStore_->setMaxThreadCount(1);
    // Signals from the tagger reach the page only while connected; the destructor disconnects them
    // before deleting it.
    tagger_ = new LibraryTagger(this);
    connect(tagger_, &LibraryTagger::progress, this, &MediaLibraryWidget::onTaggingProgress);
    connect(tagger_, &LibraryTagger::finished, this, &MediaLibraryWidget::onTaggingFinished);
    connect(tagger_, &LibraryTagger::probeFailed, this, [](const QString &file, const QString &reason) {
        qWarning().noquote() << "[Library]" << reason << QFileInfo(file).fileName();
    });
}

void MediaLibraryWidget::initDatabase()
{
    // The table and its columns are made on the store thread: on a first
    // start that writes the new file to the disk, which the page must not
    // wait for. The scan and the tagging work on connections of their own,
    // which make them too; the page's own reads come later.
    // A file that cannot be read as the library is left as it is (nothing
    // is made in it), and the page says so.
    QPointer<MediaLibraryWidget> page(this);
    // The task captures a copy of the path and a QPointer, never a raw this, since it may outlive
    // the page.
    tagStore_->start([databasePath = MediaLibraryDatabase::filePath(), page] {
        const QString damage = MediaLibraryDatabase::damage(databasePath);
        if (damage.isEmpty()) {
            // The connection lives only for this block; opening it is what prepares the table and
            // columns in a readable file.
            const MediaLibraryDatabase::ScopedConnection prepared(databasePath);
            return;
        }
        qWarning().noquote() << "[Library] 라이브러리 파일을 읽을 수 없어 그대로 둠:" << damage;
        // Queued through qApp, the lambda runs on the GUI thread, where the QPointer can be
        // checked before the signal is emitted.
        QMetaObject::invokeMethod(
            qApp,
            [page, databasePath, damage] {
                if (page)
                    Q_EMIT page->databaseNotRead(databasePath, damage);
            },
            Qt::QueuedConnection);
    });
    // One connection for the life of the process: a page made again (tests)
    // uses the one already there.
    if (QSqlDatabase::contains(MediaLibraryDatabase::GuiConnection))
        return;
    // Opened as found: the GUI connection leaves the schema to the store task above, so a first
    // start does not write the file on this thread.
    MediaLibraryDatabase::open(MediaLibraryDatabase::GuiConnection, MediaLibraryDatabase::filePath(),
                               MediaLibraryDatabase::Schema::AsFound);
}

// --- Folders and scan ---------------------------------------------------------

void MediaLibraryWidget::refresh()
{
    // Only one scan runs at a time; scanning is cleared again in onScanFinished.
    if (scanning)
        return;
    if (folders.isEmpty()) {
        statusLabel->setText(NoFoldersText);
        return;
    }
    scanning = true;
    videoFiles.clear();
    audioFiles.clear();
    videoList->clear();
    musicList->clear();
    pendingRows_.clear();
    // Only the waiting item lists are emptied, not their keys: a cover read under way still owns
    // its path, so addItem does not queue it again and its answer finds no deleted items.
    for (auto &items : thumbnailWaiters_)
        items.clear();
    // Clearing coverless_ lets a rescan try covers again for files that had none.
    coverless_.clear();
    progressBar->setValue(0);
    progressBar->show();
    statusLabel->setText(QStringLiteral("스캔 중..."));

    // Each scan gets a fresh flag; the task keeps its own shared_ptr copy, so the flag lives as
    // long as the scan, even after the page's member is replaced.
    scanCancelled_ = std::make_shared<std::atomic_bool>(false);
    const auto cancelled = scanCancelled_;
    // Copies, so the pool thread never reads the page's members.
    const QStringList scanFolders = folders;
    const QString databasePath = MediaLibraryDatabase::filePath();
    // The scanner uses the receiver only for queued method calls, which run on the page's thread.
    QObject *receiver = this;
    scanTask_ = QtConcurrent::run([scanFolders, databasePath, receiver, cancelled] {
        MediaLibraryScanner::scanFolders(scanFolders, databasePath, receiver, *cancelled);
    });
}

void MediaLibraryWidget::onAddFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(
        dialogParent(this), QStringLiteral("미디어 폴더 선택"), QDir::homePath(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // An empty result is a cancelled dialog; duplicates are compared as exact strings.
    if (folder.isEmpty() || folders.contains(folder))
        return;
    folders.append(folder);
    // The list is saved before the scan, so the folder stays listed even if the scan never
    // finishes.
    SettingsStores::player().setValue(FoldersKey, folders);
    refresh();
}

void MediaLibraryWidget::onScanProgress(int current, int total)
{
    // The scanner sends the file count plus 100 as total: at 50 files the bar shows 50 of 150, at
    // 500 it shows 500 of 600.
    if (total <= 0)
        return;
    progressBar->setMaximum(total);
    progressBar->setValue(current);
}

void MediaLibraryWidget::onScanFinished(const QStringList &scannedVideo, const QStringList &scannedAudio, int unlisted)
{
    // Both lists are refilled with no search text; the combos' filters still apply inside
    // populateLists.
    scanning = false;
    videoFiles = scannedVideo;
    audioFiles = scannedAudio;
    progressBar->hide();
    populateLists(videoList, videoFiles, QString());
    populateLists(musicList, audioFiles, QString());
    // A folder of music alone (or of videos alone) is shown on its own tab,
    // not behind an empty one.
    const bool videoTab = tabs->currentIndex() == 0;
    if (videoTab && videoFiles.isEmpty() && !audioFiles.isEmpty())
        tabs->setCurrentIndex(1);
    else if (!videoTab && audioFiles.isEmpty() && !videoFiles.isEmpty())
        tabs->setCurrentIndex(0);
    QString status = QStringLiteral("비디오 %1개  |  음악 %2개").arg(videoFiles.size()).arg(audioFiles.size());
    QString why;
    // When nothing was skipped, why stays empty and clears an earlier tooltip.
    if (unlisted > 0) {
        status += QStringLiteral("  |  건너뜀 %1개 (파일 이름이 UTF-8이 아님)").arg(unlisted);
        why = QStringLiteral("이름이 UTF-8이 아닌 미디어 파일 %1개는 목록에 넣을 수 없어 건너뛰었습니다. "
                             "파일이나 폴더 이름을 UTF-8로 바꾼 뒤 다시 스캔하세요.")
                  .arg(unlisted);
    }
    statusLabel->setText(status);
    statusLabel->setToolTip(why);
}

// --- Lists, search and filters -------------------------------------------------

void MediaLibraryWidget::onSearch(const QString &text)
{
    Q_UNUSED(text);
    repopulateCurrentTab();
}

void MediaLibraryWidget::onTabChanged(int idx)
{
    Q_UNUSED(idx);
    repopulateCurrentTab();
}

void MediaLibraryWidget::repopulateCurrentTab()
{
    // Index 0 is the video tab and any other index the music tab, in the order addTab was called.
    if (tabs->currentIndex() != 0)
        populateLists(musicList, audioFiles, searchEdit->text());
    else
        populateLists(videoList, videoFiles, searchEdit->text());
}

void MediaLibraryWidget::populateLists(QListWidget *list, const QStringList &files, const QString &searchText)
{
    // clear deletes the items, so the music list's waiting items must go too, or a later cover
    // answer would set icons on freed items.
    list->clear();
    if (list == musicList) {
        for (auto &items : thumbnailWaiters_)
            items.clear();
    }

    // The filter is shared with the pending entry, so later slices test rows against the combos as
    // they were when the refill began.
    auto filter = std::make_shared<RowFilter>();
    filter->searchText = searchText;
    const int moodIndex = moodCombo->currentIndex();
    // An entry's mood is what follows its first blank: "평온" of "😌 평온".
    const QString moodEntry = moodCombo->currentText();
    // Index 0, or -1 with no selection, gives no mood filter. The mood text is what follows the
    // first blank, compared as a substring of the stored tag.
    filter->moodText = moodIndex >= 1 ? moodEntry.mid(moodEntry.indexOf(QLatin1Char(' ')) + 1).trimmed()
                                      : QString();
    filter->tempoIndex = bpmCombo->currentIndex();
    // A genre entry keeps the tagged files whose genre tag holds it.
    filter->genreText = genreCombo->currentIndex() > 0 ? genreCombo->currentData().toString().trimmed() : QString();
    // Only with a tag filter set are the tags read, and then only rows with ai_tagged=1 enter the
    // maps, so untagged files are never shown.
    filter->byTags = moodIndex > 0 || filter->tempoIndex > 0 || !filter->genreText.isEmpty();
    if (filter->byTags) {
        QSqlDatabase db = libraryConnection();
        if (db.isOpen()) {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            // If the connection is closed or the query fails, the maps stay empty and every row is
            // rejected while a tag filter is set.
            if (query.exec(QStringLiteral("SELECT path, mood, bpm, genre FROM media WHERE ai_tagged=1"))) {
                while (query.next()) {
                    const QString path = query.value(0).toString();
                    filter->moods.insert(path, query.value(1).toString());
                    filter->bpms.insert(path, query.value(2).toDouble());
                    filter->genres.insert(path, query.value(3).toString());
                }
            }
        }
    }

    // insert replaces any refill still pending for this list, so its remaining rows are dropped.
    pendingRows_.insert(list, PendingRows{files, 0, filter});
    // The first slice at once: the rows in view appear with the refill.
    addPendingRows(list);
}

bool MediaLibraryWidget::RowFilter::accepts(const QString &path, const QString &name) const
{
    // The search matches the displayed name, not the folder part of the path, case-insensitively.
    if (!searchText.isEmpty() && !name.contains(searchText, Qt::CaseInsensitive))
        return false;
    if (!byTags)
        return true;
    if (!moodText.isEmpty() && !moods.value(path).contains(moodText, Qt::CaseInsensitive))
        return false;
    if (tempoIndex >= 1 && tempoIndex <= 4) {
        const auto found = bpms.constFind(path);
        // A missing or negative bpm counts as unknown and fails any tempo filter.
        if (found == bpms.cend() || *found < 0)
            return false;
        const double bpm = *found;
        // Ranges include their lower bound: a bpm of 80 falls in the second entry and 120 in the
        // third; indexes outside 1 to 4 set no tempo filter.
        const bool inRange = (tempoIndex == 1 && bpm < 80) || (tempoIndex == 2 && bpm >= 80 && bpm < 120)
            || (tempoIndex == 3 && bpm >= 120 && bpm < 160) || (tempoIndex == 4 && bpm >= 160);
        if (!inRange)
            return false;
    }
    // The genre must be present for the path and contain the chosen text, ignoring case.
    return genreText.isEmpty()
        || (genres.contains(path) && genres.value(path).contains(genreText, Qt::CaseInsensitive));
}

void MediaLibraryWidget::addPendingRows(QListWidget *list)
{
    const auto found = pendingRows_.find(list);
    if (found == pendingRows_.end())
        return;
    PendingRows &pending = *found;
    // A turn ends after a slice of rows, or after a slice of files looked at
    // when a search keeps few of them.
    const qsizetype lastFile = std::min(pending.next + FilesPerTurn, pending.files.size());
    int added = 0;
    QStringList coversToRead;
    // Updates are off for the whole slice, so the view repaints once, not per row.
    list->setUpdatesEnabled(false);
    for (; pending.next < lastFile && added < RowsPerTurn; ++pending.next) {
        const QString &path = pending.files.at(pending.next);
        const QString name = completeBaseName(path);
        if (!pending.filter->accepts(path, name))
            continue;
        addItem(list, path, name, coversToRead);
        ++added;
    }
    list->setUpdatesEnabled(true);
    // All the covers a slice needs go to one task.
    loadThumbnailsAsync(coversToRead);
    // A list leaves the map only once all its files have been looked at; the timer runs while any
    // list is left.
    if (pending.next >= pending.files.size())
        pendingRows_.erase(found);
    if (pendingRows_.isEmpty())
        fillTimer_->stop();
    else if (!fillTimer_->isActive())
        fillTimer_->start();
}

void MediaLibraryWidget::addPendingRowsOfAllLists()
{
    // keys() returns a copy, so addPendingRows can erase entries while this loop runs.
    for (QListWidget *list : pendingRows_.keys())
        addPendingRows(list);
}


void MediaLibraryWidget::addItem(QListWidget *list, const QString &path, const QString &name,
                                 QStringList &coversToRead)
{
    // The icons come from the resources registered in the constructor, made once and shared by
    // every item.
    static const QIcon videoIcon(QStringLiteral(":/icons/video_file.svg"));
    static const QIcon audioIcon(QStringLiteral(":/icons/audio_file.svg"));
    // Filled in before it joins the list: each change to an item in a list
    // is a signal to the view, and a refill makes thousands.
    auto *item = new QListWidgetItem(name);
    item->setData(Qt::UserRole, path);
    item->setToolTip(path);
    const auto cached = thumbnailCache.constFind(path);
    const bool covered = cached != thumbnailCache.cend();
    // A cached cover is reused at once; otherwise the item shows the icon for its list's kind.
    item->setIcon(covered ? QIcon(*cached) : list == videoList ? videoIcon : audioIcon);
    list->addItem(item);
    // Only music rows get cover reads, and paths already known to have no cover are skipped until
    // the next scan.
    if (covered || list != musicList || coverless_.contains(path))
        return;
    // A read already under way for this path serves the new item too.
    const bool reading = thumbnailWaiters_.contains(path);
    // Several items can wait on one path when the same file is listed again before its read ends.
    thumbnailWaiters_[path].append(item);
    if (!reading)
        coversToRead.append(path);
}

void MediaLibraryWidget::onItemDoubleClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    // An item with no path emits nothing.
    const QString path = item->data(Qt::UserRole).toString();
    if (!path.isEmpty())
        Q_EMIT fileRequested(path);
}

// --- Thumbnails ------------------------------------------------------------------

void MediaLibraryWidget::loadThumbnailsAsync(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    // One pool task and one answer per slice of rows, not per file: ten
    // thousand answers arriving together would hold the GUI thread.
    // The watcher belongs to the page: a page that goes first takes the
    // watcher, and with it the handler, along.
    auto *watcher = new QFutureWatcher<QList<QImage>>(this);
    // paths is captured by value and the task returns images in the same order, so index i pairs
    // each path with its thumbnail.
    connect(watcher, &QFutureWatcher<QList<QImage>>::finished, this, [this, watcher, paths] {
        const QList<QImage> thumbs = watcher->result();
        watcher->deleteLater();
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const QString &path = paths.at(i);
            // The items of a list refilled since the read began are gone;
            // only those made since are waiting under the path.
            const QList<QListWidgetItem *> items = thumbnailWaiters_.take(path);
            const QImage &thumb = thumbs.at(i);
            if (thumb.isNull()) {
                coverless_.insert(path);
                continue;
            }
            // QPixmap is made only here on the GUI thread; the pool task works on QImage alone.
            const QPixmap pixmap = QPixmap::fromImage(thumb);
            onThumbnailLoaded(path, pixmap);
            const QIcon icon(pixmap);
            for (QListWidgetItem *waiting : items)
                waiting->setIcon(icon);
        }
    });
    // The task runs on the global pool, not tagStore_, so cover reads never wait behind store
    // work.
    watcher->setFuture(QtConcurrent::run([paths] {
        QList<QImage> thumbs;
        thumbs.reserve(paths.size());
        for (const QString &path : paths)
            thumbs.append(roundedThumbnail(CoverArtReader::extractImage(path)));
        return thumbs;
    }));
}

void MediaLibraryWidget::onThumbnailLoaded(const QString &path, const QPixmap &thumb)
{
    // Null pixmaps are not cached; missing covers are tracked in coverless_ instead.
    if (!thumb.isNull())
        thumbnailCache.insert(path, thumb);
}

// --- Tagging -----------------------------------------------------------------------

QString MediaLibraryWidget::classifyMood(double bpm, const QString &genre)
{
    // The page's mood rule is the tagger's, so the labels match what a run stores.
    return LibraryTagger::moodOf(bpm, genre);
}

void MediaLibraryWidget::onAnalyzeAll()
{
    // A disabled button also means a run is being prepared, which tagger_ does not yet report as
    // running.
    if (tagger_->isRunning() || !analyzeButton->isEnabled())
        return;
    if (audioFiles.isEmpty()) {
        statusLabel->setText(QStringLiteral("분석할 음악 파일이 없습니다. 먼저 폴더를 추가하세요."));
        return;
    }
    // ffprobe is looked up before any UI changes, so a missing program leaves the page as it was.
    const QString program = ProgramLocator::locate(QStringLiteral("ffprobe"));
    if (program.isEmpty()) {
        statusLabel->setText(ProgramLocator::notFoundMessage(QStringLiteral("ffprobe")));
        return;
    }
    analyzeTotal = 0;
    analyzeDone = 0;
    analyzeFailed_ = 0;
    analyzeButton->setEnabled(false);
    analyzeButton->setText(QStringLiteral("분석 중..."));
    stopAnalyzeButton->show();
    // A 0 to 0 range shows a busy bar until the queue size is known.
    progressBar->setRange(0, 0);
    progressBar->show();

    // The untagged rows are read on the run's store thread, not the GUI's.
    preparingRun_ = true;
    auto *watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcher<QStringList>::finished, this, [this, watcher, program] {
        watcher->deleteLater();
        if (!preparingRun_)
            return; // stopped meanwhile
        preparingRun_ = false;
        const QStringList queue = watcher->result();
        if (queue.isEmpty()) {
            finishAnalyzing(QStringLiteral("모든 파일이 이미 분석되었습니다."));
            return;
        }
        analyzeTotal = int(queue.size());
        progressBar->setRange(0, analyzeTotal);
        progressBar->setValue(0);
        statusLabel->setText(QStringLiteral("AI 분석 중... 0/%1").arg(analyzeTotal));
        tagger_->setProbeTimeoutMs(timing_.probeTimeoutMs);
        // The run gets tagStore_, so its writes queue behind the store tasks already there.
        tagger_->start(program, queue, MediaLibraryDatabase::filePath(), tagStore_);
    });
    // The queue is made there too: a set of every untagged path freed on the
    // GUI thread would hold it as long as reading it did.
    watcher->setFuture(QtConcurrent::run(
        tagStore_, [databasePath = MediaLibraryDatabase::filePath(), files = audioFiles] {
            // An empty optional means the file could not be read as a library.
            const std::optional<QSet<QString>> untagged = MediaLibraryDatabase::untaggedPaths(databasePath);
            // Without a readable library file every file is tagged again.
            if (!untagged)
                return files;
            QStringList queue;
            // The queue keeps audioFiles' order and holds only paths the library lists as
            // untagged.
            for (const QString &path : files) {
                if (untagged->contains(path))
                    queue.append(path);
            }
            return queue;
        }));
}

void MediaLibraryWidget::onTaggingProgress(int done, int failed, const QString &file)
{
    analyzeDone = done;
    analyzeFailed_ = failed;
    // Failed files count toward the bar too: with 40 done and 2 failed of 100, the bar and text
    // show 42/100.
    progressBar->setValue(done + failed);
    statusLabel->setText(QStringLiteral("AI 분석 중... %1/%2  %3").arg(done + failed).arg(analyzeTotal).arg(file));
}

void MediaLibraryWidget::onTaggingFinished(int done, int failed, bool stopped)
{
    analyzeDone = done;
    analyzeFailed_ = failed;
    QString status;
    // A stopped run reports only the files analyzed, not the failures.
    if (stopped) {
        status = QStringLiteral("AI 태깅 중지: %1개 파일 분석됨").arg(done);
    } else {
        status = QStringLiteral("AI 태깅 완료: %1개 파일 분석됨").arg(done);
        if (failed > 0)
            status += QStringLiteral(", %1개 실패").arg(failed);
    }
    finishAnalyzing(status);
    // New tags can add genres, so the combo is read again from the store.
    refreshGenres();
}

void MediaLibraryWidget::stopAnalyzing()
{
    // While the queue is still being read, nothing runs yet: ending the UI state is enough, and
    // the handler drops the result.
    if (preparingRun_) {
        preparingRun_ = false;
        finishAnalyzing(QStringLiteral("AI 태깅 중지: %1개 파일 분석됨").arg(analyzeDone));
        return;
    }
    // The run ends once its probes are killed and its tags stored.
    tagger_->stop();
}

void MediaLibraryWidget::finishAnalyzing(const QString &status)
{
    analyzeButton->setEnabled(true);
    analyzeButton->setText(AnalyzeText);
    stopAnalyzeButton->hide();
    progressBar->hide();
    statusLabel->setText(status);
}

void MediaLibraryWidget::refreshGenres()
{
    // On tagStore_ the read waits behind tasks already queued there, such as schema preparation or
    // a run's writes.
    auto *watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcher<QStringList>::finished, this, [this, watcher] {
        watcher->deleteLater();
        showGenres(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(tagStore_, [databasePath = MediaLibraryDatabase::filePath()] {
        return MediaLibraryDatabase::genres(databasePath);
    }));
}

void MediaLibraryWidget::showGenres(const QStringList &genres)
{
    // The choice is remembered by its data, not its index, since the refill changes the indexes.
    const QString chosen = genreCombo->currentData().toString();
    {
        // The list refills only when the choice has to change.
        const QSignalBlocker quiet(genreCombo);
        // Signals are blocked for the whole refill, so removing and adding items does not refill
        // the list once per change.
        while (genreCombo->count() > 1)
            genreCombo->removeItem(1);
        for (const QString &genre : genres)
            genreCombo->addItem(genre, genre);
        // findData returns -1 when the chosen genre is gone, which falls back to index 0, no genre
        // filter.
        genreCombo->setCurrentIndex(std::max(0, genreCombo->findData(chosen)));
    }
    // The list is refilled only when the filter really changed, such as a chosen genre that
    // vanished.
    if (genreCombo->currentData().toString() != chosen)
        repopulateCurrentTab();
}

void MediaLibraryWidget::onAnalyzeFinished(int exitCode, QProcess::ExitStatus status)
{
    // The run follows each probe through its own finished handler.
    Q_UNUSED(exitCode);
    Q_UNUSED(status);
}
