#pragma once

#include "platform/x11/EventTap.h"
#include "system/HotkeyAction.h"
#include "system/HotkeyBindingStore.h"
#include "system/HotkeyEventType.h"
#include "system/HotkeyMatcher.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

/// The global shortcut listener: watches every key through an EventTap on the tap's own thread,
/// matches the enabled bindings there (HotkeyMatcher) and delivers each recognised press and
/// release to the main thread through `onAction`.
///
/// Usage (main thread):
///     manager.setOnAction([](HotkeyAction a, HotkeyManager::HotkeyEventType t) { ... });
///     manager.updateBindings(HotkeyBindingStore::load(defaults));
///     if (!manager.start()) { /* retry later; manager.unavailableReason() says why */ }
///
/// A modifier-only shortcut (push-to-talk: Alt alone) is delivered 150 ms after its modifiers
/// go down if they are still held alone; a key, a click, a scroll or another modifier with them
/// makes them a chord of the front application's instead (see HotkeyMatcher), and a tap of a
/// push-to-talk or command-mode modifier delivers nothing. Its key events always reach the front
/// application. A key shortcut's press and release are kept
/// from the front application (except for `cancel`: Escape always gets through). Each delivery
/// is its own queued call on the main thread, in event order; the pairs of one event (a tap's
/// down and up, an abandoned press and the chord's own shortcut) share one call. Bindings may be replaced at
/// any time; a held action then gets its up first. Combinations another application has grabbed are left to
/// it and listed in takenShortcuts().
class HotkeyManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
public:
    using HotkeyEventType = quorvel::HotkeyEventType;
    using ActionHandler = std::function<void(HotkeyAction, HotkeyEventType)>;

    struct TakenShortcut {
        HotkeyAction action;
        HotkeyConfiguration config;
        bool operator==(const TakenShortcut&) const = default;
    };

    /// Listens through `tap` (not null), which the manager owns; the session's comes from
    /// `PlatformBackends`.
    explicit HotkeyManager(std::unique_ptr<EventTap> tap, QObject* parent = nullptr);
    ~HotkeyManager() override;

    /// Starts the tap thread with the bindings given so far. True when the tap runs afterwards
    /// (at once when it already did); false when global key events are unavailable (no X11
    /// session, no XInput 2.1), with nothing changed.
    bool start();
    /// Stops the tap thread and forgets the bindings and any held or pending action, without
    /// delivering anything. Also run by the destructor.
    void stop();

    /// Replaces the active bindings (the enabled ones of `store`) and forgets a pending
    /// modifier-only action; a held action is released first, so its up is delivered. Once
    /// started the change is made on the tap thread, and the caller does not wait.
    void updateBindings(const HotkeyBindingStore& store);

    bool isEnabled() const { return m_isEnabled; }
    /// Why the last start() failed, for the user; empty when it did not.
    QString unavailableReason() const;

    /// Called on the main thread with each delivered action; an absent handler drops deliveries.
    void setOnAction(ActionHandler handler) { m_onAction = std::move(handler); }
    const ActionHandler& onAction() const { return m_onAction; }

    /// Shortcuts of the active bindings whose combination another application holds: they do not
    /// trigger their action. Updated after each start and binding change.
    QList<TakenShortcut> takenShortcuts() const { return m_takenShortcuts; }

    /// How many times the user has pressed a key or clicked since the listener was made: presses
    /// that reached the front application (a shortcut's own swallowed keys, the cancel's Escape,
    /// modifier keys alone and scrolls do not count; keys this process synthesizes are never
    /// seen). Any thread; only grows.
    quint64 userInputCount() const;
    /// Of those, the presses that could ask an application for the clipboard: clicks, keys pressed
    /// with Control, Alt or Super held, Insert and the Menu key. Typing text (Shift or not) never
    /// counts. Any thread; only grows; `syncUserInput` brings it up to date too.
    quint64 possiblePasteCount() const;
    using InputCountAnswer = std::function<void(quint64 count)>;
    /// Answers `userInputCount()` on the main thread once the listener has taken in every event
    /// the display server handled before this call (at once when the listener does not run).
    void syncUserInput(InputCountAnswer answer);

    using TakenAnswer = std::function<void(QList<HotkeyConfiguration> taken)>;
    /// Asks which of `configs` another application holds now, whatever the active bindings are
    /// (a shortcut being edited, before it is saved). Modifier-only shortcuts are never taken.
    /// `answer` runs later on the main thread with the taken ones, in the order given; it is
    /// dropped when the listener stops first. Before the listener runs, the tap probes at once on
    /// the calling thread through a connection of its own (the onboarding's shortcut pages).
    void probeTaken(QList<HotkeyConfiguration> configs, TakenAnswer answer);

Q_SIGNALS:
    void isEnabledChanged();
    void takenShortcutsChanged();
    /// The tap thread has put the bindings of a start or updateBindings() into effect (grabs made,
    /// takenShortcuts() current).
    void bindingsApplied();

private:
    class TapHandler;

    void applyOnTapThread(const HotkeyBindingStore& store);
    void deliverFromTapThread(std::vector<HotkeyMatcher::Event> events);
    void setTakenShortcuts(QList<TakenShortcut> taken);
    void setEnabled(bool enabled);

    std::unique_ptr<EventTap> m_tap;
    std::unique_ptr<TapHandler> m_tapHandler;
    std::unique_ptr<HotkeyMatcher> m_matcher; // tap thread while started
    std::optional<HotkeyBindingStore> m_bindings;
    ActionHandler m_onAction;
    QList<TakenShortcut> m_takenShortcuts;
    bool m_isEnabled = false;
};

} // namespace quorvel
