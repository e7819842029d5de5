/*
 * Ties the host to its seven plug-in libraries. A table built on first use pairs each registration
 * name with the library's exported function, and registration walks that table from top to bottom,
 * so its order is the registration order.
 */
#include "platform_plugins.h"

// Each plug-in is a library beside the program; these imports are resolved at
// load time, so the program does not start without all of them.
extern "C" {
__declspec(dllimport) void VexaNetworkConnectivityPluginRegister(VexaPluginRegistrarRef registrar);
__declspec(dllimport) void VexaFileDialogPluginRegister(VexaPluginRegistrarRef registrar);
__declspec(dllimport) void VexaSecureStoragePluginRegister(VexaPluginRegistrarRef registrar);
__declspec(dllimport) void VexaMediaEngineLibsPluginRegister(VexaPluginRegistrarRef registrar);
__declspec(dllimport) void VexaVideoOutputPluginRegister(VexaPluginRegistrarRef registrar);
__declspec(dllimport) void VexaLinkOpenerPluginRegister(VexaPluginRegistrarRef registrar);
__declspec(dllimport) void VexaWebViewPluginRegister(VexaPluginRegistrarRef registrar);
}

namespace vexa::host {

const std::array<PlatformPlugin, 7> &PlatformPlugins()
{
    // The count is part of the type: an eighth entry needs it raised here and in the header, while
    // an entry removed without lowering it leaves a null function pointer for the loop below to
    // call.
    static const std::array<PlatformPlugin, 7> plugins{ {
        { "NetworkConnectivityPlugin", &VexaNetworkConnectivityPluginRegister },
        { "FileDialogPlugin", &VexaFileDialogPluginRegister },
        { "SecureStoragePlugin", &VexaSecureStoragePluginRegister },
        { "MediaEngineLibsPlugin", &VexaMediaEngineLibsPluginRegister },
        { "VideoOutputPlugin", &VexaVideoOutputPluginRegister },
        { "LinkOpenerPlugin", &VexaLinkOpenerPluginRegister },
        { "WebViewPlugin", &VexaWebViewPluginRegister },
    } };
    return plugins;
}

void RegisterPlatformPlugins(VexaEngineRef engine)
{
    // The registrar is looked up just before each call, so look-ups and registrations alternate in
    // table order.
    for (const PlatformPlugin &plugin : PlatformPlugins())
        plugin.registerWithRegistrar(
            VexaEngineGetRegistrarForPlugin(engine, plugin.registrationName));
}

} // namespace vexa::host
