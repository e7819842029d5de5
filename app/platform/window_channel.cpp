/*
 * Asks the host to enter or leave full screen and turns its reply into a bool or an exception.
 */
#include "platform/window_channel.h"

namespace vexa {

WindowChannel::WindowChannel(HostChannel::Sender sender)
    : m_channel(std::move(sender), kChannelName)
{
}

QCoro::Task<bool> WindowChannel::setFullscreen(bool fullscreen) const
{
    std::string method = "setFullscreen";
    channel::Value argument = fullscreen;
    const channel::MethodReply reply
        = co_await m_channel.call(std::move(method), std::move(argument));
    // Of the reply kinds, Error throws and Success gives true; whatever else remains gives false.
    if (reply.kind() == channel::MethodReply::Kind::Error)
        throw HostChannelError(reply.errorCode());
    co_return reply.kind() == channel::MethodReply::Kind::Success;
}

} // namespace vexa
