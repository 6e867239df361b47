#pragma once

#include "base/ResumeOnce.h"

#include <QCoro/QCoroTask>

#include <deque>

namespace quorvel::test {

/// The yes-or-no answers of a fake service that the test may hold back, as a slow sound server
/// holds a microphone check: while `holding` is set, each question waits in `held` until the test
/// settles it.
///
///     QCoro::Task<bool> inputDeviceAvailable() override { return checks.answer(microphone); }
///     checks.holding = true; ...; checks.held.front().resolve(false);
///
/// Main thread. The object must outlive the questions it holds.
class HeldAnswers {
public:
    bool holding = false;
    std::deque<ResumeOnce<bool>> held;

    /// `now` at once, or, while holding, whatever the test settles the question with.
    QCoro::Task<bool> answer(bool now) {
        if (!holding)
            co_return now;
        ResumeOnce<bool> question;
        held.push_back(question);
        const bool settled = co_await question;
        co_return settled;
    }
};

} // namespace quorvel::test
