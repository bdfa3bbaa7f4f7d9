#pragma once

#include <QtGlobal>

// What the other end of a local connection (the instance socket) did.
namespace LocalPeer {

// Whether the peer of connected socket `descriptor` has closed its end:
// nothing more will come from it, and nobody reads an answer. Data it sent
// before closing may still be waiting to be read. False when it cannot be
// told (then the peer counts as still there).
bool hasHungUp(qintptr descriptor);

} // namespace LocalPeer
