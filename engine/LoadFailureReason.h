#pragma once

#include <QString>

// Why a file libmpv was opening could not be played, as libmpv's log tells
// it: a web server's answer (libmpv's own reader) or yt-dlp's error (libmpv's
// web-video hook). libmpv's end of the file says only "loading failed" or
// "unrecognized file format", which reads the same for a server error, a
// redirect loop, a page without a video and a server that never answered.
// Fed the log lines of the file now opening; the file's failure takes the
// reason found (empty: the log named none).
class LoadFailureReason
{
public:
    // A new file starts: what the last one's log said no longer applies.
    void reset() { reason_.clear(); }
    // One line of libmpv's log (its prefix, e.g. "ffmpeg" or "ytdl_hook").
    void noteLogLine(const QString &prefix, const QString &line);
    // The reason found for the file that failed, and forgets it.
    QString take();

    // The Korean reason one log line gives, or empty when it gives none.
    static QString fromLogLine(const QString &prefix, const QString &line);
    // The reason for a server's HTTP status code.
    static QString httpStatusText(int status);

private:
    QString reason_;
};
