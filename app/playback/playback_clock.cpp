/*
 * Backs the playback clock and timer interfaces with Qt: a steady elapsed timer supplies the
 * milliseconds, and each timer made here forwards its timeouts to the onTimeout held at that
 * moment.
 */
#include "playback/playback_clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace vexa {
namespace {

class SystemTimer final : public PlaybackTimer
{
public:
    SystemTimer()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Read anew at each timeout, so the callback may be set after creation; calling an
            // empty std::function would throw.
            if (onTimeout)
                onTimeout();
        });
    }
    void start(std::chrono::milliseconds interval, bool repeat) override
    {
        m_timer.setSingleShot(!repeat);
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class SystemClock final : public PlaybackClock
{
public:
    SystemClock() { m_elapsed.start(); }
    qint64 nowMs() const override { return m_elapsed.elapsed(); }
    std::unique_ptr<PlaybackTimer> createTimer() override
    {
        return std::make_unique<SystemTimer>();
    }

private:
    QElapsedTimer m_elapsed;
};

} // namespace

PlaybackClock &PlaybackClock::system()
{
    // Built on the first call, so nowMs counts from then.
    static SystemClock clock;
    return clock;
}

} // namespace vexa
