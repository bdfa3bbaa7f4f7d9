#pragma once

#include <QString>

// The player's private folder for per-session objects (instance socket, instance
// markers): a "quenlark" folder inside the user's runtime folder
// ($XDG_RUNTIME_DIR), owned by the user and accessible to the user alone, so
// another account can neither reach the player's socket nor plant files there.
class RuntimeDir
{
public:
    // Creates the folder when missing and makes sure it is a real folder owned by
    // this user with no group or world access. Returns an empty string when no
    // such folder can be had.
    static QString path();

    // path() + "/" + name, or an empty string when path() is empty.
    static QString filePath(const QString &name);
};
