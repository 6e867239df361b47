/*
 * Turns the user defaults and the app's services into everything the settings page shows, and
 * applies the page's choices. Switches come from a fixed table of keys, fallbacks and labels.
 * Reads go through isOn and the engine and language getters. Writes go through store, which also
 * records whether the settings file accepted the write. Changes to defaults, grants, taken
 * shortcuts and sign-in all funnel into the single changed signal, which the page answers by
 * reading every value again. Each service pointer may be null, and each method skips the work of a
 * service it lacks.
 */
#include "ui/shell/SettingsViewModel.h"

#include "account/AuthService.h"
#include "core/AppState.h"
#include "platform/LoginItems.h"
#include "platform/SettingsKeys.h"
#include "platform/Updater.h"
#include "platform/UserDefaults.h"
#include "system/HotkeyBindingStore.h"
#include "system/HotkeyManager.h"
#include "system/PermissionsManager.h"
#include "system/ShortcutNames.h"
#include "ui/shell/HotkeySettingsModel.h"

#include <QPointer>

#include <algorithm>

namespace quorvel {

namespace {
// Shown by store after any write that the defaults report as failed.
const QString settingsNotSaved =
    QStringLiteral("Settings could not be saved: the settings file is not writable.");
} // namespace

// The hotkey and permissions managers come from the app state's services; login items and updater
// are passed in and may be null.
SettingsServices SettingsServices::of(AppState& appState, LoginItems* loginItems, Updater* updater) {
    SettingsServices services;
    services.appState = &appState;
    services.hotkeys = appState.services().hotkeyManager;
    services.permissions = appState.services().permissionsManager;
    services.loginItems = loginItems;
    services.updater = updater;
    return services;
}

// Seven entries, each giving the switch id, settings key, the fallback used while the key is
// unset, label, caption (empty for none) and object name.
const std::array<SettingsViewModel::SwitchInfo, 7>& SettingsViewModel::switches() {
    static const std::array<SwitchInfo, 7> table{{
        {Switch::launchAtLogin,
         SettingsKeys::launchAtLogin,
         false,
         QStringLiteral("Launch at login"),
         {},
         QStringLiteral("launchAtLoginToggle")},
        {Switch::soundEffects,
         SettingsKeys::soundEffectsEnabled,
         true,
         QStringLiteral("Sound effects"),
         {},
         QStringLiteral("soundEffectsToggle")},
        {Switch::pauseAudioDuringDictation, SettingsKeys::pauseAudioDuringDictation, true,
         QStringLiteral("Pause audio during dictation"),
         QStringLiteral("Pauses playing media players while recording."), QStringLiteral("pauseAudioToggle")},
        {Switch::showInDock, SettingsKeys::showInDock, true, QStringLiteral("Show in task bar"),
         QStringLiteral("Hide the task bar entry to keep Quorvel as a system tray-only app."),
         QStringLiteral("showInDockToggle")},
        {Switch::textCleanup, SettingsKeys::aiProcessingEnabled, true, QStringLiteral("Text cleanup"),
         QStringLiteral("Automatically clean up grammar, punctuation, and apply your style preferences "
                        "after dictation."),
         QStringLiteral("textCleanupToggle")},
        {Switch::privacyMode, SettingsKeys::privacyModeEnabled, false, QStringLiteral("Privacy mode"),
         QStringLiteral("Transcription still uses cloud services, but nothing is saved to your history."),
         QStringLiteral("privacyModeToggle")},
        {Switch::localOnlyMode, SettingsKeys::localOnlyMode, false, QStringLiteral("Local-only mode"),
         QStringLiteral("All processing happens on-device. No audio or text leaves this computer."),
         QStringLiteral("localOnlyModeToggle")},
    }};
    return table;
}

// Linear lookup in the table. An id not found in it gets the first entry, launch at login.
const SettingsViewModel::SwitchInfo& SettingsViewModel::info(Switch id) {
    for (const SwitchInfo& entry : switches()) {
        if (entry.id == id)
            return entry;
    }
    return switches().front();
}

// The picker shows these in this order, and the index it reports is a position in this list; the
// defaults store the code, not the index.
const QList<SettingsViewModel::Language>& SettingsViewModel::languages() {
    static const QList<Language> list{
        {QStringLiteral("English"), QStringLiteral("en")},
        {QStringLiteral("Spanish"), QStringLiteral("es")},
        {QStringLiteral("French"), QStringLiteral("fr")},
        {QStringLiteral("German"), QStringLiteral("de")},
        {QStringLiteral("Italian"), QStringLiteral("it")},
        {QStringLiteral("Portuguese"), QStringLiteral("pt")},
        {QStringLiteral("Japanese"), QStringLiteral("ja")},
        {QStringLiteral("Chinese"), QStringLiteral("zh")},
        {QStringLiteral("Korean"), QStringLiteral("ko")},
        {QStringLiteral("Auto-detect"), QStringLiteral("auto")},
    };
    return list;
}

SettingsViewModel::SettingsViewModel(UserDefaults& defaults, SettingsServices services, BundleInfo bundle,
                                     QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_services(services)
    , m_bundle(std::move(bundle)) {
    // Every defaults change goes through onDefaultsChanged, which decides whether the page needs a
    // refresh.
    connect(&m_defaults, &UserDefaults::changed, this, &SettingsViewModel::onDefaultsChanged);
    if (PermissionsManager* permissions = m_services.permissions) {
        // Each of the four grant signals forwards straight to changed.
        for (auto signal :
             {&PermissionsManager::microphoneGrantedChanged, &PermissionsManager::accessibilityGrantedChanged,
              &PermissionsManager::inputMonitoringGrantedChanged,
              &PermissionsManager::speechRecognitionGrantedChanged})
            connect(permissions, signal, this, &SettingsViewModel::changed);
    }
    // A change in which shortcuts another program holds refreshes the taken list.
    if (HotkeyManager* hotkeys = m_services.hotkeys)
        connect(hotkeys, &HotkeyManager::takenShortcutsChanged, this, &SettingsViewModel::changed);
    // The local-only notice depends on the session: a sign-out (or a sign-in elsewhere) changes it.
    if (AppState* appState = m_services.appState; appState && appState->services().authService)
        connect(appState->services().authService, &AuthService::isAuthenticatedChanged, this,
                &SettingsViewModel::changed);
}

SettingsViewModel::~SettingsViewModel() = default;

// ---- Switches ----

bool SettingsViewModel::isOn(Switch id) const {
    // An unset key gives an invalid QVariant, so the table's fallback applies; for example, an
    // unset sound-effects key reads as on.
    const SwitchInfo& entry = info(id);
    if (!m_defaults.value(entry.key).isValid())
        return entry.fallback;
    return m_defaults.boolValue(entry.key);
}

void SettingsViewModel::setOn(Switch id, bool on) {
    // The value is stored first, and store may clear an earlier problem. A login-item failure set
    // below therefore stays shown.
    store(info(id).key, on);
    switch (id) {
    case Switch::launchAtLogin:
        // A failure is said on the page; the switch keeps the user's value until the page next
        // appears and reads the entry again.
        if (LoginItems* loginItems = m_services.loginItems) {
            if (const std::optional<QString> failure = loginItems->setEnabled(on))
                setProblem(*failure);
        }
        break;
    case Switch::showInDock:
        if (AppState* appState = m_services.appState) {
            // Applies the stored value as read back through isOn.
            if (const auto& apply = appState->services().applyActivationPolicy)
                apply(isOn(Switch::showInDock));
        }
        break;
    case Switch::localOnlyMode:
        // Local-only mode is also pushed to the app state at once.
        if (AppState* appState = m_services.appState)
            appState->setLocalOnlyMode(on);
        break;
    default:
        break;
    }
}

// ---- Transcription ----

TranscriptionEnginePreference SettingsViewModel::currentEngine() const {
    // An absent or unparsable stored engine falls back to hybrid.
    if (const std::optional<QString> stored = m_defaults.stringValue(SettingsKeys::transcriptionEngine)) {
        if (const auto preference = transcriptionEnginePreferenceFromRawValue(*stored))
            return *preference;
    }
    return TranscriptionEnginePreference::hybrid;
}

QList<SettingsViewModel::EngineCard> SettingsViewModel::engineCards() const {
    // Three fixed cards. Selection, enabled state and opacity are filled in below from the stored
    // engine and local-only mode.
    QList<EngineCard> cards{
        {TranscriptionEnginePreference::hybrid, QStringLiteral("arrow.triangle.branch"),
         QStringLiteral("Hybrid"),
         QStringLiteral("Best of both. Streams when online, falls back to local when offline."),
         QStringLiteral("Recommended"), false, true, 1, QStringLiteral("hybridEngineCard")},
        {TranscriptionEnginePreference::streaming, QStringLiteral("waveform.circle.fill"),
         QStringLiteral("Streaming"),
         QStringLiteral("Fastest. Audio is transcribed in real-time as you speak."), std::nullopt, false,
         true, 1, QStringLiteral("streamingEngineCard")},
        {TranscriptionEnginePreference::local, QStringLiteral("desktopcomputer"), QStringLiteral("Local"),
         QString::fromUtf8("Free. No API key needed \u2014 uses on-device speech recognition."),
         QStringLiteral("Free"), false, true, 1, QStringLiteral("localEngineCard")},
    };
    const TranscriptionEnginePreference current = currentEngine();
    const bool localOnly = isOn(Switch::localOnlyMode);
    for (EngineCard& card : cards) {
        card.isSelected = card.preference == current;
        // In local-only mode only the Local card is enabled. For example, with hybrid stored,
        // Hybrid stays selected but is disabled and drawn at disabledCardOpacity.
        card.isEnabled = !localOnly || card.preference == TranscriptionEnginePreference::local;
        card.opacity = card.isEnabled ? 1 : disabledCardOpacity;
    }
    return cards;
}

void SettingsViewModel::chooseEngine(TranscriptionEnginePreference preference) {
    // Stores the choice only for a card that exists and is enabled, so a click on a disabled card
    // in local-only mode changes nothing.
    for (const EngineCard& card : engineCards()) {
        if (card.preference == preference && card.isEnabled) {
            store(SettingsKeys::transcriptionEngine, toRawValue(preference));
            return;
        }
    }
}

QString SettingsViewModel::localEngineNotice() const {
    // A local engine is in play when local-only mode is on or Local is the stored engine. The
    // notice then carries the permissions manager's speech-recognition message, which may itself
    // be empty.
    const bool local = isOn(Switch::localOnlyMode) || currentEngine() == TranscriptionEnginePreference::local;
    PermissionsManager* permissions = m_services.permissions;
    return local && permissions ? permissions->speechRecognitionMessage() : QString();
}

int SettingsViewModel::languageIndex() const {
    // An absent key reads as English, and a stored code not in the list also maps to index 0.
    const QString stored = m_defaults.stringValue(SettingsKeys::language).value_or(QStringLiteral("en"));
    for (qsizetype i = 0; i < languages().size(); ++i) {
        if (languages().at(i).code == stored)
            return static_cast<int>(i);
    }
    return 0;
}

void SettingsViewModel::chooseLanguage(int index) {
    // Rejects out-of-range indices, such as -1 from a combo with no selection.
    if (index < 0 || index >= languages().size())
        return;
    store(SettingsKeys::language, languages().at(index).code);
}

// ---- Shortcuts ----

QString SettingsViewModel::cloudAccessNotice() const {
    const AppState* appState = m_services.appState;
    // The notice appears only with local-only mode on and no cloud credentials.
    if (!appState || !isOn(Switch::localOnlyMode) || appState->hasCloudCredentials())
        return QString();
    return AppState::cloudCredentialsNeededMessage +
           QStringLiteral(" Turning local-only mode off shows the sign-in page.");
}

QStringList SettingsViewModel::takenShortcutLines() const {
    QStringList lines;
    if (HotkeyManager* hotkeys = m_services.hotkeys) {
        for (const HotkeyManager::TakenShortcut& taken : hotkeys->takenShortcuts()) {
            // One line per shortcut another program holds, worded by the editor model.
            lines << HotkeySettingsModel::takenLine(taken.action, taken.config);
        }
    }
    return lines;
}

std::unique_ptr<HotkeySettingsModel> SettingsViewModel::openShortcutEditor() {
    // The editor starts from the stored bindings. On save it calls applySavedShortcuts through a
    // QPointer, so the call is skipped once this view model is destroyed.
    auto editor = std::make_unique<HotkeySettingsModel>(
        HotkeyBindingStore::load(m_defaults), m_defaults,
        [self = QPointer<SettingsViewModel>(this)](const HotkeyBindingStore&) {
            if (self)
                self->applySavedShortcuts();
        });
    HotkeySettingsModel* model = editor.get();
    HotkeyManager* hotkeys = m_services.hotkeys;
    // Without a listener the editor is returned with nothing paused and no taken-shortcut probe.
    if (!hotkeys)
        return editor;

    // Paused by giving the listener no bindings, not by stopping it: the controller's start-up
    // retries would start a stopped listener again.
    hotkeys->updateBindings(HotkeyBindingStore{});
    // A listener (re)started meanwhile loads the stored bindings right after starting; pause it
    // again once that is done.
    connect(
        hotkeys, &HotkeyManager::isEnabledChanged, model,
        [listener = QPointer<HotkeyManager>(hotkeys)] {
            // Runs queued, after the listener's own start-up has loaded the stored bindings, and
            // only while the listener is enabled.
            if (listener && listener->isEnabled())
                listener->updateBindings(HotkeyBindingStore{});
        },
        Qt::QueuedConnection);
    // However the editor ends, without Save the listener gets the stored bindings back. This
    // hangs on the listener, so it holds even when the page goes first.
    UserDefaults* defaults = &m_defaults;
    // Shared by the two lambdas below. closeRequested records whether the editor was saved, and
    // destruction restores the stored bindings only when it was not, because a save already
    // applied them through applySavedShortcuts.
    auto saved = std::make_shared<bool>(false);
    connect(model, &HotkeySettingsModel::closeRequested, hotkeys,
            [model, saved] { *saved = model->isSaved(); });
    // The listener is the context object, so this connection goes away with it and the raw pointer
    // is never called after the listener is destroyed.
    connect(model, &QObject::destroyed, hotkeys, [hotkeys, defaults, saved] {
        if (!*saved)
            hotkeys->updateBindings(HotkeyBindingStore::load(*defaults));
    });

    // Mark what another program holds, for the bindings as edited.
    auto probe = [listener = QPointer<HotkeyManager>(hotkeys),
                  guarded = QPointer<HotkeySettingsModel>(model)] {
        // Either object may be gone by the time a storeChanged or the first call runs.
        if (!guarded || !listener)
            return;
        // The answer may arrive later, so the editor is checked again before it takes the list.
        listener->probeTaken(guarded->grabbedShortcuts(), [guarded](QList<HotkeyConfiguration> taken) {
            if (guarded)
                guarded->setTakenShortcuts(taken);
        });
    };
    connect(model, &HotkeySettingsModel::storeChanged, model, probe);
    // The first probe marks taken shortcuts for the bindings as loaded, before any edit.
    probe();
    return editor;
}

void SettingsViewModel::applySavedShortcuts() {
    // By this point the editor has written the defaults; a failed write is reported on the page.
    if (m_defaults.lastWriteFailed())
        setProblem(QStringLiteral("The shortcuts could not be saved: the settings file is not writable."));
    if (AppState* appState = m_services.appState)
        appState->migrateHotkeyBindingsIfNeeded();
    if (HotkeyManager* hotkeys = m_services.hotkeys)
        hotkeys->updateBindings(HotkeyBindingStore::load(m_defaults));
}

// ---- Permissions ----

QList<SettingsViewModel::PermissionRow> SettingsViewModel::permissionRows() const {
    PermissionsManager* p = m_services.permissions;
    // Four rows in a fixed order; with no permissions manager, every row reads as not granted.
    // Microphone and speech recognition fall back to a default reason when the manager's message
    // is empty.
    QList<PermissionRow> rows{
        {Permission::microphone, QStringLiteral("Microphone"),
         QStringLiteral("An audio input device is connected and opens."), p && p->microphoneGranted(),
         p && !p->microphoneMessage().isEmpty()
             ? p->microphoneMessage()
             : QStringLiteral("No audio input device was found, or it could not be opened."),
         QStringLiteral("microphonePermissionRow")},
        {Permission::accessibility, QStringLiteral("Accessibility"),
         QStringLiteral("Quorvel can type into other applications."), p && p->accessibilityGranted(),
         p ? p->accessibilityMessage() : QString(), QStringLiteral("accessibilityPermissionRow")},
        {Permission::inputMonitoring, QStringLiteral("Input Monitoring"),
         QStringLiteral("Global shortcuts work in every application."), p && p->inputMonitoringGranted(),
         p ? p->inputMonitoringMessage() : QString(), QStringLiteral("inputMonitoringPermissionRow")},
        {Permission::speechRecognition, QStringLiteral("Speech Recognition"),
         QStringLiteral("The on-device speech model loads."), p && p->speechRecognitionGranted(),
         p && !p->speechRecognitionMessage().isEmpty()
             ? p->speechRecognitionMessage()
             : QStringLiteral("The on-device speech model is not installed (package pocketsphinx-en-us)."),
         QStringLiteral("speechRecognitionPermissionRow")},
    };
    for (PermissionRow& row : rows) {
        // A granted permission shows no reason, whatever the manager's message says.
        if (row.granted)
            row.reason.clear();
    }
    return rows;
}

void SettingsViewModel::grant(Permission id) {
    PermissionsManager* permissions = m_services.permissions;
    if (!permissions)
        return;
    switch (id) {
    case Permission::microphone:
        // The model lives as long as the settings page.
        permissions->requestMicrophoneWithPolling(
            [page = QPointer<SettingsViewModel>(this)] { return !page.isNull(); });
        break;
    case Permission::accessibility:
        permissions->promptAccessibility();
        // The prompt is followed by polling with the manager's accessibility check.
        permissions->startPolling(permissions->accessibilityPollCheck());
        break;
    case Permission::inputMonitoring:
        permissions->requestInputMonitoring();
        break;
    case Permission::speechRecognition:
        permissions->requestSpeechRecognition();
        break;
    }
}

void SettingsViewModel::recheckPermissions() {
    // With an app state, rechecking is left to startHotkeysIfReady, and the four direct checks
    // below do not run.
    if (AppState* appState = m_services.appState) {
        appState->startHotkeysIfReady();
        return;
    }
    if (PermissionsManager* permissions = m_services.permissions) {
        permissions->checkMicrophone();
        permissions->checkAccessibility();
        permissions->checkInputMonitoring();
        permissions->checkSpeechRecognition();
    }
}

// ---- About ----

QString SettingsViewModel::versionText() const {
    return QStringLiteral("v") +
           m_bundle.stringValue(BundleInfo::shortVersionKey).value_or(QStringLiteral("1.0.0"));
}

void SettingsViewModel::checkForUpdates() {
    // The updater's returned text becomes the status line; without an updater nothing changes.
    if (Updater* updater = m_services.updater)
        setUpdateStatus(updater->checkForUpdates());
}

// ---- Appearance and storage ----

void SettingsViewModel::pageAppeared() {
    LoginItems* loginItems = m_services.loginItems;
    if (!loginItems)
        return;
    // The entry itself is the state, so the refreshed value needs no registration of its own:
    // only the stored value is brought in line, and only when it differs.
    const bool enabled = loginItems->isEnabled();
    // Writes only when the stored switch differs from the login entry, so an agreeing state causes
    // no write and no refresh.
    if (isOn(Switch::launchAtLogin) != enabled)
        store(SettingsKeys::launchAtLogin, enabled);
}

void SettingsViewModel::onDefaultsChanged(const QString& key) {
    // A stored engine is applied to the app state only outside local-only mode.
    if (key == SettingsKeys::transcriptionEngine && !isOn(Switch::localOnlyMode)) {
        // The engine follows the stored choice at once, whoever wrote it.
        if (const std::optional<QString> stored = m_defaults.stringValue(key)) {
            if (const auto preference = transcriptionEnginePreferenceFromRawValue(*stored)) {
                if (AppState* appState = m_services.appState)
                    appState->setPreferredEngine(*preference);
            }
        }
    }
    // Only keys the page shows lead to changed: the engine, the language and the seven switch
    // keys.
    const bool shown = key == SettingsKeys::transcriptionEngine || key == SettingsKeys::language ||
                       std::any_of(switches().begin(), switches().end(),
                                   [&key](const SwitchInfo& entry) { return entry.key == key; });
    if (shown)
        Q_EMIT changed();
}

void SettingsViewModel::store(const QString& key, const QVariant& value) {
    m_defaults.setValue(key, value);
    // Each write sets the problem from the defaults' last write result, so a successful write
    // clears an earlier failure.
    setProblem(m_defaults.lastWriteFailed() ? settingsNotSaved : QString());
}

void SettingsViewModel::setProblem(const QString& problem) {
    // The same text emits nothing, so repeated writes with the same result do not refresh the
    // page.
    if (problem == m_problem)
        return;
    m_problem = problem;
    Q_EMIT changed();
}

void SettingsViewModel::setUpdateStatus(const QString& status) {
    // Emits only when the status text is new.
    if (status == m_updateStatus)
        return;
    m_updateStatus = status;
    Q_EMIT changed();
}

} // namespace quorvel
