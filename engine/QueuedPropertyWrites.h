#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

struct mpv_handle;
struct mpv_event;

// The engine's property writes, handed to libmpv without waiting for its
// core. While a file opens the core is busy for tens of milliseconds at a
// time, and at the file's first picture it waits for the window to paint:
// a write that waited for it would hold the window, and the picture with it.
//
// libmpv carries out queued requests in the order they were made, but
// serves a blocking call ahead of them: a read right after a queued write
// would see the old value, and a blocking write could be overwritten by an
// older queued one. So every property write of the engine goes through
// here, and the engine settles the queue before each of its blocking calls.
//
// Settling sends a request of its own through libmpv's queue on a second,
// private client handle and waits for its answer: libmpv's queue is one for
// all its clients and runs in order, so by then every write asked for
// before has been carried out. (libmpv's own wait for a handle's requests,
// mpv_wait_async_requests, once waited here for good while libmpv sat idle.)
class QueuedPropertyWrites
{
public:
    enum class Refusal { Logged, Ignored };

    // Reply ids count up from firstReplyId: a range the engine's other
    // requests do not use.
    explicit QueuedPropertyWrites(quint64 firstReplyId) : nextReplyId_(firstReplyId) {}
    ~QueuedPropertyWrites();
    QueuedPropertyWrites(const QueuedPropertyWrites &) = delete;
    QueuedPropertyWrites &operator=(const QueuedPropertyWrites &) = delete;

    // The initialised handle to write to; null before it goes (what was
    // queued goes with it).
    void setHandle(mpv_handle *handle);
    // Lets go of the handle without calling libmpv (which may be busy):
    // returns the private client handle settle() asked through, for the
    // caller to destroy before the handle itself, or null.
    mpv_handle *release();

    // Queues the write; false when libmpv could not take it (no handle). A
    // value libmpv refuses changes nothing; it is logged when asked for.
    bool write(const char *name, const QString &value, Refusal refusal = Refusal::Ignored);
    // Text, numbers and flags in libmpv's own formats; other values are not written.
    bool write(const char *name, const QVariant &value, Refusal refusal = Refusal::Ignored);

    // Returns once libmpv has carried out every queued write (at once when
    // none is outstanding), so that a blocking call made next sees them.
    // Gives up, with a warning, when libmpv has not answered in settleLimitMs.
    void settle() const;
    static constexpr int settleLimitMs = 10000;

    // Takes libmpv's reply to a queued write: true when the event was one
    // (a refusal is logged with the property's name), false for any other.
    bool takeReply(const mpv_event *event);

    // The value last queued for a property, as text ("yes"/"no" for flags),
    // or empty when the engine never wrote it.
    QString lastWritten(const char *name) const { return lastWritten_.value(QByteArray(name)); }

private:
    bool send(const char *name, int format, void *data, const QString &text, Refusal refusal);

    struct Outstanding
    {
        QByteArray name;
        Refusal refusal;
    };
    mpv_handle *handle_ = nullptr;
    mpv_handle *fence_ = nullptr; // the private client settle() asks through
    mutable quint64 fenceToken_ = 0;
    quint64 nextReplyId_;
    mutable quint64 settledBefore_ = 0; // every write with a lower id has been carried out
    QHash<quint64, Outstanding> outstanding_; // by reply id
    QHash<QByteArray, QString> lastWritten_;
};
