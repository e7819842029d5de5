#pragma once

#include "method_codec.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexa {

// A call on a host channel that did not succeed. The code is the host's
// error code, or "unavailable" when no host serves the channel or the method.
class HostChannelError : public std::runtime_error
{
public:
    explicit HostChannelError(std::string code)
        : std::runtime_error("host channel: " + code)
        , m_code(std::move(code))
    {
    }
    const std::string &code() const noexcept { return m_code; }

private:
    std::string m_code;
};

// One named channel of the host program, reached through the engine.
class HostChannel
{
public:
    // ApplicationHost::sendToHost: an empty reply means that the host has no
    // handler for the channel.
    using ReplyCallback = std::function<void(std::vector<std::uint8_t> reply)>;
    using Sender = std::function<void(
        const std::string &channel, std::vector<std::uint8_t> call, ReplyCallback reply)>;

    HostChannel(Sender sender, std::string name);

    // The host's answer. A channel without a handler (or without any host)
    // answers "not implemented", a reply that cannot be read is the error
    // "malformed_reply", and a call the engine dropped while ending is the
    // error "unavailable".
    QCoro::Task<channel::MethodReply> call(std::string method, channel::Value arguments) const;
    // The result of a successful call; anything else throws HostChannelError.
    QCoro::Task<channel::Value> invoke(std::string method, channel::Value arguments) const;

    const std::string &name() const { return m_name; }

private:
    Sender m_sender;
    std::string m_name;
};

} // namespace vexa
