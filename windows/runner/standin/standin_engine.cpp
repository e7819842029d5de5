/*
 * Implements the engine embedding with a plain window, a timer for frames and one settings object
 * that both steers behaviour and records what the host did. Creation copies the project into the
 * settings, builds a controller holding engine and view, and schedules a frame. The engine, view
 * and messenger references handed out point into that controller, so they end with it. Test
 * controls reach the running engine through settings().current, which is null while none runs.
 * Nothing is locked: calls belong on one thread, whose message loop also delivers the frame timer.
 */
#include "standin_engine.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct VexaMessenger
{
    struct Handler
    {
        VexaChannelMessageCallback callback;
        void *userData;
    };
    std::map<std::string, Handler> handlers;
};

// Lives on the stack of VexaStandinSendMessage, so a handler has to answer before it returns.
struct VexaMessageResponse
{
    std::vector<uint8_t> bytes;
    bool answered = false;
};

struct VexaPluginRegistrar
{
    std::string name;
    // Set when the plug-in asks for its messenger, which is what counts as attaching.
    bool attached = false;
    VexaMessenger *messenger;
    VexaView *view;
};

struct VexaView
{
    HWND window = nullptr;
};

struct VexaEngine
{
    VexaMessenger messenger;
    VexaNextFrameCallback nextFrame = nullptr;
    void *nextFrameData = nullptr;
    VexaCloseRequestCallback closeRequest = nullptr;
    void *closeRequestData = nullptr;
    // Held through unique_ptr so that registrar addresses already given to plug-ins stay valid
    // when the vector grows.
    std::vector<std::unique_ptr<VexaPluginRegistrar>> registrars;
};

struct VexaViewController
{
    VexaEngine engine;
    VexaView view;
    // A frame was asked for and not yet drawn. It tells VexaStandinHoldFrames whether releasing
    // the hold has to start the timer.
    bool framePending = false;
};

namespace {

constexpr wchar_t kViewClass[] = L"VexaStandinView";
constexpr UINT_PTR kFrameTimer = 1;

// Process-wide state that outlives each controller, so a test can set it before creation and read
// the records after destruction.
struct Settings
{
    unsigned dpi = 96;
    bool creationFails = false;
    bool closeAfterFrame = false;
    std::string reportPath;
    bool holdFrames = false;
    unsigned framesDrawn = 0;
    unsigned fontReloads = 0;
    std::vector<std::string> arguments;
    std::string applicationPath;
    int width = 0;
    int height = 0;
    std::vector<std::pair<std::string, bool>> plugins;
    // Zero means that no top-level message is answered.
    unsigned answeredMessage = 0;
    intptr_t answer = 0;
    VexaViewController *current = nullptr;

    Settings()
    {
        // The local pointer hides the member of the same name, hence this->. Text that is not a
        // number gives 0.
        if (const char *dpi = std::getenv("VEXA_STANDIN_DPI"))
            this->dpi = static_cast<unsigned>(std::strtoul(dpi, nullptr, 10));
        // Presence alone switches these two on; the value is not read.
        creationFails = std::getenv("VEXA_STANDIN_FAIL_CREATION") != nullptr;
        closeAfterFrame = std::getenv("VEXA_STANDIN_CLOSE_AFTER_FRAME") != nullptr;
        if (const char *report = std::getenv("VEXA_STANDIN_REPORT"))
            reportPath = report;
    }
};

// Built on the first call, which is when the environment is read; later changes come through the
// setters.
Settings &settings()
{
    static Settings instance;
    return instance;
}

// Setting a timer with the same id replaces the pending one, so several requests within 10 ms give
// a single frame. While frames are held only the pending mark is left.
void scheduleFrame(VexaViewController *controller)
{
    controller->framePending = true;
    if (!settings().holdFrames)
        ::SetTimer(controller->view.window, kFrameTimer, 10, nullptr);
}

void drawFrame(VexaViewController *controller)
{
    controller->framePending = false;
    ++settings().framesDrawn;
    ::InvalidateRect(controller->view.window, nullptr, FALSE);
    VexaEngine &engine = controller->engine;
    if (VexaNextFrameCallback callback = engine.nextFrame) {
        // Cleared before the call, since the callback is one-shot and may register a new one for
        // the following frame; clearing afterwards would lose that.
        engine.nextFrame = nullptr;
        callback(engine.nextFrameData);
    }
    if (settings().closeAfterFrame && engine.closeRequest)
        engine.closeRequest(engine.closeRequestData);
}

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto *controller
        = reinterpret_cast<VexaViewController *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_TIMER:
        // Windows timers repeat until killed, so the timer is stopped before drawing; a redraw
        // asked for by a callback then starts a new one that survives. The controller is null for
        // messages that arrive before creation has stored its pointer.
        if (wparam == kFrameTimer && controller) {
            ::KillTimer(window, kFrameTimer);
            drawFrame(controller);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(window, &paint);
        ::FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        ::EndPaint(window, &paint);
        return 0;
    }
    default:
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
}

// Hex keeps one line per argument even if an argument holds a line break, and binary mode keeps
// each line end a single byte. "x y" becomes 782079. Without a path, or if the file cannot be
// opened, nothing is written.
void writeReport(const VexaEngineProject *project)
{
    if (settings().reportPath.empty())
        return;
    FILE *file = std::fopen(settings().reportPath.c_str(), "wb");
    if (!file)
        return;
    for (size_t i = 0; i < project->argumentCount; ++i) {
        for (const char *c = project->arguments[i]; *c; ++c)
            std::fprintf(file, "%02x", static_cast<unsigned char>(*c));
        std::fprintf(file, "\n");
    }
    std::fclose(file);
}

} // namespace

extern "C" {

VexaViewControllerRef VexaViewControllerCreate(
    int width, int height, const VexaEngineProject *project)
{
    Settings &state = settings();
    // Recorded before the failure switch is looked at, so a test can inspect the arguments and
    // size of a creation that was made to fail.
    state.arguments.clear();
    for (size_t i = 0; i < project->argumentCount; ++i)
        state.arguments.emplace_back(project->arguments[i]);
    state.applicationPath = project->applicationPath ? project->applicationPath : "";
    state.width = width;
    state.height = height;
    state.plugins.clear();
    writeReport(project);
    if (state.creationFails)
        return nullptr;

    // Registration fails harmlessly from the second creation on, as the class still exists; a real
    // problem shows when the window is created.
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = viewProcedure;
    viewClass.hInstance = ::GetModuleHandleW(nullptr);
    viewClass.lpszClassName = kViewClass;
    viewClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    ::RegisterClassW(&viewClass);

    // Owned here until release() below, so a failed window creation frees it. After that the host
    // owns it and gives it back through VexaViewControllerDestroy.
    auto controller = std::make_unique<VexaViewController>();
    controller->view.window = ::CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0,
        width, height, HWND_MESSAGE, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!controller->view.window)
        return nullptr;
    ::SetWindowLongPtrW(
        controller->view.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller.get()));
    // The first frame follows creation, as a real engine's would.
    scheduleFrame(controller.get());
    state.current = controller.get();
    return controller.release();
}

void VexaViewControllerDestroy(VexaViewControllerRef controller)
{
    if (!controller)
        return;
    // Compared first, so destroying an older controller does not detach the test controls from a
    // newer one. The window goes before the controller because its procedure reads the controller
    // through the stored pointer.
    if (settings().current == controller)
        settings().current = nullptr;
    ::DestroyWindow(controller->view.window);
    delete controller;
}

VexaEngineRef VexaViewControllerGetEngine(VexaViewControllerRef controller)
{
    return &controller->engine;
}

VexaViewRef VexaViewControllerGetView(VexaViewControllerRef controller)
{
    return &controller->view;
}

void VexaViewControllerForceRedraw(VexaViewControllerRef controller)
{
    scheduleFrame(controller);
}

bool VexaViewControllerHandleTopLevelWindowMessage(
    VexaViewControllerRef, void *, unsigned int message, uintptr_t, intptr_t, intptr_t *result)
{
    // The result is written only when true is returned. Message 0 is excluded because it is also
    // the "off" value.
    if (message == 0 || message != settings().answeredMessage)
        return false;
    *result = settings().answer;
    return true;
}

void *VexaViewGetNativeWindow(VexaViewRef view)
{
    return view->window;
}

VexaMessengerRef VexaEngineGetMessenger(VexaEngineRef engine)
{
    return &engine->messenger;
}

VexaPluginRegistrarRef VexaEngineGetRegistrarForPlugin(VexaEngineRef engine, const char *pluginName)
{
    auto registrar = std::make_unique<VexaPluginRegistrar>();
    registrar->name = pluginName;
    registrar->messenger = &engine->messenger;
    // The engine has no link to its view, so the view comes from the current controller and is
    // null when there is none.
    registrar->view = settings().current ? &settings().current->view : nullptr;
    engine->registrars.push_back(std::move(registrar));
    // Listed as not attached; VexaPluginRegistrarGetMessenger turns that to true.
    settings().plugins.emplace_back(pluginName, false);
    return engine->registrars.back().get();
}

// There is one slot, so a second callback replaces the first. Registering does not schedule a
// frame; with none pending, the host has to force a redraw.
void VexaEngineSetNextFrameCallback(
    VexaEngineRef engine, VexaNextFrameCallback callback, void *userData)
{
    engine->nextFrame = callback;
    engine->nextFrameData = userData;
}

void VexaEngineReloadSystemFonts(VexaEngineRef)
{
    ++settings().fontReloads;
}

void VexaEngineSetCloseRequestHandler(
    VexaEngineRef engine, VexaCloseRequestCallback callback, void *userData)
{
    engine->closeRequest = callback;
    engine->closeRequestData = userData;
}

VexaMessengerRef VexaPluginRegistrarGetMessenger(VexaPluginRegistrarRef registrar)
{
    registrar->attached = true;
    // Matched by name, so every entry with this registration name is marked, including repeated
    // look-ups.
    for (auto &[name, attached] : settings().plugins) {
        if (name == registrar->name)
            attached = true;
    }
    return registrar->messenger;
}

VexaViewRef VexaPluginRegistrarGetView(VexaPluginRegistrarRef registrar)
{
    return registrar->view;
}

void VexaMessengerSetChannelHandler(VexaMessengerRef messenger, const char *channel,
    VexaChannelMessageCallback callback, void *userData)
{
    // A null callback removes the channel's handler; otherwise an earlier handler is replaced.
    if (callback)
        messenger->handlers[channel] = { callback, userData };
    else
        messenger->handlers.erase(channel);
}

bool VexaMessengerSendResponse(
    VexaMessengerRef, VexaMessageResponseRef response, const uint8_t *bytes, size_t size)
{
    // Only the first answer counts; a later one is refused and leaves the stored bytes alone.
    if (response->answered)
        return false;
    response->bytes.assign(bytes, bytes + size);
    response->answered = true;
    return true;
}

unsigned int VexaGetDpiForMonitor(void *)
{
    return settings().dpi;
}

void VexaResyncOutputStreams(void)
{
}

void VexaStandinSetDpi(unsigned int dpi)
{
    settings().dpi = dpi;
}

void VexaStandinSetCreationFails(bool fails)
{
    settings().creationFails = fails;
}

void VexaStandinHoldFrames(bool hold)
{
    settings().holdFrames = hold;
    // Only a frame asked for and still undrawn is scheduled; releasing without one draws nothing.
    if (!hold && settings().current && settings().current->framePending)
        scheduleFrame(settings().current);
}

unsigned int VexaStandinFramesDrawn(void)
{
    return settings().framesDrawn;
}

unsigned int VexaStandinFontReloads(void)
{
    return settings().fontReloads;
}

long long VexaStandinSendMessage(
    const char *channel, const uint8_t *bytes, size_t size, uint8_t *reply, size_t capacity)
{
    VexaViewController *controller = settings().current;
    if (!controller)
        return -1;
    VexaMessenger &messenger = controller->engine.messenger;
    const auto found = messenger.handlers.find(channel);
    if (found == messenger.handlers.end())
        return -1;
    VexaMessageResponse response;
    const VexaChannelMessage message{ channel, bytes, size, &response };
    // A copy: the handler may remove itself.
    const VexaMessenger::Handler handler = found->second;
    handler.callback(&messenger, &message, handler.userData);
    // No answer during the callback is reported like a missing handler.
    if (!response.answered)
        return -1;
    // The return value is the full size even when the copy is cut: a 10-byte reply with capacity 4
    // copies 4 bytes and returns 10, which shows the caller that its buffer was too small. An
    // empty reply returns 0 and does not touch the buffer.
    const size_t copied = response.bytes.size() < capacity ? response.bytes.size() : capacity;
    if (copied)
        std::memcpy(reply, response.bytes.data(), copied);
    return static_cast<long long>(response.bytes.size());
}

void VexaStandinAnswerWindowMessage(unsigned int message, intptr_t result)
{
    settings().answeredMessage = message;
    settings().answer = result;
}

void VexaStandinRequestClose(void)
{
    VexaViewController *controller = settings().current;
    if (controller && controller->engine.closeRequest)
        controller->engine.closeRequest(controller->engine.closeRequestData);
}

size_t VexaStandinPluginCount(void)
{
    return settings().plugins.size();
}

const char *VexaStandinPluginName(size_t index)
{
    // An index past the end gives null. The pointer refers to text inside the settings and lasts
    // only until the list changes, by another look-up or a new creation.
    return index < settings().plugins.size() ? settings().plugins[index].first.c_str() : nullptr;
}

bool VexaStandinPluginAttached(size_t index)
{
    return index < settings().plugins.size() && settings().plugins[index].second;
}

size_t VexaStandinArgumentCount(void)
{
    return settings().arguments.size();
}

const char *VexaStandinArgument(size_t index)
{
    return index < settings().arguments.size() ? settings().arguments[index].c_str() : nullptr;
}

const char *VexaStandinApplicationPath(void)
{
    return settings().applicationPath.c_str();
}

int VexaStandinCreatedWidth(void)
{
    return settings().width;
}

int VexaStandinCreatedHeight(void)
{
    return settings().height;
}

void *VexaStandinViewWindow(void)
{
    return settings().current ? settings().current->view.window : nullptr;
}

} // extern "C"
