/*
 * Wraps a task in a coroutine that turns its exceptions into callbacks or a logged warning.
 */
#include "core/detached_task.h"

#include "core/app_error.h"

#include <QtGlobal>

namespace vexa {
namespace {

// Parameters are taken by value so that they live in the coroutine frame after runDetached() has
// returned.
QCoro::Task<> guard(QCoro::Task<> task, std::function<void(const AppError &)> onError,
    std::function<void()> onUnexpected)
{
    try {
        co_await std::move(task);
    } catch (const AppError &error) {
        // This handler has to precede the std::exception one, which would also match an AppError.
        if (onError)
            onError(error);
    } catch (const std::exception &error) {
        qWarning("unexpected failure in a detached task: %s", error.what());
        if (onUnexpected)
            onUnexpected();
    } catch (...) {
        qWarning("unexpected failure in a detached task");
        if (onUnexpected)
            onUnexpected();
    }
}

} // namespace

void runDetached(QCoro::Task<> task, std::function<void(const AppError &)> onError,
    std::function<void()> onUnexpected)
{
    // The guard coroutine starts eagerly and owns the task until it ends.
    guard(std::move(task), std::move(onError), std::move(onUnexpected));
}

} // namespace vexa
