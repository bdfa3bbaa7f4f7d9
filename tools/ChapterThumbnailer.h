#pragma once

#include <QCache>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

// Makes the pictures of the chapter tiles: one frame of the media file at
// each time asked for, scaled and padded to the tile size. ffmpeg does the
// work as a child process whose output is read as it arrives; one frame at a
// time, so a file with hundreds of scenes never starts hundreds of programs.
// Frames already made for the file come from a cache, so scrolling back, a
// second scene detection or re-reading the chapters costs nothing.
class ChapterThumbnailer : public QObject
{
    Q_OBJECT

public:
    struct Timing
    {
        int frameTimeoutMs = 20000; // one frame; a file on a hung mount must not stall the queue
    };

    explicit ChapterThumbnailer(QSize size, QObject *parent = nullptr);
    ~ChapterThumbnailer() override;

    void setTiming(const Timing &timing) { timing_ = timing; }
    // Pictures of `size` device pixels, shown at `ratio` (the screen's).
    void setSize(QSize size, qreal ratio = 1.0);
    QSize size() const { return size_; }

    // The file the frames come from. Another file drops what was asked for
    // the last one; its pictures stay cached under its own name.
    void setFile(const QString &path);
    QString file() const { return file_; }

    // Asks for the frames at these times, in this order of urgency. Replaces
    // what is still waiting from an earlier call; times already made, or
    // found to have no frame, are not asked again.
    void request(const QList<double> &times);

    // The cached picture of the current file at `time`; null while it is not
    // made yet or when the file has no frame there.
    QImage cached(double time) const;
    // Whether `time` has been tried for the current file (made or failed).
    bool isKnown(double time) const;
    bool isBusy() const { return process_ != nullptr; }

    // ffmpeg's arguments for one frame of `file` at `time`, scaled to fit
    // `size` and padded to it, as raw RGB on standard output.
    static QStringList arguments(const QString &file, double time, QSize size);

Q_SIGNALS:
    // A frame is made (or found missing: a null image) for `file` at `time`.
    void thumbnailReady(const QString &file, double time, const QImage &image);

private:
    QString key(double time) const;
    void startNext();
    void finishCurrent(bool ok);

    Timing timing_;
    QSize size_;
    qreal ratio_ = 1.0;
    QString file_;
    QString ffmpeg_;
    QList<double> pending_;
    QPointer<QProcess> process_;
    double currentTime_ = 0.0;
    QByteArray output_;
    QTimer watchdog_;
    // Images by file, size and millisecond; a null image records a time
    // with no frame. Cost in KiB.
    QCache<QString, QImage> cache_;
};
