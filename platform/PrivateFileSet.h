#pragma once

#include <QMutex>
#include <QSet>
#include <QString>

#include <functional>

class QIODevice;

// Files one owner hands to other programs (a cover picture for the desktop's
// media controls, say): each is created new, readable and writable by this
// user alone, in the player's private runtime folder, and every file still
// held is removed when the set is closed or destroyed. Creating may run on a
// pool thread while the owner goes away: a file finished after close() is
// removed at once instead of being left behind. Thread-safe.
class PrivateFileSet
{
public:
    PrivateFileSet() = default;
    ~PrivateFileSet();
    PrivateFileSet(const PrivateFileSet &) = delete;
    PrivateFileSet &operator=(const PrivateFileSet &) = delete;

    // Creates a file named after nameTemplate (its last "XXXXXX" replaced by
    // a unique part), lets write fill it and keeps it. The path, or an empty
    // string when no file could be made or written, or the set is closed.
    QString create(const QString &nameTemplate, const std::function<bool(QIODevice &)> &write);
    // Removes a file of this set.
    void remove(const QString &path);
    // Removes every file; later create() calls make nothing.
    void close();

private:
    QMutex mutex_;
    QSet<QString> files_;
    bool closed_ = false;
};
