#include "engine/QueuedPropertyWrites.h"

#include <QtDebug>

#include <mpv/client.h>

void QueuedPropertyWrites::setHandle(mpv_handle *handle)
{
    handle_ = handle;
    outstanding_.clear();
    lastWritten_.clear();
}

bool QueuedPropertyWrites::write(const char *name, const QString &value, Refusal refusal)
{
    const QByteArray text = value.toUtf8();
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
    const quint64 id = nextReplyId_++;
    // libmpv copies the value before the call returns.
    if (mpv_set_property_async(handle_, id, name, static_cast<mpv_format>(format), data) < 0) {
        if (refusal == Refusal::Logged)
            qWarning().noquote() << "[MPV] Error: 속성 쓰기 요청 실패" << name;
        return false;
    }
    outstanding_.insert(id, Outstanding{QByteArray(name), refusal});
    lastWritten_.insert(QByteArray(name), text);
    return true;
}

void QueuedPropertyWrites::settle() const
{
    // Waits for every asynchronous request of the handle, which the queued
    // writes are among; nothing to wait for when they have all been answered.
    if (!handle_ || outstanding_.isEmpty() || settledBefore_ == nextReplyId_)
        return;
    mpv_wait_async_requests(handle_);
    settledBefore_ = nextReplyId_;
}

bool QueuedPropertyWrites::takeReply(const mpv_event *event)
{
    if (event->event_id != MPV_EVENT_SET_PROPERTY_REPLY)
        return false;
    const auto found = outstanding_.constFind(event->reply_userdata);
    if (found == outstanding_.constEnd())
        return false;
    if (event->error < 0 && found->refusal == Refusal::Logged)
        qWarning().noquote() << "[MPV] Error:" << mpv_error_string(event->error) << "|"
                             << QString::fromUtf8(found->name);
    outstanding_.erase(found);
    return true;
}
