/*
 * Implements a named marker that several processes can hold at once, each keeping a shared flock
 * on a ".lock" file in the private runtime folder. create succeeds only when nobody holds the
 * marker, and attach only when somebody does. Both decide this while holding an exclusive flock on
 * a sibling ".gate" file. detach unlocks the file and closes its descriptor, and the destructor
 * calls detach.
 */
#include "platform/NamedMarker.h"

#include "platform/RuntimeDir.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Holders keep a shared lock on the marker file. Whether anybody holds it is
// found out by trying an exclusive lock, and an exclusive lock is only ever
// tried while holding the marker's gate, so "probe, then take a shared lock"
// cannot interleave with another process doing the same.
constexpr int kGateAttempts = 1000;
// The gate is tried up to 1000 times, 1 ms apart, so acquire gives up with EWOULDBLOCK after about
// one second.
constexpr useconds_t kGateRetryMicros = 1000;

QString fileNameForKey(const QString &key)
{
    QString name;
    name.reserve(key.size());
    for (const QChar c : key) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                           || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                           || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                           || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.');
        // Every character outside letters, digits, '_', '-' and '.' becomes '_'; for example, "a/b
        // c" becomes "a_b_c", so different keys can share one file.
        name.append(plain ? c : QLatin1Char('_'));
    }
    return name;
}

int openFile(const QString &path, bool mayCreate)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW refuses a symlink at the path, O_CLOEXEC keeps the descriptor out of started
    // programs, and mode 0600 applies only when the file is created.
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
    if (mayCreate)
        flags |= O_CREAT;
    int fd;
    do {
        fd = ::open(native.constData(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int lockFile(int fd, int operation)
{
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

class GateLock
{
public:
    explicit GateLock(const QString &path)
    {
        fd_ = openFile(path, true);
        if (fd_ < 0) {
            errno_ = errno;
            return;
        }
        for (int i = 0; i < kGateAttempts; ++i) {
            // Non-blocking tries with sleeps in between mean that a gate held elsewhere makes
            // acquire fail instead of hang.
            if (lockFile(fd_, LOCK_EX | LOCK_NB) == 0) {
                locked_ = true;
                return;
            }
            // Any error other than contention ends the wait at once and keeps that errno.
            if (errno != EWOULDBLOCK) {
                errno_ = errno;
                return;
            }
            ::usleep(kGateRetryMicros);
        }
        errno_ = EWOULDBLOCK;
    }
    ~GateLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // also releases the lock
    }
    GateLock(const GateLock &) = delete;
    GateLock &operator=(const GateLock &) = delete;

    bool locked() const { return locked_; }
    int error() const { return errno_; }

private:
    int fd_ = -1;
    bool locked_ = false;
    int errno_ = 0;
};

} // namespace

NamedMarker::NamedMarker(const QString &key)
    : key_(key)
{
}

NamedMarker::~NamedMarker()
{
    detach();
}

QString NamedMarker::lockFilePath() const
{
    return RuntimeDir::filePath(fileNameForKey(key_) + QStringLiteral(".lock"));
}

bool NamedMarker::create()
{
    return acquire(Mode::Create);
}

bool NamedMarker::attach()
{
    return acquire(Mode::Attach);
}

bool NamedMarker::detach()
{
    // Returns false when nothing is held, so repeated detach calls are harmless.
    if (fd_ < 0)
        return false;
    lockFile(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    return true;
}

// Returns true only for NoError, so each failure path can return the result directly and success
// clears the previous error text.
bool NamedMarker::setError(Error error, const QString &text)
{
    error_ = error;
    errorString_ = text;
    return error == NoError;
}

bool NamedMarker::acquire(Mode mode)
{
    const char *op = mode == Mode::Create ? "create" : "attach";
    const QString prefix = QStringLiteral("NamedMarker::%1 (%2): ").arg(QLatin1String(op), key_);
    // An object that already holds a descriptor refuses a second create or attach.
    if (fd_ >= 0)
        return setError(AlreadyExists, prefix + QStringLiteral("already attached"));

    const QString lockPath = lockFilePath();
    if (lockPath.isEmpty())
        return setError(UnknownError, prefix + QStringLiteral("no private runtime folder"));

    // chopped(5) removes ".lock", so the gate is "<name>.gate" in the same folder; it stays locked
    // until acquire returns.
    const GateLock gate(lockPath.chopped(5) + QStringLiteral(".gate"));
    if (!gate.locked())
        return setError(gate.error() == EACCES ? PermissionDenied : UnknownError,
                        prefix + QStringLiteral("gate: ") + QString::fromLocal8Bit(::strerror(gate.error())));

    const int fd = openFile(lockPath, mode == Mode::Create);
    if (fd < 0) {
        const int err = errno;
        // Only attach can see a missing file, because create passes O_CREAT.
        if (mode == Mode::Attach && err == ENOENT)
            return setError(NotFound, prefix + QStringLiteral("doesn't exist"));
        return setError(err == EACCES ? PermissionDenied : UnknownError,
                        prefix + QString::fromLocal8Bit(::strerror(err)));
    }

    // The exclusive try succeeds only when no other descriptor holds a lock on the file, which
    // tells whether the marker has holders. create reuses a leftover file that nobody holds.
    const bool nobodyHolds = lockFile(fd, LOCK_EX | LOCK_NB) == 0;
    if (!nobodyHolds && errno != EWOULDBLOCK) {
        const int err = errno;
        ::close(fd);
        return setError(UnknownError, prefix + QString::fromLocal8Bit(::strerror(err)));
    }
    if (mode == Mode::Create && !nobodyHolds) {
        ::close(fd);
        return setError(AlreadyExists, prefix + QStringLiteral("already exists"));
    }
    if (mode == Mode::Attach && nobodyHolds) {
        ::close(fd);
        return setError(NotFound, prefix + QStringLiteral("doesn't exist"));
    }
    // Hold a shared lock: further holders may join, and the gate keeps the
    // exclusive-to-shared change from racing with another process's probe.
    if (lockFile(fd, LOCK_SH | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return setError(UnknownError, prefix + QString::fromLocal8Bit(::strerror(err)));
    }
    // From here this object owns the descriptor and its shared lock until detach.
    fd_ = fd;
    return setError(NoError, QString());
}
