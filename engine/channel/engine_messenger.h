#pragma once

#include "method_channel.h"
#include "vexa_engine.h"

#include <map>
#include <memory>

namespace vexa::channel {

// The engine's messenger behind the C interface. Lives no longer than the
// engine it wraps; removes every handler it installed when it goes away.
class EngineMessenger : public ChannelMessenger
{
public:
    explicit EngineMessenger(VexaMessengerRef messenger)
        : m_messenger(messenger)
    {
    }
    ~EngineMessenger() override;
    EngineMessenger(const EngineMessenger &) = delete;
    EngineMessenger &operator=(const EngineMessenger &) = delete;

    void setChannelHandler(const std::string &channel, MethodHandler handler) override;

private:
    struct Binding
    {
        MethodHandler handler;
    };
    static void deliver(
        VexaMessengerRef messenger, const VexaChannelMessage *message, void *userData);

    VexaMessengerRef m_messenger;
    std::map<std::string, std::unique_ptr<Binding>, std::less<>> m_bindings;
};

} // namespace vexa::channel
