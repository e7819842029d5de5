#include "core/released_memory.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vexa {

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    // One pass at a time is enough: a second caller meanwhile would walk
    // the same arenas again for nothing.
    static std::atomic_flag running;
    if (running.test_and_set())
        return;
    malloc_trim(0);
    running.clear();
#endif
}

} // namespace vexa
