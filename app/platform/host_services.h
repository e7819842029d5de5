#pragma once

#include "platform/voice_capture_client.h"
#include "platform/window_channel.h"

#include <functional>

namespace vexa {

struct ApplicationHost;

// What the application reaches of the host program: its window, its
// dictation and the way out. Made once by the start-up and handed down.
class HostServices
{
public:
    explicit HostServices(const ApplicationHost &host);
    HostServices(HostChannel::Sender sender, std::function<void()> requestClose);

    const WindowChannel &window() const { return m_window; }
    const VoiceCaptureClient &voiceCapture() const { return m_voiceCapture; }
    // Asks the host to close its window, which ends the program with code 0.
    void requestClose() const;

private:
    WindowChannel m_window;
    VoiceCaptureClient m_voiceCapture;
    std::function<void()> m_requestClose;
};

} // namespace vexa
