#pragma once

#include <QKeySequence>
#include <QString>

// One rebindable player action. `key` is the user's own binding; while it is
// empty the built-in `defaultKey` applies.
struct ShortcutEntry
{
    QString id;              // action id, also the settings key inside "shortcuts"
    QString label;           // Korean label shown to the user
    QKeySequence defaultKey; // built-in key
    QKeySequence key;        // custom key; empty means none is set

    QKeySequence effectiveKey() const { return key.isEmpty() ? defaultKey : key; }
};
