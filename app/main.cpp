// The application library's entry, called by the engine once its window
// exists.
#include "shell/start_up.h"
#include "vexa_application.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) bool vexaApplicationMain(
    const vexa::ApplicationHost *host)
{
    if (!host)
        return false;
    // Nothing may unwind into the engine, which is not ours to crash.
    try {
        return vexa::startApplication(*host);
    } catch (...) {
        return false;
    }
}

static_assert(std::is_same_v<decltype(vexaApplicationMain), VexaApplicationMainFunction>);
