#pragma once

// Measures the longest stretch of the interface thread's own processor time
// between two turns of its event loop. Unlike a wall-clock probe it does not
// count the time the thread waited for a processor, so a busy build machine
// does not fail it; it catches work that holds the thread.

#include <QTimer>

#include <ctime>

namespace vexa::test {

class ThreadCpuProbe
{
public:
    explicit ThreadCpuProbe(std::chrono::milliseconds interval = std::chrono::milliseconds(2))
    {
        m_last = now();
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double current = now();
            m_longest = std::max(m_longest, current - m_last);
            m_last = current;
        });
        m_timer.start();
    }

    // Milliseconds of the thread's processor time.
    double longestMs() const { return m_longest; }

private:
    static double now()
    {
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        return double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6;
    }

    QTimer m_timer;
    double m_last = 0;
    double m_longest = 0;
};

} // namespace vexa::test
