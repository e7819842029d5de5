#include "command_line.h"
#include "engine_window.h"

#include <windows.h>

#include <objbase.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    using namespace vexa::host;

    // Started from a prompt the program writes to that console; from Explorer
    // it has none, unless a debugger wants one.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent())
        OpenDebugConsole();

    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    int exitCode = 0;
    {
        EngineWindow window(EngineProject::fromDataFolder(ReadArgumentsUtf8()));
        if (!window.Open(L"VA ZIDA RODAVU", { 10, 10 }, { 1280, 720 })) {
            exitCode = 1;
        } else {
            window.SetExitOnDestroy(true);
            MSG message;
            while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
            ::CoUninitialize();
        }
    }
    return exitCode;
}
