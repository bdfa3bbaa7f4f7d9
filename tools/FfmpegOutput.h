#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class StagedOutput;

// What the tools that run ffmpeg for a file of the user's (clip export,
// screen recording) make of its outcome: the reason of a failure in words a
// user understands, and whether the file it wrote is really a video before it
// takes the user's file name.
class FfmpegOutput
{
public:
    // Why ffmpeg failed, from what it printed: the system's reason in Korean
    // ("읽기 전용 디스크에는 저장할 수 없습니다") when it names one, else its
    // own last error line; empty when it printed nothing useful.
    // Failures of the inputs (the screen grab, the sound server) and missing
    // encoders are named in Korean too; ffmpeg's statistics are never taken
    // for a reason.
    static QString failureReason(const QByteArray &output);

    // What a user reads when a file of theirs was not written: `headline`
    // ("클립을 저장하지 못했습니다"), the file as the user named it, the
    // reason from ffmpeg's `output` (the temporary file it wrote into,
    // `stagedPath`, named as the user's file) and what the user can do.
    static QString failureText(const QString &headline, const QString &target, const QString &stagedPath,
                               const QByteArray &output);

    // Whether ffmpeg's output says that the disk holding its file has no
    // room for it (full, over the user's quota, or a file too large for it).
    static bool saysDiskFull(const QByteArray &output);

    // How many frames ffmpeg last said it had written ("frame=  42"); -1 when
    // it printed no progress.
    static int framesWritten(const QByteArray &output);

    // The one way a file of the user's that ffmpeg made takes its name: over
    // a file there only when `replace` (the user chose that file in a dialog
    // that asked), else under its name or, when a file has it by now, the
    // next free numbered one (staged.target() then names it). False, with
    // the reason in staged.errorString(), when it could not.
    static bool commit(StagedOutput &staged, bool replace);

    // A file ffmpeg finished that cannot be checked first because its page
    // goes (the window closes): it is the user's, and takes its name as
    // commit() gives it unless it is empty. The log says what became of it.
    static void keepUnchecked(StagedOutput &staged, bool replace);

    // Asks ffprobe whether the file ffmpeg finished in `staged` holds a media
    // container with at least one stream; `done` gets the answer on the GUI
    // thread. Without ffprobe a file that is not empty passes.
    // When `context` goes first, ffprobe is ended and `done` never runs, so
    // nothing runs on a page being destroyed; `unanswered` then says what
    // becomes of the file (keepUnchecked() as a rule; an empty function gives
    // it up with its temporary file).
    using Unanswered = std::function<void(StagedOutput &staged)>;
    static void verify(QObject *context, std::shared_ptr<StagedOutput> staged, Unanswered unanswered,
                       std::function<void(bool valid)> done);
};
