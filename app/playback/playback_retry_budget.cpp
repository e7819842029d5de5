/*
 * Counts automatic recoveries against kLimit; a refusal latches the stopped state, which only
 * resetByUser clears.
 */
#include "playback/playback_retry_budget.h"

namespace vexa {

bool PlaybackRetryBudget::takeRetry()
{
    if (!m_stopped && m_retries < kLimit) {
        ++m_retries;
        return true;
    }
    m_stopped = true;
    return false;
}

void PlaybackRetryBudget::resetByUser()
{
    m_retries = 0;
    m_stopped = false;
}

} // namespace vexa
