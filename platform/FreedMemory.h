#pragma once

// Memory the program has freed, handed back to the system. The C library
// keeps freed blocks for later allocations; after data of one-off size (a
// name of megabytes played once) that reuse may never come, and the process
// would go on holding the memory.
namespace FreedMemory {

// Gives back what the C library holds freed. Takes the allocator's locks
// while it works, so it belongs on a worker thread, not the GUI thread.
void giveBack();

} // namespace FreedMemory
