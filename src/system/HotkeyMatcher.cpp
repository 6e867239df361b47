#include "system/HotkeyMatcher.h"

namespace quorvel {

namespace {
constexpr std::uint64_t mask = HotkeyConfiguration::modifierMask;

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
        // A key typed while a modifier-only shortcut is held was meant as a chord, not as a
        // dictation: the dictation is cancelled (no up follows), and a key that is itself a
        // shortcut with these modifiers then starts its own action, after the cancel.
        clearPressed();
        std::vector<Event> events{{HotkeyAction::cancel, HotkeyEventType::down}};
        const auto matched = matchAction(keyCode, held);
        if (!matched) {
            deliver(std::move(events));
            return Disposition::pass;
        }
        setPressed(*matched, false);
        if (*matched != HotkeyAction::cancel)
            events.push_back({*matched, HotkeyEventType::down});
        deliver(std::move(events));
        return swallowUnlessCancel(*matched);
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
    if ((held & m_chordModifiers) == 0)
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
        // Further modifiers turn the hold into some other combination: nothing is delivered. A
        // released modifier before the hold is over was a short tap.
        if (!requiredHeld)
            deliver({{pending, HotkeyEventType::down}, {pending, HotkeyEventType::up}});
        return;
    }
    if (m_pressed) {
        const HotkeyAction pressed = *m_pressed;
        if (const HotkeyConfiguration* config = firstModifierOnlyConfig(pressed)) {
            const std::uint64_t required = config->requiredModifiers();
            const bool requiredHeld = required != 0 && (held & required) == required;
            if (requiredHeld && held == required)
                return;
            clearPressed();
            if (requiredHeld)
                deliver({{HotkeyAction::cancel, HotkeyEventType::down}});
            else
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
    // Modifiers that were held with a key stay that combination's until all of them are up:
    // walking windows with Alt+Tab and Alt+Shift+Tab, or letting go of Control + Alt + Space
    // Control first, arms no hold on the way.
    if (m_chordModifiers != 0)
        return;
    if (const auto matched = matchAction(HotkeyConfiguration::modifierOnlyKeyCode, held)) {
        m_pending = matched;
        schedulePendingModifier();
    }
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
