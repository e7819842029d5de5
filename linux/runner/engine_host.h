#pragma once

#include "engine_messenger.h"
#include "method_channel.h"
#include "vexa_engine.h"
#include "voice_capture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexa::host {

// The Linux host: starts the engine with the application, makes the engine's
// view its top-level window, serves "vexa.player/window" and
// "qy.player/voice_capture", and closes the view when the application asks.
class EngineHost
{
public:
    static constexpr const char *kWindowChannelName = "vexa.player/window";

    // A relative application path is resolved against the program's folder.
    EngineHost(std::string applicationPath, std::vector<std::string> arguments);
    ~EngineHost();
    EngineHost(const EngineHost &) = delete;
    EngineHost &operator=(const EngineHost &) = delete;

    // Starts the engine with a view of that size in physical pixels and shows
    // it. False when the engine cannot start.
    bool open(const char *title, int width, int height);
    // Runs once, after the engine has drawn its first frame.
    void setFirstFrameObserver(std::function<void()> observer);
    bool firstFrameDrawn() const { return m_firstFrameDrawn; }

    VexaViewRef view() const;
    channel::MethodReply handleWindowCall(const channel::MethodCall &call);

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

    void close();
    void onFirstFrame();

    std::string m_applicationPath;
    std::vector<std::string> m_arguments;
    ViewController m_viewController;
    // The channels below hang on this messenger, so it goes after them.
    std::unique_ptr<channel::EngineMessenger> m_messenger;
    std::unique_ptr<channel::MethodChannel> m_windowChannel;
    std::unique_ptr<VoiceCapture> m_voiceCapture;
    std::function<void()> m_firstFrameObserver;
    bool m_firstFrameDrawn = false;
    bool m_fullscreen = false;
};

// The dictation of a machine without a speech recogniser: every capture ends
// with the error "language", as on Windows when no recogniser is installed.
std::unique_ptr<DictationEngine> MakeMissingRecogniser();

} // namespace vexa::host
