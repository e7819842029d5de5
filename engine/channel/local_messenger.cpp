/*
 * Delivers method calls to handlers within the process, with no engine. Calls and replies still
 * pass through the byte encoding, so the codec is exercised on the way.
 */
#include "local_messenger.h"

namespace vexa::channel {

void LocalMessenger::setChannelHandler(const std::string &channel, MethodHandler handler)
{
    if (handler)
        m_handlers[channel] = std::move(handler);
    else
        m_handlers.erase(channel);
}

std::vector<std::uint8_t> LocalMessenger::send(
    const std::string &channel, std::span<const std::uint8_t> bytes) const
{
    const auto found = m_handlers.find(channel);
    // An unregistered channel answers with an encoded not-implemented reply, so call() can decode
    // it like any other.
    if (found == m_handlers.end())
        return encodeMethodReply(MethodReply::notImplemented());
    return dispatchMethodCall(found->second, bytes);
}

MethodReply LocalMessenger::call(const std::string &channel, const MethodCall &call) const
{
    return decodeMethodReply(send(channel, encodeMethodCall(call)));
}

} // namespace vexa::channel
