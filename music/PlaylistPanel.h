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

    // Replaces the rows (the search stays applied) and marks the current one
    // (-1 for none).
    void setRows(const QStringList &rows, int current);

public Q_SLOTS:
    void filterRows(const QString &text);

Q_SIGNALS:
    void trackSelected(int idx);

private Q_SLOTS:
    void onRowActivated(QListWidgetItem *item);

private:
    QLineEdit *search_ = nullptr;
    QListWidget *list_ = nullptr;
};
