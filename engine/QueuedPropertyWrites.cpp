/*
 * Sends libmpv property writes as asynchronous requests and tracks them until their replies
 * arrive. Each write takes the next reply id, is recorded as outstanding under that id, and stores
 * its value as text for lastWritten(). takeReply() removes an id once libmpv answers it. settle()
 * blocks until earlier writes have run, by waiting for the answer to a read sent through a private
 * client handle. setHandle() must be given the core before anything is written, and
 * setHandle(nullptr) or release() must be called before the core is destroyed.
 */
#include "engine/QueuedPropertyWrites.h"

#include <QElapsedTimer>
#include <QtDebug>

#include <mpv/client.h>

QueuedPropertyWrites::~QueuedPropertyWrites()
{
    setHandle(nullptr);
}

void QueuedPropertyWrites::setHandle(mpv_handle *handle)
{
    // Any earlier private client is destroyed, and the bookkeeping is cleared, so replies to
    // writes on the old handle are no longer recognised by takeReply.
    if (fence_)
        mpv_destroy(fence_);
    fence_ = nullptr;
    handle_ = handle;
    outstanding_.clear();
    lastWritten_.clear();
    if (!handle_)
        return;
    fence_ = mpv_create_client(handle_, "property-fence");
    // Only its own answers reach it: libmpv's events would fill its queue.
    for (int id = MPV_EVENT_SHUTDOWN; id <= MPV_EVENT_HOOK; ++id) {
        if (id != MPV_EVENT_GET_PROPERTY_REPLY)
            mpv_request_event(fence_, static_cast<mpv_event_id>(id), 0);
    }
}

mpv_handle *QueuedPropertyWrites::release()
{
    mpv_handle *fence = fence_;
    // Nothing is destroyed here; the returned private client becomes the caller's to destroy.
    fence_ = nullptr;
    handle_ = nullptr;
    outstanding_.clear();
    lastWritten_.clear();
    return fence;
}

bool QueuedPropertyWrites::write(const char *name, const QString &value, Refusal refusal)
{
    const QByteArray text = value.toUtf8();
    // MPV_FORMAT_STRING takes a pointer to a char pointer, so the address of data is passed; text
    // keeps the bytes alive until send returns.
    const char *data = text.constData();
    return send(name, MPV_FORMAT_STRING, &data, value, refusal);
}

bool QueuedPropertyWrites::write(const char *name, const QVariant &value, Refusal refusal)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return write(name, value.toString(), refusal);
    case QMetaType::Double:
    case QMetaType::Float: {
        double number = value.toDouble();
        // The text kept for lastWritten is the number as QString formats it (0.5 gives "0.5"); for
        // flags it is "yes" or "no".
        return send(name, MPV_FORMAT_DOUBLE, &number, QString::number(number), refusal);
    }
    case QMetaType::Bool: {
        int flag = value.toBool() ? 1 : 0;
        return send(name, MPV_FORMAT_FLAG, &flag, flag ? QStringLiteral("yes") : QStringLiteral("no"), refusal);
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        // Every integer type, unsigned ones included, is sent as int64 through toLongLong().
        int64_t number = value.toLongLong();
        return send(name, MPV_FORMAT_INT64, &number, QString::number(number), refusal);
    }
    default:
        return false; // lists, maps, byte arrays: callers pass those as text
    }
}

bool QueuedPropertyWrites::send(const char *name, int format, void *data, const QString &text, Refusal refusal)
{
    if (!handle_)
        return false;
    // The id is used up even when libmpv refuses the request, so ids stay unique.
    const quint64 id = nextReplyId_++;
    // libmpv copies the value before the call returns.
    if (mpv_set_property_async(handle_, id, name, static_cast<mpv_format>(format), data) < 0) {
        if (refusal == Refusal::Logged)
            qWarning().noquote() << "[MPV] Error: 속성 쓰기 요청 실패" << name;
        return false;
    }
    // A write is recorded only after libmpv accepts it, so a failed send leaves lastWritten
    // unchanged.
    outstanding_.insert(id, Outstanding{QByteArray(name), refusal});
    lastWritten_.insert(QByteArray(name), text);
    return true;
}

void QueuedPropertyWrites::settle() const
{
    // Nothing to wait for when every write has been answered, or none was
    // asked for since the last time.
    if (!fence_ || outstanding_.isEmpty() || settledBefore_ == nextReplyId_)
        return;
    // A new token on each call keeps the wait loop from stopping on a late reply left over from an
    // earlier settle that timed out.
    const quint64 token = ++fenceToken_;
    if (mpv_get_property_async(fence_, token, "pid", MPV_FORMAT_INT64) < 0)
        return;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // The remaining time is recomputed on every pass, so unrelated events cannot push the
        // total wait past settleLimitMs.
        const qint64 left = settleLimitMs - waited.elapsed();
        if (left <= 0) {
            qWarning() << "[MPV] 속성 쓰기 확인 시간 초과: libmpv가 응답하지 않음";
            return;
        }
        const mpv_event *event = mpv_wait_event(fence_, double(left) / 1000.0);
        if (event->event_id == MPV_EVENT_GET_PROPERTY_REPLY && event->reply_userdata == token)
            break;
    }
    // Set only when the wait succeeds. For example, after writes 100 to 104 this becomes 105, and
    // a later settle with no new write returns at once even though takeReply has not yet removed
    // those ids.
    settledBefore_ = nextReplyId_;
}

bool QueuedPropertyWrites::takeReply(const mpv_event *event)
{
    if (event->event_id != MPV_EVENT_SET_PROPERTY_REPLY)
        return false;
    // A reply whose id is not outstanding (another request of the engine, or one cleared by
    // setHandle) returns false and is left to the caller.
    const auto found = outstanding_.constFind(event->reply_userdata);
    if (found == outstanding_.constEnd())
        return false;
    if (event->error < 0 && found->refusal == Refusal::Logged)
        qWarning().noquote() << "[MPV] Error:" << mpv_error_string(event->error) << "|"
                             << QString::fromUtf8(found->name);
    outstanding_.erase(found);
    return true;
}
