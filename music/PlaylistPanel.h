#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QListWidgetItem;

// The playlist page of the music view's assistant panel: one text row per
// entry of the play queue, a search box that hides the rows not matching it,
// and a double-click that asks for a row to be played. A row's index is its
// place in the list, hidden rows included, so it is the queue index.
//
// A queue of a hundred thousand rows takes a noticeable part of a second to
// list: the rows go in a few thousand per turn of the event loop, and the
// list lays them out in batches. What is asked of a row not listed yet (its
// text, the playing mark, a reason it cannot be played) is kept until it is.
class PlaylistPanel : public QWidget
{
    Q_OBJECT

public:
    explicit PlaylistPanel(QWidget *parent = nullptr);

    // Replaces the rows (the search stays applied), marks the playing one
    // (-1 for none) and brings it into view.
    void setRows(const QStringList &rows, int current);
    // Changes of single rows, made in place: the list keeps its rows, its
    // selection and where the user scrolled to.
    void setPlayingRow(int row);
    void setRowText(int row, const QString &text);
    void appendRow(const QString &text);
    // Marks a row that cannot be played, with the reason as its tooltip.
    void setRowUnavailable(int row, const QString &reason);
    int playingRow() const { return playingRow_; }
    bool isRowUnavailable(int row) const;
    // Rows still waiting to be listed.
    qsizetype rowsToList() const { return waiting_.size() - listed_; }

public Q_SLOTS:
    void filterRows(const QString &text);

Q_SIGNALS:
    void trackSelected(int idx);

private Q_SLOTS:
    void onRowActivated(QListWidgetItem *item);

private:
    void markPlaying(int row, bool playing);
    // Lists the next waiting rows, as many as one turn takes; the rest in
    // later turns.
    void listWaitingRows();
    bool isListed(int row) const;
    void markUnavailable(QListWidgetItem *item, const QString &reason);

    QLineEdit *search_ = nullptr;
    QListWidget *list_ = nullptr;
    int playingRow_ = -1;
    // While rows wait to be listed: the rows of the last setRows() and those
    // appended after it (a row's index is its row), of which the first
    // `listed_` are in the list; the reasons given for rows not
    // listed yet; and the count of setRows() calls, by which a turn left for
    // later knows it is void.
    QStringList waiting_;
    qsizetype listed_ = 0;
    QHash<int, QString> unavailableWaiting_;
    quint64 fillTurn_ = 0;
};
