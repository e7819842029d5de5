#include "core/memory_policy.h"

#include <cstdlib> // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vexa {

void applyMemoryPolicy()
{
#if defined(__GLIBC__)
    // Blocks from 4 MiB on get a mapping of their own, returned whole when
    // freed, and a heap's free top over 2 MiB is given back. Setting either
    // turns off glibc's raising of both, which otherwise lets the index's
    // large arrays and the threads' freed tops stay resident.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 2 * 1024 * 1024);
#endif
}

} // namespace vexa
