#pragma once

#include <QString>

// Every user-defaults key of the program, spelled as stored. Read a key from here, never from a
// string of your own, so a page and the service behind it always agree on the name.
namespace quorvel::SettingsKeys {

// Feature switches of the dictation controller, read where they are used.
inline const QString showInDock = QStringLiteral("showInDock");
inline const QString pauseAudioDuringDictation = QStringLiteral("pauseAudioDuringDictation");
inline const QString privacyModeEnabled = QStringLiteral("privacyModeEnabled");
inline const QString localOnlyMode = QStringLiteral("localOnlyMode");
inline const QString aiProcessingEnabled = QStringLiteral("aiProcessingEnabled");

// The engine preference and the one it had before local-only mode was switched on.
inline const QString transcriptionEngine = QStringLiteral("transcriptionEngine");
inline const QString engineBeforeLocalOnly = QStringLiteral("engineBeforeLocalOnly");

// First run.
inline const QString isOnboardingComplete = QStringLiteral("isOnboardingComplete");
inline const QString onboardingStep = QStringLiteral("onboardingStep");

// Shortcuts: the bindings as JSON, whether the old single-shortcut setting was migrated, and
// whether a stored hands-free binding still on the earlier default (Alt + Space) was moved.
inline const QString hotkeyBindings = QStringLiteral("hotkeyBindings");
inline const QString hotkeyBindingsMigrated = QStringLiteral("hotkeyBindingsMigrated");
inline const QString handsFreeDefaultMigrated = QStringLiteral("handsFreeDefaultMigrated");

// Privacy: how many days history is kept.
inline const QString retentionPeriodDays = QStringLiteral("retentionPeriodDays");

// Settings page and small interface state.
inline const QString language = QStringLiteral("language");
inline const QString launchAtLogin = QStringLiteral("launchAtLogin");
inline const QString soundEffectsEnabled = QStringLiteral("soundEffectsEnabled");
inline const QString scratchpadText = QStringLiteral("scratchpadText");

// A signed-in session left in the settings by older versions; read once and moved to the keyring.
inline const QString legacyAccessToken = QStringLiteral("com.quorvel.accessToken");
inline const QString legacyRefreshToken = QStringLiteral("com.quorvel.refreshToken");
inline const QString legacyUserEmail = QStringLiteral("com.quorvel.userEmail");

} // namespace quorvel::SettingsKeys
