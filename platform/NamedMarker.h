#pragma once

#include <QString>

// A named, system-wide marker that exists exactly while at least one live
// process holds it. It stands where a one-byte named shared-memory segment would
// mark "a coordinator lives" or "a session is active", but it is built on
// flock() files in the user's private runtime folder: the kernel drops a dead
// holder's lock, so a crashed process never leaves a marker that reads as alive.
//
// Meaning of the operations, per object (two objects in one process are two
// independent holders):
//  - create(): succeeds only when nobody holds the marker; this object then holds it.
//  - attach(): succeeds only when somebody holds it; this object then holds it too.
//  - detach(): lets go; the marker disappears with its last holder.
// create() and attach() are atomic with respect to each other across processes:
// of several processes calling create() at once, exactly one succeeds.
class NamedMarker
{
public:
    enum Error {
        NoError,
        AlreadyExists,    // create(): a live holder exists
        NotFound,         // attach(): nobody holds the marker
        PermissionDenied, // the marker file cannot be opened
        UnknownError      // any other failure (no runtime folder, lock error)
    };

    explicit NamedMarker(const QString &key);
    ~NamedMarker();

    NamedMarker(const NamedMarker &) = delete;
    NamedMarker &operator=(const NamedMarker &) = delete;

    QString key() const { return key_; }

    bool create();
    bool attach();
    bool detach();
    bool isAttached() const { return fd_ >= 0; }

    Error error() const { return error_; }
    QString errorString() const { return errorString_; }

    // The lock file that represents this marker (for diagnostics and tests).
    QString lockFilePath() const;

private:
    enum class Mode { Create, Attach };
    bool acquire(Mode mode);
    bool setError(Error error, const QString &text);

    QString key_;
    int fd_ = -1;
    Error error_ = NoError;
    QString errorString_;
};
