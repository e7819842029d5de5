#pragma once

#include "method_codec.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vexa::channel {

// Answers one call at once; runs on the thread that delivers the call.
using MethodHandler = std::function<MethodReply(const MethodCall &)>;

// Decodes a call, runs the handler and encodes its answer. Bytes that are not
// a well-formed call get the error "malformed_call"; a handler that throws
// gets "handler_failed". Nothing escapes towards the engine.
std::vector<std::uint8_t> dispatchMethodCall(
    const MethodHandler &handler, std::span<const std::uint8_t> bytes);

// Where handlers of named channels are installed: the engine's messenger or
// an in-process one.
class ChannelMessenger
{
public:
    virtual ~ChannelMessenger() = default;
    // Replaces any earlier handler of the channel; an empty handler removes it.
    virtual void setChannelHandler(const std::string &channel, MethodHandler handler) = 0;
};

// One named channel on a messenger; its handler is removed when the channel
// goes away, so nothing calls into a destroyed owner.
class MethodChannel
{
public:
    MethodChannel(ChannelMessenger &messenger, std::string name);
    ~MethodChannel();
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    void setMethodHandler(MethodHandler handler);
    const std::string &name() const { return m_name; }

private:
    ChannelMessenger &m_messenger;
    std::string m_name;
};

} // namespace vexa::channel
