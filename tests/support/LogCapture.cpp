/*
 * Installs a process-wide Qt message handler while a LogCapture lives: each message text goes into
 * one mutex-guarded list, then on to the handler installed before. The list and the forwarding
 * target are file-level, so a second live capture clears and shares them.
 */
#include "LogCapture.h"

#include <QMutex>

namespace quenlark::test {

namespace {
QMutex mutex;
QStringList captured;
QtMessageHandler chained = nullptr;
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&mutex);
    captured.clear();
    previous_ = qInstallMessageHandler(&LogCapture::handler);
    // The static handler cannot reach previous_, so the handler to forward to is kept here as
    // well.
    chained = previous_;
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous_);
    QMutexLocker lock(&mutex);
    chained = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&mutex);
        captured.append(message);
    }
    if (chained)
        chained(type, context, message);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&mutex);
    return captured;
}

QStringList LogCapture::matching(const QString &text) const
{
    QMutexLocker lock(&mutex);
    QStringList out;
    for (const QString &line : captured) {
        if (line.contains(text))
            out.append(line);
    }
    return out;
}

void LogCapture::clear()
{
    QMutexLocker lock(&mutex);
    captured.clear();
}

} // namespace quenlark::test
