#pragma once

#include <chrono>

namespace quorvel {

/// Holds the user's keys and clicks back for a moment, so that keys this process synthesizes
/// reach the application in front with nothing of the user's in between, and hands them on
/// afterwards, in order, each once.
///
///     if (hold.hold()) {
///         ... type our keys ...
///         hold.release();     // the user's keys and clicks of the meantime arrive now
///     }
///
/// Keys synthesized by this process are never held. While held, the pointer does not move on
/// screen; its motion is handed on with the clicks, each landing where the user made it. A
/// hold ends by itself after `maximumHold`, whatever the caller does, so the user's input is
/// never kept away for long. Main thread.
class UserInputHold {
public:
    static constexpr int maximumHoldMs = 5000;

    virtual ~UserInputHold() = default;

    /// Starts holding the user's input back. False when that cannot be done (a hold stands
    /// already, a key or mouse button is down, whose release would be lost, another program holds
    /// the keyboard or the pointer, no X11 display): nothing is held then.
    virtual bool hold() = 0;
    /// Whether the hold still stands (it ends by itself after `maximumHoldMs`).
    virtual bool isHeld() = 0;
    /// How long the hold still stands before it ends by itself; zero when nothing is held. A
    /// caller that makes a selection of its own under the hold ends it (by its paste, or by
    /// collapsing it) with time to spare: the user's keys are handed on when the hold ends.
    virtual std::chrono::milliseconds timeLeft() = 0;
    /// Ends the hold and delivers what it kept. Does nothing when nothing is held.
    virtual void release() = 0;
};

} // namespace quorvel
