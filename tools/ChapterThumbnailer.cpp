/*
 * Makes one still frame per requested time from the current file by running ffmpeg as a child
 * process, one time at a time, and caches each result under the file, the size and the
 * millisecond. request() rebuilds the pending queue and calls startNext(), which launches ffmpeg
 * for the head of that queue. finishCurrent() then turns the raw RGB bytes into an image (null
 * when no frame came), caches it, emits thumbnailReady and chains to the next time. The process
 * pointer, currentTime_, output_ and the watchdog are shared by these steps, and finishCurrent
 * returns at once when no process is running.
 */
#include "tools/ChapterThumbnailer.h"

#include "platform/ProgramLocator.h"

#include <QDebug>
#include <QProcess>

#include <algorithm>
#include <cmath>

namespace {

// Some 1500 tiles of 120 x 68: a long film's scenes, and then the oldest go.
constexpr int kCacheKiB = 48 * 1024;

// Seconds to whole milliseconds, clamped to 0..1e12 s first so that a negative or huge time cannot
// overflow the rounding: 12.3456 s gives 12346, and -3 s gives 0.
qint64 millis(double t)
{
    return std::llround(std::clamp(t, 0.0, 1.0e12) * 1000.0);
}

} // namespace

ChapterThumbnailer::ChapterThumbnailer(QSize size, QObject *parent)
    : QObject(parent)
    , size_(size)
{
    // Each image's cost is counted in KiB, so this cap holds about 48 MiB of pictures.
    cache_.setMaxCost(kCacheKiB);
    watchdog_.setSingleShot(true);
    // A frame that takes too long ends as a failure, so it is cached as null and the queue moves
    // on.
    connect(&watchdog_, &QTimer::timeout, this, [this] {
        qWarning() << "[Chapters] 썸네일 추출 시간 초과:" << currentTime_;
        finishCurrent(false);
    });
}

ChapterThumbnailer::~ChapterThumbnailer()
{
    if (process_) {
        // Disconnected before the kill so that nothing the dying process emits reaches
        // finishCurrent on an object being destroyed.
        process_->disconnect(this);
        process_->kill();
    }
}

void ChapterThumbnailer::setSize(QSize size, qreal ratio)
{
    if (size == size_ && ratio == ratio_)
        return;
    size_ = size;
    ratio_ = ratio;
    // The queued times were for the old size and must be asked for again through request().
    pending_.clear();
}

void ChapterThumbnailer::setFile(const QString &path)
{
    if (path == file_)
        return;
    file_ = path;
    pending_.clear();
    // The frame being made belongs to the old file: nobody waits for it now.
    if (process_) {
        watchdog_.stop();
        // Dropped without finishCurrent, so nothing is cached or emitted for the old file's time.
        ProgramLocator::discard(process_, this);
        process_ = nullptr;
    }
}

QString ChapterThumbnailer::key(double time) const
{
    // One line each for file, size and millisecond, e.g. "/a.mkv\n120x68\n12346"; times within
    // half a millisecond share an entry.
    return QStringLiteral("%1\n%2x%3\n%4").arg(file_).arg(size_.width()).arg(size_.height()).arg(millis(time));
}

QImage ChapterThumbnailer::cached(double time) const
{
    const QImage *image = cache_.object(key(time));
    // Null here means either not made yet or cached as missing; isKnown tells the two apart.
    return image ? *image : QImage();
}

bool ChapterThumbnailer::isKnown(double time) const
{
    return cache_.contains(key(time));
}

void ChapterThumbnailer::request(const QList<double> &times)
{
    pending_.clear();
    QList<qint64> seen;
    // The time being made now counts as seen, so it is not queued a second time.
    if (process_)
        seen.append(millis(currentTime_));
    for (double t : times) {
        const qint64 ms = millis(t);
        // Times that round to the same millisecond, e.g. 1.0001 and 1.0004, keep only the first;
        // cached times, including failed ones, are skipped.
        if (seen.contains(ms) || isKnown(t))
            continue;
        seen.append(ms);
        pending_.append(t);
    }
    startNext();
}

QStringList ChapterThumbnailer::arguments(const QString &file, double time, QSize size)
{
    // Scales down keeping the aspect ratio, then pads centred to exactly the tile, so a 4:3 frame
    // gets bars left and right and the output is always width*height*3 bytes.
    const QString fit = QStringLiteral("scale=%1:%2:force_original_aspect_ratio=decrease,"
                                       "pad=%1:%2:(ow-iw)/2:(oh-ih)/2")
                            .arg(size.width())
                            .arg(size.height());
    // Seeking before the input is both fast (from the keyframe before) and
    // exact (frames before the time are decoded and dropped).
    return {QStringLiteral("-nostdin"),
            QStringLiteral("-hide_banner"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-ss"),
            QString::number(millis(time) / 1000.0, 'f', 3),
            QStringLiteral("-i"),
            file,
            QStringLiteral("-map"),
            QStringLiteral("0:v:0"),
            QStringLiteral("-frames:v"),
            QStringLiteral("1"),
            QStringLiteral("-an"),
            QStringLiteral("-sn"),
            QStringLiteral("-dn"),
            QStringLiteral("-vf"),
            fit,
            QStringLiteral("-f"),
            QStringLiteral("rawvideo"),
            QStringLiteral("-pix_fmt"),
            QStringLiteral("rgb24"),
            QStringLiteral("-")};
}

void ChapterThumbnailer::startNext()
{
    // Only one process at a time, and none without a file or with an empty size.
    if (process_ || pending_.isEmpty() || file_.isEmpty() || size_.isEmpty())
        return;
    // Looked up on first use only; if it is still empty, every frame fails and is cached as null.
    if (ffmpeg_.isEmpty())
        ffmpeg_ = ProgramLocator::locate(QStringLiteral("ffmpeg"));
    currentTime_ = pending_.takeFirst();
    output_.clear();
    auto *process = new QProcess(this);
    process_ = process;
    process->setStandardErrorFile(QProcess::nullDevice());
    // For a 120x68 tile this is 24480 bytes.
    const qsizetype expected = qsizetype(size_.width()) * size_.height() * 3;
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process, expected] {
        output_ += process->readAllStandardOutput();
        if (output_.size() > expected) // not one frame of the asked size: nothing to keep
            finishCurrent(false);
    });
    connect(process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        finishCurrent(status == QProcess::NormalExit && code == 0);
    });
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failed start is handled here; a crash still reports finished.
        if (error == QProcess::FailedToStart)
            finishCurrent(false);
    });
    watchdog_.start(timing_.frameTimeoutMs);
    if (ffmpeg_.isEmpty() || !ProgramLocator::start(*process, ffmpeg_, arguments(file_, currentTime_, size_)))
        finishCurrent(false);
}

void ChapterThumbnailer::finishCurrent(bool ok)
{
    watchdog_.stop();
    QProcess *process = process_;
    if (!process)
        return;
    // Cleared before the discard, so any reentry into finishCurrent returns at once.
    process_ = nullptr;
    if (ok)
        output_ += process->readAllStandardOutput();
    ProgramLocator::discard(process, this);

    QImage image;
    const int w = size_.width();
    const int h = size_.height();
    // Short output, a failed run, or a size changed since the start all leave a null image.
    if (ok && output_.size() == qsizetype(w) * h * 3) {
        // A deep copy in the painting format: the raw bytes go with output_.
        image = QImage(reinterpret_cast<const uchar *>(output_.constData()), w, h, w * 3, QImage::Format_RGB888)
                    .convertToFormat(QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio_);
    }
    output_.clear();
    // Null images are cached too, at cost 1, so a time without a frame is not tried again; a
    // 120x68 RGB32 image costs 31 KiB.
    cache_.insert(key(currentTime_), new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    Q_EMIT thumbnailReady(file_, currentTime_, image);
    startNext();
}
