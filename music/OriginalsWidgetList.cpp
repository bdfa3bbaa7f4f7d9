// The catalogue page's list: its rows, multi-selection, the play-queue
// entries it builds and the actions that ask the main window to play or save.
#include "music/OriginalsWidget.h"

#include "app/AppIdentity.h"
#include "music/SongItemDelegate.h"

#include <QComboBox>
#include <QItemSelection>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTextDocument>

namespace {

QString artistOrProduct(const QString &artist)
{
    return artist.isEmpty() ? AppIdentity::displayName() : artist;
}

// A catalogue row. The row painter reads its values on every paint and a list
// may hold thousands of rows: plain members are cheaper to fill and read than
// item data, and the tool tip is only written out when it is asked for.
class SongListItem : public QListWidgetItem
{
public:
    struct Values
    {
        QString audio, video, cover, title, artist, duration, mood;
        QStringList genres, situations, tags;
        bool playing = false;
        bool selecting = false;
    };

    explicit SongListItem(Values values)
        : QListWidgetItem(nullptr, QListWidgetItem::UserType)
        , v_(std::move(values))
        , genresText_(v_.genres.join(QStringLiteral(" · ")))
        , situationsText_(v_.situations.join(QStringLiteral(" · ")))
    {
    }

    QVariant data(int role) const override
    {
        switch (role) {
        case SongItemDelegate::AudioUrlRole: return v_.audio;
        case SongItemDelegate::VideoUrlRole: return v_.video;
        case SongItemDelegate::CoverRole: return v_.cover;
        case SongItemDelegate::TitleRole:
        case Qt::DisplayRole: return v_.title;
        case SongItemDelegate::ArtistRole: return v_.artist;
        case SongItemDelegate::DurationRole: return v_.duration;
        case SongItemDelegate::PlayingRole: return v_.playing;
        case SongItemDelegate::GenresRole: return genresText_;
        case SongItemDelegate::SituationsRole: return situationsText_;
        case SongItemDelegate::SelectingRole: return v_.selecting;
        case Qt::ToolTipRole: return toolTipText();
        default: return QListWidgetItem::data(role);
        }
    }

private:
    QString toolTipText() const
    {
        const auto orNone = [](const QStringList &labels) {
            return labels.isEmpty() ? QStringLiteral("미분류") : labels.join(QStringLiteral(", "));
        };
        const QString tip = QStringLiteral("장르: %1\n상황: %2\n분위기: %3\n태그: %4")
                                .arg(orNone(v_.genres), orNone(v_.situations), v_.mood,
                                     v_.tags.join(QStringLiteral(", ")));
        // Catalogue text must not be read as markup: the tip is turned into
        // escaped rich text explicitly.
        return Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal);
    }

    const Values v_;
    const QString genresText_;
    const QString situationsText_;
};

} // namespace

QListWidgetItem *OriginalsWidget::makeSongItem(const Song &song, const SongFacts &facts) const
{
    SongListItem::Values values;
    values.audio = facts.audioUrl;
    values.video = facts.videoUrl;
    values.cover = song.cover;
    values.title = song.title;
    values.artist = artistOrProduct(song.artist);
    values.duration = song.duration;
    values.mood = song.mood;
    values.genres = facts.genres;
    values.situations = facts.situations;
    values.tags = song.tags;
    values.playing = !nowPlayingUrl_.isEmpty() && facts.audioUrl == nowPlayingUrl_;
    values.selecting = selectionMode_;
    return new SongListItem(std::move(values));
}

void OriginalsWidget::showMessageRow(const QString &text)
{
    songList_->clear();
    auto *item = new QListWidgetItem(text);
    item->setForeground(QColor(0x88, 0x88, 0x88));
    // A message is not a song: it cannot be selected or played.
    item->setFlags(Qt::ItemIsEnabled);
    songList_->addItem(item);
}

void OriginalsWidget::populateList()
{
    QSet<QString> remembered;
    if (selectionMode_) {
        for (const QListWidgetItem *item : songList_->selectedItems()) {
            const QString url = item->data(SongItemDelegate::AudioUrlRole).toString();
            if (!url.isEmpty())
                remembered.insert(url);
        }
    }
    const int scroll = songList_->verticalScrollBar()->value();

    {
        // One selection-change report for the whole refill, not one per row.
        const QSignalBlocker block(songList_);
        songList_->setUpdatesEnabled(false);
        songList_->clear();
        QItemSelection reselect;
        for (qsizetype i = 0; i < visibleSongs_.size(); ++i) {
            const SongFacts &facts = visibleFacts_.at(i);
            songList_->addItem(makeSongItem(visibleSongs_.at(i), facts));
            if (!remembered.isEmpty() && remembered.contains(facts.audioUrl)) {
                const QModelIndex index = songList_->model()->index(songList_->count() - 1, 0);
                reselect.select(index, index);
            }
        }
        if (!reselect.isEmpty())
            songList_->selectionModel()->select(reselect, QItemSelectionModel::Select);
        if (visibleSongs_.isEmpty())
            showMessageRow(QStringLiteral("  선택한 조건에 재생 가능한 곡이 없습니다."));
        songList_->setUpdatesEnabled(true);
    }
    // A refill (a new playing song, a search keystroke) keeps the reader's place.
    songList_->verticalScrollBar()->setValue(scroll);
    rowPainter_->setNowPlayingUrl(nowPlayingUrl_);
    updateActionButtons();
    songList_->viewport()->update();
}

void OriginalsWidget::updateActionButtons()
{
    const int n = songList_->selectedItems().size();
    playSelectedButton_->setText(QStringLiteral("▶  선택한 곡 재생 (%1)").arg(n));
    playSelectedButton_->setEnabled(n > 0);
    youTubeButton_->setText(n == 0 ? QStringLiteral("▶  YouTube 전체 듣기")
                                   : QStringLiteral("▶  YouTube 선택 듣기 (%1)").arg(n));
    selectionModeButton_->setText(selectionMode_ ? QStringLiteral("선택 중") : QStringLiteral("곡 선택"));
    selectionModeButton_->setStyleSheet(
        selectionMode_
            ? QStringLiteral("QPushButton { background: %1; color: #06201c; border: none; "
                             "border-radius: 6px; padding: 0 10px; font-size: 10px; "
                             "font-weight: 800; }")
                  .arg(QStringLiteral("#00D4B4"))
            : QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                             "border-radius: 6px; padding: 0 10px; font-size: 10px; "
                             "font-weight: 700; } QPushButton:hover { border-color: %4; color: %4; }")
                  .arg(QStringLiteral("#222222"), QStringLiteral("#888888"),
                       QStringLiteral("#2a2a2a"), QStringLiteral("#00D4B4")));
    selectAllButton_->setEnabled(selectionMode_ && songList_->count() > 0);
    clearSelectionButton_->setEnabled(selectionMode_ && n > 0);
}

// --- Selection ----------------------------------------------------------------

void OriginalsWidget::onSelectionModeClicked()
{
    selectionMode_ = !selectionMode_;
    songList_->setSelectionMode(selectionMode_ ? QAbstractItemView::ExtendedSelection
                                               : QAbstractItemView::SingleSelection);
    if (!selectionMode_)
        songList_->clearSelection();
    populateList();
}

void OriginalsWidget::onSelectAllClicked()
{
    if (!selectionMode_)
        return;
    songList_->selectAll();
    updateActionButtons();
}

void OriginalsWidget::onClearSelectionClicked()
{
    songList_->clearSelection();
    updateActionButtons();
}

void OriginalsWidget::onSelectionChanged()
{
    updateActionButtons();
    songList_->viewport()->update();
}

// --- Queue entries and actions ------------------------------------------------

QList<PlaybackQueue::Entry> OriginalsWidget::buildQueueEntries(bool youtube) const
{
    QList<PlaybackQueue::Entry> entries;
    for (qsizetype i = 0; i < visibleSongs_.size(); ++i) {
        const Song &song = visibleSongs_.at(i);
        PlaybackQueue::Entry entry;
        entry.url = youtube ? visibleFacts_.at(i).videoUrl : visibleFacts_.at(i).audioUrl;
        if (entry.url.isEmpty())
            continue;
        entry.title = song.title;
        entry.artist = artistOrProduct(song.artist);
        entry.artworkUrl = resolveUrl(song.cover);
        entry.source = youtube ? QStringLiteral("youtube") : QStringLiteral("originals");
        entries.append(entry);
    }
    return entries;
}

QList<PlaybackQueue::Entry> OriginalsWidget::selectedEntries(bool youtube) const
{
    const int role = youtube ? SongItemDelegate::VideoUrlRole : SongItemDelegate::AudioUrlRole;
    QSet<QString> chosen;
    for (const QListWidgetItem *item : songList_->selectedItems()) {
        const QString url = item->data(role).toString();
        if (!url.isEmpty())
            chosen.insert(url);
    }
    QList<PlaybackQueue::Entry> entries;
    if (chosen.isEmpty())
        return entries;
    for (const PlaybackQueue::Entry &entry : buildQueueEntries(youtube)) {
        if (chosen.contains(entry.url))
            entries.append(entry);
    }
    return entries;
}

namespace {

int indexOfUrl(const QList<PlaybackQueue::Entry> &entries, const QString &url)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).url == url)
            return i;
    }
    return -1;
}

} // namespace

void OriginalsWidget::onPlayAllClicked()
{
    const QList<PlaybackQueue::Entry> entries = buildQueueEntries(false);
    if (entries.isEmpty()) {
        showToast(QStringLiteral("현재 목록에 재생 가능한 곡이 없습니다."));
        return;
    }
    emit queueRequested(entries, 0);
}

void OriginalsWidget::onPlaySelectedClicked()
{
    const QList<PlaybackQueue::Entry> entries = selectedEntries(false);
    if (entries.isEmpty()) {
        showToast(QStringLiteral("재생할 곡을 선택해 주세요."));
        return;
    }
    emit queueRequested(entries, 0);
}

void OriginalsWidget::onYouTubeClicked()
{
    QList<PlaybackQueue::Entry> entries = selectedEntries(true);
    if (entries.isEmpty())
        entries = buildQueueEntries(true);
    if (entries.isEmpty()) {
        showToast(QStringLiteral("YouTube 연결 곡이 없습니다."));
        return;
    }
    const QListWidgetItem *current = songList_->currentItem();
    const int start = current ? indexOfUrl(entries, current->data(SongItemDelegate::VideoUrlRole).toString())
                              : -1;
    emit queueRequested(entries, qMax(start, 0));
}

void OriginalsWidget::onItemDoubleClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    QList<PlaybackQueue::Entry> entries = selectedEntries(false);
    if (entries.isEmpty())
        entries = buildQueueEntries(false);
    const QString url = item->data(SongItemDelegate::AudioUrlRole).toString();
    const int start = url.isEmpty() ? -1 : indexOfUrl(entries, url);
    if (start >= 0)
        emit queueRequested(entries, start);
}

void OriginalsWidget::onSavePlaylistClicked()
{
    QList<PlaybackQueue::Entry> entries = selectedEntries(false);
    if (entries.isEmpty())
        entries = buildQueueEntries(false);
    if (entries.isEmpty()) {
        showToast(QStringLiteral("저장할 곡이 없습니다."));
        return;
    }
    emit savePlaylistRequested(entries);
}

void OriginalsWidget::onLoadSavedPlaylistClicked()
{
    if (savedPlaylistBox_->currentIndex() > 0)
        emit loadSavedPlaylistRequested(savedPlaylistBox_->currentText());
    else
        showToast(QStringLiteral("재생목록을 선택해 주세요."));
}

void OriginalsWidget::onDeleteSavedPlaylistClicked()
{
    if (savedPlaylistBox_->currentIndex() > 0)
        emit deleteSavedPlaylistRequested(savedPlaylistBox_->currentText());
    else
        showToast(QStringLiteral("삭제할 재생목록을 선택해 주세요."));
}

void OriginalsWidget::onRepeatModeClicked()
{
    // The page shows the new mode only once the main window confirms it.
    const int next = repeatMode_ >= 0 ? (repeatMode_ + 1) % 3 : 0;
    emit repeatModeRequested(static_cast<PlaybackQueue::RepeatMode>(next));
}
