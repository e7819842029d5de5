#pragma once

#include "method_channel.h"

#include <map>

namespace vexa::channel {

// Delivers encoded calls to handlers in the same process, as the engine does
// on its main thread: a channel without a handler answers "not implemented".
class LocalMessenger : public ChannelMessenger
{
public:
    void setChannelHandler(const std::string &channel, MethodHandler handler) override;

    std::vector<std::uint8_t> send(
        const std::string &channel, std::span<const std::uint8_t> bytes) const;
    MethodReply call(const std::string &channel, const MethodCall &call) const;
    bool hasHandler(const std::string &channel) const { return m_handlers.contains(channel); }

private:
    std::map<std::string, MethodHandler, std::less<>> m_handlers;
};

} // namespace vexa::channel
