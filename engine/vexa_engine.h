/*
 * The engine embedding: the only way a host program reaches the
 * user-interface engine. Plain C so that a host built with another compiler
 * can load it, and so that a stand-in engine can replace it in host tests.
 *
 * Every function is called on the host's main thread, the thread that runs
 * the message loop; every callback arrives on that thread too. Strings are
 * UTF-8 and NUL-terminated unless a size is given.
 */
#ifndef VEXA_ENGINE_H
#define VEXA_ENGINE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(VEXA_ENGINE_BUILDING)
#define VEXA_ENGINE_EXPORT __declspec(dllexport)
#else
#define VEXA_ENGINE_EXPORT __declspec(dllimport)
#endif
#else
#define VEXA_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VexaViewController *VexaViewControllerRef;
typedef struct VexaEngine *VexaEngineRef;
typedef struct VexaView *VexaViewRef;
typedef struct VexaMessenger *VexaMessengerRef;
typedef struct VexaPluginRegistrar *VexaPluginRegistrarRef;
typedef struct VexaMessageResponse *VexaMessageResponseRef;

/*
 * Where the application lies. Relative paths are resolved against the folder
 * of the running program. Null entry point means the engine's default.
 */
typedef struct VexaEngineProject
{
    const char *assetsPath;
    const char *icuDataPath;
    const char *applicationPath;
    const char *entryPoint;
    const char *const *arguments;
    size_t argumentCount;
} VexaEngineProject;

/*
 * Creates the engine, loads and starts the application and creates its view
 * at the given size in physical pixels. Returns null when the engine cannot
 * start; a non-null controller always has an engine and a view.
 */
VEXA_ENGINE_EXPORT VexaViewControllerRef VexaViewControllerCreate(
    int width, int height, const VexaEngineProject *project);
/* Shuts the engine down, ending the application and its workers. */
VEXA_ENGINE_EXPORT void VexaViewControllerDestroy(VexaViewControllerRef controller);
VEXA_ENGINE_EXPORT VexaEngineRef VexaViewControllerGetEngine(VexaViewControllerRef controller);
VEXA_ENGINE_EXPORT VexaViewRef VexaViewControllerGetView(VexaViewControllerRef controller);
/* Schedules a frame even when nothing changed. */
VEXA_ENGINE_EXPORT void VexaViewControllerForceRedraw(VexaViewControllerRef controller);
/*
 * Offers a message of the top-level window to the engine. Returns true and
 * sets *result when the engine handled it; the host must then not handle it.
 * On Windows the window is an HWND and the parameters are WPARAM and LPARAM.
 */
VEXA_ENGINE_EXPORT bool VexaViewControllerHandleTopLevelWindowMessage(
    VexaViewControllerRef controller, void *window, unsigned int message, uintptr_t wparam,
    intptr_t lparam, intptr_t *result);

/* The view's native window (an HWND on Windows), owned by the view. */
VEXA_ENGINE_EXPORT void *VexaViewGetNativeWindow(VexaViewRef view);

VEXA_ENGINE_EXPORT VexaMessengerRef VexaEngineGetMessenger(VexaEngineRef engine);
/* The registrar through which the plug-in of that registration name attaches. */
VEXA_ENGINE_EXPORT VexaPluginRegistrarRef VexaEngineGetRegistrarForPlugin(
    VexaEngineRef engine, const char *pluginName);
typedef void (*VexaNextFrameCallback)(void *userData);
/* Calls back once, after the next frame has been drawn. */
VEXA_ENGINE_EXPORT void VexaEngineSetNextFrameCallback(
    VexaEngineRef engine, VexaNextFrameCallback callback, void *userData);
VEXA_ENGINE_EXPORT void VexaEngineReloadSystemFonts(VexaEngineRef engine);
/*
 * The application asks the host to close its window (the clean way out). The
 * host installs the handler; null removes it. Without a handler the request
 * is ignored.
 */
typedef void (*VexaCloseRequestCallback)(void *userData);
VEXA_ENGINE_EXPORT void VexaEngineSetCloseRequestHandler(
    VexaEngineRef engine, VexaCloseRequestCallback callback, void *userData);

VEXA_ENGINE_EXPORT VexaMessengerRef VexaPluginRegistrarGetMessenger(
    VexaPluginRegistrarRef registrar);
VEXA_ENGINE_EXPORT VexaViewRef VexaPluginRegistrarGetView(VexaPluginRegistrarRef registrar);

/*
 * One message arriving on a named channel: a method call in the layout of
 * engine/channel/method_codec.h. The response handle must be answered exactly
 * once with VexaMessengerSendResponse; the bytes are valid only during the
 * callback.
 */
typedef struct VexaChannelMessage
{
    const char *channel;
    const uint8_t *bytes;
    size_t size;
    VexaMessageResponseRef response;
} VexaChannelMessage;
typedef void (*VexaChannelMessageCallback)(
    VexaMessengerRef messenger, const VexaChannelMessage *message, void *userData);
/* Installs the handler of a channel, replacing any earlier one; null removes it. */
VEXA_ENGINE_EXPORT void VexaMessengerSetChannelHandler(VexaMessengerRef messenger,
    const char *channel, VexaChannelMessageCallback callback, void *userData);
/* Answers a message with a reply in the layout of engine/channel/method_codec.h. */
VEXA_ENGINE_EXPORT bool VexaMessengerSendResponse(
    VexaMessengerRef messenger, VexaMessageResponseRef response, const uint8_t *bytes, size_t size);

/* The DPI of a monitor (an HMONITOR on Windows); 96 when unknown. */
VEXA_ENGINE_EXPORT unsigned int VexaGetDpiForMonitor(void *monitor);
/* Makes the engine's own output streams follow a newly opened console. */
VEXA_ENGINE_EXPORT void VexaResyncOutputStreams(void);

/*
 * What a host without a window system of its own needs (Linux): the engine's
 * view becomes the top-level window and the engine runs the loop.
 */
/* Shows the view as a top-level window with that title. A top-level view
 * draws its first frame only once shown. */
VEXA_ENGINE_EXPORT void VexaViewShowTopLevel(VexaViewRef view, const char *title);
/* Full screen over the whole monitor, or back to the state before it
 * (windowed or maximised). */
VEXA_ENGINE_EXPORT void VexaViewSetFullscreen(VexaViewRef view, bool fullscreen);
/* Closes a top-level view as the user's close would; ends VexaRunLoop. */
VEXA_ENGINE_EXPORT void VexaViewClose(VexaViewRef view);
/*
 * Runs the engine's event loop on the calling thread until the last top-level
 * view is closed. Returns 0 then, and -1 at once when no engine was created.
 */
VEXA_ENGINE_EXPORT int VexaRunLoop(void);

/* The registration function that every plug-in library exports. */
typedef void (*VexaPluginRegisterFunction)(VexaPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif
