#pragma once

#include <QString>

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
inline const QString hotkeyBindingsMigrated = QStringLiteral("hotkeyBindingsMigrated");

} // namespace quorvel::SettingsKeys
