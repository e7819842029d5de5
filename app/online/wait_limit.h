#pragma once

#include "core/detached_task.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

namespace vexa {
namespace wait_limit_detail {

// The outcome of a task that the caller may stop waiting for.
template <typename T> struct Race
{
    std::optional<T> value;
    bool done = false;
    std::coroutine_handle<> waiter;

    void wake()
    {
        if (std::coroutine_handle<> handle = std::exchange(waiter, {}))
            handle.resume();
    }
};

template <typename T> QCoro::Task<> runRace(QCoro::Task<T> task, std::shared_ptr<Race<T>> race)
{
    try {
        race->value.emplace(co_await std::move(task));
    } catch (...) {
        // A failure leaves no value.
    }
    race->done = true;
    QTimer::singleShot(0, [race] { race->wake(); });
}

template <typename T> class RaceAwaiter
{
public:
    RaceAwaiter(std::shared_ptr<Race<T>> race, std::chrono::milliseconds limit)
        : m_race(std::move(race))
        , m_limit(limit)
        , m_timer(std::make_shared<QTimer>())
    {
        m_timer->setSingleShot(true);
    }
    bool await_ready() const noexcept { return m_race->done; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        m_race->waiter = waiter;
        // Resumed from the event loop, never from inside this timer's signal.
        QObject::connect(m_timer.get(), &QTimer::timeout,
            [race = m_race] { QTimer::singleShot(0, [race] { race->wake(); }); });
        m_timer->start(m_limit);
    }
    std::optional<T> await_resume()
    {
        m_timer->stop();
        return m_race->value;
    }

private:
    std::shared_ptr<Race<T>> m_race;
    std::chrono::milliseconds m_limit;
    std::shared_ptr<QTimer> m_timer;
};

} // namespace wait_limit_detail

// Waits for a task at most `limit`: its value when it succeeded in time,
// else none. A task that is late or fails is not cancelled; it runs on and
// its outcome is dropped.
template <typename T>
QCoro::Task<std::optional<T>> withinLimit(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<wait_limit_detail::Race<T>>();
    runDetached(wait_limit_detail::runRace(std::move(task), race));
    wait_limit_detail::RaceAwaiter<T> awaiter(race, limit);
    co_return co_await awaiter;
}

} // namespace vexa
