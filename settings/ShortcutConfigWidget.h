#pragma once

#include "settings/ShortcutEntry.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

// The shortcut page of the tool panel: the twenty rebindable actions, their
// current and default keys, capture of a new key by double click, and saving
// to the account store. The main window reads entries() on every key press.
class ShortcutConfigWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ShortcutConfigWidget(QWidget *parent = nullptr);

    // The current assignment, saved or not, in the fixed action order.
    const QList<ShortcutEntry> &entries() const { return entries_; }

    // The twenty actions with their built-in keys and no custom keys.
    static QList<ShortcutEntry> defaultEntries();

public Q_SLOTS:
    void loadSettings();
    void saveSettings();
    void resetAll();
    void onCellDoubleClicked(int row, int col);
    void onResetRow();

Q_SIGNALS:
    void shortcutsChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildUi();
    void refreshTable();
    void startCapture(int row);
    void endCapture();

    QTableWidget *table_ = nullptr;
    QPushButton *resetButton_ = nullptr;
    QPushButton *saveButton_ = nullptr;
    QLabel *captureLabel_ = nullptr;
    QLabel *statusLabel_ = nullptr;
    QList<ShortcutEntry> entries_;
    int captureRow_ = -1;
    bool capturing_ = false;
};
