#pragma once

namespace quenlark::test {

// Loads the OpenGL driver (through a throwaway context) and keeps every driver
// library mapped until the process ends. Mesa unloads its driver when the last
// display connection closes, before LeakSanitizer runs at exit; allocations the
// driver keeps for its whole life then show up with unreadable stacks that no
// suppression can match. Pinned, they stay attributable to the driver. Call it
// once, with the application object alive, before the first GL test.
void pinGraphicsDrivers();

} // namespace quenlark::test
