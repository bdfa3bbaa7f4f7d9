#pragma once

#include <QString>

// A temporary file beside the file a program is to write (ffmpeg's clip or
// recording, libmpv's screenshot), for a writer that needs a path rather than
// a QSaveFile. It carries the target's suffix, so the writer picks its format
// from the name, and it is hidden. Committing renames it to the target at
// once; otherwise it is removed, and the target stays as it was.
//
//   StagedOutput out(target);
//   if (!out.create()) { show out.errorString(); return; }
//   run ffmpeg ... out.path() ...;   // later, when it has succeeded:
//   if (!out.commit()) show out.errorString();
class StagedOutput
{
public:
    explicit StagedOutput(const QString &target);
    ~StagedOutput(); // removes the temporary file unless it was committed
    StagedOutput(const StagedOutput &) = delete;
    StagedOutput &operator=(const StagedOutput &) = delete;

    // Makes the (empty) temporary file; false when the folder takes no new
    // file, with the reason in errorString().
    bool create();

    QString target() const { return target_; }
    QString path() const { return path_; }

    // The temporary file takes the target's name, replacing a file there
    // (whose permissions it keeps).
    bool commit();
    // The same, but only while no file has the target's name; false (and
    // nothing renamed) when one has appeared.
    bool commitIfAbsent();
    // The same under the first of the target's numbered names
    // (OutputFiles::numberedName) that no file has, which target() then
    // gives: for a file that never replaces one of the user's.
    bool commitUnderFreeName();
    // Removes the temporary file.
    void discard();

    // Why the last step failed, in Korean.
    QString errorString() const { return error_; }

private:
    void setError(const QString &systemText);

    QString target_;
    QString path_;
    QString error_;
};
