#pragma once

#include <QString>

// The one rule for files of the player that can hold a secret (settings
// stores with passwords and addresses as typed, the secret file, logs):
// readable and writable by this user alone, in a folder only this user can
// enter, from before their first byte is written.
namespace PrivateFiles {

// `dir` made when missing (its parents as usual, itself mode 0700) and its
// group and world access taken away. False when it is not a real folder of
// this user or cannot be made private.
bool ensureFolder(const QString &dir);

// `path`'s folder through ensureFolder, and `path` created empty when missing
// (mode 0600) or its group and world access taken away when present. A
// writer that replaces the file through a temporary one that takes over the
// old file's mode (QSaveFile, and so QSettings) keeps it private. False when
// that fails.
bool ensureFile(const QString &path);

} // namespace PrivateFiles
