/*
 * Runs a handler on an encoded call and answers in bytes, and ties a handler's registration to the
 * life of its channel object.
 */
#include "method_channel.h"

#include "standard_codec.h"

namespace vexa::channel {

std::vector<std::uint8_t> dispatchMethodCall(
    const MethodHandler &handler, std::span<const std::uint8_t> bytes)
{
    MethodCall call;
    try {
        call = decodeMethodCall(bytes);
    } catch (const FormatError &error) {
        return encodeMethodReply(MethodReply::error("malformed_call", error.what()));
    }
    try {
        // Encoding is inside the try too, so a result holding invalid UTF-8 is answered as
        // handler_failed.
        return encodeMethodReply(handler(call));
    } catch (const std::exception &error) {
        return encodeMethodReply(MethodReply::error("handler_failed", error.what()));
    } catch (...) {
        return encodeMethodReply(MethodReply::error("handler_failed", "unknown failure"));
    }
}

MethodChannel::MethodChannel(ChannelMessenger &messenger, std::string name)
    : m_messenger(messenger)
    , m_name(std::move(name))
{
}

MethodChannel::~MethodChannel()
{
    // Removal goes by name through the stored reference, so the messenger must outlive this
    // channel.
    m_messenger.setChannelHandler(m_name, {});
}

void MethodChannel::setMethodHandler(MethodHandler handler)
{
    m_messenger.setChannelHandler(m_name, std::move(handler));
}

} // namespace vexa::channel
