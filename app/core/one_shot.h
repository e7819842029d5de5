#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vexa {

// A value that arrives once, awaited by any number of coroutines on the same
// thread. Copies share one state: the side that settles it and the sides
// that wait hold the same OneShot. settle() resumes the waiters before it
// returns, in the order they began to wait; a second settle() is ignored.
// Awaiting a settled OneShot does not suspend.
template <typename T> class OneShot
{
    struct State
    {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    OneShot()
        : m_state(std::make_shared<State>())
    {
    }
    // Copies only, no moves: a moved-from handle would have no state.
    OneShot(const OneShot &) = default;
    OneShot &operator=(const OneShot &) = default;

    bool isSettled() const { return m_state->value.has_value(); }

    void settle(T value) const
    {
        if (m_state->value)
            return;
        m_state->value.emplace(std::move(value));
        // Each waiter may start new waits on this one; they see it settled.
        const auto state = m_state;
        for (std::coroutine_handle<> waiter : std::exchange(state->waiters, {}))
            waiter.resume();
    }

    auto operator co_await() const noexcept
    {
        struct Awaiter
        {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->value.has_value(); }
            void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
            T await_resume() const { return *state->value; }
        };
        return Awaiter{ m_state };
    }

private:
    std::shared_ptr<State> m_state;
};

// A moment that comes once, such as the end of a task that others wait for.
template <> class OneShot<void>
{
public:
    bool isSettled() const { return m_value.isSettled(); }
    void settle() const { m_value.settle(true); }
    auto operator co_await() const noexcept
    {
        struct Awaiter
        {
            decltype(std::declval<const OneShot<bool> &>().operator co_await()) inner;
            bool await_ready() const noexcept { return inner.await_ready(); }
            void await_suspend(std::coroutine_handle<> waiter) { inner.await_suspend(waiter); }
            void await_resume() const noexcept { }
        };
        return Awaiter{ m_value.operator co_await() };
    }

private:
    OneShot<bool> m_value;
};

} // namespace vexa
