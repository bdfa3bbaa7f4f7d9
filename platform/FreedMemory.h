#pragma once

// Memory the program has freed, handed back to the system. The C library
// keeps freed blocks for later allocations; after data of one-off size (a
// name of megabytes played once) that reuse may never come, and the process
// would go on holding the memory.
namespace FreedMemory {

// Makes blocks of megabytes come from the system on their own and go back
// to it as soon as they are freed. glibc otherwise raises that bound to the
// largest block freed so far (up to 32 MiB), puts later blocks of that size
// in the heaps of the threads that ask for them, and leaves up to twice that
// much freed at the top of each thread's heap, where giveBack() cannot
// reach: a name of megabytes that libmpv's threads copied would stay held.
// Call it first thing in main().
void returnLargeBlocksAtOnce();

// Gives back what the C library holds freed. Takes the allocator's locks
// while it works, so it belongs on a worker thread, not the GUI thread.
void giveBack();

} // namespace FreedMemory
