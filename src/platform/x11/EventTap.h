#pragma once

#include "base/Clock.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace quorvel {

/// Sees every key the user types, whichever application is in front, on a thread of its own,
/// and may keep chosen key combinations from reaching that application.
///
/// Usage (main thread):
///     tap.start(&handler);               // false: see unavailableReason()
///     tap.post([&] { taken = tap.setGrabs(combinations); });
///
/// Keys are reported in the vocabulary of KeyCodeTable: virtual key codes and modifier bits.
/// Modifier keys report `flagsChanged`, every other key `keyDown`/`keyUp`. Which keys are Shift,
/// Control, Alt and Super follows the keyboard map and its current group, so a layout's AltGr
/// (and any other modifier key of the map) changes no modifier bit. Every pointer button press
/// reports `pointerPressed` with the modifiers held; a scroll does too, marked `scroll`, but only
/// while a modifier is held. Keys this process synthesizes are
/// not reported; keys other programs synthesize (a software KVM, an on-screen keyboard) are the
/// user's. A held key is reported once: auto-repeat never reads as a release.
///
/// Only combinations passed to setGrabs() can be swallowed; every other key reaches the front
/// application whatever the handler answers.
class EventTap {
public:
    enum class EventType { keyDown, keyUp, flagsChanged, pointerPressed };

    /// Key code of keys that have no virtual key code: they match no shortcut.
    static constexpr std::int64_t unmappedKeyCode = -2;

    struct KeyEvent {
        EventType type = EventType::keyDown;
        /// Virtual key code of the key that changed (for flagsChanged the modifier key).
        std::int64_t keyCode = unmappedKeyCode;
        /// Modifier bits held after the event (for keyDown/keyUp: while the key went down/up;
        /// for pointerPressed: while the button went down or the wheel turned).
        std::uint64_t flags = 0;
        /// pointerPressed only: the wheel turned (or a touchpad scrolled), no button was clicked.
        bool scroll = false;
    };

    enum class Disposition { pass, swallow };

    /// A key (virtual key code, never -1) with exactly these modifier bits held.
    struct KeyCombination {
        std::int64_t keyCode = 0;
        std::uint64_t modifiers = 0;
        bool operator==(const KeyCombination&) const = default;
    };

    /// Receives the key events. Called on the tap thread only, one event at a time, in the order
    /// the keys were typed; the answer for a grabbed key press is given to the X server at once,
    /// so the handler must not block.
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual Disposition handleKeyEvent(const KeyEvent& event) = 0;
    };

    virtual ~EventTap() = default;

    /// Main thread. Opens the tap's own connection and starts its thread, reporting to `handler`
    /// (not owned; it must outlive the tap's running time). Returns false when global key events
    /// are unavailable, with the reason in unavailableReason(); true at once when already running.
    virtual bool start(Handler* handler) = 0;
    /// Main thread. Releases the grabs, closes the connection and joins the thread. Calls posted
    /// but not yet run are dropped.
    virtual void stop() = 0;
    /// Main thread.
    virtual bool isRunning() const = 0;
    /// Main thread. Why start() failed, in words for the user; empty after a successful start.
    virtual QString unavailableReason() const = 0;

    /// Any thread. Runs `fn` on the tap thread; dropped when the tap is not running.
    virtual void post(std::function<void()> fn) = 0;
    /// A clock whose calls run on the tap thread. Use it from the tap thread only; it lives as
    /// long as the tap object.
    virtual Clock& clock() = 0;
    /// Tap thread. Replaces the grabbed combinations. Returns those another application already
    /// holds: they are not grabbed (their presses still reach the handler but cannot be
    /// swallowed) and stay with their owner.
    virtual std::vector<KeyCombination> setGrabs(const std::vector<KeyCombination>& combinations) = 0;
    /// Tap thread while the tap runs; before it runs, any one thread (the probe then uses a
    /// connection of its own). Which of `combinations` another application holds now;
    /// combinations this tap grabs count as free. Grabs nothing and leaves the current grabs as
    /// they are. A tap that cannot tell answers that none is taken.
    virtual std::vector<KeyCombination> takenAmong(const std::vector<KeyCombination>& combinations) {
        return {};
    }
    /// Tap thread. Waits until the display server has sent every event of input it handled
    /// before this call, and hands them to the handler.
    virtual void syncEvents() {}
    /// Tap thread. Types one key that means nothing (it has no symbol), so that the front
    /// application does not take the later release of a held modifier for a lone tap of it.
    virtual void sendMaskingKey() = 0;
};

} // namespace quorvel
