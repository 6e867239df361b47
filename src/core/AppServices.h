#pragma once

#include "core/AppState.h"
#include "platform/backends/PlatformBackends.h"

#include <functional>
#include <memory>

namespace quorvel {

class AuthService;
class ClipboardManager;
class ClipboardQueue;
class CommandProcessor;
class ConnectivityMonitor;
class FocusedAppDetector;
class HotkeyManager;
class PermissionsManager;
class PostProcessor;
class RealtimeTranscriptionEngine;
class RecordingIndicator;
class SelectedTextReader;
class SpeechEngines;
class SystemAudioController;
class TextInserter;
class TranscriptionManager;

/// The application's service graph on the session's platform backends (`PlatformBackends`) and
/// the dictation controller over it.
///
///     FloatingPanelController indicator;
///     AppServices services(PlatformBackends::forThisSession(), defaults, indicator);
///     services.appState().setModelContainer(container.get());
///     services.appState().setup();
///
/// Services are built in the order the controller needs them and live as long as this object;
/// the controller is destroyed first. The cloud clients take the developer key when one is
/// configured (`AppConfiguration`), else the signed-in session's token. `defaults` and `indicator`
/// must outlive the graph. Main thread.
class AppServices {
public:
    AppServices(PlatformBackends backends, UserDefaults& defaults, RecordingIndicator& indicator,
                std::function<void(bool showInDock)> applyActivationPolicy = {});
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    AppState& appState() const { return *m_appState; }
    AuthService& authService() const { return *m_authService; }
    HotkeyManager& hotkeyManager() const { return *m_hotkeyManager; }
    PermissionsManager& permissionsManager() const { return *m_permissionsManager; }
    TranscriptionManager& transcriptionManager() const { return *m_transcriptionManager; }
    AudioRecorder& audioRecorder() const { return *m_audioRecorder; }

    /// At quit: keeps the user's clipboard contents, which a dictation put back on the clipboard
    /// and this process still owns, alive after it ends where no clipboard manager takes them.
    void keepUserClipboard();

private:
    // The backends the services below work on; they outlive every service.
    PlatformBackends m_backends;

    // Services, in the order the controller uses them.
    std::unique_ptr<AudioRecorder> m_audioRecorder;
    std::unique_ptr<HotkeyManager> m_hotkeyManager;
    std::unique_ptr<ClipboardQueue> m_clipboardQueue;
    std::unique_ptr<ClipboardManager> m_insertionClipboard;
    std::unique_ptr<TextInserter> m_textInserter;
    std::unique_ptr<PermissionsManager> m_permissionsManager;
    std::unique_ptr<ConnectivityMonitor> m_connectivityMonitor;
    std::unique_ptr<FocusedAppDetector> m_focusedAppDetector;
    std::unique_ptr<ClipboardManager> m_selectionClipboard;
    std::unique_ptr<SelectedTextReader> m_selectedTextReader;
    std::unique_ptr<SystemAudioController> m_systemAudioController;
    std::unique_ptr<VoiceActivityDetector> m_voiceActivityDetector;
    std::unique_ptr<AuthService> m_authService;
    std::unique_ptr<RealtimeTranscriptionEngine> m_realtimeEngine;
    std::unique_ptr<TranscriptionManager> m_transcriptionManager;
    std::unique_ptr<SpeechEngines> m_speech;
    std::unique_ptr<PostProcessor> m_postProcessor;
    std::unique_ptr<CommandProcessor> m_commandProcessor;

    std::unique_ptr<AppState> m_appState;
};

} // namespace quorvel
