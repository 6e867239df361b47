#include "system/HotkeyMatcher.h"

namespace quorvel {

namespace {
constexpr std::uint64_t mask = HotkeyConfiguration::modifierMask;

// Push-to-talk and command mode record from their down to their up; the other actions act on
// their down alone.
bool recordsWhileHeld(HotkeyAction action) {
    return action == HotkeyAction::pushToTalk || action == HotkeyAction::commandMode;
}

HotkeyMatcher::Disposition swallowUnlessCancel(HotkeyAction action) {
    // Escape keeps working in the front application while it cancels a dictation.
    return action == HotkeyAction::cancel ? HotkeyMatcher::Disposition::pass
                                          : HotkeyMatcher::Disposition::swallow;
}
} // namespace

HotkeyMatcher::HotkeyMatcher(Clock* clock, Deliver deliver, Promoted promoted)
    : m_clock(clock)
    , m_deliver(std::move(deliver))
    , m_promoted(std::move(promoted)) {}

HotkeyMatcher::~HotkeyMatcher() {
    cancelPendingTimer();
}

HotkeyMatcher::ActiveBindings HotkeyMatcher::activeBindingsOf(const HotkeyBindingStore& store) {
    ActiveBindings active;
    for (const auto& [action, binding] : store.bindings) {
        if (binding.isEnabled)
            active[action] = binding.configs;
    }
    return active;
}

void HotkeyMatcher::setActiveBindings(ActiveBindings active) {
    const std::optional<HotkeyAction> held = m_pressed;
    clearPressed();
    m_pending.reset();
    cancelPendingTimer();
    m_active = std::move(active);
    if (held)
        deliver({{*held, HotkeyEventType::up}});
}

void HotkeyMatcher::clear() {
    clearPressed();
    m_chordModifiers = 0;
    m_pending.reset();
    cancelPendingTimer();
    m_active.clear();
}

HotkeyMatcher::Disposition HotkeyMatcher::keyDown(std::int64_t keyCode, std::uint64_t flags) {
    const std::uint64_t held = flags & mask;
    m_chordModifiers |= held;
    if (m_pending) {
        m_pending.reset();
        cancelPendingTimer();
        if (const auto matched = matchAction(keyCode, held)) {
            setPressed(*matched, false);
            deliver({{*matched, HotkeyEventType::down}});
            return swallowUnlessCancel(*matched);
        }
        // Any other key makes the held modifiers a chord for the front application (Alt+Tab,
        // Alt+F4, a menu mnemonic): the hold is dropped before anything was delivered.
        return Disposition::pass;
    }
    if (m_pressed) {
        const HotkeyAction pressed = *m_pressed;
        // Repeats of the held shortcut's key are swallowed.
        if (hasKeyCode(pressed, keyCode))
            return Disposition::swallow;
        // A key shortcut held: no second shortcut starts meanwhile.
        if (!m_pressedByHold)
            return Disposition::pass;
        clearPressed();
        // Escape still cancels whatever runs, as it does without a held shortcut.
        if (hasKeyCode(HotkeyAction::cancel, keyCode)) {
            deliver({{HotkeyAction::cancel, HotkeyEventType::down}});
            return Disposition::pass;
        }
        // A key typed while a modifier-only shortcut is held was meant as a chord: the press is
        // abandoned (no up follows), and a key that is itself a shortcut with these modifiers
        // then starts its own action.
        std::vector<Event> events{{pressed, HotkeyEventType::abandoned}};
        const auto matched = matchAction(keyCode, held);
        if (matched) {
            setPressed(*matched, false);
            events.push_back({*matched, HotkeyEventType::down});
        }
        deliver(std::move(events));
        return matched ? swallowUnlessCancel(*matched) : Disposition::pass;
    }
    if (const auto matched = matchAction(keyCode, held)) {
        setPressed(*matched, false);
        deliver({{*matched, HotkeyEventType::down}});
        return swallowUnlessCancel(*matched);
    }
    return Disposition::pass;
}

HotkeyMatcher::Disposition HotkeyMatcher::keyUp(std::int64_t keyCode) {
    if (!m_pressed || !hasKeyCode(*m_pressed, keyCode))
        return Disposition::pass;
    const HotkeyAction released = *m_pressed;
    clearPressed();
    deliver({{released, HotkeyEventType::up}});
    return swallowUnlessCancel(released);
}

void HotkeyMatcher::flagsChanged(std::uint64_t flags) {
    const std::uint64_t held = flags & mask;
    if (held == 0)
        m_chordModifiers = 0;
    if (m_pending) {
        const HotkeyAction pending = *m_pending;
        const HotkeyConfiguration* config = firstModifierOnlyConfig(pending);
        const std::uint64_t required = config ? config->requiredModifiers() : 0;
        const bool requiredHeld = config && required != 0 && (held & required) == required;
        if (requiredHeld && held == required)
            return;
        m_pending.reset();
        cancelPendingTimer();
        if (!requiredHeld) {
            // Released before the hold was over: a tap. Push-to-talk and command mode record
            // while held, so a tap of theirs was not meant for us (a lone Alt opens a menu);
            // actions that act on their down alone keep it.
            if (!recordsWhileHeld(pending))
                deliver({{pending, HotkeyEventType::down}, {pending, HotkeyEventType::up}});
            return;
        }
        // A modifier added: the combination of another modifier-only shortcut arms that one,
        // any other is a chord of the front application's (Alt+Shift switches the layout).
        if (const auto other = matchAction(HotkeyConfiguration::modifierOnlyKeyCode, held)) {
            m_pending = other;
            schedulePendingModifier();
            return;
        }
        m_chordModifiers |= held;
        return;
    }
    if (m_pressed) {
        const HotkeyAction pressed = *m_pressed;
        if (m_pressedByHold) {
            const HotkeyConfiguration* config = firstModifierOnlyConfig(pressed);
            const std::uint64_t required = config ? config->requiredModifiers() : 0;
            const bool requiredHeld = config && required != 0 && (held & required) == required;
            if (requiredHeld && held == required)
                return;
            if (requiredHeld) {
                if (const std::optional<Event> abandoned = makeChord(held))
                    deliver({*abandoned});
                return;
            }
            clearPressed();
            deliver({{pressed, HotkeyEventType::up}});
            return;
        }
        const auto configs = m_active.find(pressed);
        if (configs != m_active.end()) {
            for (const HotkeyConfiguration& config : configs->second) {
                const std::uint64_t required = config.requiredModifiers();
                if ((held & required) == required)
                    return;
            }
        }
        clearPressed();
        deliver({{pressed, HotkeyEventType::up}});
        return;
    }
    // Once modifiers were held with a key, a click or another modifier, they stay that
    // combination's until every modifier is up: walking windows with Alt+Tab and Alt+Shift+Tab,
    // letting go of Control + Alt + Space Control first, or Shift let go after Alt+Shift, arms
    // no hold on the way.
    if (m_chordModifiers != 0)
        return;
    if (const auto matched = matchAction(HotkeyConfiguration::modifierOnlyKeyCode, held)) {
        m_pending = matched;
        schedulePendingModifier();
    }
}

void HotkeyMatcher::pointerPressed(std::uint64_t flags) {
    const std::uint64_t held = flags & mask;
    if (held == 0)
        return;
    // Alt+drag moves a window, Ctrl+click adds to a selection: the held modifiers were the
    // pointer's, as they would be a key's.
    if (const std::optional<Event> abandoned = makeChord(held))
        deliver({*abandoned});
}

std::optional<HotkeyMatcher::Event> HotkeyMatcher::makeChord(std::uint64_t held) {
    m_chordModifiers |= held;
    if (m_pending) {
        m_pending.reset();
        cancelPendingTimer();
        return std::nullopt;
    }
    if (!m_pressed || !m_pressedByHold)
        return std::nullopt;
    const HotkeyAction pressed = *m_pressed;
    clearPressed();
    return Event{pressed, HotkeyEventType::abandoned};
}

std::optional<HotkeyAction> HotkeyMatcher::matchAction(std::int64_t keyCode, std::uint64_t modifiers) const {
    for (const auto& [action, configs] : m_active) {
        for (const HotkeyConfiguration& config : configs) {
            if (config.keyCode == keyCode && config.requiredModifiers() == modifiers)
                return action;
        }
    }
    return std::nullopt;
}

const HotkeyConfiguration* HotkeyMatcher::firstModifierOnlyConfig(HotkeyAction action) const {
    const auto it = m_active.find(action);
    if (it == m_active.end())
        return nullptr;
    for (const HotkeyConfiguration& config : it->second) {
        if (config.isModifierOnly())
            return &config;
    }
    return nullptr;
}

bool HotkeyMatcher::hasKeyCode(HotkeyAction action, std::int64_t keyCode) const {
    const auto it = m_active.find(action);
    if (it == m_active.end())
        return false;
    for (const HotkeyConfiguration& config : it->second) {
        if (config.keyCode == keyCode)
            return true;
    }
    return false;
}

void HotkeyMatcher::schedulePendingModifier() {
    cancelPendingTimer();
    m_pendingTimer = m_clock->callAfter(modifierHoldDelay, [this] {
        m_pendingTimer.reset();
        promotePending();
    });
}

void HotkeyMatcher::cancelPendingTimer() {
    if (m_pendingTimer)
        m_clock->cancelCall(*m_pendingTimer);
    m_pendingTimer.reset();
}

void HotkeyMatcher::promotePending() {
    if (!m_pending)
        return;
    const HotkeyAction promoted = *m_pending;
    m_pending.reset();
    setPressed(promoted, true);
    deliver({{promoted, HotkeyEventType::down}});
    if (m_promoted)
        m_promoted(promoted);
}

void HotkeyMatcher::setPressed(HotkeyAction action, bool byHold) {
    m_pressed = action;
    m_pressedByHold = byHold;
}

void HotkeyMatcher::clearPressed() {
    m_pressed.reset();
    m_pressedByHold = false;
}

void HotkeyMatcher::deliver(std::vector<Event> events) {
    if (m_deliver)
        m_deliver(std::move(events));
}

} // namespace quorvel
