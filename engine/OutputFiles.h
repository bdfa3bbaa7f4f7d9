#pragma once

#include <QString>

// The rules for files the player writes for the user (clips, recordings,
// screenshots, subtitles): never over a file that is being read, and through a
// temporary file beside the target that takes the target's name only once it
// is complete (StagedOutput), so a failure leaves the old file, or none.
class OutputFiles
{
public:
    // True when both name one existing file, however they reach it: the same
    // path, a symbolic link, a hard link or another spelling of the folder.
    static bool sameFile(const QString &a, const QString &b);

    // The n-th name to try for a new file that must not replace one of the
    // user's: `path` itself for 0, then ".1", ".2", ... before its suffix
    // ("movie.ko.srt", "movie.ko.1.srt", ...).
    static QString numberedName(const QString &path, int n);

    // The Korean words for a failure the system described in its own
    // (English) words, as QFile's errorString() and ffmpeg print them:
    // "Read-only file system" gives "읽기 전용 디스크에는 저장할 수 없습니다".
    // Empty when the text names no failure known here.
    static QString reasonInWords(const QString &systemText);

    // Why a file could not be written at `path`, in Korean: the system's
    // words when they are known here, else what the file and its folder show
    // (a read-only disk, a read-only file, no folder). Looks at the disk: call
    // it where the write ran, not on the GUI thread.
    static QString whyNotWritten(const QString &path, const QString &systemText);

    // Writes `bytes` as the whole of the user's file `path`, through a
    // temporary file beside it that replaces the old file only when complete.
    // Empty on success, else whyNotWritten()'s reason.
    static QString writeWhole(const QString &path, const QByteArray &bytes);
};
