/*
 * Connects method handlers to the engine's C messenger. Each handler sits in a heap-allocated
 * binding whose address the engine hands back as user data with every message; deliver then runs
 * the handler and sends its encoded reply.
 */
#include "engine_messenger.h"

namespace vexa::channel {

EngineMessenger::~EngineMessenger()
{
    // The engine holds raw pointers to the bindings, so they are withdrawn before the map frees
    // them.
    for (const auto &[channel, binding] : m_bindings)
        VexaMessengerSetChannelHandler(m_messenger, channel.c_str(), nullptr, nullptr);
}

void EngineMessenger::setChannelHandler(const std::string &channel, MethodHandler handler)
{
    if (!handler) {
        VexaMessengerSetChannelHandler(m_messenger, channel.c_str(), nullptr, nullptr);
        m_bindings.erase(channel);
        return;
    }
    auto binding = std::make_unique<Binding>(Binding{ std::move(handler) });
    // The engine gets the new binding before the assignment below destroys the old one.
    VexaMessengerSetChannelHandler(
        m_messenger, channel.c_str(), &EngineMessenger::deliver, binding.get());
    m_bindings[channel] = std::move(binding);
}

void EngineMessenger::deliver(
    VexaMessengerRef messenger, const VexaChannelMessage *message, void *userData)
{
    // A copy: the handler may replace or remove its own channel while it runs.
    const MethodHandler handler = static_cast<const Binding *>(userData)->handler;
    const std::vector<std::uint8_t> reply
        = dispatchMethodCall(handler, std::span<const std::uint8_t>(message->bytes, message->size));
    VexaMessengerSendResponse(messenger, message->response, reply.data(), reply.size());
}

} // namespace vexa::channel
