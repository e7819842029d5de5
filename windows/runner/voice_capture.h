#pragma once

// The host's end of the dictation channel. Portable: the speech recogniser is
// reached through DictationEngine, so the capture rules can be exercised with
// a scripted recogniser as well as with the system's.

#include "method_channel.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vexa::host {

// Shared by the channel handler and every worker thread; lives until the last
// of them lets go. Every member function takes the lock; none calls out while
// holding it.
class VoiceCaptureState
{
public:
    static constexpr std::size_t kQueueLimit = 24;

    // True when the generation is no longer current or the capture was asked
    // to end.
    bool IsStale(std::int64_t generation) const;
    // Queues {"state": state, key: value} unless the generation is stale or
    // the capture already ended with "final" or "error".
    void PushEvent(
        std::int64_t generation, std::string_view state, std::string_view key, std::string value);
    // Opens a new capture and returns its generation.
    std::int64_t BeginCapture();
    // Ends the current capture without a result.
    void CancelCapture();
    // Asks the current capture to end with its "final" event.
    void RequestFinish();
    // All queued events, oldest first; the queue is left empty.
    channel::List TakeEvents();

private:
    mutable std::mutex m_mutex;
    std::int64_t m_captureGeneration = 0;
    bool m_stopRequested = false;
    bool m_finalQueued = false;
    std::deque<channel::Map> m_eventQueue;
};

// One result of the recogniser: a recognised phrase or the current guess.
struct DictationEvent
{
    enum class Kind { Recognition, Hypothesis };
    Kind kind;
    std::string text;
};

// A failure that the application is told about by its code: "language",
// "permission" or "unavailable".
class DictationFailure : public std::runtime_error
{
public:
    explicit DictationFailure(std::string code)
        : std::runtime_error(code)
        , m_code(std::move(code))
    {
    }
    const std::string &code() const { return m_code; }

private:
    std::string m_code;
};

// The speech recogniser as one capture uses it. Created on the main thread
// without touching the recogniser; every member function, and the destructor,
// then run on the capture's worker thread. Every step may throw
// DictationFailure; any other exception counts as "unavailable".
class DictationEngine
{
public:
    virtual ~DictationEngine() = default;
    // Creates the recogniser, checks its language and loads dictation.
    virtual void Prepare() = 0;
    // Opens the audio input and starts listening.
    virtual void StartListening() = 0;
    virtual void WaitForEvents(std::chrono::milliseconds limit) = 0;
    // False when no event is pending. An event whose text cannot be read
    // leaves `event` empty and is skipped.
    virtual bool NextEvent(std::optional<DictationEvent> &event) = 0;
    // Discards audio not yet processed and releases the recogniser.
    virtual void StopListening() = 0;
};

// Committed text, one space when both parts are non-empty, then the hypothesis.
std::string ComposeDictation(const std::string &committed, const std::string &hypothesis);

// Everything one capture does after its worker thread has started: the
// events "listening", "partial" and "final", or one "error".
void RunDictation(VoiceCaptureState &state, std::int64_t generation, DictationEngine &engine);

class VoiceCapture
{
public:
    using State = VoiceCaptureState;
    // Makes the recogniser of one capture; called on the main thread.
    using EngineFactory = std::function<std::unique_ptr<DictationEngine>()>;

    static constexpr const char *kChannelName = "qy.player/voice_capture";

    VoiceCapture(channel::ChannelMessenger &messenger, EngineFactory engineFactory);
    ~VoiceCapture();
    VoiceCapture(const VoiceCapture &) = delete;
    VoiceCapture &operator=(const VoiceCapture &) = delete;

    channel::MethodReply HandleCall(const channel::MethodCall &call);

private:
    void CancelCapture();
    void StartWorker(std::int64_t generation);

    std::shared_ptr<State> m_state;
    EngineFactory m_engineFactory;
    channel::MethodChannel m_channel;
};

} // namespace vexa::host
