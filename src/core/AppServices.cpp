/*
 * Builds the application's services over the moved-in platform backends in dependency order, then
 * fills `AppState::Services` with pointers to them and creates the dictation controller last.
 * Several services share state: both clipboard managers use one clipboard queue, every cloud
 * client takes one token provider, and the on-device engine serves both the transcription manager
 * and the permissions check. Raw pointers handed between services stay valid because each target
 * is declared, and so destroyed, after its users or is destroyed explicitly in the destructor.
 */
#include "core/AppServices.h"

#include "account/AuthService.h"
#include "cleanup/CommandProcessor.h"
#include "cleanup/OpenAIChatClient.h"
#include "cleanup/PostProcessor.h"
#include "core/SpeechEngines.h"
#include "core/TokenProvider.h"
#include "platform/AppConfiguration.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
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

AppServices::AppServices(PlatformBackends backends, UserDefaults& defaults, RecordingIndicator& indicator,
                         std::function<void(bool showInDock)> applyActivationPolicy)
    : m_backends(std::move(backends)) {
    // The constructor reads the member, not the parameter, because the parameter has been moved
    // from. The event tap is moved out of it, and the other backends are lent.
    PlatformBackends& b = m_backends;
    m_audioRecorder = std::make_unique<AudioRecorder>(b.audioInputs);
    // The daily purge spares the recordings a dictation still needs.
    DataRetentionManager::shared().setRecordingsInUse(
        [recorder = QPointer<AudioRecorder>(m_audioRecorder.get())] {
            // The QPointer becomes null once the recorder is destroyed, so a purge after that sees
            // no file in use instead of calling into a freed recorder.
            return recorder ? recorder->activeFilePaths() : QStringList();
        });
    m_hotkeyManager = std::make_unique<HotkeyManager>(std::move(b.eventTap));
    // One queue for the inserter and the selected-text reader: their clipboard uses never interleave.
    m_clipboardQueue = std::make_unique<ClipboardQueue>();
    m_insertionClipboard = std::make_unique<ClipboardManager>(b.selections.get(), m_clipboardQueue.get());
    m_textInserter = std::make_unique<TextInserter>(m_insertionClipboard.get(), b.keys.get(),
                                                    b.frontWindow.get(), b.clipboardRequests.get());
    // The hotkey manager is declared before the inserter, so it is destroyed after it and this raw
    // pointer outlives every call the inserter can make.
    m_textInserter->setPossiblePasteCount(
        [hotkeys = m_hotkeyManager.get()] { return hotkeys->possiblePasteCount(); });
    m_permissionsManager = std::make_unique<PermissionsManager>(b.microphone.get(), b.speechModel.get(),
                                                                b.inputCapabilities.get(), b.settings.get());
    m_connectivityMonitor = std::make_unique<ConnectivityMonitor>(b.networkPath.get());
    m_focusedAppDetector = std::make_unique<FocusedAppDetector>(b.frontWindow.get(), b.desktopEntries.get());
    // This is a second manager over the same queue as the insertion clipboard, so reading a
    // selection and inserting text take turns.
    m_selectionClipboard = std::make_unique<ClipboardManager>(b.selections.get(), m_clipboardQueue.get());
    m_selectedTextReader = std::make_unique<SelectedTextReader>(
        m_selectionClipboard.get(), b.selections.get(), b.frontWindow.get(), b.keys.get());
    m_systemAudioController = std::make_unique<SystemAudioController>(b.mediaPlayers.get());
    m_voiceActivityDetector = std::make_unique<VoiceActivityDetector>();

    // The key decides for the whole run whether the clients go direct or through the backend.
    const bool useProxy = !AppConfiguration::configuredAPIKey().has_value();
    m_authService = std::make_unique<AuthService>(b.secureStore, &defaults);
    // One provider serves all four cloud clients below. It reads the auth service, which is
    // declared before them and so outlives them.
    const OpenAIChatClient::TokenProvider tokens = makeTokenProvider({}, m_authService.get());
    m_realtimeEngine = std::make_unique<RealtimeTranscriptionEngine>(tokens, useProxy, &defaults);
    m_transcriptionManager =
        std::make_unique<TranscriptionManager>(std::make_shared<WhisperCloudEngine>(tokens, useProxy));
    // The controller receives this wrapper, not the manager, as its transcription service.
    m_speech = std::make_unique<SpeechEngines>(m_transcriptionManager.get(), m_realtimeEngine.get());
    m_postProcessor = std::make_unique<PostProcessor>(std::make_unique<OpenAIChatClient>(tokens, useProxy));
    m_commandProcessor =
        std::make_unique<CommandProcessor>(std::make_unique<OpenAIChatClient>(tokens, useProxy));
    // The on-device engine recognises the dictation language the user chose; unset, that is
    // English, as the settings page and the tray show it.
    auto localEngine = std::make_shared<AppleSpeechEngine>(
        b.speechRecognizer, AppleSpeechEngine::LocaleSource(), [&defaults]() -> std::optional<QString> {
            // Because value_or always supplies a value, the locale callback never returns nullopt;
            // it captures `defaults` by reference, which must outlive the graph.
            return defaults.stringValue(SettingsKeys::language).value_or(QStringLiteral("en"));
        });
    m_transcriptionManager->setLocalEngine(localEngine);
    // The callback holds a copy of the shared pointer, so the engine lives at least as long as the
    // permissions manager keeps it.
    m_permissionsManager->setSpeechProblem([localEngine] { return localEngine->unavailableMessage(); });
    // With the permissions manager as context, the connection ends when that manager is destroyed.
    // A change of language rechecks recognition, since the on-device engine's locale follows that
    // key.
    QObject::connect(&defaults, &UserDefaults::changed, m_permissionsManager.get(),
                     [this](const QString& key) {
                         if (key == SettingsKeys::language)
                             m_permissionsManager->checkSpeechRecognition();
                     });

    AppState::Services services;
    services.defaults = &defaults;
    services.audioRecorder = m_audioRecorder.get();
    services.inputProbe = b.audioInputs;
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
    services.frontIsTerminal = b.frontIsTerminal;
    HotkeyManager* listener = m_hotkeyManager.get();
    // These lambdas keep a raw pointer to the hotkey manager, which outlives the controller
    // because the controller is destroyed first.
    services.userInputCount = [listener] { return listener->userInputCount(); };
    services.syncUserInput = [listener](std::function<void(quint64)> answer) {
        listener->syncUserInput(std::move(answer));
    };
    services.inputHold = b.inputHold.get();
    services.applyActivationPolicy = std::move(applyActivationPolicy);
    // The controller is created only after every field of `services` is filled.
    m_appState = std::make_unique<AppState>(std::move(services));

    // The settings page may set the preference on the manager itself; the controller still has to
    // end a session opened ahead of time for a preference that no longer streams.
    TranscriptionManager* manager = m_transcriptionManager.get();
    AppState* state = m_appState.get();
    // With the controller as context, the connection is dropped when the controller is destroyed.
    QObject::connect(manager, &TranscriptionManager::preferredEngineChanged, state,
                     [manager, state] { state->setPreferredEngine(manager->preferredEngine()); });
}

void AppServices::keepUserClipboard() {
    // The insertion clipboard is the one that restores the user's contents after a paste, so it is
    // the one told to keep them.
    m_insertionClipboard->keepRestoredContents(m_backends.clipboardKeeper.get());
}

AppServices::~AppServices() {
    // The controller goes first, and the recorder's stream before the engine it feeds.
    m_appState.reset();
    // Left to the implicit order, the recorder, declared first, would be destroyed last, after the
    // realtime engine.
    m_audioRecorder.reset();
}

} // namespace quorvel
