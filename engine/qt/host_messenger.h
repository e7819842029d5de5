#pragma once

#include "vexa_application.h"
#include "vexa_engine.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One call of the application waiting for the host's answer.
struct VexaMessageResponse
{
    vexa::ApplicationHost::ReplyCallback reply;
};

// Carries the application's calls to the handlers that the host installed.
// Interface thread only.
struct VexaMessenger
{
public:
    VexaMessenger() = default;
    VexaMessenger(const VexaMessenger &) = delete;
    VexaMessenger &operator=(const VexaMessenger &) = delete;

    void setHandler(const char *channel, VexaChannelMessageCallback callback, void *userData);
    // Hands one encoded call to the channel's handler. `reply` runs once the
    // host answers, at once with an empty reply when no handler is installed,
    // and never when the host drops the call or the engine ends first.
    void deliver(const std::string &channel, const std::vector<std::uint8_t> &call,
        vexa::ApplicationHost::ReplyCallback reply);
    // False for a response that is unknown or already answered.
    bool respond(VexaMessageResponseRef response, const std::uint8_t *bytes, std::size_t size);

private:
    struct Handler
    {
        VexaChannelMessageCallback callback;
        void *userData;
    };
    std::map<std::string, Handler, std::less<>> m_handlers;
    std::map<VexaMessageResponse *, std::unique_ptr<VexaMessageResponse>> m_pending;
};
