#pragma once

#include "base/Clock.h"
#include "system/HotkeyAction.h"
#include "system/HotkeyBindingStore.h"
#include "system/HotkeyEventType.h"

#include <QList>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

/// The shortcut listener's state machine: fed key-down, key-up and modifier-change events, it
/// decides which (action, down/up) pairs to deliver and whether a key press reaches the focused
/// application. It knows no window system, so tests drive it directly on a virtual clock.
///
/// State: at most one action is pressed (its down delivered, its up not yet) and at most one
/// modifier-only action is pending (its modifiers held, its 150 ms hold not yet over); never
/// both. A modifier-only shortcut whose modifiers stay held alone for 150 ms is promoted to a
/// press; released sooner, it delivers down and up together.
///
/// Chords: a key typed while a modifier-only shortcut is pending or held starts the shortcut
/// that key makes with the held modifiers, if any; any other key belongs to the front
/// application (Alt+Tab, Alt+Left, Alt+F4, a menu mnemonic). During the hold the pending action
/// is dropped with nothing delivered; after it, the held action gets (cancel, down) and no up,
/// followed in the same unit by the other shortcut's down when the key is one. Modifiers held
/// with any key arm no modifier-only hold until all of them have been released.
///
/// Thread: one owner thread calls every method, and `clock` runs its calls on that same thread
/// (the listener thread in the application, the test's thread on a virtual clock).
/// `deliver` gets the pairs of one event together, in order; the owner hands them on as one unit.
class HotkeyMatcher {
public:
    enum class Disposition { pass, swallow };
    using Event = std::pair<HotkeyAction, HotkeyEventType>;
    using Deliver = std::function<void(std::vector<Event>)>;
    using Promoted = std::function<void(HotkeyAction)>;
    using ActiveBindings = std::map<HotkeyAction, QList<HotkeyConfiguration>>;

    static constexpr std::chrono::milliseconds modifierHoldDelay{150};

    /// `clock` must outlive the matcher. `promoted` runs right after a modifier-only action was
    /// promoted by its hold timer (the owner masks the modifier release from the front application).
    HotkeyMatcher(Clock* clock, Deliver deliver, Promoted promoted = {});
    ~HotkeyMatcher();
    HotkeyMatcher(const HotkeyMatcher&) = delete;
    HotkeyMatcher& operator=(const HotkeyMatcher&) = delete;

    /// The configurations of the enabled bindings of `store`, keyed by action.
    static ActiveBindings activeBindingsOf(const HotkeyBindingStore& store);

    /// Replaces the active bindings and forgets any pending action. A pressed action first gets
    /// its up delivered, so a held dictation never misses its release.
    void setActiveBindings(ActiveBindings active);
    /// Forgets bindings, the pressed and the pending action without delivering anything.
    void clear();

    /// A key press (auto-repeats included) with the modifier flags held at that moment.
    Disposition keyDown(std::int64_t keyCode, std::uint64_t flags);
    /// A key release; modifiers are not looked at.
    Disposition keyUp(std::int64_t keyCode);
    /// A modifier key went down or up; `flags` are the modifiers held afterwards. The event itself
    /// always reaches the application.
    void flagsChanged(std::uint64_t flags);

    /// The first action (in action order) with a configuration of this key code whose required
    /// modifiers equal `modifiers` exactly; -1 finds modifier-only configurations.
    std::optional<HotkeyAction> matchAction(std::int64_t keyCode, std::uint64_t modifiers) const;

    const ActiveBindings& activeBindings() const { return m_active; }
    std::optional<HotkeyAction> pressedAction() const { return m_pressed; }
    std::optional<HotkeyAction> pendingModifierAction() const { return m_pending; }

private:
    const HotkeyConfiguration* firstModifierOnlyConfig(HotkeyAction action) const;
    bool hasKeyCode(HotkeyAction action, std::int64_t keyCode) const;
    void schedulePendingModifier();
    void cancelPendingTimer();
    void promotePending();
    void setPressed(HotkeyAction action, bool byHold);
    void clearPressed();
    void deliver(std::vector<Event> events);

    Clock* m_clock;
    Deliver m_deliver;
    Promoted m_promoted;
    ActiveBindings m_active;
    std::optional<HotkeyAction> m_pressed;
    std::optional<HotkeyAction> m_pending;
    // The pressed action was promoted from a modifier-only hold (not started by a key).
    bool m_pressedByHold = false;
    // Modifiers held with a key since they were last all up: while any of them is held, no
    // modifier-only hold is armed.
    std::uint64_t m_chordModifiers = 0;
    std::optional<Clock::CallId> m_pendingTimer;
};

} // namespace quorvel
