#pragma once

#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "support/MediaFixtures.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <mpv/client.h>

#include <cmath>

namespace quenlark::test {

// Engine tests that run without a video surface: libmpv's render-API output
// cannot open without a render context and would fail every file, so those
// tests decode video into libmpv's null output instead. Rendering itself is
// covered by the video-surface tests.
inline void useHeadlessVideo()
{
    MpvCore::setPreInitializeHookForTesting([](mpv_handle *h) {
        mpv_set_option_string(h, "vo", "null");
    });
}

// Returns once libmpv has carried out the engine's queued property writes
// and the engine has handled libmpv's answers, so a refused write has been
// logged by then.
inline void settleEngine(const MpvCore &core)
{
    core.settleWrites();
    QCoreApplication::processEvents();
}

// Reads a property as libmpv's own text (flags read "yes"/"no"), after the
// engine's queued writes, as the engine's own reads are.
inline QString mpvText(const MpvCore &core, const char *name)
{
    if (!core.handle())
        return {};
    core.settleWrites();
    char *text = mpv_get_property_string(core.handle(), name);
    if (!text)
        return {};
    const QString value = QString::fromUtf8(text);
    mpv_free(text);
    return value;
}

// The ids libmpv gave the playlist's entries, in order: a replaced or
// reloaded playlist gets new ones even when it names the same files.
inline QList<qint64> playlistEntryIds(const MpvCore &core)
{
    QList<qint64> ids;
    for (const QVariant &entry : core.property(QStringLiteral("playlist")).toList())
        ids << entry.toMap().value(QStringLiteral("id")).toLongLong();
    return ids;
}

// Loads another file and waits for libmpv to announce it. libmpv's events
// come in order, so every event of an earlier file (its end, an error) has
// been handled by then: tests that prove such an event does not come wait on
// this instead of a guessed time.
inline bool loadMarkerFile(MpvCore &core)
{
    const QString marker = MediaFixtures::clip2();
    QSignalSpy loaded(&core, &MpvCore::fileLoaded);
    core.loadFile(marker, false);
    return QTest::qWaitFor([&] { return !loaded.isEmpty() && loaded.last().at(0).toString() == marker; },
                           kEventPatienceMs);
}

// Pauses, seeks to `seconds` and waits until libmpv has announced both.
inline bool pauseAt(MpvCore &core, double seconds)
{
    core.pause();
    core.seek(seconds, false);
    return QTest::qWaitFor(
        [&] { return core.announcedPaused() && std::abs(core.announcedPosition() - seconds) < 0.6; },
        kEventPatienceMs);
}

// Holds this thread, as a loaded machine holds the GUI thread, until
// libmpv's playhead (read from libmpv itself) is `lead` seconds past what the
// engine last announced, which only this thread updates: a position taken
// from the announcement then lies behind the playhead. False when playback
// does not get there within the shared patience.
inline bool holdUntilPlayheadLeads(const MpvCore &core, double lead)
{
    const double announced = core.announcedPosition();
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < kEventPatienceMs) {
        double playhead = 0.0;
        if (mpv_get_property(core.handle(), MpvProperty::TimePos, MPV_FORMAT_DOUBLE, &playhead) >= 0
            && playhead >= announced + lead)
            return true;
        QThread::msleep(5);
    }
    return false;
}

} // namespace quenlark::test
