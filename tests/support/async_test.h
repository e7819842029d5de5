#pragma once

// Runs coroutines from synchronous QtTest slots under a hard time limit.

#include "core/app_error.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace vexa::test {

class AsyncTimeout : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *error,
    bool *done, QEventLoop *loop)
{
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

inline QCoro::Task<> captureVoid(
    QCoro::Task<> task, std::exception_ptr *error, bool *done, QEventLoop *loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

inline void spin(QEventLoop &loop, const bool &done, std::chrono::milliseconds limit)
{
    if (done)
        return;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    timer.start(limit);
    loop.exec();
    if (!done && timedOut)
        throw AsyncTimeout(
            "the awaited task did not finish within " + std::to_string(limit.count()) + " ms");
}

} // namespace detail

// Runs the event loop until the task ends and returns its value or rethrows
// its exception. Throws AsyncTimeout when the limit passes first; the task is
// then left suspended, so tests must not touch its objects afterwards.
template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::capture(std::move(task), &result, &error, &done, &loop);
    detail::spin(loop, done, limit);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::captureVoid(std::move(task), &error, &done, &loop);
    detail::spin(loop, done, limit);
    if (error)
        std::rethrow_exception(error);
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
