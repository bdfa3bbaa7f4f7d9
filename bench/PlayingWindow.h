#pragma once

// Starts playback in a real main window the way a user does: the window is
// shown, its engine comes up, the file is opened. For the benchmarks that
// measure something the window does while a file plays.

#include "RunUntil.h"
#include "app/MainWindow.h"
#include "engine/MpvCore.h"

#include <QSignalSpy>

#include <cstdio>

namespace bench {

// Shows the window, opens `file` and waits until it plays and has passed
// `seconds`; false (with the reason on stderr) when it does not.
inline bool startPlaying(MainWindow &window, const QString &file, double seconds = 0.0)
{
    window.show();
    MpvCore *core = window.engine();
    QSignalSpy started(core, &MpvCore::playbackStarted);
    if (!runUntil([core] { return core->isInitialized(); }, 60000)) {
        std::fprintf(stderr, "the engine did not start\n");
        return false;
    }
    window.openFiles({file});
    if (!runUntil([&] { return !started.isEmpty() && core->position() > seconds; }, 60000)) {
        std::fprintf(stderr, "the file did not play\n");
        return false;
    }
    return true;
}

// The window at 1280x800 playing `file` on repeat, settled for a second:
// the set-up of the benchmarks that measure something done beside playback.
// Null (with the reason on stderr) when the file does not play.
inline MpvCore *startLooping(MainWindow &window, const QString &file)
{
    window.resize(1280, 800);
    if (!startPlaying(window, file))
        return nullptr;
    MpvCore *core = window.engine();
    core->setProperty(QStringLiteral("loop-file"), QStringLiteral("inf"));
    runUntil([] { return false; }, 1000); // settled playback
    return core;
}

} // namespace bench
