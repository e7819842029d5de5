#pragma once

#include "vexa_engine.h"

#include <string>
#include <vector>

namespace vexa::host {

// Where the engine finds the application, and what it hands to it.
struct EngineProject
{
    std::string assetsPath;
    std::string icuDataPath;
    std::string applicationPath;
    // Empty means the engine's default entry point.
    std::string entryPoint;
    std::vector<std::string> arguments;

    // The engine's assets, "icudtl.dat" and "app.so" inside the folder "data"
    // beside the program.
    static EngineProject fromDataFolder(std::vector<std::string> arguments);
};

// The C view of a project; valid while the project and this object live.
class EngineProjectView
{
public:
    explicit EngineProjectView(const EngineProject &project);
    const VexaEngineProject *get() const { return &m_project; }

private:
    std::vector<const char *> m_arguments;
    VexaEngineProject m_project{};
};

} // namespace vexa::host
