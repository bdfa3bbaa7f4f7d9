#pragma once

#include <functional>
#include <optional>

class MpvCore;

// Sets the points of libmpv's A-B loop where libmpv's playhead stands when
// libmpv carries the request out. A position libmpv announced earlier is
// already behind the playhead when the window acts on it (the more so on a
// busy machine), and libmpv loops only when B lies ahead of the playhead as B
// is set: a B taken from the announced position let playback run on past
// it. libmpv's own "ab-loop" command reads the playhead inside libmpv; the
// requests go out without waiting for libmpv's core.
namespace AbLoopMarker {

// The loop's points as libmpv holds them, in seconds; an unset point is empty.
struct Points
{
    std::optional<double> a;
    std::optional<double> b;
};

// `done` gets both points as libmpv holds them once it has carried the
// request out, on the GUI thread (none set while no file plays); never when
// the engine's handle goes first.
using Done = std::function<void(const Points &)>;

// Sets A at the playhead; B stays as it is.
void markStart(MpvCore *core, Done done);

// Sets B. With an A set (or asked for before), at the playhead: libmpv's loop
// command sets B only where A is set, and would set A otherwise. Without an
// A nothing loops yet, and B is where libmpv last announced the playhead.
// A B behind A (the playhead was taken back past A) swaps the two points.
void markEnd(MpvCore *core, bool startSet, Done done);

} // namespace AbLoopMarker
