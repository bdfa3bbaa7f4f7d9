#include "support/HeldCore.h"

#include <QByteArray>

#include <mpv/client.h>

#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenlark::test {

HeldCore::HeldCore(mpv_handle *handle, int limitMs)
{
    pipe_ = dir_.filePath(QStringLiteral("held.m3u")).toLocal8Bit();
    if (!handle || mkfifo(pipe_.constData(), 0600) != 0)
        return;
    const char *args[] = {"loadlist", pipe_.constData(), "append", nullptr};
    mpv_command_async(handle, 0, args);
    watchdog_ = std::thread([this, limitMs] {
        std::unique_lock<std::mutex> lock(mutex_);
        releaseAsked_.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return releasing_; });
        lock.unlock();
        closeWriter();
    });
}

HeldCore::~HeldCore()
{
    release();
}

bool HeldCore::held()
{
    if (writer_ >= 0)
        return true;
    if (writer_ == -2)
        return false;
    // Opening the writing end without waiting succeeds only once a reader
    // has the pipe open: libmpv, inside the list command, core locked.
    // Kept open, the writer leaves libmpv waiting for data.
    const int fd = open(pipe_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int expected = -1;
    if (!writer_.compare_exchange_strong(expected, fd))
        close(fd);
    return true;
}

void HeldCore::closeWriter()
{
    int fd = writer_.exchange(-2); // -2: released, never held again
    if (fd == -1) // not seen held yet: libmpv may be reading all the same
        fd = open(pipe_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        close(fd); // the list ends: libmpv reads the end of the pipe
}

void HeldCore::release()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        releasing_ = true;
    }
    releaseAsked_.notify_all();
    if (watchdog_.joinable())
        watchdog_.join();
}

} // namespace quenlark::test
