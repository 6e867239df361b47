#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quorvel {

/// A value that is settled once and awaited by any number of coroutines.
///
/// The first `resolve` or `fail` wins; later ones return false and change nothing, so a callback
/// that may fire twice (a platform completion, a time-out and a result) resumes its waiter
/// exactly once. Waiters are resumed inside the settling call. Copies share one state.
/// Main thread only: settle from another thread by posting to the main thread first.
template <typename T>
class ResumeOnce {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        bool settled() const { return value.has_value() || error != nullptr; }
    };

public:
    ResumeOnce() : m_state(std::make_shared<State>()) {}

    bool isSettled() const { return m_state->settled(); }

    bool resolve(T value) {
        if (m_state->settled())
            return false;
        m_state->value.emplace(std::move(value));
        wake();
        return true;
    }

    bool fail(std::exception_ptr error) {
        if (m_state->settled())
            return false;
        m_state->error = error ? error : std::make_exception_ptr(std::runtime_error("failed"));
        wake();
        return true;
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->settled(); }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume() const {
            if (state->error)
                std::rethrow_exception(state->error);
            return *state->value;
        }
    };

    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    void wake() {
        auto keepAlive = m_state;
        auto waiters = std::exchange(keepAlive->waiters, {});
        for (auto handle : waiters)
            handle.resume();
    }

    std::shared_ptr<State> m_state;
};

} // namespace quorvel
