/*
 * Builds the playlist panel and keeps two parallel sequences in step: the QListWidget rows and
 * paths_, where row i shows paths_[i] and currentIndex_ marks the highlighted row (-1 for none).
 * Rows are appended by addItem, reordered by internal drag (onRowsMoved mirrors each move into
 * paths_) and emptied by clearEntries. Cover thumbnails are fetched through ThumbnailLoader into
 * thumbCache_, so a path added again shows its cover at once. The static list functions turn M3U
 * or PLS bytes into paths and write M3U through a save file, and the dialog slots only pick a file
 * name and call them.
 */
#include "player/PlaylistWidget.h"

#include "base/AudioFiles.h"
#include "base/DisplayText.h"
#include "base/FileNames.h"
#include "base/RegularFile.h"
#include "engine/TextFileCodec.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>
#include <utility>

// The icons live in the core library's resources; a static library has to
// register them explicitly.
static void registerPlayerIcons()
{
    // Q_INIT_RESOURCE cannot be expanded inside a namespace, so this helper stays at global scope;
    // the function-local static runs the registration once however many widgets are built.
    static const bool registered = [] {
        Q_INIT_RESOURCE(player_icons);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

const QString kAudioIcon = QStringLiteral(":/icons/audio.svg");

// QStandardPaths gives an empty string when the platform reports no music location.
QString musicFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
}

} // namespace

PlaylistWidget::PlaylistWidget(QWidget *parent)
    : QWidget(parent)
{
    registerPlayerIcons();
    setupUi();
}

PlaylistWidget::~PlaylistWidget() = default;

void PlaylistWidget::setupUi()
{
    // The selection colours only show what a single click picked; the playing row is marked
    // separately by refreshHighlight through the item's own colour and font, so the two marks can
    // sit on different rows.
    setStyleSheet(QStringLiteral(
        "QWidget { background: #111; }"
        "QListWidget { background: #111; border: none; color: #ccc; font-size: 12px; }"
        "QListWidget::item { padding: 6px 8px; border-bottom: 1px solid #1a1a1a; }"
        "QListWidget::item:selected { background: #1a3a5c; color: #fff; }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toolbar = new QWidget(this);
    toolbar->setFixedHeight(36);
    toolbar->setStyleSheet(QStringLiteral("background: #0f0f0f; border-bottom: 1px solid #1e1e1e;"));
    auto *bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(6, 0, 6, 0);
    bar->setSpacing(4);

    const QString quiet = QStringLiteral(
        "QPushButton { background: transparent; color: #666; border: none; padding: 4px 8px; "
        "font-size: 12px; }"
        "QPushButton:hover { color: #e57373; }");
    auto *addButton = new QPushButton(QStringLiteral("+ 추가"), toolbar);
    addButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: #1a3a5c; color: #4fc3f7; border: none; border-radius: 3px; "
        "padding: 4px 10px; font-size: 12px; }"
        "QPushButton:hover { background: #1e4a6e; }"));
    auto *saveButton = new QPushButton(QStringLiteral("저장"), toolbar);
    saveButton->setStyleSheet(quiet);
    auto *loadButton = new QPushButton(QStringLiteral("불러오기"), toolbar);
    loadButton->setStyleSheet(quiet);
    auto *clearButton = new QPushButton(QStringLiteral("전체 삭제"), toolbar);
    clearButton->setStyleSheet(quiet);
    bar->addWidget(addButton);
    bar->addWidget(saveButton);
    bar->addWidget(loadButton);
    bar->addStretch();
    bar->addWidget(clearButton);

    // The add button only emits openFileRequested; choosing files is left to whatever is connected
    // to that signal.
    connect(addButton, &QPushButton::clicked, this, &PlaylistWidget::openFileRequested);
    connect(clearButton, &QPushButton::clicked, this, &PlaylistWidget::clearEntries);
    connect(saveButton, &QPushButton::clicked, this, &PlaylistWidget::onSavePlaylist);
    connect(loadButton, &QPushButton::clicked, this, &PlaylistWidget::onLoadPlaylist);

    list_ = new QListWidget(this);
    list_->setAlternatingRowColors(false);
    list_->setIconSize(QSize(kThumbnailEdge, kThumbnailEdge));
    list_->setSpacing(2);
    // Every row is an icon and one line: one row's size serves all, so a
    // queue of thousands is laid out without measuring each.
    list_->setUniformItemSizes(true);
    list_->setDragEnabled(true);
    list_->setAcceptDrops(true);
    list_->setDropIndicatorShown(true);
    // InternalMove lets the view reorder its own rows and nothing else, so paths_ only ever has to
    // follow moves, never drops from outside.
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setDefaultDropAction(Qt::MoveAction);
    connect(list_, &QListWidget::itemDoubleClicked, this, &PlaylistWidget::onItemDoubleClicked);
    // rowsMoved reports the source row and a destination row counted before the move; only `start`
    // is forwarded, so each move is handled as a single row.
    connect(list_->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &, int start, int, const QModelIndex &, int row) {
                onRowsMoved(start, row);
            });

    layout->addWidget(toolbar);
    layout->addWidget(list_, 1);
}

bool PlaylistWidget::isAudioFile(const QString &path)
{
    return AudioFiles::hasAudioExtension(path);
}

void PlaylistWidget::addItem(const QString &path)
{
    // Same text and colour that refreshHighlight gives an unhighlighted row, so adding a row needs
    // no refresh.
    auto *item = new QListWidgetItem(DisplayText::clean(FileNames::shownName(path)));
    item->setToolTip(DisplayText::bounded(path));
    item->setForeground(QColor(QStringLiteral("#ccc")));
    list_->addItem(item);
    // Appended right after the row, so the last row and the last path name the same entry.
    paths_.append(path);

    // Only audio files look for an embedded cover. A cover cached by an earlier add (the cache
    // survives clearEntries) is used at once; otherwise the generic icon shows until the loader
    // replaces it.
    if (isAudioFile(path)) {
        const auto cached = thumbCache_.constFind(path);
        if (cached != thumbCache_.constEnd()) {
            item->setIcon(QIcon(cached.value()));
        } else {
            item->setIcon(QIcon(kAudioIcon));
            loadThumbnailAsync(path, item);
        }
    } else {
        // Other files get the theme's video icon where the platform theme has one, and the bundled
        // audio icon otherwise.
        item->setIcon(QIcon::fromTheme(QStringLiteral("video-x-generic"), QIcon(kAudioIcon)));
    }
}

void PlaylistWidget::loadThumbnailAsync(const QString &path, QListWidgetItem *item)
{
    // The loader stores its result by path in thumbCache_ and sets the icon only while the item's
    // row still exists; `this` owns the watcher, so results still pending at destruction are
    // dropped.
    ThumbnailLoader::loadAsync(this, &thumbCache_, path, item, kThumbnailEdge);
}

void PlaylistWidget::refreshHighlight()
{
    // Bounding by both counts keeps the loop inside the shorter sequence. The text is rebuilt from
    // paths_ each time rather than edited, so the "▶" prefix never piles up over repeated calls.
    for (int i = 0; i < list_->count() && i < paths_.size(); ++i) {
        QListWidgetItem *item = list_->item(i);
        const QString name = DisplayText::clean(FileNames::shownName(paths_.at(i)));
        QFont font = item->font();
        if (i == currentIndex_) {
            item->setForeground(QColor(QStringLiteral("#4fc3f7")));
            font.setWeight(QFont::Bold);
            item->setText(QStringLiteral("▶  ") + name);
        } else {
            item->setForeground(QColor(QStringLiteral("#ccc")));
            font.setWeight(QFont::Normal);
            item->setText(name);
        }
        item->setFont(font);
    }
}

void PlaylistWidget::onItemDoubleClicked(QListWidgetItem *item)
{
    // row is -1 for an item that is not in this list; nothing changes then and no signal is sent.
    const int row = list_->row(item);
    if (row < 0)
        return;
    // The highlight is set before emitting, so a receiver reading currentIndex() already sees the
    // new row.
    currentIndex_ = row;
    refreshHighlight();
    Q_EMIT itemDoubleClicked(row);
}

void PlaylistWidget::onThumbnailLoaded(const QString &path, const QPixmap &thumb)
{
    // QHash::insert replaces any pixmap already stored for the same path.
    thumbCache_.insert(path, thumb);
}

void PlaylistWidget::clearEntries()
{
    // Pending cover reads follow their entries by persistent index, so they
    // notice the removal and only fill the cache.
    list_->clear();
    // Row numbers mean nothing after a clear, so currentIndex_ returns to -1; thumbCache_ is left
    // as it is.
    paths_.clear();
    currentIndex_ = -1;
}

void PlaylistWidget::onRowsMoved(int start, int row)
{
    const int n = int(paths_.size());
    const int from = start;
    if (from < 0 || from >= n)
        return;
    // Qt counts `row` before the source row is taken out, so a downward move lands one lower:
    // moving row 1 to before old row 4 gives to = 3, while moving row 4 up to row 1 gives to = 1.
    // The clamp puts a drop past the end on the last index.
    int to = from < row ? row - 1 : row;
    to = qBound(0, to, n - 1);
    paths_.move(from, to);

    // The highlighted row follows the move: the moved row goes to `to`, and the rows it passed
    // shift by one. With c = 2, moving 0 to 3 makes it 1, moving 4 to 1 makes it 3, and moving 3
    // to 4 leaves it at 2. A c of -1 matches no branch and stays -1.
    const int c = currentIndex_;
    if (from == c)
        currentIndex_ = to;
    else if (from < c && to >= c)
        currentIndex_ = c - 1;
    else if (c < from && c >= to)
        currentIndex_ = c + 1;
    refreshHighlight();
}

PlaylistWidget::ListFile PlaylistWidget::readList(const QString &fileName)
{
    ListFile list;
    // RegularFile::read applies the size limit and the regular-file check; status and kind are
    // copied out so listFailure can explain a failure without reading the file again.
    RegularFile::Contents contents = RegularFile::read(fileName, kMaxListBytes);
    list.status = contents.status;
    list.kind = contents.kind;
    if (!list.isRead())
        return list;
    const QString folder = QFileInfo(fileName).absolutePath();
    // Only a "pls" suffix selects the PLS parser; every other name, unknown suffixes included, is
    // read as M3U. Relative entries resolve against the list's own folder, not the working
    // directory.
    list.entries = FileNames::suffixOf(fileName) == QLatin1String("pls") ? parsePls(contents.bytes, folder)
                                                                         : parseM3u(contents.bytes, folder);
    return list;
}

QString PlaylistWidget::listFailure(const ListFile &list)
{
    using Status = RegularFile::Contents::Status;
    switch (list.status) {
    case Status::Read: return {};
    case Status::Missing: return QStringLiteral("파일을 찾을 수 없음");
    case Status::NotRegular: return RegularFile::notRegularReason(list.kind);
    case Status::TooLarge:
        // Integer division by one MiB turns kMaxListBytes into 32, so the message names a whole
        // number of megabytes.
        return QStringLiteral("재생목록이 %1 MB보다 큼").arg(kMaxListBytes / (1024 * 1024));
    case Status::Unreadable: break;
    }
    // Unreadable, and any status value not listed above, falls through to the generic message.
    return QStringLiteral("재생목록을 읽을 수 없음");
}

bool PlaylistWidget::isListName(const QString &path)
{
    const QString suffix = FileNames::suffixOf(path);
    return suffix == QLatin1String("m3u") || suffix == QLatin1String("m3u8") || suffix == QLatin1String("pls");
}

QStringList PlaylistWidget::readM3u(const QString &fileName, bool *ok)
{
    const RegularFile::Contents contents = RegularFile::read(fileName, kMaxListBytes);
    // ok is written before the early return, so a caller that passes it gets an answer on failure
    // too.
    if (ok)
        *ok = contents.status == RegularFile::Contents::Status::Read;
    if (contents.status != RegularFile::Contents::Status::Read)
        return {};
    return parseM3u(contents.bytes, QFileInfo(fileName).absolutePath());
}

QStringList PlaylistWidget::parseM3u(const QByteArray &bytes, const QString &folder)
{
    // Lists written by older Korean programs are in the legacy code page.
    const QString text = TextFileCodec::decode(bytes).text;

    // Only space and tab count as blanks here, unlike QString::trimmed, so any other whitespace
    // character stays part of a name.
    const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    QStringList result;
    // Splitting on '\n' and chopping one trailing '\r' reads both LF and CRLF lists; a lone CR is
    // not treated as a line break.
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        qsizetype start = 0;
        qsizetype end = line.size();
        while (start < end && isBlank(line.at(start)))
            ++start;
        while (end > start && isBlank(line.at(end - 1)))
            --end;
        const QStringView entry = line.sliced(start, end - start);
        // A '#' makes a comment only as the first non-blank character, so directive lines such as
        // #EXTINF are dropped along with plain comments.
        if (entry.isEmpty() || entry.startsWith(QLatin1Char('#')))
            continue;
        QString name = entry.toString();
        // Entries with a scheme are kept verbatim and never checked on disk.
        if (FileNames::hasScheme(name)) {
            result.append(name);
            continue;
        }
        // A name may really start or end with a blank; the untrimmed line
        // wins when it names a file that exists.
        if (entry.size() != line.size()) {
            // For the line "  song.mp3 ", the entry is "song.mp3". The untrimmed name, resolved
            // against the folder, is used only when that file exists; otherwise the trimmed one
            // is. The existence test runs only for lines that had blanks.
            const QString untrimmed = FileNames::absolute(line.toString(), folder);
            if (QFileInfo::exists(untrimmed)) {
                result.append(untrimmed);
                continue;
            }
        }
        result.append(FileNames::absolute(name, folder));
    }
    return result;
}

QStringList PlaylistWidget::parsePls(const QByteArray &bytes, const QString &folder)
{
    const QString text = TextFileCodec::decode(bytes).text;
    // "File12=..." in any letter case; numbered as the list numbers them,
    // which need not be the order of the lines. A number given twice keeps
    // its first entry.
    QList<std::pair<qint64, QString>> numbered;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // Unlike parseM3u, this trims every kind of whitespace.
        line = line.trimmed();
        // A line shorter than "File1=" cannot hold a numbered entry.
        if (line.size() < 6 || !line.startsWith(QLatin1String("file"), Qt::CaseInsensitive))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // indexOf finds the first '='. An index below 5 means there is nothing between "file" and
        // '=' (as in "file=x"), and -1 means there is no '=' at all.
        if (equals < 5)
            continue;
        bool number = false;
        // For "File12 = a.mp3", the text from index 4 up to '=' is "12 ", which trims to 12, and
        // the name is "a.mp3". Keys such as "FileName=" fail the number test and are skipped.
        const qint64 n = line.sliced(4, equals - 4).trimmed().toLongLong(&number);
        const QStringView name = line.sliced(equals + 1).trimmed();
        if (!number || name.isEmpty())
            continue;
        numbered.append({n, name.toString()});
    }
    // stable_sort keeps equal numbers in line order, so the duplicate check below keeps the entry
    // that came first in the file.
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList result;
    result.reserve(numbered.size());
    for (qsizetype i = 0; i < numbered.size(); ++i) {
        if (i > 0 && numbered.at(i).first == numbered.at(i - 1).first)
            continue;
        const QString &name = numbered.at(i).second;
        result.append(FileNames::hasScheme(name) ? name : FileNames::absolute(name, folder));
    }
    return result;
}

bool PlaylistWidget::writeM3u(const QString &fileName, const QStringList &paths)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing list intact. The direct-write fallback allows saving where no
    // temporary file can be created, and gives up that protection.
    QSaveFile file(fileName);
    file.setDirectWriteFallback(true);
    // Text mode writes '\n' as the platform's line ending.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    // Always written as UTF-8, whatever encoding the list was read in.
    out.setEncoding(QStringConverter::Utf8);
    out << "#EXTM3U\n";
    for (const QString &path : paths) {
        // A line break inside a path would end the line early and turn the
        // rest of the path into entries of its own.
        if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) {
            qWarning().noquote() << "[Playlist] 줄바꿈이 든 경로는 M3U에 저장하지 않음:"
                                 << QFileInfo(path).fileName().simplified();
            continue;
        }
        // -1 is the extended-M3U value for an unknown length; the title is the file name without
        // its last suffix.
        out << "#EXTINF:-1," << QFileInfo(path).completeBaseName() << '\n' << path << '\n';
    }
    out.flush();
    // The flush comes first so that write errors show in the status; cancelWriting then discards
    // the temporary file and commit is never reached.
    if (out.status() != QTextStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool PlaylistWidget::loadPlaylistFile(const QString &fileName)
{
    // Entries are appended after the current ones; nothing is cleared and currentIndex_ stays as
    // it was.
    const ListFile list = readList(fileName);
    if (!list.isRead())
        return false;
    // Each entry goes through addItem, so every audio entry without a cached cover starts its own
    // cover task.
    for (const QString &path : list.entries)
        addItem(path);
    return true;
}

bool PlaylistWidget::savePlaylistFile(const QString &fileName) const
{
    // paths_ is in list order, which follows drags through onRowsMoved.
    return writeM3u(fileName, paths_);
}

void PlaylistWidget::onLoadPlaylist()
{
    const QString fileName = QFileDialog::getOpenFileName(
        this, QStringLiteral("재생목록 불러오기"), musicFolder(),
        QStringLiteral("M3U 재생목록 (*.m3u *.m3u8);;모든 파일 (*.*)"));
    if (fileName.isEmpty())
        return;
    loadPlaylistFile(fileName);
}

void PlaylistWidget::onSavePlaylist()
{
    // With an empty list the dialog never opens, so no empty list file is written from here.
    if (paths_.isEmpty())
        return;
    const QString fileName = QFileDialog::getSaveFileName(
        this, QStringLiteral("재생목록 저장"), musicFolder() + QStringLiteral("/playlist.m3u"),
        QStringLiteral("M3U 재생목록 (*.m3u)"));
    if (fileName.isEmpty())
        return;
    savePlaylistFile(fileName);
}
