#pragma once

#include "online/update_service.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace vexa {

enum class StartupUpdateOutcome { AlreadyChecked, Current, Offered, Unavailable };

// Asks the update channel once per run, shortly after the home has appeared,
// and offers a newer release. Never disturbs the home: the check has its own
// time limit and every failure is silent. One object for the home's life.
class StartupUpdateCheck
{
public:
    using Check = std::function<QCoro::Task<std::optional<UpdateRelease>>()>;
    using Offer = std::function<QCoro::Task<>(UpdateRelease)>;

    explicit StartupUpdateCheck(std::chrono::milliseconds limit = std::chrono::seconds(15));

    // A second call answers AlreadyChecked at once. A check that outlives the
    // limit is not cancelled; its late answer is dropped. Offered comes once
    // the offer (the update screen) has completed.
    QCoro::Task<StartupUpdateOutcome> run(Check check, Offer offer);

private:
    std::chrono::milliseconds m_limit;
    bool m_checked = false;
};

} // namespace vexa
