#pragma once

// Mesa's OpenGL driver is unloaded at exit before the leak check runs, and
// its one-time allocations then look like leaks from an unknown module. Tests
// that draw real frames keep every loaded driver until the process ends.

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace vexa::test {

inline void pinLoadedGlDrivers()
{
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

} // namespace vexa::test
