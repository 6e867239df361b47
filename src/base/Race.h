#pragma once

#include "base/CancelToken.h"
#include "base/Clock.h"
#include "base/ResumeOnce.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <variant>

namespace quorvel {

namespace detail {
template <typename T>
using RaceOutcome = std::variant<std::monostate /* timed out */, T, std::exception_ptr>;

template <typename T>
QCoro::Task<> runRaceWork(std::function<QCoro::Task<T>(CancelToken)> work, CancelToken token,
                          ResumeOnce<RaceOutcome<T>> first, ResumeOnce<bool> finished) {
    try {
        T value = co_await work(token);
        first.resolve(RaceOutcome<T>(std::in_place_index<1>, std::move(value)));
    } catch (...) {
        first.resolve(RaceOutcome<T>(std::in_place_index<2>, std::current_exception()));
    }
    finished.resolve(true);
}

} // namespace detail

/// Runs `work` against a time-out: the first to finish wins and the other is cancelled.
///
/// Returns the work's value, or nothing when the time-out came first; in that case the work's
/// token is cancelled and the work is awaited before returning, so nothing of it runs on later.
/// The work's exceptions pass through. Cancelling `outer` cancels both; the work then decides
/// what the race returns (usually by throwing `Cancelled`).
template <typename T>
QCoro::Task<std::optional<T>> race(Clock* clock, Clock::Duration timeout, CancelToken outer,
                                   std::function<QCoro::Task<T>(CancelToken)> work) {
    CancelSource workSource = CancelSource::linkedTo(outer);
    ResumeOnce<detail::RaceOutcome<T>> first;
    ResumeOnce<bool> workFinished;

    const Clock::CallId timer = clock->callAfter(
        timeout, [first]() mutable { first.resolve(detail::RaceOutcome<T>(std::in_place_index<0>)); });
    detail::runRaceWork<T>(std::move(work), workSource.token(), first, workFinished);

    auto outcome = co_await first;
    clock->cancelCall(timer);
    if (outcome.index() == 0) {
        workSource.cancel();
        co_await workFinished;
        co_return std::nullopt;
    }
    if (outcome.index() == 2)
        std::rethrow_exception(std::get<2>(outcome));
    co_return std::optional<T>(std::move(std::get<1>(outcome)));
}

} // namespace quorvel
