#include "platform/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void FreedMemory::returnLargeBlocksAtOnce()
{
#if defined(__GLIBC__)
    // Above any buffer that is made per frame and not pooled (a 1080p 4:2:0
    // picture is 3 MiB); a fixed bound also keeps glibc from raising it.
    constexpr int kLargeBlock = 8 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
    // Freed memory at a heap's top is kept up to this much, as glibc's own
    // rule would for that bound, so steady churn does not trim and regrow.
    mallopt(M_TRIM_THRESHOLD, 2 * kLargeBlock);
#endif
}

void FreedMemory::giveBack()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
