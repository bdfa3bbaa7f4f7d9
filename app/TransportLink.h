#pragma once

// One way to connect a view's transport intents (play/pause, previous, next,
// seek, ...) to the engine, so that the same button means the same thing in
// every view: the control bar, the music view, the pop-up players and the
// desktop media controls. A view names the signals it has; the rest stay
// unset. Key, menu and remote-control handlers that are not signal
// connections call `Transport::previous` and `Transport::next` directly.
//
// Play, play/pause and seek go through the window's `requestPlay`,
// `requestPlayPause` and `requestSeek`: after the end or Stop libmpv holds no
// file, and those start the last entry again instead of doing nothing.
//
// Add an intent here (a member of `Intents` and its row in `connectView`)
// when a second view needs it; a view's own extras stay in its wiring code.

#include "engine/MpvCore.h"
#include "engine/MpvNames.h"

#include <QObject>

namespace Transport {

// libmpv's playlist steps.
inline void previous(MpvCore *core)
{
    core->command({MpvCommand::PlaylistPrev});
}

inline void next(MpvCore *core)
{
    core->command({MpvCommand::PlaylistNext});
}

// The view's signals for each intent; an unset one is not connected.
template <typename View>
struct Intents
{
    void (View::*playPause)() = nullptr;
    void (View::*play)() = nullptr;
    void (View::*pause)() = nullptr;
    void (View::*stop)() = nullptr;
    void (View::*previous)() = nullptr;
    void (View::*next)() = nullptr;
    void (View::*seek)(double) = nullptr; // to an absolute position, in seconds
};

// Connects the view's intents to `window` and `core`; the connections end
// with either end.
template <typename View, typename Window>
void connectView(View *view, Window *window, MpvCore *core, const Intents<View> &intents)
{
    if (intents.playPause)
        QObject::connect(view, intents.playPause, window, &Window::requestPlayPause);
    if (intents.play)
        QObject::connect(view, intents.play, window, &Window::requestPlay);
    if (intents.pause)
        QObject::connect(view, intents.pause, core, &MpvCore::pause);
    if (intents.stop)
        QObject::connect(view, intents.stop, core, &MpvCore::stop);
    if (intents.previous)
        QObject::connect(view, intents.previous, core, [core] { previous(core); });
    if (intents.next)
        QObject::connect(view, intents.next, core, [core] { next(core); });
    if (intents.seek)
        QObject::connect(view, intents.seek, window, &Window::requestSeek);
}

} // namespace Transport
