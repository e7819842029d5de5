#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>

namespace vexa {

namespace detail {

template <typename T> struct OffThreadOutcome
{
    std::optional<T> value;
    std::exception_ptr error;
};

template <> struct OffThreadOutcome<void>
{
    std::exception_ptr error;
};

template <typename T> QCoro::Task<T> outcomeOf(QFuture<OffThreadOutcome<T>> future)
{
    // Awaited as a plain end and then taken: reading the result would copy
    // it, and a large one would be copied and freed on this thread.
    QFuture<void> finished(future);
    co_await finished;
    OffThreadOutcome<T> outcome = future.takeResult();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*outcome.value);
}

} // namespace detail

// Runs work on Qt's shared thread pool and resumes the awaiting coroutine on
// its own thread with the result, or with the very exception the work threw.
// The work owns everything it reads: it must not refer to the caller's frame
// or to objects of the interface thread.
template <typename Work> auto runOffThread(Work work) -> QCoro::Task<std::invoke_result_t<Work &>>
{
    using Result = std::invoke_result_t<Work &>;
    QFuture<detail::OffThreadOutcome<Result>> future
        = QtConcurrent::run([work = std::move(work)]() mutable {
              detail::OffThreadOutcome<Result> outcome;
              try {
                  if constexpr (std::is_void_v<Result>)
                      work();
                  else
                      outcome.value.emplace(work());
              } catch (...) {
                  outcome.error = std::current_exception();
              }
              return outcome;
          });
    return detail::outcomeOf<Result>(std::move(future));
}

} // namespace vexa
