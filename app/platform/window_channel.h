#pragma once

#include "platform/host_channel.h"

namespace vexa {

// The host's window through "vexa.player/window".
class WindowChannel
{
public:
    static constexpr const char *kChannelName = "vexa.player/window";

    explicit WindowChannel(HostChannel::Sender sender);

    // Borderless over the whole monitor, or back to the window as it was.
    // False when no host serves full screen; an error reply of the host
    // throws HostChannelError.
    QCoro::Task<bool> setFullscreen(bool fullscreen) const;

private:
    HostChannel m_channel;
};

} // namespace vexa
