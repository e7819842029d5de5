#pragma once

#include "vexa_engine.h"

#include <array>

namespace vexa::host {

struct PlatformPlugin
{
    const char *registrationName;
    VexaPluginRegisterFunction registerWithRegistrar;
};

// The seven platform plug-ins in the order they must be registered.
const std::array<PlatformPlugin, 7> &PlatformPlugins();

// Hands each plug-in the engine's registrar for its registration name.
void RegisterPlatformPlugins(VexaEngineRef engine);

} // namespace vexa::host
