#pragma once

#include "platform/BundleInfo.h"
#include "speech/engines/TranscriptionEnginePreference.h"
#include "system/HotkeyAction.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace quorvel {

class AppState;
class HotkeyManager;
class HotkeySettingsModel;
class LoginItems;
class PermissionsManager;
class Updater;
class UserDefaults;

/// What the settings page works with. Not owned; each may be null where a session or a test has
/// none (its controls then do nothing beyond storing their value).
struct SettingsServices {
    /// Local-only mode, the engine preference, the permission re-check, the binding migration and
    /// the task-bar setting.
    AppState* appState = nullptr;
    /// The running shortcut listener.
    HotkeyManager* hotkeys = nullptr;
    PermissionsManager* permissions = nullptr;
    LoginItems* loginItems = nullptr;
    Updater* updater = nullptr;

    /// The controller's listener and permissions, with the two given stand-ins.
    static SettingsServices of(AppState& appState, LoginItems* loginItems, Updater* updater);
};

/// The settings page's rules. Every setting is a user-defaults value under its key; the model
/// reads the stored value (else the registered default, else the page's own default), writes a
/// change at once and runs the four changes that act beyond storing: launch at login, the task
/// bar entry, local-only mode and the engine choice. Building the model writes nothing.
///
///     SettingsViewModel settings(defaults, SettingsServices::of(appState, &loginItems, &updater));
///     settings.pageAppeared();                  // re-reads the autostart entry
///     settings.setOn(SettingsViewModel::Switch::localOnlyMode, true);
///
/// `changed()` says that anything shown may have changed (a value written here or elsewhere, a
/// permission, a taken shortcut, a problem). Main thread.
class SettingsViewModel : public QObject {
    Q_OBJECT
public:
    enum class Switch {
        launchAtLogin,
        soundEffects,
        pauseAudioDuringDictation,
        showInDock,
        textCleanup,
        privacyMode,
        localOnlyMode,
    };
    struct SwitchInfo {
        Switch id;
        QString key;
        bool fallback; ///< the value when nothing is stored or registered
        QString label;
        QString caption; ///< empty: none
        QString objectName;
    };
    /// Every switch in page order, with its key, label and caption.
    static const std::array<SwitchInfo, 7>& switches();
    static const SwitchInfo& info(Switch id);

    struct EngineCard {
        TranscriptionEnginePreference preference;
        QString symbol;
        QString title;
        QString description;
        std::optional<QString> badge;
        bool isSelected = false;
        bool isEnabled = true;
        double opacity = 1;
        QString objectName;
    };

    struct Language {
        QString label;
        QString code;
    };
    static const QList<Language>& languages();

    enum class Permission { microphone, accessibility, inputMonitoring, speechRecognition };
    struct PermissionRow {
        Permission id;
        QString name;
        QString meaning; ///< what the grant means on Linux
        bool granted = false;
        QString reason; ///< why it is missing, one line; empty when granted
        QString objectName;
    };

    static constexpr double disabledCardOpacity = 0.45;

    SettingsViewModel(UserDefaults& defaults, SettingsServices services,
                      BundleInfo bundle = BundleInfo::main(), QObject* parent = nullptr);
    ~SettingsViewModel() override;

    // Switches.
    bool isOn(Switch id) const;
    /// Stores the value, then runs the switch's action.
    void setOn(Switch id, bool on);

    // Transcription.
    /// The stored preference; hybrid when the stored text is none.
    TranscriptionEnginePreference currentEngine() const;
    /// Hybrid, Streaming, Local, with their selection and whether they can be chosen.
    QList<EngineCard> engineCards() const;
    /// While the on-device engine is the one in use (Local, or local-only mode) and cannot serve
    /// the dictation language: why ("No on-device speech model for German is installed."); else
    /// empty. Said before the user dictates.
    QString localEngineNotice() const;
    /// Stores the card's preference; nothing for a card that is disabled or not offered.
    void chooseEngine(TranscriptionEnginePreference preference);
    /// The stored language's place in languages(); English's when the stored code is not there.
    int languageIndex() const;
    void chooseLanguage(int index);

    /// While local-only mode is on and neither a key nor an account exists: that cloud
    /// transcription needs one, and how to get to the sign-in page. Empty otherwise.
    QString cloudAccessNotice() const;

    // Shortcuts.
    /// One line per shortcut of the listener that another program holds.
    QStringList takenShortcutLines() const;
    /// An editor over the stored bindings. While it exists the listener has no bindings, so keys
    /// pressed in it are recorded instead of acting; when it goes, the listener gets the saved
    /// bindings (Save) or the old ones (any other way) back.
    std::unique_ptr<HotkeySettingsModel> openShortcutEditor();

    // Permissions.
    QList<PermissionRow> permissionRows() const;
    void grant(Permission id);
    /// Re-reads all four and starts the listener when it may.
    void recheckPermissions();

    // About.
    /// "v" and the version of the build ("v1.0.0" without one).
    QString versionText() const;
    void checkForUpdates();
    /// What the last update check said; empty before one.
    QString updateStatus() const { return m_updateStatus; }

    /// Each time the page comes into view: the launch-at-login switch follows the autostart
    /// entry, and the stored value is rewritten only when it disagrees.
    void pageAppeared();

    /// What could not be saved, in one line; empty when everything was.
    QString problem() const { return m_problem; }

Q_SIGNALS:
    void changed();

private:
    void onDefaultsChanged(const QString& key);
    void store(const QString& key, const QVariant& value);
    void applySavedShortcuts();
    void setProblem(const QString& problem);
    void setUpdateStatus(const QString& status);

    UserDefaults& m_defaults;
    SettingsServices m_services;
    BundleInfo m_bundle;
    QString m_problem;
    QString m_updateStatus;
};

} // namespace quorvel
