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
    // words, as QFile's errorString() (in English or in Qt's Korean) and
    // ffmpeg print them: "Read-only file system" gives "읽기 전용 디스크에는
    // 저장할 수 없습니다". Empty when the text names no failure known here.
    static QString reasonInWords(const QString &systemText);

    // What the user can do about a file not written for `reason` (one of
    // the Korean reasons given here): "쓸 수 있는 다른 폴더를 골라 다시
    // 시도하세요." and the like, naming the target's folder when its disk is full.
    static QString advice(const QString &reason, const QString &target);

    // What a user reads when a file of theirs was not written: `headline`
    // ("녹화를 시작할 수 없습니다"), the file, the reason and the advice,
    // one to a line.
    static QString notWrittenText(const QString &headline, const QString &target, const QString &reason);

    // Why a file could not be written at `path`, in Korean: the system's
    // words when they are known here and say more than "permission denied",
    // else what the disk and the file show (a read-only disk, the user's own
    // read-only file, another user's file, a folder this user may not write
    // in, no folder). Looks at the disk: call it where the write ran, not on
    // the GUI thread.
    static QString whyNotWritten(const QString &path, const QString &systemText);

    // Writes `bytes` as the whole of the user's file `path`, through a
    // temporary file beside it that replaces the old file only when complete.
    // Empty on success, else whyNotWritten()'s reason.
    static QString writeWhole(const QString &path, const QByteArray &bytes);
};
