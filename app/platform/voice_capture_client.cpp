/*
 * Drives the host's dictation by sending named methods over one channel. Starting, finishing and
 * cancelling wait for the reply and drop its value, while polling turns the returned list into
 * events. The client keeps no capture state of its own, so the order of calls is up to the caller.
 */
#include "platform/voice_capture_client.h"

namespace vexa {

namespace {

// Reads a member as text; a missing member and one of another type both give an empty string. The
// optional flag tells these apart from text that was sent empty.
QString textMember(const channel::Map &map, std::string_view key, bool *present = nullptr)
{
    const channel::Value *value = map.find(key);
    const std::string *text = value ? value->get<std::string>() : nullptr;
    if (present)
        *present = text != nullptr;
    return text ? QString::fromStdString(*text) : QString();
}

} // namespace

VoiceCaptureClient::VoiceCaptureClient(HostChannel::Sender sender)
    : m_channel(std::move(sender), kChannelName)
{
}

QCoro::Task<void> VoiceCaptureClient::start() const
{
    // Locals, not temporaries: GCC 12 miscompiles literals inside co_await.
    std::string method = "start";
    channel::Value arguments = channel::Map{ { "hold", false } };
    co_await m_channel.invoke(std::move(method), std::move(arguments));
}

QCoro::Task<QList<VoiceCaptureEvent>> VoiceCaptureClient::poll() const
{
    std::string method = "poll";
    const channel::Value result = co_await m_channel.invoke(std::move(method), channel::Value());
    co_return readEvents(result);
}

QCoro::Task<void> VoiceCaptureClient::finish() const
{
    std::string method = "finish";
    co_await m_channel.invoke(std::move(method), channel::Value());
}

QCoro::Task<void> VoiceCaptureClient::cancel() const
{
    std::string method = "cancel";
    co_await m_channel.invoke(std::move(method), channel::Value());
}

QList<VoiceCaptureEvent> VoiceCaptureClient::readEvents(const channel::Value &result)
{
    QList<VoiceCaptureEvent> events;
    const channel::List *list = result.get<channel::List>();
    // Any result that is not a list, null included, gives no events.
    if (!list)
        return events;
    events.reserve(static_cast<qsizetype>(list->size()));
    for (const channel::Value &entry : *list) {
        const channel::Map *map = entry.get<channel::Map>();
        if (!map)
            continue;
        VoiceCaptureEvent event;
        event.state = textMember(*map, "state");
        event.text = textMember(*map, "text");
        // A code sent as "" sets hasCode and leaves code empty; without a code, hasCode is false.
        event.code = textMember(*map, "code", &event.hasCode);
        events.append(std::move(event));
    }
    // A list of an event map, a null and another event map yields two events, in the order the
    // host sent them.
    return events;
}

} // namespace vexa
