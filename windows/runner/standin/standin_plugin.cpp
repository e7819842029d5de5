// A stand-in platform plug-in: attaches to the registrar it is given and
// nothing more. Built once per plug-in, named by VEXA_PLUGIN_REGISTER.
#include "vexa_engine.h"

extern "C" __declspec(dllexport) void VEXA_PLUGIN_REGISTER(VexaPluginRegistrarRef registrar)
{
    VexaPluginRegistrarGetMessenger(registrar);
}
