// The catalogue page's list: its rows, multi-selection, the play-queue
// entries it builds and the actions that ask the main window to play or save.
#include "music/OriginalsWidget.h"

#include "base/AppIdentity.h"
#include "music/SongItemDelegate.h"

#include <QComboBox>
#include <QItemSelection>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTextDocument>

namespace {

// Fills the catalogue list with rows that read their texts on demand from the page's song and fact
// lists, keeps a multi-selection across refills, and turns rows into play-queue entries that are
// emitted to be played or saved. allSongs_ and allFacts_ are parallel lists indexed by the same
// row, and visibleRows_ holds the rows currently shown, in their order. populateList rebuilds
// every row from visibleRows_, and updateActionButtons redraws the buttons from the selection
// count and the selection mode. Selected entries are matched by URL, so they come out in list
// order and not in click order. An empty artist is shown as the application's display name.
QString artistOrProduct(const QString &artist)
{
    return artist.isEmpty() ? AppIdentity::displayName() : artist;
}

// A catalogue row. A list may hold thousands of rows: each keeps a shared
// reference to the read catalogue and its own index instead of copies of the
// song's texts, so a refill allocates little more than the row itself. The
// joined labels and the tool tip are written out only when they are asked for.
class SongListItem : public QListWidgetItem
{
public:
    // No list is given here: the item joins a list, which then owns it, through addItem. The
    // playing and selecting flags are fixed for the item's life, so a new playing song or a switch
    // of selection mode needs the rows built again by populateList.
    SongListItem(const QList<OriginalsWidget::Song> &songs,
                 const QList<OriginalsWidget::SongFacts> &facts, qsizetype row, bool playing,
                 bool selecting)
        : QListWidgetItem(nullptr, QListWidgetItem::UserType)
        , songs_(songs)
        , facts_(facts)
        , row_(row)
        , playing_(playing)
        , selecting_(selecting)
    {
    }

    // Each call looks the song up again by row, so nothing is cached. Roles not handled here, such
    // as flags or data set with setData, fall back to what the base item stores.
    QVariant data(int role) const override
    {
        const OriginalsWidget::Song &song = songs_.at(row_);
        const OriginalsWidget::SongFacts &facts = facts_.at(row_);
        switch (role) {
        case SongItemDelegate::AudioUrlRole: return facts.audioUrl;
        case SongItemDelegate::VideoUrlRole: return facts.videoUrl;
        case SongItemDelegate::CoverRole: return song.cover;
        case SongItemDelegate::TitleRole:
        // The view's default text and the delegate's title are the same string.
        case Qt::DisplayRole: return song.title;
        case SongItemDelegate::ArtistRole: return artistOrProduct(song.artist);
        case SongItemDelegate::DurationRole: return song.duration;
        case SongItemDelegate::PlayingRole: return playing_;
        // An empty genre list gives an empty string, and the delegate then shows the situations
        // instead.
        case SongItemDelegate::GenresRole: return facts.genres.join(QStringLiteral(" · "));
        case SongItemDelegate::SituationsRole: return facts.situations.join(QStringLiteral(" · "));
        case SongItemDelegate::SelectingRole: return selecting_;
        // The tool tip is formatted only when the view asks for it, not when the row is built.
        case Qt::ToolTipRole: return toolTipText(song, facts);
        default: return QListWidgetItem::data(role);
        }
    }

private:
    static QString toolTipText(const OriginalsWidget::Song &song,
                               const OriginalsWidget::SongFacts &facts)
    {
        // Empty genre or situation lists show a fixed label instead of nothing. Mood and tags are
        // inserted as they are, so empty tags leave that line blank.
        const auto orNone = [](const QStringList &labels) {
            return labels.isEmpty() ? QStringLiteral("미분류") : labels.join(QStringLiteral(", "));
        };
        const QString tip = QStringLiteral("장르: %1\n상황: %2\n분위기: %3\n태그: %4")
                                .arg(orNone(facts.genres), orNone(facts.situations), song.mood,
                                     song.tags.join(QStringLiteral(", ")));
        // Catalogue text must not be read as markup: the tip is turned into
        // escaped rich text explicitly.
        return Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal);
    }

    // Shared, never changed through the row: the page replaces its catalogue
    // lists instead of editing them, so these stay the ones the row was made from.
    const QList<OriginalsWidget::Song> songs_;
    const QList<OriginalsWidget::SongFacts> facts_;
    const qsizetype row_;
    const bool playing_;
    const bool selecting_;
};

} // namespace

// A row counts as playing when its audio URL equals the now-playing URL. The empty check matters:
// with nothing playing, both URLs could be empty and every row without audio would otherwise be
// marked.
QListWidgetItem *OriginalsWidget::makeSongItem(qsizetype row) const
{
    const QString &audioUrl = allFacts_.at(row).audioUrl;
    const bool playing = !nowPlayingUrl_.isEmpty() && audioUrl == nowPlayingUrl_;
    return new SongListItem(allSongs_, allFacts_, row, playing, selectionMode_);
}

// Copies the shown songs in the order of visibleRows_.
QList<OriginalsWidget::Song> OriginalsWidget::visibleSongs() const
{
    QList<Song> songs;
    songs.reserve(visibleRows_.size());
    for (qsizetype row : visibleRows_)
        songs.append(allSongs_.at(row));
    return songs;
}

// The list is cleared first, so a message always stands alone. This plain item has no TitleRole,
// which is how the delegate knows to draw it as a single grey line in its foreground colour.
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
    // The old items are destroyed by the refill, so the selection is remembered by audio URL and
    // restored onto the new rows. Rows without an audio URL cannot be restored.
    QSet<QString> remembered;
    if (selectionMode_) {
        for (const QListWidgetItem *item : songList_->selectedItems()) {
            const QString url = item->data(SongItemDelegate::AudioUrlRole).toString();
            if (!url.isEmpty())
                remembered.insert(url);
        }
    }
    // Read before clear(), which resets the scroll position.
    const int scroll = songList_->verticalScrollBar()->value();

    {
        // One selection-change report for the whole refill, not one per row.
        const QSignalBlocker block(songList_);
        // With updates off, adding thousands of rows triggers no repaint until the list is
        // complete.
        songList_->setUpdatesEnabled(false);
        songList_->clear();
        QItemSelection reselect;
        for (qsizetype row : std::as_const(visibleRows_)) {
            songList_->addItem(makeSongItem(row));
            // Every new row whose URL was selected is selected again. Two rows that share a URL
            // are therefore both reselected.
            if (!remembered.isEmpty() && remembered.contains(allFacts_.at(row).audioUrl)) {
                // The row just added is always the last one.
                const QModelIndex index = songList_->model()->index(songList_->count() - 1, 0);
                reselect.select(index, index);
            }
        }
        // One select call covers all gathered ranges.
        if (!reselect.isEmpty())
            songList_->selectionModel()->select(reselect, QItemSelectionModel::Select);
        // showMessageRow clears the list again, which is harmless here because no rows were added.
        if (visibleRows_.isEmpty())
            showMessageRow(QStringLiteral("  선택한 조건에 재생 가능한 곡이 없습니다."));
        songList_->setUpdatesEnabled(true);
    }
    // A refill (a new playing song, a search keystroke) keeps the reader's place.
    songList_->verticalScrollBar()->setValue(scroll);
    rowPainter_->setNowPlayingUrl(nowPlayingUrl_);
    // The signal blocker kept the selection change from reaching onSelectionChanged, so the
    // buttons are refreshed here instead.
    updateActionButtons();
    songList_->viewport()->update();
}

void OriginalsWidget::updateActionButtons()
{
    // In single-selection mode, n is at most 1. The message row cannot be selected, so it never
    // counts toward n.
    const int n = songList_->selectedItems().size();
    playSelectedButton_->setText(QStringLiteral("▶  선택한 곡 재생 (%1)").arg(n));
    playSelectedButton_->setEnabled(n > 0);
    // With nothing selected, the label names the whole list. This matches onYouTubeClicked, which
    // falls back to every visible row.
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
    // Clearing is offered only in selection mode and only when something is selected.
    // onClearSelectionClicked itself does not check the mode.
    clearSelectionButton_->setEnabled(selectionMode_ && n > 0);
}

// --- Selection ----------------------------------------------------------------

void OriginalsWidget::onSelectionModeClicked()
{
    // Each row's checkbox flag is fixed when the row is built, so populateList must rebuild the
    // rows. When the mode is switched on, the row that was selected in single mode is remembered
    // by populateList and stays selected.
    selectionMode_ = !selectionMode_;
    songList_->setSelectionMode(selectionMode_ ? QAbstractItemView::ExtendedSelection
                                               : QAbstractItemView::SingleSelection);
    // Leaving the mode clears the selection before the refill, so populateList remembers nothing.
    if (!selectionMode_)
        songList_->clearSelection();
    populateList();
}

void OriginalsWidget::onSelectAllClicked()
{
    if (!selectionMode_)
        return;
    // The Select-all button is already disabled outside selection mode; the check also covers a
    // direct call.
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
    // The delegate draws the checkbox from the selected state, so the rows are repainted.
    songList_->viewport()->update();
}

// --- Queue entries and actions ------------------------------------------------

QList<PlaybackQueue::Entry> OriginalsWidget::buildQueueEntries(bool youtube) const
{
    // Rows are taken in visible order, and a row without the requested kind of URL is skipped. For
    // example, a song with audio but no video is left out of the YouTube queue.
    QList<PlaybackQueue::Entry> entries;
    for (qsizetype row : visibleRows_) {
        const Song &song = allSongs_.at(row);
        const SongFacts &facts = allFacts_.at(row);
        PlaybackQueue::Entry entry;
        entry.url = youtube ? facts.videoUrl : facts.audioUrl;
        if (entry.url.isEmpty())
            continue;
        entry.title = song.title;
        entry.artist = artistOrProduct(song.artist);
        entry.artworkUrl = resolveUrl(song.cover);
        // The source tells the queue which player the URL is meant for.
        entry.source = youtube ? QStringLiteral("youtube") : QStringLiteral("originals");
        entries.append(entry);
    }
    return entries;
}

QList<PlaybackQueue::Entry> OriginalsWidget::selectedEntries(bool youtube) const
{
    // A row is matched on the same kind of URL that the entries will carry.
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
    // The selected URLs are filtered through the full build. The result keeps list order and drops
    // selected rows that lack a URL of this kind.
    for (const PlaybackQueue::Entry &entry : buildQueueEntries(youtube)) {
        if (chosen.contains(entry.url))
            entries.append(entry);
    }
    return entries;
}

namespace {

// Returns the index of the first entry with this URL, or -1 if there is none.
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
    // Playback starts at the first visible song.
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
    // The selection is played if there is one; otherwise the whole visible list is played.
    QList<PlaybackQueue::Entry> entries = selectedEntries(true);
    if (entries.isEmpty())
        entries = buildQueueEntries(true);
    if (entries.isEmpty()) {
        showToast(QStringLiteral("YouTube 연결 곡이 없습니다."));
        return;
    }
    const QListWidgetItem *current = songList_->currentItem();
    // Playback starts at the current item when it is in the queue. Otherwise the result is -1,
    // which becomes 0. For example, if the current row is outside the selection, playback starts
    // at the first selected song.
    const int start = current ? indexOfUrl(entries, current->data(SongItemDelegate::VideoUrlRole).toString())
                              : -1;
    emit queueRequested(entries, qMax(start, 0));
}

void OriginalsWidget::onItemDoubleClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    // The queue is the selection if there is one, else the whole list. Double-clicking a row
    // outside a non-empty selection, or the message row, which has no audio URL, finds no start
    // and plays nothing.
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
    // The selection is saved if there is one, else every visible song.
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
    // Index 0 never counts as a choice; only the entries after it name a saved list.
    if (savedPlaylistBox_->currentIndex() > 0)
        emit loadSavedPlaylistRequested(savedPlaylistBox_->currentText());
    else
        showToast(QStringLiteral("재생목록을 선택해 주세요."));
}

void OriginalsWidget::onDeleteSavedPlaylistClicked()
{
    if (savedPlaylistBox_->currentIndex() <= 0) {
        showToast(QStringLiteral("삭제할 재생목록을 선택해 주세요."));
        return;
    }
    // A deleted list cannot be brought back: the user confirms first. The
    // box is modal to the window without a nested event loop.
    const QString name = savedPlaylistBox_->currentText();
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("재생목록 삭제"),
                                QStringLiteral("재생목록 \"%1\"을(를) 삭제할까요?\n삭제한 목록은 되돌릴 수 없습니다.").arg(name),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("originalsDeleteQuestion"));
    box->setTextFormat(Qt::PlainText); // a list's name is shown as typed
    QPushButton *remove = box->addButton(QStringLiteral("삭제"), QMessageBox::DestructiveRole);
    QPushButton *keep = box->addButton(QStringLiteral("취소"), QMessageBox::RejectRole);
    // Enter and Escape both keep the list; only a click on the delete button removes it.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    box->setStyleSheet(QStringLiteral(
        "QMessageBox{background:#101A1A;color:#EAF5F2;}QLabel{color:#EAF5F2;font-size:13px;}"
        "QPushButton{background:#152725;color:#C7DAD6;border:1px solid #314C47;border-radius:8px;"
        "padding:5px 16px;font-size:12px;}QPushButton:hover{border-color:#00D4B4;color:#EEFFFB;}"));
    // The box deletes itself when it closes. The lambda runs on finished, before that deletion, so
    // box and remove are still valid inside it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // finished is emitted however the box closes; only the delete button emits the request.
    connect(box, &QMessageBox::finished, this, [this, box, remove, name] {
        if (box->clickedButton() == remove)
            emit deleteSavedPlaylistRequested(name);
    });
    box->open();
}

void OriginalsWidget::onRepeatModeClicked()
{
    // The page shows the new mode only once the main window confirms it.
    const int next = repeatMode_ >= 0 ? (repeatMode_ + 1) % 3 : 0;
    emit repeatModeRequested(static_cast<PlaybackQueue::RepeatMode>(next));
}
