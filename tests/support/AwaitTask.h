#pragma once

#include <QCoro/QCoroTask>
#include <QTest>

#include <exception>
#include <memory>
#include <stdexcept>

namespace quorvel::test {

/// Runs the event loop until `task` ends (at most `timeoutMs`) and passes on what it threw.
/// QCoro 0.8's `waitFor` never returns from a task that throws.
///
///     EXPECT_THROW(awaitTask(recorder.startRecording()), AudioInputError);
inline void awaitTask(QCoro::Task<> task, int timeoutMs = 30000) {
    struct Outcome {
        bool done = false;
        std::exception_ptr error;
    };
    const auto outcome = std::make_shared<Outcome>();
    auto run = [](QCoro::Task<> awaited, std::shared_ptr<Outcome> outcome) -> QCoro::Task<> {
        try {
            co_await std::move(awaited);
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
    };
    QCoro::Task<> runner = run(std::move(task), outcome);
    if (!outcome->done && !QTest::qWaitFor([&] { return outcome->done; }, timeoutMs))
        throw std::runtime_error("the task did not end in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
}

} // namespace quorvel::test
