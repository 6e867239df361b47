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

/// The shortcut listener's state machine: fed key-down, key-up, modifier-change and pointer
/// events, it decides which (action, event) pairs to deliver and whether a key press reaches the
/// focused application. It knows no window system, so tests drive it directly on a virtual clock.
///
/// State: at most one action is pressed (its down delivered, its up not yet) and at most one
/// modifier-only action is pending (its modifiers held, its 150 ms hold not yet over); never
/// both. A modifier-only shortcut whose modifiers stay held alone for 150 ms is promoted to a
/// press. Released sooner, it was a tap: push-to-talk and command mode, which record while held,
/// deliver nothing (a lone Alt tap opens menus all day); the other actions, which act on their
/// down alone, get down and up together.
///
/// Chords: a key typed, a pointer button pressed, a wheel turned or a modifier added while a
/// modifier-only shortcut is pending or held makes the held modifiers a chord for the front
/// application (Alt+Tab, Alt+Shift, Alt+drag, a menu mnemonic), never a dictation. A key that
/// makes another shortcut with the held modifiers starts that shortcut instead (and a modifier
/// added that makes another modifier-only shortcut arms that one). During the hold the pending
/// action is dropped with nothing delivered; after it, the held action gets `abandoned` and no
/// up, followed in the same unit by the other shortcut's down; Escape, the cancel shortcut, keeps
/// delivering cancel. After a chord no modifier-only hold is armed until every modifier has been
/// released.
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
    /// A pointer button went down or a wheel or touchpad scrolled, with these modifiers held.
    /// Pointer events always reach the application.
    void pointerPressed(std::uint64_t flags);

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
    /// The held modifiers were used with something else: a pending hold is dropped, a promoted
    /// one abandoned (returned, for the caller to deliver), and nothing re-arms until all are up.
    std::optional<Event> makeChord(std::uint64_t held);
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
    // Modifiers held in a chord since they were last all up: until no modifier at all is held,
    // no modifier-only hold is armed.
    std::uint64_t m_chordModifiers = 0;
    std::optional<Clock::CallId> m_pendingTimer;
};

} // namespace quorvel
