#pragma once

namespace vexa {

// The automatic recoveries one playback may take: refreshes and live
// reconnects draw on it, only the viewer's own actions reset it.
class PlaybackRetryBudget
{
public:
    static constexpr int kLimit = 5;

    int retries() const { return m_retries; }
    bool stopped() const { return m_stopped; }

    // Takes one retry; the sixth is refused and stops the budget.
    bool takeRetry();
    void stop() { m_stopped = true; }
    void resetByUser();

private:
    int m_retries = 0;
    bool m_stopped = false;
};

} // namespace vexa
