#pragma once

#include <QCoroTask>

#include <functional>

namespace vexa {

class AppError;

// Runs a task that nobody awaits. Every exception ends here: an AppError
// reaches onError (when given), anything else is reported as an unexpected
// failure through onUnexpected; nothing escapes into the event loop.
void runDetached(QCoro::Task<> task, std::function<void(const AppError &)> onError = {},
    std::function<void()> onUnexpected = {});

} // namespace vexa
