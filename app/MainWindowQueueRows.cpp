// The play queue as the music view's playlist page lists it and libmpv plays
// it: one row per file, a playlist file (M3U) opened into the files it names.
// Rows change in place (the playing mark, a file's tags, a file found
// missing), so the list keeps where the user scrolled to; local files are
// looked up on a pool thread, and a missing one is told, never handed to
// libmpv.
#include "app/MainWindow.h"

#include "base/FileNames.h"
#include "base/NextTurn.h"
#include "engine/HiFiEngine.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/MpvWidget.h"
#include "music/MusicWidget.h"
#include "music/PlaylistPanel.h"
#include "platform/SmbStreams.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

QString cannotPlayNotice(const QString &url, const QString &reason)
{
    return QStringLiteral("재생할 수 없습니다: %1 (%2)").arg(FileNames::shownName(url), reason);
}

// Why a row is not handed to libmpv: not on disk, or the lookup's reason.
QString reasonOf(const QueueRow &row)
{
    return row.missing ? QueueRows::missingReason() : row.refused;
}

// Rows handed to libmpv per turn of the event loop at most, and the time
// one turn may take: a list of any length is handed over without holding
// the window (each hand-over is a few microseconds).
constexpr int kRowsPerTurn = 5000;
constexpr qint64 kHandOverTurnNs = 8'000'000;

// The notice of the rows a request leaves out: those not on disk, and those
// that are there but are not played (a folder with no file, a file this
// user may not read, a pipe, a device). Empty when every row plays.
QString skippedNotice(const QList<QueueRow> &rows)
{
    int gone = 0;
    int refused = 0;
    const QueueRow *firstRefused = nullptr;
    for (const QueueRow &row : rows) {
        if (row.missing) {
            ++gone;
        } else if (!row.refused.isEmpty()) {
            ++refused;
            if (!firstRefused)
                firstRefused = &row;
        }
    }
    QStringList parts;
    if (gone > 0)
        parts << QStringLiteral("찾을 수 없는 파일 %1개").arg(gone);
    if (refused == 1 && gone == 0)
        return cannotPlayNotice(firstRefused->url, firstRefused->refused);
    if (refused > 0)
        parts << QStringLiteral("재생할 수 없는 항목 %1개").arg(refused);
    if (parts.isEmpty())
        return {};
    QString notice = parts.join(QStringLiteral(", ")) + QStringLiteral("는 건너뜁니다");
    if (refused > 0)
        notice += QStringLiteral(" (%1 등)").arg(firstRefused->refused);
    return notice;
}

} // namespace

void MainWindow::refreshMusicPlaylist()
{
    if (!musicView_)
        return;
    QStringList texts;
    texts.reserve(rows_.size());
    for (const QueueRow &row : std::as_const(rows_))
        texts << QueueRows::shownText(row);
    PlaylistPanel *panel = musicView_->playlistPanel();
    panel->setRows(texts, playingRow_);
    for (int i = 0; i < rows_.size(); ++i) {
        if (!rows_.at(i).playable())
            panel->setRowUnavailable(i, reasonOf(rows_.at(i)));
    }
}

void MainWindow::setQueueRows(const QList<QueueRow> &rows)
{
    dropHandOver(); // what was left of the old rows to hand over names rows that are gone
    rows_ = rows;
    // Rows made on the pool stand in their places already: the list is
    // shared with them, not copied row by row on the GUI thread.
    for (int i = 0; i < rows_.size(); ++i) {
        if (std::as_const(rows_).at(i).place != i)
            rows_[i].place = i;
    }
    playingRow_ = -1;
    // Until libmpv names the file it plays, the queue's current entry is
    // the playing one.
    const int entry = queue_->currentIndex();
    for (int i = 0; i < rows_.size() && playingRow_ < 0; ++i) {
        if (rows_.at(i).entry == entry && rows_.at(i).playable())
            playingRow_ = i;
    }
    if (!currentFile_.isEmpty() && rowForPath(currentFile_) >= 0)
        playingRow_ = rowForPath(currentFile_);
    refreshMusicPlaylist();
}

int MainWindow::rowForPath(const QString &path) const
{
    const int n = int(rows_.size());
    if (n == 0)
        return -1;
    // libmpv plays the rows in order: the file that loads is usually the
    // playing row again (repeat) or the one after it.
    const int from = playingRow_ >= 0 ? playingRow_ : 0;
    for (int k = 0; k < n; ++k) {
        const int i = (from + k) % n;
        if (rows_.at(i).url == path)
            return i;
    }
    return -1;
}

void MainWindow::followPlayingRow(const QString &path)
{
    const int row = rowForPath(path);
    if (row < 0)
        return;
    const int before = playingRow_;
    playingRow_ = row;
    if (musicView_)
        musicView_->playlistPanel()->setPlayingRow(row);
    // Back at the start of a shuffled queue that repeats: libmpv shuffled
    // it anew, and the rows follow.
    if (row <= before && engine()->announced(MpvProperty::Shuffle).toBool())
        arrangePlaylist(Arrangement::AsItStands);
}

void MainWindow::setShuffle(bool on)
{
    MpvCore *core = engine();
    if (!core)
        return;
    core->setProperty(MpvProperty::Shuffle, on ? QStringLiteral("yes") : QStringLiteral("no"));
    // libmpv's own shuffle of the playing list moves the entry that plays
    // too, often past the others, which then never play: the list is laid
    // out here instead.
    arrangePlaylist(on ? Arrangement::Shuffled : Arrangement::Listed);
}

void MainWindow::arrangePlaylist(Arrangement how)
{
    MpvCore *core = engine();
    if (!core)
        return;
    if (arranging_) {
        // Laid out from the playlist the one on its way leaves.
        nextArrangement_ = how;
        return;
    }
    arranging_ = true;
    const qint64 token = playRequestToken_;
    core->playlistAfterFeed([this, core, how, token](const QVariant &playlist) {
        arranging_ = false;
        const std::optional<Arrangement> next = std::exchange(nextArrangement_, std::nullopt);
        if (token == playRequestToken_) { // a queue asked for since is laid out as it is taken
            const QVariantList entries = playlist.toList();
            QStringList urls;
            urls.reserve(entries.size());
            int current = -1;
            for (const QVariant &entry : entries) {
                const QVariantMap map = entry.toMap();
                if (map.value(QStringLiteral("current")).toBool())
                    current = int(urls.size());
                urls << SmbStreams::fromEngineAddress(map.value(QStringLiteral("filename")).toString());
            }
            const QList<int> rowOf = QueueRows::rowsOfEntries(rows_, urls);
            QList<int> order;
            if (how == Arrangement::Shuffled) {
                order = QueueRows::shuffledAfter(int(urls.size()), current);
            } else if (how == Arrangement::Listed) {
                order = QueueRows::listedOrder(rows_, rowOf);
            } else {
                order.resize(urls.size());
                std::iota(order.begin(), order.end(), 0);
            }
            for (const auto &[from, to] : QueueRows::movesInto(order))
                core->movePlaylistEntry(from, to);
            QList<int> newIndex;
            rows_ = QueueRows::inOrder(rows_, rowOf, order, &newIndex);
            if (playingRow_ >= 0 && playingRow_ < newIndex.size())
                playingRow_ = newIndex.at(playingRow_);
            refreshMusicPlaylist();
            updateVideoShelf();
        }
        if (next)
            arrangePlaylist(*next);
    });
}

void MainWindow::loadQueueRows(int startRow)
{
    dropHandOver(); // what an earlier call had left to hand over is void
    if (!videoWidget_->isMpvReady() || rows_.isEmpty())
        return;
    const int n = int(rows_.size());
    startRow = std::clamp(startRow, 0, n - 1);
    // libmpv's playlist is the queue in its own order, missing files left
    // out, playing from the chosen row (or the next present one): the rows
    // before it stay before it, so the previous button reaches them and,
    // with repeat off, the queue ends after its last row.
    QList<int> present;
    int start = -1;
    for (int i = 0; i < n; ++i) {
        if (!rows_.at(i).playable())
            continue;
        if (start < 0 && i >= startRow)
            start = int(present.size());
        present << i;
    }
    if (present.isEmpty()) {
        tellNothingToPlay(rows_);
        return;
    }
    if (start < 0)
        start = 0;
    if (engine()->announced(MpvProperty::Shuffle).toBool()) {
        // With shuffle on, the rows after the chosen one come in a random order.
        rows_ = QueueRows::inOrder(rows_, present, QueueRows::shuffledAfter(int(present.size()), start));
        refreshMusicPlaylist();
    }
    const QueueRow &first = rows_.at(present.at(start));
    // A playlist file's mode is known only now, from the file it starts with.
    if (QueueRows::isPlaylistFile(queue_->entries().value(first.entry).url)) {
        const bool music = HiFiEngine::isAudioFile(first.url);
        if (music && !musicMode_) {
            switchToMusicMode();
            hifiEngine_->apply();
        } else if (!music && musicMode_) {
            switchToVideoMode();
        }
    }
    // Told where it is seen: in the view the list's first file opens in.
    if (const QString skipped = skippedNotice(rows_); !skipped.isEmpty())
        showOsdMessage(skipped, 4000);
    playingRow_ = present.at(start);
    if (musicView_)
        musicView_->playlistPanel()->setPlayingRow(playingRow_);
    // The chosen row starts at once; the rows after it follow, then the
    // rows before it are put in front of it one by one.
    videoWidget_->loadFile(first.url, first.headers);
    noteHandOver(first.url);
    handOver_.steps.reserve(present.size() - 1);
    for (int k = start + 1; k < present.size(); ++k)
        handOver_.steps.append({present.at(k), -1});
    for (int k = 0; k < start; ++k)
        handOver_.steps.append({present.at(k), k});
    handOver_.handed = 1;
    handOverRows();
}

void MainWindow::dropHandOver()
{
    ++handOverTurn_;
    handOver_ = {};
}

void MainWindow::handOverRows()
{
    QElapsedTimer turn;
    turn.start();
    int handed = 0;
    while (handOver_.next < handOver_.steps.size()) {
        if (handed >= kRowsPerTurn || (handed > 0 && handed % 64 == 0 && turn.nsecsElapsed() > kHandOverTurnNs)) {
            // The rest in the next turn, unless another hand-over came first.
            const quint64 at = handOverTurn_;
            runNextTurn(this, [this, at] {
                if (at == handOverTurn_)
                    handOverRows();
            });
            return;
        }
        const HandOver::Step step = handOver_.steps.at(handOver_.next++);
        const QueueRow &row = rows_.at(step.row);
        videoWidget_->appendFile(row.url, row.headers);
        ++handed;
        ++handOver_.handed;
        if (step.place >= 0)
            engine()->movePlaylistEntry(handOver_.handed - 1, step.place);
    }
    handOver_ = {};
}

void MainWindow::tellNothingToPlay(const QList<QueueRow> &rows)
{
    // One file is named with its reason; of a list, what kept them all out.
    if (rows.size() == 1) {
        showOsdMessage(QStringLiteral("재생할 수 있는 파일이 없습니다: %1 (%2)")
                           .arg(FileNames::shownName(rows.first().url), reasonOf(rows.first())),
                       4000);
        return;
    }
    const bool allGone = std::all_of(rows.cbegin(), rows.cend(), [](const QueueRow &row) {
        return reasonOf(row) == QueueRows::missingReason();
    });
    showOsdMessage(allGone ? QStringLiteral("재생할 수 있는 파일이 없습니다: 목록의 파일을 모두 찾을 수 없습니다")
                           : QStringLiteral("재생할 수 있는 파일이 없습니다: 목록의 파일을 모두 열 수 없습니다"),
                   4000);
}

void MainWindow::markRowUnavailable(int row, const QString &reason, bool tell)
{
    if (row < 0 || row >= rows_.size())
        return;
    rows_[row].missing = rows_[row].missing || reason == QueueRows::missingReason();
    if (!rows_[row].missing && rows_[row].refused.isEmpty())
        rows_[row].refused = reason;
    if (musicView_)
        musicView_->playlistPanel()->setRowUnavailable(row, reason);
    if (tell)
        showOsdMessage(cannotPlayNotice(rows_.at(row).url, reason), 4000);
}

void MainWindow::playQueueRow(int row)
{
    if (row < 0 || row >= rows_.size())
        return;
    const QString url = rows_.at(row).url;
    if (!rows_.at(row).playable()) {
        markRowUnavailable(row, reasonOf(rows_.at(row)), true);
        return;
    }
    // The file may have gone since the list was made: looked up on the
    // pool, as the disk may be slow or gone.
    auto *watcher = new QFutureWatcher<QueueRows::Lookup>(this);
    const qint64 token = playRequestToken_;
    connect(watcher, &QFutureWatcher<QueueRows::Lookup>::finished, this, [this, watcher, row, url, token] {
        watcher->deleteLater();
        if (token != playRequestToken_ || row >= rows_.size() || rows_.at(row).url != url)
            return; // the queue changed meanwhile
        const QueueRows::Lookup found = watcher->result();
        if (!found.missing && found.refused.isEmpty()) {
            playRowFromPlaylist(row);
            return;
        }
        markRowUnavailable(row, found.missing ? QueueRows::missingReason() : found.refused, true);
    });
    watcher->setFuture(QtConcurrent::run(&QueueRows::lookUp, url));
}

void MainWindow::playRowFromPlaylist(int row)
{
    MpvCore *core = engine();
    if (!core)
        return;
    // libmpv's playlist starts at the row first played, leaves out missing
    // files and may be shuffled: the row is found there by its address (the
    // same address may stand in the list more than once; the n-th present
    // one here is the n-th there). Read without waiting for libmpv's core.
    const QString url = rows_.at(row).url;
    int occurrence = 0;
    for (int i = 0; i < row; ++i)
        occurrence += rows_.at(i).url == url && rows_.at(i).playable() ? 1 : 0;
    const qint64 token = playRequestToken_;
    core->propertyAsync(QString::fromLatin1(MpvProperty::Playlist), [this, core, row, url, occurrence, token](
                                                                         const QVariant &playlist) mutable {
        if (token != playRequestToken_)
            return;
        const QVariantList entries = playlist.toList();
        int firstMatch = -1;
        for (int i = 0; i < entries.size(); ++i) {
            const QString name = entries.at(i).toMap().value(QStringLiteral("filename")).toString();
            if (SmbStreams::fromEngineAddress(name) != url)
                continue;
            if (firstMatch < 0)
                firstMatch = i;
            if (occurrence-- == 0) {
                core->command({MpvCommand::PlaylistPlayIndex, QString::number(i)});
                return;
            }
        }
        if (firstMatch >= 0)
            core->command({MpvCommand::PlaylistPlayIndex, QString::number(firstMatch)});
        else
            loadQueueRows(row); // libmpv let go of its list (stopped): it gets it again
    });
}

void MainWindow::noteTrackTitle(const QString &path, const QString &title, const QString &artist)
{
    const int row = rowForPath(path);
    if (row < 0 || title.trimmed().isEmpty())
        return;
    QueueRow &entry = rows_[row];
    entry.title = title;
    if (!artist.isEmpty())
        entry.artist = artist;
    QueueRows::noteShownText(entry);
    if (musicView_)
        musicView_->playlistPanel()->setRowText(row, QueueRows::shownText(entry));
}

void MainWindow::appendToQueue(const QString &path)
{
    if (path.isEmpty())
        return;
    PlaybackQueue::Entry entry;
    entry.url = path;
    const int current = rowForPath(path);
    if (current >= 0) {
        // The same file again: as it is listed, its own title kept.
        entry.title = rows_.at(current).title;
        entry.artist = rows_.at(current).artist;
        entry.headers = rows_.at(current).headers;
    } else {
        entry.title = QFileInfo(FileNames::shownName(path)).completeBaseName();
    }
    entry.source = path.startsWith(QLatin1String("http")) ? QStringLiteral("stream") : QStringLiteral("local");
    queue_->append(entry);
    QueueRow row;
    row.url = entry.url;
    row.title = entry.title;
    row.artist = entry.artist;
    row.headers = entry.headers;
    row.entry = int(queue_->entries().size()) - 1;
    row.place = int(rows_.size());
    QueueRows::noteShownText(row);
    rows_.append(row);
    if (musicView_)
        musicView_->playlistPanel()->appendRow(QueueRows::shownText(row));
    if (!handOver_.steps.isEmpty())
        handOver_.steps.append({int(rows_.size()) - 1, -1}); // after the rows still being handed over
    else if (engineReady())
        videoWidget_->appendFile(row.url, row.headers);
    showOsdMessage(QStringLiteral("재생목록에 추가: %1").arg(FileNames::shownName(path)), 1600);
}
