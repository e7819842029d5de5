/*
 * Builds the window and dictation clients on copies of one host sender and forwards the close
 * request.
 */
#include "platform/host_services.h"

#include "vexa_application.h"

namespace vexa {

HostServices::HostServices(const ApplicationHost &host)
    : HostServices(host.sendToHost, host.requestClose)
{
}

HostServices::HostServices(HostChannel::Sender sender, std::function<void()> requestClose)
    : m_window(sender)
    , m_voiceCapture(sender)
    , m_requestClose(std::move(requestClose))
{
}

void HostServices::requestClose() const
{
    // Calling an empty std::function throws, so without a close handler this does nothing.
    if (m_requestClose)
        m_requestClose();
}

} // namespace vexa
