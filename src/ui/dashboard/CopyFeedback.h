#pragma once

#include <chrono>
#include <functional>

namespace quorvel {

/// The check mark a copy button shows after a click: `copied` turns true at each click and back
/// to false 1.5 s after that click. Every click schedules its own reset and nothing cancels an
/// earlier one, so after quick clicks the mark goes away 1.5 s after the first of them.
///
/// The owner gives the scheduler (a clock's callAfter); a reset that comes due after the owner is
/// gone must be dropped by that scheduler.
class CopyFeedback {
public:
    using Schedule = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
    static constexpr std::chrono::milliseconds resetDelay{1500};

    explicit CopyFeedback(Schedule schedule, std::function<void(bool)> onChange = {})
        : m_schedule(std::move(schedule))
        , m_onChange(std::move(onChange)) {}

    bool copied() const { return m_copied; }
    /// A click on the copy button (after the text went to the clipboard).
    void clicked();

private:
    void set(bool copied);

    Schedule m_schedule;
    std::function<void(bool)> m_onChange;
    bool m_copied = false;
};

} // namespace quorvel
