#pragma once

// Runs coroutines from synchronous QtTest slots under a hard time limit.

#include "core/app_error.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace vexa::test {

class AsyncTimeout : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

// What a waiting task reports back. It lives on the heap and is shared with
// the coroutine, so a task that ends after a time-out writes into live
// memory instead of the finished test's stack.
template <typename T> struct AwaitState
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
};

template <> struct AwaitState<void>
{
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
};

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->result.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}

template <typename T> void spin(AwaitState<T> &state, std::chrono::milliseconds limit)
{
    if (state.done)
        return;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &state.loop, &QEventLoop::quit);
    timer.start(limit);
    state.loop.exec();
    if (!state.done)
        throw AsyncTimeout(
            "the awaited task did not finish within " + std::to_string(limit.count()) + " ms");
}

template <typename T> T runAwait(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto state = std::make_shared<AwaitState<T>>();
    capture(std::move(task), state);
    spin(*state, limit);
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->result);
}

} // namespace detail

// Runs the event loop until the task ends and returns its value or rethrows
// its exception. Throws AsyncTimeout when the limit passes first; the task is
// then left suspended and may still end later, so tests must not touch its
// objects afterwards.
template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    return detail::runAwait(std::move(task), limit);
}

inline void await(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    detail::runAwait(std::move(task), limit);
}

// The message of the AppError that the task ends with; empty on success.
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const AppError &error) {
        return error.message();
    }
    return QString();
}

// Measures how long the interface event loop went without running a timer.
// Heavy work that stays off the interface thread keeps the longest gap small.
class EventLoopProbe
{
public:
    explicit EventLoopProbe(std::chrono::milliseconds interval = std::chrono::milliseconds(2))
    {
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 gap = m_clock.restart();
            if (gap > m_longestGapMs)
                m_longestGapMs = gap;
            ++m_ticks;
        });
        m_clock.start();
        m_timer.start();
    }

    int ticks() const { return m_ticks; }
    qint64 longestGapMs() const { return m_longestGapMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_ticks = 0;
    qint64 m_longestGapMs = 0;
};

} // namespace vexa::test
