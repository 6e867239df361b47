#pragma once

#include "system/HotkeyBindingStore.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

class UserDefaults;

/// The shortcut editor's rules: a working copy of the bindings that the user changes by
/// recording, re-recording and removing shortcuts, written only on Save.
///
///     HotkeySettingsModel editor(HotkeyBindingStore::load(defaults), defaults,
///                                [&](const HotkeyBindingStore&) { reloadListener(); });
///     editor.startRecording(HotkeyAction::handsFree, -1);  // the row captures; -1 appends
///     editor.handleCapture(captured);   // refused with a warning when another action has it
///     editor.save();                    // writes "hotkeyBindings", calls back, asks to close
///
/// At most one action captures at a time. A capture that another enabled action already uses is
/// refused with "Already used by <title>" and the row keeps capturing; otherwise it replaces the
/// shortcut at the recording index (or is appended for -1 or an index out of range) and capturing
/// ends. An action is never left without shortcuts by removal. Bindings keep their `isEnabled`.
///
/// Shortcuts that another program holds are told from outside (setTakenShortcuts) and marked.
/// Main thread.
class HotkeySettingsModel : public QObject {
    Q_OBJECT
public:
    using OnSave = std::function<void(const HotkeyBindingStore&)>;

    HotkeySettingsModel(HotkeyBindingStore store, UserDefaults& defaults, OnSave onSave,
                        QObject* parent = nullptr);

    /// "Push to Talk", "Hands-Free Mode", "Command Mode", "Paste Last Transcript", "Cancel".
    static QString title(HotkeyAction action);
    /// "<shortcut> (<action title>) is taken by another program.", for a shortcut that another
    /// program holds.
    static QString takenLine(HotkeyAction action, const HotkeyConfiguration& config);
    static QString description(HotkeyAction action);

    const HotkeyBindingStore& store() const { return m_store; }
    /// The action's binding in the working copy, or an enabled one without shortcuts.
    HotkeyBinding binding(HotkeyAction action) const;

    std::optional<HotkeyAction> recordingAction() const { return m_recordingAction; }
    int recordingIndex() const { return m_recordingIndex; }
    std::optional<QString> conflictWarning() const { return m_conflictWarning; }
    bool isCapturing(HotkeyAction action) const { return m_recordingAction == action; }
    /// "Add another shortcut" is offered: the row is not capturing and has at most 2 shortcuts.
    bool offersAdd(HotkeyAction action) const;
    /// "Remove" is offered: the action has at least two shortcuts.
    bool offersRemove(HotkeyAction action) const;

    void startRecording(HotkeyAction action, int index);
    /// A shortcut pressed in the capturing row; nothing when no row captures.
    void handleCapture(const HotkeyConfiguration& config);
    void cancelRecording();
    void removeConfig(int index, HotkeyAction action);
    /// The working copy becomes the default bindings; nothing is written.
    void resetToDefaults();
    /// Writes the working copy under "hotkeyBindings", calls back with it and asks to close.
    /// Only the first call does anything.
    void save();
    bool isSaved() const { return m_saved; }

    /// The shortcuts of the working copy whose combination another program holds (same key and
    /// modifier bits count; display names do not).
    void setTakenShortcuts(const QList<HotkeyConfiguration>& taken);
    bool isTaken(const HotkeyConfiguration& config) const;
    /// The shortcuts of the working copy that the listener would grab, and so could be taken:
    /// those with a key, of every action but cancel (whose key is never grabbed).
    QList<HotkeyConfiguration> grabbedShortcuts() const;

Q_SIGNALS:
    /// Anything shown changed.
    void changed();
    /// The working copy changed (after changed()).
    void storeChanged();
    /// Save or the close button: the editor should close.
    void closeRequested();

private:
    void endRecording();
    void setStore(HotkeyBindingStore store);

    HotkeyBindingStore m_store;
    UserDefaults& m_defaults;
    OnSave m_onSave;
    std::optional<HotkeyAction> m_recordingAction;
    int m_recordingIndex = -1;
    std::optional<QString> m_conflictWarning;
    QList<HotkeyConfiguration> m_taken;
    bool m_saved = false;
};

} // namespace quorvel
