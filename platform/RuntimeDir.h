#pragma once

#include <QString>

// The player's private folder for per-session objects (instance socket, instance
// markers): a "quenlark" folder inside the user's runtime folder
// ($XDG_RUNTIME_DIR), owned by the user and accessible to the user alone, so
// another account can neither reach the player's socket nor plant files there.
//
// When there is no usable runtime folder (XDG_RUNTIME_DIR unset and Qt's
// stand-in in /tmp taken by another account, or a "quenlark" entry there that
// is not our own folder), the folder is "quenlark-runtime" in the user's cache
// folder instead, held to the same checks. Every process of the user makes the
// same choice, so they still find each other.
class RuntimeDir
{
public:
    // Creates the folder when missing and makes sure it is a real folder owned by
    // this user with no group or world access. Returns an empty string when no
    // such folder can be had.
    static QString path();

    // path() + "/" + name, or an empty string when path() is empty.
    static QString filePath(const QString &name);

private:
    // `dir` created when missing (mode 0700) and checked; false when it is not
    // a private folder of this user (a symbolic link, someone else's, a file).
    static bool makePrivate(const QString &dir);
};
