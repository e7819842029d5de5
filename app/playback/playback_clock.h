#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace vexa {

// A timer of the playback controllers. Callbacks run on the interface
// thread; a stopped or destroyed timer never calls back.
class PlaybackTimer
{
public:
    virtual ~PlaybackTimer() = default;
    virtual void start(std::chrono::milliseconds interval, bool repeat) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    std::function<void()> onTimeout;
};

// Time as the playback controllers see it: monotonic milliseconds and the
// timers that run on them. Tests hand in a clock they advance by hand, so
// that no rule depends on the speed of the machine.
class PlaybackClock
{
public:
    virtual ~PlaybackClock() = default;
    virtual qint64 nowMs() const = 0;
    virtual std::unique_ptr<PlaybackTimer> createTimer() = 0;

    // The steady clock and QTimer; lives for the whole run.
    static PlaybackClock &system();
};

} // namespace vexa
