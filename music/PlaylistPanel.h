#pragma once

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QListWidgetItem;

// The playlist page of the music view's assistant panel: one text row per
// entry of the play queue, a search box that hides the rows not matching it,
// and a double-click that asks for a row to be played. A row's index is its
// place in the list, hidden rows included, so it is the queue index.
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

public Q_SLOTS:
    void filterRows(const QString &text);

Q_SIGNALS:
    void trackSelected(int idx);

private Q_SLOTS:
    void onRowActivated(QListWidgetItem *item);

private:
    void markPlaying(int row, bool playing);

    QLineEdit *search_ = nullptr;
    QListWidget *list_ = nullptr;
    int playingRow_ = -1;
};
