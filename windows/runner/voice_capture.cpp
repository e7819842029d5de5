/*
 * Runs each dictation capture on a detached worker thread and keeps its events until the
 * application polls for them. Channel calls and workers meet only in the shared state, where a
 * capture is known by its generation number. Raising that number cuts a worker off without waiting
 * for it: whatever it still pushes is dropped. BeginCapture has to run before StartWorker, which
 * needs the number it returns.
 */
#include "voice_capture.h"

#include <thread>

namespace vexa::host {

using namespace std::chrono_literals;

bool VoiceCaptureState::IsStale(std::int64_t generation) const
{
    std::lock_guard lock(m_mutex);
    return generation != m_captureGeneration || m_stopRequested;
}

void VoiceCaptureState::PushEvent(
    std::int64_t generation, std::string_view state, std::string_view key, std::string value)
{
    channel::Map event{ { "state", state }, { std::string(key), std::move(value) } };
    std::lock_guard lock(m_mutex);
    // Only the generation is compared, not m_stopRequested: after RequestFinish the worker must
    // still be able to queue its final text.
    if (generation != m_captureGeneration || m_finalQueued)
        return;
    if (state == "final" || state == "error")
        m_finalQueued = true;
    // A full queue loses its oldest event. Partials carry the whole text so far, so losing one
    // loses no words, and the closing event cannot be pushed out because nothing is queued after
    // it.
    if (m_eventQueue.size() >= kQueueLimit)
        m_eventQueue.pop_front();
    m_eventQueue.push_back(std::move(event));
}

std::int64_t VoiceCaptureState::BeginCapture()
{
    std::lock_guard lock(m_mutex);
    ++m_captureGeneration;
    m_stopRequested = false;
    m_finalQueued = false;
    m_eventQueue.clear();
    return m_captureGeneration;
}

void VoiceCaptureState::CancelCapture()
{
    std::lock_guard lock(m_mutex);
    // The new number is handed to nobody, so no worker matches it until BeginCapture raises it
    // again.
    ++m_captureGeneration;
    m_stopRequested = true;
    m_eventQueue.clear();
}

void VoiceCaptureState::RequestFinish()
{
    std::lock_guard lock(m_mutex);
    m_stopRequested = true;
}

channel::List VoiceCaptureState::TakeEvents()
{
    std::deque<channel::Map> events;
    {
        std::lock_guard lock(m_mutex);
        // The swap keeps the lock short; the list is built after it is released.
        events.swap(m_eventQueue);
    }
    channel::List list;
    list.reserve(events.size());
    for (auto &event : events)
        list.emplace_back(std::move(event));
    return list;
}

std::string ComposeDictation(const std::string &committed, const std::string &hypothesis)
{
    if (committed.empty())
        return hypothesis;
    if (hypothesis.empty())
        return committed;
    return committed + ' ' + hypothesis;
}

void RunDictation(VoiceCaptureState &state, std::int64_t generation, DictationEngine &engine)
{
    try {
        // A finish that comes this early still gets its "final", with empty text; after a cancel
        // PushEvent drops it.
        if (state.IsStale(generation)) {
            state.PushEvent(generation, "final", "text", {});
            return;
        }
        engine.Prepare();
        if (state.IsStale(generation)) {
            state.PushEvent(generation, "final", "text", {});
            return;
        }
        engine.StartListening();
        state.PushEvent(generation, "listening", "text", {});

        std::string committed;
        std::string hypothesis;
        while (!state.IsStale(generation)) {
            // The limit lets the loop get back to IsStale even when the recogniser has nothing to
            // say.
            engine.WaitForEvents(30ms);
            std::optional<DictationEvent> event;
            while (engine.NextEvent(event)) {
                if (!event)
                    continue;
                if (event->kind == DictationEvent::Kind::Recognition) {
                    // With "hello" committed, the guess "wor" gives the partial "hello wor";
                    // recognising "world" then commits "hello world" and clears the guess.
                    committed = ComposeDictation(committed, event->text);
                    hypothesis.clear();
                } else {
                    hypothesis = std::move(event->text);
                }
                state.PushEvent(
                    generation, "partial", "text", ComposeDictation(committed, hypothesis));
                // Emptied so that an unreadable next event is not mistaken for this one.
                event.reset();
            }
        }
        // Stopping comes before "final", so a failure here is reported as the capture's one
        // closing event. A guess not yet confirmed is part of the final text.
        engine.StopListening();
        state.PushEvent(generation, "final", "text", ComposeDictation(committed, hypothesis));
    } catch (const DictationFailure &failure) {
        state.PushEvent(generation, "error", "code", failure.code());
    } catch (...) {
        state.PushEvent(generation, "error", "code", "unavailable");
    }
}

VoiceCapture::VoiceCapture(channel::ChannelMessenger &messenger, EngineFactory engineFactory)
    : m_state(std::make_shared<State>())
    , m_engineFactory(std::move(engineFactory))
    , m_channel(messenger, kChannelName)
{
    m_channel.setMethodHandler(
        [this](const channel::MethodCall &call) { return HandleCall(call); });
}

VoiceCapture::~VoiceCapture()
{
    // The handler holds a plain this pointer, so it is removed first; workers hold the state
    // themselves and may outlive this object.
    m_channel.setMethodHandler({});
    CancelCapture();
}

channel::MethodReply VoiceCapture::HandleCall(const channel::MethodCall &call)
{
    if (call.method == "start") {
        // Cancel and begin each raise the number: the first start runs as generation 2, a second
        // as 4, which leaves worker 2 stale.
        CancelCapture();
        StartWorker(m_state->BeginCapture());
        return channel::MethodReply::success();
    }
    if (call.method == "poll")
        return channel::MethodReply::success(m_state->TakeEvents());
    if (call.method == "finish") {
        // Returns at once; the final text comes with a later poll.
        m_state->RequestFinish();
        return channel::MethodReply::success();
    }
    if (call.method == "cancel" || call.method == "stop") {
        CancelCapture();
        return channel::MethodReply::success();
    }
    return channel::MethodReply::notImplemented();
}

void VoiceCapture::CancelCapture()
{
    m_state->CancelCapture();
}

void VoiceCapture::StartWorker(std::int64_t generation)
{
    // The factory runs inside the try on the calling thread, so its standard exceptions are
    // reported just like a thread that cannot start.
    try {
        // The thread owns a reference to the state and the engine; nothing
        // waits for it.
        std::thread([state = m_state, generation, engine = m_engineFactory()] {
            RunDictation(*state, generation, *engine);
        }).detach();
    } catch (const std::exception &) {
        // The reply promises events for this capture: the failure is one.
        m_state->PushEvent(generation, "error", "code", "unavailable");
    }
}

} // namespace vexa::host
