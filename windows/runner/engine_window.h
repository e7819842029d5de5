#pragma once

#include "engine_messenger.h"
#include "engine_project.h"
#include "method_channel.h"
#include "voice_capture.h"
#include "win32_window.h"

#include <memory>

namespace vexa::host {

// The main window: hosts the engine's view, registers the platform plug-ins,
// serves the channels "vexa.player/window" and "qy.player/voice_capture", and
// shows itself once the engine has drawn its first frame.
class EngineWindow : public Win32Window
{
public:
    static constexpr const char *kWindowChannelName = "vexa.player/window";

    explicit EngineWindow(EngineProject project);
    ~EngineWindow() override;

protected:
    LRESULT HandleMessage(
        HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool OnCreate() override;
    void OnTeardown() override;

private:
    struct ViewControllerRelease
    {
        void operator()(VexaViewControllerRef controller) const
        {
            VexaViewControllerDestroy(controller);
        }
    };
    using ViewController
        = std::unique_ptr<std::remove_pointer_t<VexaViewControllerRef>, ViewControllerRelease>;

    channel::MethodReply HandleWindowCall(const channel::MethodCall &call);

    EngineProject m_project;
    ViewController m_viewController;
    // The channels below hang on this messenger, so it goes after them.
    std::unique_ptr<channel::EngineMessenger> m_messenger;
    std::unique_ptr<channel::MethodChannel> m_windowChannel;
    std::unique_ptr<VoiceCapture> m_voiceCapture;
    bool m_fullscreen = false;
    LONG_PTR m_savedStyle = 0;
    WINDOWPLACEMENT m_savedPlacement{ sizeof(WINDOWPLACEMENT), 0, 0, {}, {}, {} };
};

} // namespace vexa::host
