#pragma once

#include "engine/ShortcutEntry.h"

#include <QKeyCombination>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

// The player's one key table: the twenty rebindable actions (their built-in
// keys and the user's own, kept in the account store's "shortcuts" group)
// and the fixed keys, with the text of the key sheet built from both.
//
// An action answers to its active key only: the user's key when one is set,
// else its built-in key. Six built-in keys have a fixed meaning of their own
// that holds (S stops, PageUp and PageDown seek five minutes, [ and ] step
// chapters, Ctrl+Shift+R toggles looping like R): the actions listed with
// them (screenshot, previous and next track, speed steps, screen recording)
// have no key until the user gives them one. A built-in key without a fixed
// meaning that the user has moved its action away from does nothing any
// more. No two actions, and no action and fixed key, share a key: a binding
// that would is refused, and one found in the store (a hand edit, an older
// version) is dropped in favour of the built-in key.
//
// The main window owns the one table from its start; its key handler, the
// key sheet and the shortcut page all read it, so a change shows everywhere
// at once.
class KeyBindings : public QObject
{
    Q_OBJECT

public:
    // One line of the key sheet. A header carries its section title in
    // `description` and has no key text. `keys` lists every key combination
    // the line stands for, in the order its key text names them.
    struct SheetRow
    {
        QString key;
        QString description;
        bool header = false;
        QList<QKeyCombination> keys;
    };

    // Loads the user's keys from the account store.
    explicit KeyBindings(QObject *parent = nullptr);

    // The twenty actions with their built-in keys and no custom keys.
    static QList<ShortcutEntry> defaultEntries();

    // The current assignment, saved or not, in the fixed action order.
    const QList<ShortcutEntry> &entries() const { return entries_; }
    // The user's key when set, else the built-in one (whether or not that
    // acts: see activeKey).
    QKeySequence effectiveKey(const QString &id) const;
    // The key the action answers to now; empty when it has none (its
    // built-in key keeps a fixed meaning and the user has given it no key).
    QKeySequence activeKey(const QString &id) const;
    static QKeySequence activeKey(const ShortcutEntry &entry);
    // What a fixed key does ("정지" for S), or an empty string when no fixed
    // key answers to the key.
    static QString fixedMeaning(const QKeySequence &key);
    // A pressed combination as the table names it: Shift is part of a
    // symbol such as "?" or "+" (it is how the symbol is typed), so it is
    // left out for those.
    static QKeyCombination normalised(QKeyCombination combo);
    // The action the key combination runs, or an empty string.
    QString actionFor(QKeyCombination combo) const;
    // Whether the combination is an action's built-in key without a fixed
    // meaning: it acts only through its action (actionFor), and once the
    // action has moved to another key it does nothing.
    static bool isActionOnlyKey(QKeyCombination combo);

    // What already answers to the key, other than the action `exceptId`:
    // that action's label or what the fixed key does; empty when free.
    QString usedBy(const QKeySequence &key, const QString &exceptId = QString()) const;

    // Whether the key is one combination: the key handler matches single
    // presses, so a sequence of two or more ("Ctrl+X, Ctrl+C") would never
    // act while it took its action's built-in key away.
    static bool isSingleKey(const QKeySequence &key);

    // Binds the action to the key; an empty key brings back the built-in
    // one. Refused (false, nothing changed) when the key is in use, `usedFor`
    // then saying by what, or when it is more than one combination.
    bool setKey(const QString &id, const QKeySequence &key, QString *usedFor = nullptr);
    // Every action back to its built-in key.
    void resetAll();

    // The store: reading replaces every custom key; writing keeps them for
    // the next start.
    void load();
    void save() const;

    // The key sheet's two columns (0 and 1), top to bottom, with the keys as
    // they act now, or as they would with the given entries. A line whose
    // keys all do nothing is left out; an action without a key shows as "—"
    // beside its partner ("이전 곡 / 다음 곡"), else it is not named.
    QList<SheetRow> sheetColumn(int column) const { return sheetColumn(entries_, column); }
    static QList<SheetRow> sheetColumn(const QList<ShortcutEntry> &entries, int column);
    // A key as the sheet prints it: as written on the keyboard ("Ctrl+O",
    // "PgUp"), arrows as arrows.
    static QString sheetText(const QKeySequence &key);

Q_SIGNALS:
    void changed();

private:
    int indexOf(const QString &id) const;
    // Drops custom keys that collide, later actions first, until none does.
    void dropCollisions();

    QList<ShortcutEntry> entries_;
};
