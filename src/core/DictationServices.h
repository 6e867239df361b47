#pragma once

#include "base/Clock.h"
#include "platform/audio/AudioInput.h"

#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

class AudioRecorder;
class AuditLogger;
class AuthService;
class CommandProcessor;
class ConnectivityMonitor;
class DictationTranscriber;
class FocusedAppDetector;
class HotkeyManager;
class PermissionsManager;
class PostProcessor;
class RecordingIndicator;
class SelectedTextReader;
class SystemAudioController;
class TextInserter;
class UserInputHold;
class UserDefaults;
class VoiceActivityDetector;

/// What the dictation controller and its helpers work with. Not owned. Required: defaults,
/// audioRecorder, textInserter, floatingPanel, focusedAppDetector, selectedTextReader,
/// transcriptionManager, postProcessor, commandProcessor. The others may be null where a test or
/// a session has none.
struct DictationServices {
    UserDefaults* defaults = nullptr;
    Clock* clock = &Clock::system();
    AudioRecorder* audioRecorder = nullptr;
    /// Makes a throw-away input to learn the microphone's format for a pre-warm while no
    /// recording runs; empty: no pre-warm without a running recording.
    AudioInputFactory inputProbe;
    HotkeyManager* hotkeyManager = nullptr;
    TextInserter* textInserter = nullptr;
    PermissionsManager* permissionsManager = nullptr;
    ConnectivityMonitor* connectivityMonitor = nullptr;
    RecordingIndicator* floatingPanel = nullptr;
    FocusedAppDetector* focusedAppDetector = nullptr;
    SelectedTextReader* selectedTextReader = nullptr;
    SystemAudioController* systemAudioController = nullptr;
    VoiceActivityDetector* voiceActivityDetector = nullptr;
    AuthService* authService = nullptr;
    DictationTranscriber* transcriptionManager = nullptr;
    PostProcessor* postProcessor = nullptr;
    CommandProcessor* commandProcessor = nullptr;
    /// Null: the process-wide audit logger.
    AuditLogger* audit = nullptr;
    /// The developer key lookup; empty: `AppConfiguration::configuredAPIKey`.
    std::function<std::optional<QString>()> configuredAPIKey;
    /// The user's key presses and clicks as the shortcut listener counts them
    /// (`HotkeyManager::userInputCount`); empty: not known.
    std::function<quint64()> userInputCount;
    /// Answers that count once the listener has taken in every event the display server handled
    /// before the call (`HotkeyManager::syncUserInput`); empty: not known, and typed pieces are
    /// never replaced.
    std::function<void(std::function<void(quint64)>)> syncUserInput;
    /// Holds the user's keys and clicks back while typed pieces are replaced; null: they are never
    /// replaced.
    UserInputHold* inputHold = nullptr;
    /// Whether the window in front is a terminal emulator (nothing typed there is replaced);
    /// empty: never.
    std::function<bool()> frontIsTerminal;
    /// Applies the "showInDock" setting to the dashboard window; empty: nothing to apply.
    std::function<void(bool showInDock)> applyActivationPolicy;

    /// `clock`, or the system clock when it is null.
    Clock& clockOrSystem() const;
    /// `audit`, or the process-wide audit logger when it is null.
    AuditLogger& auditLogger() const;
};

} // namespace quorvel
