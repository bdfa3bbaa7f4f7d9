#pragma once

#include "engine/ShortcutEntry.h"

#include <QList>
#include <QWidget>

class KeyBindings;
class QLabel;
class QPushButton;
class QTableWidget;

// The shortcut page of the tool panel: the twenty rebindable actions, their
// current and default keys, capture of a new key by double click, and saving
// to the account store. It edits the player's key table (KeyBindings), so a
// change acts at once; saving keeps it for the next start. A key another
// action or a fixed key already answers to is refused until the user picks
// another.
class ShortcutConfigWidget : public QWidget
{
    Q_OBJECT

public:
    // Edits `bindings` (not owned; the main window's table).
    explicit ShortcutConfigWidget(KeyBindings *bindings, QWidget *parent = nullptr);
    // Edits a table of its own, read from the store.
    explicit ShortcutConfigWidget(QWidget *parent = nullptr);

    // The current assignment, saved or not, in the fixed action order.
    const QList<ShortcutEntry> &entries() const;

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
    void showStatus(const QString &text);
    static QString appliedNote();

    QTableWidget *table_ = nullptr;
    QPushButton *resetButton_ = nullptr;
    QPushButton *saveButton_ = nullptr;
    QLabel *captureLabel_ = nullptr;
    QLabel *statusLabel_ = nullptr;
    KeyBindings *bindings_ = nullptr;
    int captureRow_ = -1;
    bool capturing_ = false;
};
