/*
 * Fills in the engine's project settings and exposes them as the plain C structure that the engine
 * takes. The view copies no text: its pointers lead into the strings of the project it was built
 * from.
 */
#include "engine_project.h"

namespace vexa::host {

EngineProject EngineProject::fromDataFolder(std::vector<std::string> arguments)
{
    EngineProject project;
    project.assetsPath = "data\\engine_assets";
    project.icuDataPath = "data\\icudtl.dat";
    project.applicationPath = "data\\app.so";
    project.arguments = std::move(arguments);
    return project;
}

EngineProjectView::EngineProjectView(const EngineProject &project)
{
    for (const std::string &argument : project.arguments)
        m_arguments.push_back(argument.c_str());
    m_project.assetsPath = project.assetsPath.c_str();
    m_project.icuDataPath = project.icuDataPath.c_str();
    m_project.applicationPath = project.applicationPath.c_str();
    m_project.entryPoint = project.entryPoint.empty() ? nullptr : project.entryPoint.c_str();
    // Taken only after the loop, since growing the vector can move its storage.
    m_project.arguments = m_arguments.data();
    m_project.argumentCount = m_arguments.size();
}

} // namespace vexa::host
