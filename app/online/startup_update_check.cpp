/*
 * Runs the update check at most once per object, waits for it within a limit and hands a found
 * release to the offer. An exception from either callback becomes Unavailable, so the caller
 * learns of it from the outcome alone.
 */
#include "online/startup_update_check.h"

#include "online/wait_limit.h"

namespace vexa {

StartupUpdateCheck::StartupUpdateCheck(std::chrono::milliseconds limit)
    : m_limit(limit)
{
}

QCoro::Task<StartupUpdateOutcome> StartupUpdateCheck::run(Check check, Offer offer)
{
    if (m_checked)
        co_return StartupUpdateOutcome::AlreadyChecked;
    // Set before anything can fail, so that no later call checks again.
    m_checked = true;
    const std::chrono::milliseconds limit = m_limit;
    // Two levels of empty: the outer one means that the time ran out, the inner one that the check
    // found no newer release.
    std::optional<std::optional<UpdateRelease>> answer;
    try {
        QCoro::Task<std::optional<UpdateRelease>> checking = check();
        answer = co_await withinLimit(std::move(checking), limit);
    } catch (...) {
        co_return StartupUpdateOutcome::Unavailable;
    }
    if (!answer)
        co_return StartupUpdateOutcome::Unavailable;
    if (!*answer)
        co_return StartupUpdateOutcome::Current;
    try {
        // The limit covers the check alone; the offer may take as long as it needs.
        QCoro::Task<> offering = offer(std::move(**answer));
        co_await std::move(offering);
    } catch (...) {
        co_return StartupUpdateOutcome::Unavailable;
    }
    co_return StartupUpdateOutcome::Offered;
}

} // namespace vexa
