/*
 * Keeps a working copy of the bindings, the single action being captured with its target index,
 * and the last conflict warning. Each edit builds a new store and passes it to setStore, which
 * always emits changed and emits storeChanged only when the bindings really differ.
 * startRecording, handleCapture and cancelRecording move an action into and out of capturing.
 * Nothing reaches UserDefaults until save, which runs at most once.
 */
#include "ui/shell/HotkeySettingsModel.h"

#include "platform/UserDefaults.h"
#include "system/ShortcutNames.h"

namespace quorvel {

HotkeySettingsModel::HotkeySettingsModel(HotkeyBindingStore store, UserDefaults& defaults, OnSave onSave,
                                         QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_defaults(defaults)
    , m_onSave(std::move(onSave)) {}

QString HotkeySettingsModel::takenLine(HotkeyAction action, const HotkeyConfiguration& config) {
    return QStringLiteral("%1 (%2) is taken by another program.")
        .arg(ShortcutNames::forPeople(config), title(action));
}

QString HotkeySettingsModel::title(HotkeyAction action) {
    switch (action) {
    case HotkeyAction::pushToTalk:
        return QStringLiteral("Push to Talk");
    case HotkeyAction::handsFree:
        return QStringLiteral("Hands-Free Mode");
    case HotkeyAction::commandMode:
        return QStringLiteral("Command Mode");
    case HotkeyAction::pasteLastTranscript:
        return QStringLiteral("Paste Last Transcript");
    case HotkeyAction::cancel:
        return QStringLiteral("Cancel");
    }
    // Reached only for a value outside the listed actions; the caller then gets an empty string.
    return {};
}

QString HotkeySettingsModel::description(HotkeyAction action) {
    switch (action) {
    case HotkeyAction::pushToTalk:
        return QStringLiteral("Hold to say something short");
    case HotkeyAction::handsFree:
        return QStringLiteral("Press to start/stop dictation");
    case HotkeyAction::commandMode:
        return QStringLiteral("Select text and ask Quorvel to transform it");
    case HotkeyAction::pasteLastTranscript:
        return QStringLiteral("Re-paste the last thing you dictated");
    case HotkeyAction::cancel:
        return QStringLiteral("Dismiss dictation and notifications");
    }
    return {};
}

HotkeyBinding HotkeySettingsModel::binding(HotkeyAction action) const {
    const auto it = m_store.bindings.find(action);
    if (it != m_store.bindings.end())
        return it->second;
    // A missing action reads as enabled with no shortcuts, so callers never need to handle its
    // absence.
    return HotkeyBinding{action, {}, true};
}

bool HotkeySettingsModel::offersAdd(HotkeyAction action) const {
    // With 0, 1 or 2 shortcuts, Add is offered; with 3 it is not, so Add alone never goes past
    // three.
    return !isCapturing(action) && binding(action).configs.size() <= 2;
}

bool HotkeySettingsModel::offersRemove(HotkeyAction action) const {
    return binding(action).configs.size() >= 2;
}

void HotkeySettingsModel::startRecording(HotkeyAction action, int index) {
    m_recordingAction = action;
    m_recordingIndex = index;
    m_conflictWarning.reset();
    Q_EMIT changed();
}

void HotkeySettingsModel::handleCapture(const HotkeyConfiguration& config) {
    // A capture that arrives when no row is recording is dropped.
    if (!m_recordingAction)
        return;
    const HotkeyAction action = *m_recordingAction;
    // On a conflict the store stays as it is and m_recordingAction stays set, so the row keeps
    // capturing and shows the warning.
    if (const auto other = m_store.conflictingAction(config.keyCode, config.modifiers, action)) {
        m_conflictWarning = QStringLiteral("Already used by ") + title(*other);
        Q_EMIT changed();
        return;
    }
    HotkeyBinding updated = binding(action);
    // With two shortcuts, index 1 replaces the second, while -1 or 5 appends a third.
    if (m_recordingIndex >= 0 && m_recordingIndex < updated.configs.size())
        updated.configs[m_recordingIndex] = config;
    else
        updated.configs.append(config);
    // The store is copied and not edited in place, so setStore can compare the old bindings with
    // the new ones.
    HotkeyBindingStore store = m_store;
    store.bindings[action] = updated;
    // Capturing ends before setStore emits, so listeners refreshing on changed already see the row
    // back in its showing state.
    m_recordingAction.reset();
    m_conflictWarning.reset();
    setStore(std::move(store));
}

void HotkeySettingsModel::cancelRecording() {
    // endRecording emits nothing itself, so the signal is sent here; resetToDefaults relies on
    // setStore to emit it.
    endRecording();
    Q_EMIT changed();
}

void HotkeySettingsModel::removeConfig(int index, HotkeyAction action) {
    const auto it = m_store.bindings.find(action);
    // Removal never leaves an action with no shortcut, and an index outside the list does nothing.
    if (it == m_store.bindings.end() || it->second.configs.size() < 2 || index < 0 ||
        index >= it->second.configs.size())
        return;
    HotkeyBindingStore store = m_store;
    store.bindings[action].configs.removeAt(index);
    setStore(std::move(store));
}

void HotkeySettingsModel::resetToDefaults() {
    endRecording();
    setStore(HotkeyBindingStore::defaults());
}

void HotkeySettingsModel::save() {
    // m_saved stays set after the first call, so a later Save or close does not write or call back
    // again.
    if (m_saved)
        return;
    m_saved = true;
    m_store.save(m_defaults);
    if (m_onSave)
        m_onSave(m_store);
    Q_EMIT closeRequested();
}

void HotkeySettingsModel::setTakenShortcuts(const QList<HotkeyConfiguration>& taken) {
    m_taken = taken;
    Q_EMIT changed();
}

bool HotkeySettingsModel::isTaken(const HotkeyConfiguration& config) const {
    // A modifier-only shortcut is never grabbed, so it can never be reported as taken.
    if (config.isModifierOnly())
        return false;
    for (const HotkeyConfiguration& held : m_taken) {
        // Only the key code and the required modifiers are compared, so the same combination
        // matches whatever it is named.
        if (held.keyCode == config.keyCode && held.requiredModifiers() == config.requiredModifiers())
            return true;
    }
    return false;
}

QList<HotkeyConfiguration> HotkeySettingsModel::grabbedShortcuts() const {
    QList<HotkeyConfiguration> grabbed;
    for (const auto& [action, binding] : m_store.bindings) {
        // Cancel's shortcuts are left out entirely, even when they have a key.
        if (action == HotkeyAction::cancel)
            continue;
        for (const HotkeyConfiguration& config : binding.configs) {
            if (!config.isModifierOnly())
                grabbed.append(config);
        }
    }
    return grabbed;
}

void HotkeySettingsModel::endRecording() {
    m_recordingAction.reset();
    m_conflictWarning.reset();
}

void HotkeySettingsModel::setStore(HotkeyBindingStore store) {
    // The comparison happens before the move. A reset to defaults when the bindings are already
    // the defaults emits changed but not storeChanged.
    const bool storeChangedNow = store != m_store;
    m_store = std::move(store);
    Q_EMIT changed();
    if (storeChangedNow)
        Q_EMIT storeChanged();
}

} // namespace quorvel
