/*
 * Runs the engine inside a Win32 window, from creation to teardown, and switches the window in and
 * out of full screen on request. OnCreate builds a chain in which the view controller provides the
 * engine, the engine its messenger, and the messenger carries the channels; teardown undoes it
 * from the far end. Window messages go to the engine first and reach the base class only if it
 * leaves them unhandled.
 */
#include "engine_window.h"

#include "platform_plugins.h"
#include "sapi_dictation.h"

namespace vexa::host {

namespace {

// The caption, system menu, sizing frame and the two boxes; every other style
// bit survives full screen.
constexpr LONG_PTR kFramedStyleBits = WS_OVERLAPPEDWINDOW;

} // namespace

EngineWindow::EngineWindow(EngineProject project)
    : m_project(std::move(project))
{
}

EngineWindow::~EngineWindow()
{
    // Users go before what they use: the capture and the channel refer to the messenger, and the
    // messenger comes from the engine that the controller holds.
    m_voiceCapture.reset();
    m_windowChannel.reset();
    m_messenger.reset();
    m_viewController.reset();
}

bool EngineWindow::OnCreate()
{
    if (!Win32Window::OnCreate())
        return false;
    const RECT area = ClientArea();

    // An earlier engine goes before the new one starts.
    m_voiceCapture.reset();
    m_windowChannel.reset();
    m_messenger.reset();
    m_viewController.reset();
    const EngineProjectView project(m_project);
    m_viewController.reset(
        VexaViewControllerCreate(area.right - area.left, area.bottom - area.top, project.get()));
    if (!m_viewController)
        return false;
    VexaEngineRef engine = VexaViewControllerGetEngine(m_viewController.get());
    VexaViewRef view = VexaViewControllerGetView(m_viewController.get());
    if (!engine || !view)
        return false;

    RegisterPlatformPlugins(engine);

    m_messenger = std::make_unique<channel::EngineMessenger>(VexaEngineGetMessenger(engine));
    m_voiceCapture = std::make_unique<VoiceCapture>(*m_messenger, &MakeSapiDictationEngine);

    EmbedContent(static_cast<HWND>(VexaViewGetNativeWindow(view)));

    m_windowChannel = std::make_unique<channel::MethodChannel>(*m_messenger, kWindowChannelName);
    m_windowChannel->setMethodHandler(
        [this](const channel::MethodCall &call) { return HandleWindowCall(call); });

    // The callbacks are C function pointers, so the lambdas capture nothing and get the window
    // through the last argument. Posting WM_CLOSE lets the engine's call return before the window
    // starts to close.
    VexaEngineSetCloseRequestHandler(
        engine,
        [](void *self) {
            ::PostMessageW(static_cast<EngineWindow *>(self)->Handle(), WM_CLOSE, 0, 0);
        },
        this);
    VexaEngineSetNextFrameCallback(
        engine, [](void *self) { static_cast<EngineWindow *>(self)->Reveal(); }, this);
    // A frame finished before the callback was installed would not count.
    VexaViewControllerForceRedraw(m_viewController.get());
    return true;
}

// The destructor resets the same members again, which does nothing once they are empty.
void EngineWindow::OnTeardown()
{
    m_voiceCapture.reset();
    m_windowChannel.reset();
    m_messenger.reset();
    m_viewController.reset();
}

LRESULT EngineWindow::HandleMessage(
    HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    // There is no controller during early creation or after teardown, and messages then go
    // straight to the base class.
    if (m_viewController) {
        intptr_t result = 0;
        if (VexaViewControllerHandleTopLevelWindowMessage(
                m_viewController.get(), window, message, wparam, lparam, &result))
            return result;
    }
    if (message == WM_FONTCHANGE && m_viewController)
        VexaEngineReloadSystemFonts(VexaViewControllerGetEngine(m_viewController.get()));
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

channel::MethodReply EngineWindow::HandleWindowCall(const channel::MethodCall &call)
{
    if (call.method != "setFullscreen")
        return channel::MethodReply::notImplemented();
    const bool *requested = call.arguments.get<bool>();
    if (!requested)
        return channel::MethodReply::error("invalid_argument", "Expected a boolean");
    // Without this, a second request for full screen would save the frameless style and the
    // monitor-sized placement over the ones to return to.
    if (*requested == m_fullscreen)
        return channel::MethodReply::success();

    HWND window = Handle();
    if (*requested) {
        // Style and placement are saved before anything changes, so that leaving full screen
        // brings back the old position and also a maximised state.
        m_savedStyle = ::GetWindowLongPtrW(window, GWL_STYLE);
        // Windows requires the structure's size to be set before the call, here and for the
        // monitor below.
        m_savedPlacement.length = sizeof(WINDOWPLACEMENT);
        ::GetWindowPlacement(window, &m_savedPlacement);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(MONITORINFO);
        ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
        ::SetWindowLongPtrW(window, GWL_STYLE, m_savedStyle & ~kFramedStyleBits);
        // rcMonitor is the whole monitor, taskbar included, where rcWork would leave the taskbar's
        // strip free. SWP_FRAMECHANGED is needed for the changed style to take effect on the
        // frame.
        const RECT &area = monitor.rcMonitor;
        ::SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left,
            area.bottom - area.top, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    } else {
        ::SetWindowLongPtrW(window, GWL_STYLE, m_savedStyle);
        ::SetWindowPlacement(window, &m_savedPlacement);
        ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
            SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    }
    m_fullscreen = *requested;
    return channel::MethodReply::success();
}

} // namespace vexa::host
