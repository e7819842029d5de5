/*
 * Sends an encoded method call to the host and turns its callback into something a coroutine can
 * await. sendCall links the two sides with a future that only signals completion, while the reply
 * travels in a shared optional. call reports every outcome as a reply; invoke builds on it and
 * turns anything but success into an exception.
 */
#include "platform/host_channel.h"

#include <QCoroFuture>
#include <QPromise>

#include <memory>
#include <optional>

namespace vexa {

namespace {

channel::MethodReply readReply(const std::vector<std::uint8_t> &bytes)
{
    if (bytes.empty())
        return channel::MethodReply::notImplemented();
    try {
        return channel::decodeMethodReply(bytes);
    } catch (const std::exception &) {
        return channel::MethodReply::error("malformed_reply", "The host's reply cannot be read");
    }
}

// Plain function, not a coroutine: the reply callback must not be a lambda
// made inside a co_await expression. The promise lives only in the callback,
// so a call that the engine drops still finishes the future, as cancelled.
QFuture<void> sendCall(const HostChannel::Sender &sender, const std::string &channelName,
    const channel::MethodCall &call, std::shared_ptr<std::optional<channel::MethodReply>> reply)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    // With no sender the future is already finished on return, so awaiting it ends at once.
    if (!sender) {
        *reply = channel::MethodReply::notImplemented();
        promise->finish();
        return done;
    }
    sender(channelName, channel::encodeMethodCall(call),
        [promise, reply](std::vector<std::uint8_t> bytes) {
            *reply = readReply(bytes);
            // The reply is stored before finishing, because finishing lets the waiting coroutine
            // read it.
            promise->finish();
        });
    return done;
}

} // namespace

HostChannel::HostChannel(Sender sender, std::string name)
    : m_sender(std::move(sender))
    , m_name(std::move(name))
{
}

QCoro::Task<channel::MethodReply> HostChannel::call(
    std::string method, channel::Value arguments) const
{
    // Shared ownership keeps the slot valid for the callback even if the waiting coroutine is
    // gone.
    auto reply = std::make_shared<std::optional<channel::MethodReply>>();
    QFuture<void> done = sendCall(
        m_sender, m_name, channel::MethodCall{ std::move(method), std::move(arguments) }, reply);
    co_await done;
    // Destroying an unfinished QPromise cancels its future, which ends the wait with the slot
    // still empty.
    if (!*reply)
        co_return channel::MethodReply::error("unavailable", "The engine ended before the reply");
    co_return std::move(**reply);
}

QCoro::Task<channel::Value> HostChannel::invoke(std::string method, channel::Value arguments) const
{
    const channel::MethodReply reply = co_await call(std::move(method), std::move(arguments));
    switch (reply.kind()) {
    case channel::MethodReply::Kind::Success:
        co_return reply.result();
    case channel::MethodReply::Kind::Error:
        // Only the code is passed on; a caller that needs the whole error reply uses call.
        throw HostChannelError(reply.errorCode());
    case channel::MethodReply::Kind::NotImplemented:
        break;
    }
    throw HostChannelError("unavailable");
}

} // namespace vexa
