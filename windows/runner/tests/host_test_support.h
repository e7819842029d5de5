#pragma once

// Helpers shared by the host's Windows tests: message pumping and channel
// calls through the stand-in engine.

#include "method_codec.h"
#include "standin_engine.h"

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace vexa::host::test {

// Runs the message loop until the condition holds or the limit passes.
template <typename Condition>
bool pumpUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

inline void pumpFor(std::chrono::milliseconds duration)
{
    pumpUntil([] { return false; }, duration);
}

// A call as the application makes it; nullopt when nobody answers.
inline std::optional<channel::MethodReply> callChannel(
    const char *channelName, const channel::MethodCall &call)
{
    const std::vector<std::uint8_t> bytes = channel::encodeMethodCall(call);
    std::vector<std::uint8_t> reply(64 * 1024);
    const long long size = VexaStandinSendMessage(
        channelName, bytes.data(), bytes.size(), reply.data(), reply.size());
    if (size < 0 || static_cast<std::size_t>(size) > reply.size())
        return std::nullopt;
    reply.resize(static_cast<std::size_t>(size));
    return channel::decodeMethodReply(reply);
}

} // namespace vexa::host::test
