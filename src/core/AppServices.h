#pragma once

#include "core/AppState.h"

#include <functional>
#include <memory>

namespace quorvel {

class AuthService;
class ClipboardManager;
class ClipboardQueue;
class ClipboardRequestWatcher;
class CommandProcessor;
class ConnectivityMonitor;
class DesktopEntryIndex;
class DesktopSettingsOpener;
class FocusedAppDetector;
class FrontWindowReader;
class HotkeyManager;
class InputCapabilities;
class MediaPlayers;
class MicrophoneCheck;
class NetworkPath;
class PermissionsManager;
class PostProcessor;
class RealtimeTranscriptionEngine;
class RecordingIndicator;
class SecureStore;
class SelectedTextReader;
class SelectionReader;
class SpeechEngines;
class SpeechModelCheck;
class SystemAudioController;
class TextInserter;
class TranscriptionManager;
class XTestKeySynthesizer;

/// The application's service graph on the desktop backends (X11, PulseAudio through Qt
/// Multimedia, MPRIS, the Secret Service) and the dictation controller over it.
///
///     FloatingPanelController indicator;
///     AppServices services(defaults, indicator);
///     services.appState().setModelContainer(container.get());
///     services.appState().setup();
///
/// Services are built in the order the controller needs them and live as long as this object;
/// the controller is destroyed first. The cloud clients take the developer key when one is
/// configured (`AppConfiguration`), else the signed-in session's token. `defaults` and `indicator`
/// must outlive the graph. Main thread.
class AppServices {
public:
    AppServices(UserDefaults& defaults, RecordingIndicator& indicator,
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

private:
    // Desktop backends.
    std::unique_ptr<XTestKeySynthesizer> m_keys;
    std::unique_ptr<FrontWindowReader> m_frontWindow;
    std::unique_ptr<SelectionReader> m_selections;
    std::unique_ptr<ClipboardRequestWatcher> m_clipboardRequests;
    std::unique_ptr<InputCapabilities> m_inputCapabilities;
    std::unique_ptr<MicrophoneCheck> m_microphoneCheck;
    std::unique_ptr<SpeechModelCheck> m_speechModelCheck;
    std::unique_ptr<DesktopSettingsOpener> m_settingsOpener;
    std::unique_ptr<NetworkPath> m_networkPath;
    std::unique_ptr<MediaPlayers> m_mediaPlayers;
    std::unique_ptr<DesktopEntryIndex> m_desktopEntries;
    std::shared_ptr<SecureStore> m_secureStore;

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
