// The settings page and the shortcut editor.
#include "SnapshotContext.h"
#include "SnapshotRegistry.h"

#include "core/AppState.h"
#include "core/SpeechEngines.h"
#include "core/TokenProvider.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/MicrophoneCheck.h"
#include "platform/desktop/SpeechModelCheck.h"
#include "platform/x11/InputCapabilities.h"
#include "speech/engines/RealtimeTranscriptionEngine.h"
#include "speech/engines/TranscriptionManager.h"
#include "speech/engines/WhisperCloudEngine.h"
#include "system/HotkeyBindingStore.h"
#include "system/PermissionsManager.h"
#include "ui/shell/HotkeySettingsModel.h"
#include "ui/shell/HotkeySettingsSheet.h"
#include "ui/shell/SettingsView.h"

using namespace quorvel;
using namespace quorvel::snapshots;

namespace {
// A session where everything is granted but the on-device speech model, which is not installed,
// and the microphone when the sound server is said to have failed.
class SessionWithoutSpeechModel : public QObject, MicrophoneCheck, SpeechModelCheck, InputCapabilities {
public:
    // The manager gets this object for the three checks and null for its fourth service.
    // serverProblem is declared before permissions, so the text is set before the four checks are
    // started here.
    explicit SessionWithoutSpeechModel(QObject* parent, QString serverProblem = {})
        : QObject(parent)
        , serverProblem(std::move(serverProblem))
        , permissions(this, this, this, nullptr) {
        permissions.checkMicrophone();
        permissions.checkAccessibility();
        permissions.checkInputMonitoring();
        permissions.checkSpeechRecognition();
    }
    // The microphone counts as available only while no server problem text is set.
    QCoro::Task<bool> inputDeviceAvailable() override { co_return serverProblem.isEmpty(); }
    QCoro::Task<Answer> inputDevice() override { co_return Answer{serverProblem.isEmpty(), serverProblem}; }
    // Always false, so the speech model reads as not installed.
    bool modelLoads() override { return false; }
    Capability keySynthesis() override { return {true, {}}; }
    Capability globalKeyEvents() override { return {true, {}}; }

    QString serverProblem;
    PermissionsManager permissions;
};

// The session is created without a parent and then parented to the page, so the manager the page
// points at lives as long as the page. appState may be null; only it and permissions are filled in
// the services.
std::unique_ptr<QWidget> settingsPage(SnapshotContext& context, AppState* appState = nullptr,
                                      QString serverProblem = {}) {
    auto* session = new SessionWithoutSpeechModel(nullptr, std::move(serverProblem));
    SettingsServices services;
    services.appState = appState;
    services.permissions = &session->permissions;
    auto page = std::make_unique<SettingsView>(
        context.defaults(), services, BundleInfo({{BundleInfo::shortVersionKey, QStringLiteral("0.1.0")}}));
    session->setParent(page.get());
    return page;
}

// The dictation controller the settings page reads the session from: nobody signed in and no key,
// over real engines that are never asked for anything.
struct SignedOutController : QObject {
    // Members are built in declaration order: tokens first, then realtime, manager, speech and
    // state, each taking the ones before it. Reordering them would hand unbuilt members to the
    // constructors.
    explicit SignedOutController(SnapshotContext& context)
        : realtime(tokens, false, &context.defaults())
        , manager(std::make_shared<WhisperCloudEngine>(tokens, false))
        , speech(&manager, &realtime)
        , state([&] {
            AppState::Services services;
            services.defaults = &context.defaults();
            services.clock = &context.clock();
            services.transcriptionManager = &speech;
            services.configuredAPIKey = [] { return std::optional<QString>(); };
            return services;
        }()) {}

    // The token provider always yields no token, which is what makes the session read as signed
    // out.
    const OpenAIChatClient::TokenProvider tokens =
        makeTokenProvider([] { return std::optional<QString>(); }, nullptr);
    RealtimeTranscriptionEngine realtime;
    TranscriptionManager manager;
    SpeechEngines speech;
    AppState state;
};

// The model loads bindings from the context's settings, so a snapshot that saves bindings before
// calling this sees them in the editor.
std::unique_ptr<HotkeySettingsSheet> editor(SnapshotContext& context) {
    auto model = std::make_unique<HotkeySettingsModel>(HotkeyBindingStore::load(context.defaults()),
                                                       context.defaults(), nullptr);
    return std::make_unique<HotkeySettingsSheet>(std::move(model));
}
} // namespace

QUORVEL_SNAPSHOT("settings-local-only-off", QSize(720, 1620)) {
    // Only the engine choice is written before the page is built; every other setting keeps its
    // default.
    context.defaults().setValue(SettingsKeys::transcriptionEngine, QStringLiteral("streaming"));
    return settingsPage(context);
}

QUORVEL_SNAPSHOT("settings-sound-server-hung", QSize(720, 1620)) {
    // No app state is passed. The server text makes the session report the microphone as
    // unavailable.
    return settingsPage(context, nullptr,
                        QStringLiteral("Could not connect to the sound server (PulseAudio): no answer within "
                                       "2000 ms."));
}

QUORVEL_SNAPSHOT("settings-local-only-on", QSize(720, 1620)) {
    // All four settings are written before the page is built, so the page reads them on
    // construction.
    context.defaults().setValue(SettingsKeys::localOnlyMode, true);
    context.defaults().setValue(SettingsKeys::transcriptionEngine, QStringLiteral("local"));
    context.defaults().setValue(SettingsKeys::privacyModeEnabled, true);
    context.defaults().setValue(SettingsKeys::launchAtLogin, true);
    // Through the controller, as in the program: signed out, the page says what the cloud needs.
    auto* controller = new SignedOutController(context);
    auto page = settingsPage(context, &controller->state);
    controller->setParent(page.get());
    return page;
}

QUORVEL_SNAPSHOT("shortcut-editor", QSize(520, 580)) {
    // The defaults gain a second command-mode shortcut with key 40 and the control and shift
    // flags. The store is saved before the editor loads, so the editor shows the extra row.
    HotkeyBindingStore store = HotkeyBindingStore::defaults();
    store.bindings[HotkeyAction::commandMode].configs.append(
        HotkeyConfiguration{40, HotkeyConfiguration::controlFlag | HotkeyConfiguration::shiftFlag,
                            HotkeyConfiguration::displayString(40, 0x60000)});
    store.save(context.defaults());
    auto sheet = editor(context);
    // A shortcut another program holds: the editor says so beside the pill.
    sheet->model().setTakenShortcuts({store.bindings[HotkeyAction::handsFree].configs.first()});
    return sheet;
}

QUORVEL_SNAPSHOT("shortcut-editor-capturing", QSize(520, 580)) {
    auto sheet = editor(context);
    // Recording starts for hands-free with -1 as the index, where the conflict snapshot passes 0.
    sheet->model().startRecording(HotkeyAction::handsFree, -1);
    return sheet;
}

QUORVEL_SNAPSHOT("shortcut-editor-conflict", QSize(520, 580)) {
    auto sheet = editor(context);
    // Recording starts on hands-free's first slot, then the capture feeds it push-to-talk's
    // default shortcut, which another action already holds.
    sheet->model().startRecording(HotkeyAction::handsFree, 0);
    sheet->model().handleCapture(
        HotkeyBindingStore::defaults().bindings[HotkeyAction::pushToTalk].configs.first());
    return sheet;
}
