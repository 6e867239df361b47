#include "core/AppServices.h"

#include "account/AuthService.h"
#include "cleanup/CommandProcessor.h"
#include "cleanup/OpenAIChatClient.h"
#include "cleanup/PostProcessor.h"
#include "core/SpeechEngines.h"
#include "core/TokenProvider.h"
#include "platform/AppConfiguration.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/DesktopEntryIndex.h"
#include "platform/desktop/DesktopSettingsOpener.h"
#include "platform/desktop/MprisMediaPlayers.h"
#include "platform/desktop/PocketsphinxModelCheck.h"
#include "platform/desktop/QtMicrophoneCheck.h"
#include "platform/desktop/QtNetworkPath.h"
#include "platform/secure/SecretServiceSecureStore.h"
#include "platform/x11/X11ClipboardRequestWatcher.h"
#include "platform/x11/X11FrontWindowReader.h"
#include "platform/x11/X11InputCapabilities.h"
#include "platform/x11/X11SelectionReader.h"
#include "platform/x11/XTestKeySynthesizer.h"
#include "privacy/DataRetentionManager.h"
#include "speech/audio/AudioRecorder.h"
#include "speech/audio/VoiceActivityDetector.h"
#include "speech/engines/AppleSpeechEngine.h"
#include "speech/engines/RealtimeTranscriptionEngine.h"
#include "speech/engines/TranscriptionManager.h"
#include "speech/engines/WhisperCloudEngine.h"
#include "system/ClipboardManager.h"
#include "system/ClipboardQueue.h"
#include "system/ConnectivityMonitor.h"
#include "system/FocusedAppDetector.h"
#include "system/HotkeyManager.h"
#include "system/PermissionsManager.h"
#include "system/SelectedTextReader.h"
#include "system/SystemAudioController.h"
#include "system/TextInserter.h"

#include <QPointer>

namespace quorvel {

AppServices::AppServices(UserDefaults& defaults, RecordingIndicator& indicator,
                         std::function<void(bool showInDock)> applyActivationPolicy)
    : m_keys(std::make_unique<XTestKeySynthesizer>())
    , m_frontWindow(std::make_unique<X11FrontWindowReader>())
    , m_selections(std::make_unique<X11SelectionReader>())
    , m_clipboardRequests(std::make_unique<X11ClipboardRequestWatcher>())
    , m_inputCapabilities(std::make_unique<X11InputCapabilities>())
    , m_microphoneCheck(std::make_unique<QtMicrophoneCheck>())
    , m_speechModelCheck(std::make_unique<PocketsphinxModelCheck>())
    , m_settingsOpener(std::make_unique<DesktopSettingsOpener>())
    , m_networkPath(std::make_unique<QtNetworkPath>())
    , m_mediaPlayers(std::make_unique<MprisMediaPlayers>())
    , m_desktopEntries(std::make_unique<DesktopEntryIndex>())
    , m_secureStore(std::make_shared<SecretServiceSecureStore>()) {
    m_audioRecorder = std::make_unique<AudioRecorder>();
    // The daily purge spares the recordings a dictation still needs.
    DataRetentionManager::shared().setRecordingsInUse(
        [recorder = QPointer<AudioRecorder>(m_audioRecorder.get())] {
            return recorder ? recorder->activeFilePaths() : QStringList();
        });
    m_hotkeyManager = std::make_unique<HotkeyManager>();
    // One queue for the inserter and the selected-text reader: their clipboard uses never interleave.
    m_clipboardQueue = std::make_unique<ClipboardQueue>();
    m_insertionClipboard = std::make_unique<ClipboardManager>(m_selections.get(), m_clipboardQueue.get());
    m_textInserter = std::make_unique<TextInserter>(m_insertionClipboard.get(), m_keys.get(),
                                                    m_frontWindow.get(), m_clipboardRequests.get());
    m_permissionsManager = std::make_unique<PermissionsManager>(
        m_microphoneCheck.get(), m_speechModelCheck.get(), m_inputCapabilities.get(), m_settingsOpener.get());
    m_connectivityMonitor = std::make_unique<ConnectivityMonitor>(m_networkPath.get());
    m_focusedAppDetector = std::make_unique<FocusedAppDetector>(m_frontWindow.get(), m_desktopEntries.get());
    m_selectionClipboard = std::make_unique<ClipboardManager>(m_selections.get(), m_clipboardQueue.get());
    m_selectedTextReader = std::make_unique<SelectedTextReader>(
        m_selectionClipboard.get(), m_selections.get(), m_frontWindow.get(), m_keys.get());
    m_systemAudioController = std::make_unique<SystemAudioController>(m_mediaPlayers.get());
    m_voiceActivityDetector = std::make_unique<VoiceActivityDetector>();

    // The key decides for the whole run whether the clients go direct or through the backend.
    const bool useProxy = !AppConfiguration::configuredAPIKey().has_value();
    m_authService = std::make_unique<AuthService>(m_secureStore, &defaults);
    const OpenAIChatClient::TokenProvider tokens = makeTokenProvider({}, m_authService.get());
    m_realtimeEngine = std::make_unique<RealtimeTranscriptionEngine>(tokens, useProxy, &defaults);
    m_transcriptionManager =
        std::make_unique<TranscriptionManager>(std::make_shared<WhisperCloudEngine>(tokens, useProxy));
    m_speech = std::make_unique<SpeechEngines>(m_transcriptionManager.get(), m_realtimeEngine.get());
    m_postProcessor = std::make_unique<PostProcessor>(std::make_unique<OpenAIChatClient>(tokens, useProxy));
    m_commandProcessor =
        std::make_unique<CommandProcessor>(std::make_unique<OpenAIChatClient>(tokens, useProxy));
    m_transcriptionManager->setLocalEngine(std::make_shared<AppleSpeechEngine>());

    AppState::Services services;
    services.defaults = &defaults;
    services.audioRecorder = m_audioRecorder.get();
    services.inputProbe = defaultAudioInputFactory();
    services.hotkeyManager = m_hotkeyManager.get();
    services.textInserter = m_textInserter.get();
    services.permissionsManager = m_permissionsManager.get();
    services.connectivityMonitor = m_connectivityMonitor.get();
    services.floatingPanel = &indicator;
    services.focusedAppDetector = m_focusedAppDetector.get();
    services.selectedTextReader = m_selectedTextReader.get();
    services.systemAudioController = m_systemAudioController.get();
    services.voiceActivityDetector = m_voiceActivityDetector.get();
    services.authService = m_authService.get();
    services.transcriptionManager = m_speech.get();
    services.postProcessor = m_postProcessor.get();
    services.commandProcessor = m_commandProcessor.get();
    XTestKeySynthesizer* keys = m_keys.get();
    services.frontIsTerminal = [keys] { return keys->frontIsTerminal(); };
    services.applyActivationPolicy = std::move(applyActivationPolicy);
    m_appState = std::make_unique<AppState>(std::move(services));

    // The settings page may set the preference on the manager itself; the controller still has to
    // end a session opened ahead of time for a preference that no longer streams.
    TranscriptionManager* manager = m_transcriptionManager.get();
    AppState* state = m_appState.get();
    QObject::connect(manager, &TranscriptionManager::preferredEngineChanged, state,
                     [manager, state] { state->setPreferredEngine(manager->preferredEngine()); });
}

AppServices::~AppServices() {
    // The controller goes first, and the recorder's stream before the engine it feeds.
    m_appState.reset();
    m_audioRecorder.reset();
}

} // namespace quorvel
