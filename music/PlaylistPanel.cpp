/*
 * Shows the play queue as text rows and lists large queues a chunk at a time. setRows resets the
 * fill and calls listWaitingRows, which adds chunks of 256 rows until about 4000 rows or 8 ms have
 * gone by, then hands the rest to runNextTurn. fillTurn_ counts setRows calls so that a turn left
 * over from an earlier fill does nothing. Edits to rows not yet listed are kept in waiting_ and
 * unavailableWaiting_ and applied as those rows arrive, and the search filter is applied to each
 * row as it is listed and to all listed rows on each keystroke.
 */
#include "music/PlaylistPanel.h"

#include "base/NextTurn.h"
#include "kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

PlaylistPanel::PlaylistPanel(QWidget *parent)
    : QWidget(parent)
{
    setStyleSheet(QStringLiteral("background:#101718;color:#F2F7F6;"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(12, 10, 12, 10);
    root->setSpacing(6);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("PLAYLIST"), this);
    title->setStyleSheet(QStringLiteral(
        "font-size:13px;font-weight:800;color:#F2F7F6;letter-spacing:1px;"));
    header->addWidget(title);
    header->addStretch();
    root->addLayout(header);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("playlistSearch"));
    search_->setPlaceholderText(QStringLiteral("곡 검색..."));
    search_->setStyleSheet(QStringLiteral(
        "QLineEdit{background:#151F20;border:1px solid #2B3B3C;border-radius:8px;color:#F2F7F6;"
        "padding:5px 9px;font-size:12px;}QLineEdit:focus{border-color:#00D4B4;}"));
    root->addWidget(search_);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("playlistRows"));
    list_->setStyleSheet(QStringLiteral(
        "QListWidget{background:#141414;border:none;color:white;}"
        "QListWidget::item{padding:6px 4px;border-bottom:1px solid #1e1e1e;}"
        "QListWidget::item:hover{background:#1e1e1e;}"
        "QListWidget::item:selected{background:#1a3030;border-left:3px solid #00c8b4;}")
        + scrollBarStyleSheet());
    // Every row is one line of text: the list need not measure each of
    // thousands of rows.
    list_->setUniformItemSizes(true);
    // And is laid out a batch at a time between other events.
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(2000);
    root->addWidget(list_, 1);

    connect(search_, &QLineEdit::textChanged, this, &PlaylistPanel::filterRows);
    connect(list_, &QListWidget::itemDoubleClicked, this, &PlaylistPanel::onRowActivated);
}

namespace {

const QColor kPlayingColour(0x00, 0xD4, 0xB4);
const QColor kUnavailableColour(0x6E, 0x7A, 0x79);
// Set on unplayable rows so that markPlaying leaves their grey colour in place.
constexpr int UnavailableRole = Qt::UserRole + 1;
// Rows listed per turn of the event loop at most, and the time a turn may take.
constexpr qsizetype kRowsPerTurn = 4000;
// Eight milliseconds in nanoseconds, compared against QElapsedTimer::nsecsElapsed.
constexpr qint64 kListTurnNs = 8'000'000;

} // namespace

void PlaylistPanel::setRows(const QStringList &rows, int current)
{
    // Any turn still pending from an earlier fill now sees a different count and stops.
    ++fillTurn_;
    list_->clear();
    // An out-of-range current means none. For example, 3 rows with current 5 gives -1.
    playingRow_ = current >= 0 && current < rows.size() ? current : -1;
    waiting_ = rows;
    listed_ = 0;
    unavailableWaiting_.clear();
    listWaitingRows();
}

void PlaylistPanel::listWaitingRows()
{
    QElapsedTimer turn;
    turn.start();
    const QString filter = search_->text();
    const qsizetype first = listed_;
    // The first chunk of a turn is always listed, however slow. After that the loop stops at the
    // row cap or the time limit. The cap is checked before each chunk, so a turn can reach 4096
    // rows: after 15 chunks, 3840 is under 4000.
    while (listed_ < waiting_.size() && listed_ - first < kRowsPerTurn
           && (listed_ == first || turn.nsecsElapsed() < kListTurnNs)) {
        const qsizetype from = listed_;
        const qsizetype to = std::min(waiting_.size(), from + 256);
        // Items are only ever appended, so list index, waiting_ index and queue index stay equal,
        // and the list holds exactly the first listed_ rows.
        list_->addItems(waiting_.mid(from, to - from));
        listed_ = to;
        for (qsizetype row = from; row < to; ++row) {
            QListWidgetItem *item = list_->item(int(row));
            // The filter is read once per turn; a later keystroke runs filterRows over the rows
            // listed so far.
            if (!filter.isEmpty() && !item->text().contains(filter, Qt::CaseInsensitive))
                item->setHidden(true);
            if (const auto reason = unavailableWaiting_.constFind(int(row)); reason != unavailableWaiting_.cend())
                markUnavailable(item, *reason);
        }
        if (playingRow_ >= from && playingRow_ < to) {
            markPlaying(playingRow_, true);
            // The playing row is brought into view when the chunk holding it is listed, not
            // before.
            list_->scrollToItem(list_->item(playingRow_), QAbstractItemView::PositionAtCenter);
        }
    }
    // Reset so that rowsToList() is 0 and later edits go straight to the list.
    if (listed_ >= waiting_.size()) {
        // Everything is listed: what was kept for it is no longer needed.
        waiting_.clear();
        listed_ = 0;
        unavailableWaiting_.clear();
        return;
    }
    // Captures the fill this turn belongs to; a later setRows voids it.
    const quint64 at = fillTurn_;
    runNextTurn(this, [this, at] {
        if (at == fillTurn_)
            listWaitingRows();
    });
}

void PlaylistPanel::markPlaying(int row, bool playing)
{
    QListWidgetItem *item = list_->item(row);
    // Row -1, or a row not listed yet, has no item, so this does nothing.
    if (!item)
        return;
    QFont font = item->font();
    font.setBold(playing);
    item->setFont(font);
    // Bold still follows the playing state, but an unavailable row keeps its grey colour.
    if (item->data(UnavailableRole).toBool())
        return;
    if (playing)
        item->setForeground(kPlayingColour);
    else
        item->setData(Qt::ForegroundRole, QVariant());
}

bool PlaylistPanel::isListed(int row) const
{
    return row >= 0 && row < list_->count();
}

void PlaylistPanel::setPlayingRow(int row)
{
    if (row == playingRow_)
        return;
    markPlaying(playingRow_, false);
    // Rows still waiting count as well, so a row not listed yet can be the playing one.
    // markPlaying does nothing for it now, and listWaitingRows marks it when its chunk is listed.
    const int count = list_->count() + int(rowsToList());
    playingRow_ = row >= 0 && row < count ? row : -1;
    markPlaying(playingRow_, true);
}

void PlaylistPanel::setRowText(int row, const QString &text)
{
    if (!isListed(row)) {
        // A row past the listed ones but still in waiting_ gets its new text before it is listed.
        // Rows past the end are ignored.
        if (row >= 0 && row < waiting_.size())
            waiting_[row] = text; // listed with it
        return;
    }
    QListWidgetItem *item = list_->item(row);
    if (!item || item->text() == text)
        return;
    item->setText(text);
    // An empty search matches every text, so the row is shown.
    item->setHidden(!text.contains(search_->text(), Qt::CaseInsensitive));
}

void PlaylistPanel::appendRow(const QString &text)
{
    if (rowsToList() > 0) {
        // Appending to the list now would place the row before the waiting ones and break index
        // order.
        waiting_.append(text); // after the rows still to be listed
        return;
    }
    list_->addItem(text);
    QListWidgetItem *item = list_->item(list_->count() - 1);
    item->setHidden(!text.contains(search_->text(), Qt::CaseInsensitive));
}

void PlaylistPanel::markUnavailable(QListWidgetItem *item, const QString &reason)
{
    // Flag first, so that a later markPlaying keeps the grey colour.
    item->setData(UnavailableRole, true);
    item->setForeground(kUnavailableColour);
    QFont font = item->font();
    font.setStrikeOut(true);
    item->setFont(font);
    item->setToolTip(reason);
}

void PlaylistPanel::setRowUnavailable(int row, const QString &reason)
{
    if (!isListed(row)) {
        if (row >= 0 && row < waiting_.size())
            unavailableWaiting_.insert(row, reason); // marked as it is listed
        return;
    }
    markUnavailable(list_->item(row), reason);
}

bool PlaylistPanel::isRowUnavailable(int row) const
{
    if (!isListed(row))
        return unavailableWaiting_.contains(row);
    const QListWidgetItem *item = list_->item(row);
    return item && item->data(UnavailableRole).toBool();
}

void PlaylistPanel::filterRows(const QString &text)
{
    // Only listed rows are visited. Rows listed later read the search text in listWaitingRows.
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem *item = list_->item(row);
        item->setHidden(!item->text().contains(text, Qt::CaseInsensitive));
    }
}

void PlaylistPanel::onRowActivated(QListWidgetItem *item)
{
    if (item)
        emit trackSelected(list_->row(item));
}
