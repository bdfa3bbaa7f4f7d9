#pragma once

#include <QString>

#include <functional>

class MpvCore;
class QObject;

// Saves the picture on screen as a new file in a folder: named as libmpv's
// template "Quenlark_%F_%p_%n" would name it (the media's name, the time,
// the first free number), written by libmpv into a temporary file beside
// it that takes the name only when complete. An existing file is never
// written over, and a failed write leaves nothing behind.
class ScreenshotFile
{
public:
    // The first name of the template that no file in `folder` has yet:
    // "Quenlark_<name>_<HH:MM:SS>_<NNNN>.<format>".
    static QString nextPath(const QString &folder, const QString &media, double seconds, const QString &format);

    // Saves the frame shown at `seconds` of `media` in `format` ("png",
    // "jpg", ...); `done` gets the file, or an empty string when nothing
    // was saved (no picture shown yet, a folder that takes no file), on the
    // GUI thread and never after `context` is gone.
    static void save(MpvCore *core, const QString &folder, const QString &media, double seconds,
                     const QString &format, QObject *context, std::function<void(const QString &file)> done);
};
