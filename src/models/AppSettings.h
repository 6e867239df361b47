#pragma once

#include "speech/engines/TranscriptionEnginePreference.h"

#include <QString>
#include <QUuid>

namespace quorvel {

/// A settings record of an earlier design. Settings now live in user defaults; only the one-time
/// shortcut migration reads `hotkeyKeyCode` and `hotkeyModifiers` of the first record.
struct AppSettings {
    QUuid id;
    /// The single push-to-talk key of the earlier design (a virtual key code) and its modifier mask.
    qint64 hotkeyKeyCode = 0;
    qint64 hotkeyModifiers = 0;
    TranscriptionEnginePreference transcriptionEngine = TranscriptionEnginePreference::hybrid;
    QString language;
    bool launchAtLogin = false;
    bool soundEffectsEnabled = false;
    bool aiProcessingEnabled = false;
    QString claudeModel;
    bool privacyModeEnabled = false;
    qint64 retentionPeriodDays = 0;
    bool localOnlyMode = false;
    QString textProcessingProvider;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

} // namespace quorvel
