#include "system/HotkeyManager.h"

#include "base/ComponentLog.h"
#include "system/HotkeyConfiguration.h"

#include <algorithm>
#include <atomic>

namespace quorvel {

namespace {
const ComponentLog& log() {
    static const ComponentLog instance("hotkey", "HotkeyManager: ");
    return instance;
}
} // namespace

class HotkeyManager::TapHandler final : public EventTap::Handler {
public:
    explicit TapHandler(HotkeyMatcher* matcher)
        : m_matcher(matcher) {}

    EventTap::Disposition handleKeyEvent(const EventTap::KeyEvent& event) override {
        HotkeyMatcher::Disposition answer = HotkeyMatcher::Disposition::pass;
        switch (event.type) {
        case EventTap::EventType::keyDown:
            m_deliveredCancel = false;
            answer = m_matcher->keyDown(event.keyCode, event.flags);
            // A key that reaches the application may change its text or move its caret. Escape
            // that cancels a dictation reaches it too, but is the user's word to us, not typing:
            // a stop it lets go on still finds its pieces as it typed them.
            if (answer == HotkeyMatcher::Disposition::pass) {
                if (!m_deliveredCancel)
                    m_userInput.fetch_add(1, std::memory_order_relaxed);
                if (mayPaste(event))
                    m_possiblePastes.fetch_add(1, std::memory_order_relaxed);
            }
            break;
        case EventTap::EventType::keyUp:
            answer = m_matcher->keyUp(event.keyCode);
            break;
        case EventTap::EventType::flagsChanged:
            m_matcher->flagsChanged(event.flags);
            break;
        case EventTap::EventType::pointerPressed:
            if (!event.scroll) {
                m_userInput.fetch_add(1, std::memory_order_relaxed);
                m_possiblePastes.fetch_add(1, std::memory_order_relaxed);
            }
            m_matcher->pointerPressed(event.flags);
            break;
        }
        return answer == HotkeyMatcher::Disposition::swallow ? EventTap::Disposition::swallow
                                                             : EventTap::Disposition::pass;
    }

    /// The matcher delivers `events` (on the tap thread, within the event it handles).
    void noteDelivered(const std::vector<HotkeyMatcher::Event>& events) {
        for (const auto& [action, type] : events) {
            if (action == HotkeyAction::cancel && type == HotkeyEventType::down)
                m_deliveredCancel = true;
        }
    }

    quint64 userInput() const { return m_userInput.load(std::memory_order_relaxed); }
    quint64 possiblePastes() const { return m_possiblePastes.load(std::memory_order_relaxed); }

private:
    // Pastes come with Control (Ctrl+V, Ctrl+Shift+V), from Insert (Shift+Insert), from a menu
    // (Alt+E, the Menu key, Super in some desktops) or from a click; typing text never pastes.
    static bool mayPaste(const EventTap::KeyEvent& event) {
        constexpr std::int64_t insertKey = 114; // the virtual key code of Help, which Insert is
        constexpr std::int64_t menuKey = 110;
        constexpr std::uint64_t pasteModifiers = HotkeyConfiguration::controlFlag |
                                                 HotkeyConfiguration::optionFlag |
                                                 HotkeyConfiguration::commandFlag;
        return (event.flags & pasteModifiers) != 0 || event.keyCode == insertKey || event.keyCode == menuKey;
    }

    HotkeyMatcher* m_matcher;
    // The key being handled delivered the cancel.
    bool m_deliveredCancel = false;
    std::atomic<quint64> m_userInput{0};
    std::atomic<quint64> m_possiblePastes{0};
};

HotkeyManager::HotkeyManager(std::unique_ptr<EventTap> tap, QObject* parent)
    : QObject(parent)
    , m_tap(std::move(tap)) {
    Q_ASSERT(m_tap);
    m_matcher = std::make_unique<HotkeyMatcher>(
        &m_tap->clock(),
        [this](std::vector<HotkeyMatcher::Event> events) {
            if (m_tapHandler)
                m_tapHandler->noteDelivered(events);
            deliverFromTapThread(std::move(events));
        },
        // A modifier held alone and then released reads as a lone tap to many applications (a
        // lone Alt opens the menu bar, where the paste would land); one key without meaning,
        // typed while the modifier is held, makes it a combination instead.
        [this](HotkeyAction) { m_tap->sendMaskingKey(); });
    m_tapHandler = std::make_unique<TapHandler>(m_matcher.get());
}

HotkeyManager::~HotkeyManager() {
    stop();
}

bool HotkeyManager::start() {
    if (m_tap->isRunning())
        return true;
    if (!m_tap->start(m_tapHandler.get())) {
        log().warning(QStringLiteral("global shortcuts are unavailable: %1").arg(m_tap->unavailableReason()));
        return false;
    }
    if (m_bindings) {
        const HotkeyBindingStore store = *m_bindings;
        m_tap->post([this, store] { applyOnTapThread(store); });
    }
    setEnabled(true);
    return true;
}

void HotkeyManager::stop() {
    if (!m_tap->isRunning())
        return;
    m_tap->stop();
    // The tap thread has ended: the matcher is the main thread's again.
    m_matcher->clear();
    m_bindings.reset();
    setTakenShortcuts({});
    setEnabled(false);
}

void HotkeyManager::updateBindings(const HotkeyBindingStore& store) {
    m_bindings = store;
    if (!m_tap->isRunning()) {
        m_matcher->setActiveBindings(HotkeyMatcher::activeBindingsOf(store));
        return;
    }
    m_tap->post([this, store] { applyOnTapThread(store); });
}

quint64 HotkeyManager::userInputCount() const {
    return m_tapHandler->userInput();
}

quint64 HotkeyManager::possiblePasteCount() const {
    return m_tapHandler->possiblePastes();
}

void HotkeyManager::syncUserInput(InputCountAnswer answer) {
    if (!answer)
        return;
    if (!m_tap->isRunning()) {
        answer(userInputCount());
        return;
    }
    m_tap->post([this, answer = std::move(answer)] {
        m_tap->syncEvents();
        const quint64 count = userInputCount();
        QMetaObject::invokeMethod(
            this, [answer, count] { answer(count); }, Qt::QueuedConnection);
    });
}

void HotkeyManager::probeTaken(QList<HotkeyConfiguration> configs, TakenAnswer answer) {
    if (!answer)
        return;
    // Before the listener runs (the onboarding) the tap probes on this thread, on its own.
    const auto probe = [this, configs = std::move(configs), answer = std::move(answer)] {
        std::vector<EventTap::KeyCombination> combinations;
        for (const HotkeyConfiguration& config : configs) {
            if (!config.isModifierOnly())
                combinations.push_back({config.keyCode, config.requiredModifiers()});
        }
        const std::vector<EventTap::KeyCombination> takenCombinations = m_tap->takenAmong(combinations);
        QList<HotkeyConfiguration> taken;
        for (const HotkeyConfiguration& config : configs) {
            const EventTap::KeyCombination combination{config.keyCode, config.requiredModifiers()};
            if (!config.isModifierOnly() && std::find(takenCombinations.begin(), takenCombinations.end(),
                                                      combination) != takenCombinations.end())
                taken.append(config);
        }
        QMetaObject::invokeMethod(
            this, [answer, taken] { answer(taken); }, Qt::QueuedConnection);
    };
    if (m_tap->isRunning())
        m_tap->post(probe);
    else
        probe();
}

QString HotkeyManager::unavailableReason() const {
    return m_tap->unavailableReason();
}

void HotkeyManager::applyOnTapThread(const HotkeyBindingStore& store) {
    HotkeyMatcher::ActiveBindings active = HotkeyMatcher::activeBindingsOf(store);

    // Cancel is never grabbed: its key always reaches the front application, so the raw
    // events are enough to see it.
    std::vector<EventTap::KeyCombination> combinations;
    for (const auto& [action, configs] : active) {
        if (action == HotkeyAction::cancel)
            continue;
        for (const HotkeyConfiguration& config : configs) {
            if (!config.isModifierOnly())
                combinations.push_back({config.keyCode, config.requiredModifiers()});
        }
    }
    const std::vector<EventTap::KeyCombination> takenCombinations = m_tap->setGrabs(combinations);

    // A combination another application holds belongs to it: it does not also trigger ours.
    QList<TakenShortcut> taken;
    for (auto& [action, configs] : active) {
        if (action == HotkeyAction::cancel)
            continue;
        QList<HotkeyConfiguration> kept;
        for (const HotkeyConfiguration& config : configs) {
            const EventTap::KeyCombination combination{config.keyCode, config.requiredModifiers()};
            const bool isTaken = !config.isModifierOnly() &&
                                 std::find(takenCombinations.begin(), takenCombinations.end(), combination) !=
                                     takenCombinations.end();
            if (isTaken)
                taken.append({action, config});
            else
                kept.append(config);
        }
        configs = kept;
    }
    m_matcher->setActiveBindings(std::move(active));

    QMetaObject::invokeMethod(
        this,
        [this, taken] {
            setTakenShortcuts(taken);
            Q_EMIT bindingsApplied();
        },
        Qt::QueuedConnection);
}

void HotkeyManager::deliverFromTapThread(std::vector<HotkeyMatcher::Event> events) {
    QMetaObject::invokeMethod(
        this,
        [this, events = std::move(events)] {
            for (const auto& [action, type] : events) {
                // The handler current at each call; it may replace itself.
                const ActionHandler handler = m_onAction;
                if (handler)
                    handler(action, type);
            }
        },
        Qt::QueuedConnection);
}

void HotkeyManager::setTakenShortcuts(QList<TakenShortcut> taken) {
    if (taken == m_takenShortcuts)
        return;
    m_takenShortcuts = std::move(taken);
    for (const TakenShortcut& shortcut : m_takenShortcuts) {
        log().warning(QStringLiteral("%1 (%2) is held by another application")
                          .arg(shortcut.config.displayName, hotkeyActionRawValue(shortcut.action)));
    }
    Q_EMIT takenShortcutsChanged();
}

void HotkeyManager::setEnabled(bool enabled) {
    if (enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    Q_EMIT isEnabledChanged();
}

} // namespace quorvel
