/*
 * Routes calls by channel name to the host's callbacks and keeps each reply function until the
 * host answers. deliver stores it in m_pending and passes its address to the callback as a handle;
 * respond looks that handle up and removes it, so a reply runs at most once.
 */
#include "host_messenger.h"

void VexaMessenger::setHandler(
    const char *channel, VexaChannelMessageCallback callback, void *userData)
{
    if (callback)
        m_handlers[channel] = Handler{ callback, userData };
    else if (const auto found = m_handlers.find(std::string_view(channel));
             found != m_handlers.end())
        m_handlers.erase(found);
}

void VexaMessenger::deliver(const std::string &channel, const std::vector<std::uint8_t> &call,
    vexa::ApplicationHost::ReplyCallback reply)
{
    const auto found = m_handlers.find(channel);
    if (found == m_handlers.end()) {
        reply({});
        return;
    }
    auto response = std::make_unique<VexaMessageResponse>(VexaMessageResponse{ std::move(reply) });
    VexaMessageResponse *handle = response.get();
    // Stored before the callback runs, since the callback may call respond before it returns.
    m_pending.emplace(handle, std::move(response));
    // A copy: the handler may replace or remove itself while it runs.
    const Handler handler = found->second;
    // The name and bytes are borrowed from the arguments; a callback that answers later must copy
    // what it needs.
    const VexaChannelMessage message{ channel.c_str(), call.data(), call.size(), handle };
    handler.callback(this, &message, handler.userData);
}

bool VexaMessenger::respond(
    VexaMessageResponseRef response, const std::uint8_t *bytes, std::size_t size)
{
    const auto found = m_pending.find(response);
    if (found == m_pending.end())
        return false;
    // Out of the table first: the reply may send the next call at once.
    const std::unique_ptr<VexaMessageResponse> answered = std::move(found->second);
    m_pending.erase(found);
    answered->reply(
        bytes ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>());
    return true;
}
