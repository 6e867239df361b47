#include "core/AppState.h"

#include "account/AuthService.h"
#include "base/Diagnostics.h"
#include "base/Race.h"
#include "base/Sleep.h"
#include "base/Spawn.h"
#include "base/Text.h"
#include "cleanup/AppCategory.h"
#include "cleanup/CommandProcessor.h"
#include "cleanup/ContextResolver.h"
#include "cleanup/PostProcessor.h"
#include "cleanup/SnippetMatcher.h"
#include "core/DictationTranscriber.h"
#include "core/HandsFreeSession.h"
#include "core/LongFormSegments.h"
#include "core/RecordingIndicator.h"
#include "platform/SettingsKeys.h"
#include "models/AppSettingsRepository.h"
#include "models/DictionaryEntryRepository.h"
#include "models/ModelContainer.h"
#include "models/SnippetRepository.h"
#include "models/TranscriptionRepository.h"
#include "platform/AppConfiguration.h"
#include "platform/UserDefaults.h"
#include "privacy/AuditLogger.h"
#include "privacy/SecureDeletion.h"
#include "speech/audio/AudioRecorder.h"
#include "speech/audio/VoiceActivityDetector.h"
#include "system/FocusedAppDetector.h"
#include "system/HotkeyBindingStore.h"
#include "system/HotkeyManager.h"
#include "system/PermissionsManager.h"
#include "system/SelectedTextReader.h"
#include "system/SystemAudioController.h"
#include "system/TextInserter.h"

#include <QPointer>

namespace quorvel {

namespace {

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString describe(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

bool streams(TranscriptionEnginePreference preference) {
    return preference == TranscriptionEnginePreference::streaming ||
           preference == TranscriptionEnginePreference::hybrid;
}

void cancelAndClear(std::optional<CancelSource>& task) {
    if (!task)
        return;
    task->cancel();
    task.reset();
}

} // namespace

AppState::AppState(Services services, Options options, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_options(options)
    , m_clock(m_services.clock ? m_services.clock : &Clock::system())
    , m_handsFree(std::make_unique<HandsFreeSession>(*this))
    , m_longForm(std::make_unique<LongFormSegments>(*this)) {
    UserDefaults& defaults = *m_services.defaults;
    m_isOnboardingComplete = defaults.boolValue(SettingsKeys::isOnboardingComplete);
    defaults.registerDefaults({
        {SettingsKeys::pauseAudioDuringDictation, true},
        {SettingsKeys::showInDock, true},
        {SettingsKeys::privacyModeEnabled, false},
        {SettingsKeys::localOnlyMode, false},
        {SettingsKeys::aiProcessingEnabled, true},
    });

    DictationTranscriber& speech = *m_services.transcriptionManager;
    if (const std::optional<QString> stored = defaults.stringValue(SettingsKeys::transcriptionEngine)) {
        if (const auto preference = transcriptionEnginePreferenceFromRawValue(*stored))
            speech.setPreferredEngine(*preference);
    }
    if (defaults.boolValue(SettingsKeys::localOnlyMode))
        speech.setPreferredEngine(TranscriptionEnginePreference::local);

    QPointer<AppState> self(this);
    if (m_services.hotkeyManager) {
        m_services.hotkeyManager->setOnAction([self](HotkeyAction action, HotkeyEventType eventType) {
            if (self)
                self->handleHotkeyAction(action, eventType);
        });
    }
    if (m_services.permissionsManager) {
        m_services.permissionsManager->setOnPermissionGranted([self] {
            if (self)
                self->startHotkeysIfReady();
        });
    }
    // A hold that reaches the recorder's time limit is delivered like a release, so the words
    // recorded so far are not lost.
    connect(m_services.audioRecorder, &AudioRecorder::watchdogStoppedRecording, this,
            [this](const QString& file) {
                if (m_isHandsFreeMode || m_startInProgress || m_recordingState != RecordingState::recording)
                    return;
                QPointer<AppState> self(this);
                spawnNow(
                    [self, file]() -> QCoro::Task<> {
                        if (self)
                            co_await self->finishRecording(file);
                    },
                    QStringLiteral("AppState watchdog stop"));
            });
}

AppState::~AppState() {
    if (m_preWarmTask)
        m_preWarmTask->cancel();
    if (m_pttLongFormTimer)
        m_pttLongFormTimer->cancel();
    if (m_services.hotkeyManager)
        m_services.hotkeyManager->setOnAction({});
    if (m_services.permissionsManager)
        m_services.permissionsManager->setOnPermissionGranted({});
}

void AppState::setModelContainer(ModelContainer* container) {
    if (m_container == container)
        return;
    m_container = container;
    Q_EMIT modelContainerChanged();
}

AuditLogger& AppState::audit() const {
    return m_services.audit ? *m_services.audit : AuditLogger::shared();
}

// ---- Set-up and the shortcut listener ----

void AppState::setup() {
    Diagnostics::line(QStringLiteral("[AppState] setup() — isOnboardingComplete=") +
                      flag(m_isOnboardingComplete));
    if (m_services.applyActivationPolicy)
        m_services.applyActivationPolicy(m_services.defaults->boolValue(SettingsKeys::showInDock));
    if (!m_isOnboardingComplete)
        return;
    startHotkeysIfReady();
    QPointer<AppState> self(this);
    spawnNow(
        [self]() -> QCoro::Task<> {
            if (self)
                co_await self->runFastRetry();
        },
        QStringLiteral("AppState fast retry"));
}

QCoro::Task<> AppState::runFastRetry() {
    QPointer<AppState> self(this);
    Clock* clock = m_clock;
    const Options options = m_options;
    for (int attempt = 1; attempt <= options.fastRetryAttempts; ++attempt) {
        co_await sleepFor(clock, options.fastRetryInterval);
        if (!self || !self->m_services.hotkeyManager)
            co_return;
        if (self->m_services.hotkeyManager->isEnabled()) {
            Diagnostics::line(
                QStringLiteral("[AppState] Hotkeys started on fast-retry attempt %1").arg(attempt));
            co_return;
        }
        self->startHotkeysIfReady();
    }
    for (int attempt = 1; attempt <= options.slowRetryAttempts; ++attempt) {
        co_await sleepFor(clock, options.slowRetryInterval);
        if (!self || !self->m_services.hotkeyManager || self->m_services.hotkeyManager->isEnabled())
            co_return;
        self->startHotkeysIfReady();
    }
}

void AppState::completeOnboarding() {
    Diagnostics::line(QStringLiteral("[AppState] completeOnboarding() called"));
    setIsOnboardingComplete(true);
    UserDefaults& defaults = *m_services.defaults;
    defaults.setValue(SettingsKeys::isOnboardingComplete, true);
    defaults.remove(SettingsKeys::onboardingStep);
    defaults.sync();
    checkPermissions();
    if (PermissionsManager* permissions = m_services.permissionsManager) {
        Diagnostics::line(QStringLiteral("[AppState] Permissions: mic=") +
                          flag(permissions->microphoneGranted()) + QStringLiteral(" a11y=") +
                          flag(permissions->accessibilityGranted()) + QStringLiteral(" input=") +
                          flag(permissions->inputMonitoringGranted()));
    }
    setup();
}

void AppState::checkPermissions() {
    if (PermissionsManager* permissions = m_services.permissionsManager) {
        permissions->checkMicrophone();
        permissions->checkAccessibility();
        permissions->checkInputMonitoring();
        permissions->checkSpeechRecognition();
    }
}

void AppState::startHotkeysIfReady() {
    if (!m_isOnboardingComplete) {
        Diagnostics::line(
            QStringLiteral("[AppState] startHotkeysIfReady() — skipped, onboarding not complete"));
        return;
    }
    checkPermissions();
    PermissionsManager* permissions = m_services.permissionsManager;
    const bool accessibility = permissions && permissions->accessibilityGranted();
    const bool inputMonitoring = permissions && permissions->inputMonitoringGranted();
    Diagnostics::line(QStringLiteral("[AppState] startHotkeysIfReady() — accessibilityGranted=") +
                      flag(accessibility) + QStringLiteral(" inputMonitoringGranted=") +
                      flag(inputMonitoring));
    if (!accessibility || !inputMonitoring) {
        Diagnostics::line(QStringLiteral("[AppState] startHotkeysIfReady() — waiting for permissions."));
        return;
    }
    HotkeyManager* hotkeys = m_services.hotkeyManager;
    if (!hotkeys)
        return;
    if (hotkeys->isEnabled()) {
        Diagnostics::line(
            QStringLiteral("[AppState] startHotkeysIfReady() — hotkeys already running, nothing to do."));
        return;
    }
    const bool started = hotkeys->start();
    Diagnostics::line(QStringLiteral("[AppState] startHotkeysIfReady() — hotkeyManager.start() returned ") +
                      flag(started));
    if (started) {
        afterHotkeysStarted();
        return;
    }
    QPointer<AppState> self(this);
    spawnNow(
        [self]() -> QCoro::Task<> {
            if (self)
                co_await self->runStartRetry();
        },
        QStringLiteral("AppState start retry"));
}

QCoro::Task<> AppState::runStartRetry() {
    QPointer<AppState> self(this);
    Clock* clock = m_clock;
    const Options options = m_options;
    for (int attempt = 1;; ++attempt) {
        co_await sleepFor(clock, options.startRetryInterval);
        if (!self || !self->m_services.hotkeyManager || self->m_services.hotkeyManager->isEnabled())
            co_return;
        self->checkPermissions();
        PermissionsManager* permissions = self->m_services.permissionsManager;
        if (!permissions || !permissions->accessibilityGranted() || !permissions->inputMonitoringGranted())
            co_return;
        const bool started = self->m_services.hotkeyManager->start();
        Diagnostics::line(
            QStringLiteral("[AppState] startHotkeysIfReady() retry %1 — returned ").arg(attempt) +
            flag(started));
        if (started) {
            self->afterHotkeysStarted();
            co_return;
        }
        if (attempt >= options.startRetryAttempts) {
            self->setErrorMessage(QStringLiteral("Failed to start hotkey listener. Try restarting the app."));
            co_return;
        }
    }
}

void AppState::afterHotkeysStarted() {
    migrateHotkeyBindingsIfNeeded();
    m_services.hotkeyManager->updateBindings(HotkeyBindingStore::load(*m_services.defaults));
    schedulePreWarm();
}

void AppState::migrateHotkeyBindingsIfNeeded() {
    UserDefaults& defaults = *m_services.defaults;
    if (defaults.boolValue(SettingsKeys::hotkeyBindingsMigrated))
        return;
    if (!m_container)
        return;
    const QList<AppSettings> records = m_container->appSettings().fetchAll();
    if (!records.isEmpty()) {
        const qint64 keyCode = records.first().hotkeyKeyCode;
        const auto modifiers = static_cast<std::uint64_t>(records.first().hotkeyModifiers);
        // Option with D was the earlier design's untouched default: nothing to carry over.
        const bool untouchedDefault = keyCode == 2 && modifiers == 0x80000;
        if (!untouchedDefault) {
            HotkeyBindingStore store = HotkeyBindingStore::load(defaults);
            HotkeyBinding binding;
            binding.action = HotkeyAction::pushToTalk;
            binding.isEnabled = true;
            binding.configs = {HotkeyConfiguration{keyCode, modifiers,
                                                   HotkeyConfiguration::displayString(keyCode, modifiers)}};
            store.bindings[HotkeyAction::pushToTalk] = binding;
            store.save(defaults);
        }
    }
    defaults.setValue(SettingsKeys::hotkeyBindingsMigrated, true);
}

void AppState::setLocalOnlyMode(bool enabled) {
    UserDefaults& defaults = *m_services.defaults;
    DictationTranscriber& speech = *m_services.transcriptionManager;
    if (enabled) {
        defaults.setValue(SettingsKeys::engineBeforeLocalOnly, toRawValue(speech.preferredEngine()));
        setPreferredEngine(TranscriptionEnginePreference::local);
        defaults.setValue(SettingsKeys::transcriptionEngine, QStringLiteral("local"));
        return;
    }
    TranscriptionEnginePreference restored = TranscriptionEnginePreference::hybrid;
    if (const std::optional<QString> saved = defaults.stringValue(SettingsKeys::engineBeforeLocalOnly)) {
        if (const auto preference = transcriptionEnginePreferenceFromRawValue(*saved))
            restored = *preference;
    }
    setPreferredEngine(restored);
    defaults.setValue(SettingsKeys::transcriptionEngine, toRawValue(restored));
    defaults.remove(SettingsKeys::engineBeforeLocalOnly);
}

void AppState::setPreferredEngine(TranscriptionEnginePreference preference) {
    m_services.transcriptionManager->setPreferredEngine(preference);
    if (streams(preference))
        return;
    // A session opened ahead of time would otherwise stay connected (and refreshed) for nothing;
    // a running dictation keeps its session until its own stop.
    cancelAndClear(m_preWarmTask);
    if (m_recordingState == RecordingState::idle && !m_startInProgress)
        m_services.transcriptionManager->cancelRealtimeSession();
}

// ---- Shortcut actions ----

void AppState::handleHotkeyAction(HotkeyAction action, HotkeyEventType eventType) {
    QPointer<AppState> self(this);
    spawn(
        [self, action, eventType]() -> QCoro::Task<> {
            if (self)
                co_await self->routeHotkeyAction(action, eventType);
        },
        QStringLiteral("AppState shortcut action"));
}

QCoro::Task<> AppState::routeHotkeyAction(HotkeyAction action, HotkeyEventType eventType) {
    const bool down = eventType == HotkeyEventType::down;
    switch (action) {
    case HotkeyAction::pushToTalk:
        if (down) {
            if (m_isHandsFreeMode)
                co_await stopHandsFreeMode();
            else
                co_await startDictation();
        } else if (!m_isHandsFreeMode) {
            co_await stopDictation();
        }
        break;
    case HotkeyAction::handsFree:
        if (!down)
            break;
        if (m_isHandsFreeMode)
            co_await stopHandsFreeMode();
        else
            co_await startHandsFreeMode();
        break;
    case HotkeyAction::commandMode:
        if (down) {
            // Only a start that will begin takes the command flag, so a press during another
            // dictation leaves nothing behind for the next one.
            if (m_recordingState == RecordingState::idle && !m_startInProgress && !m_isHandsFreeMode) {
                setForceCommandMode(true);
                co_await startDictation();
            }
        } else if (!m_isHandsFreeMode) {
            co_await stopDictation();
        }
        break;
    case HotkeyAction::pasteLastTranscript:
        if (down)
            pasteLastTranscript();
        break;
    case HotkeyAction::cancel:
        if (down)
            co_await cancelDictation();
        break;
    }
}

// ---- Starting ----

QCoro::Task<std::optional<QString>> AppState::readSelection() {
    SelectedTextReader* reader = m_services.selectedTextReader;
    if (std::optional<QString> text = reader->readViaAccessibility())
        co_return text;
    const std::optional<QString> copied = co_await reader->readViaClipboard();
    co_return copied;
}

QCoro::Task<> AppState::startDictation() {
    QPointer<AppState> self(this);
    PerfTimer total(m_clock);
    if (m_recordingState != RecordingState::idle || m_startInProgress)
        co_return;
    const quint64 generation = ++m_generation;
    m_startInProgress = true;
    m_releasePending = false;

    setDictationTargetApp(m_services.focusedAppDetector->detectFocusedApp());
    const bool commandStart = m_forceCommandMode;
    if (commandStart) {
        const std::optional<QString> selection = co_await readSelection();
        if (!self || !isCurrent(generation))
            co_return;
        setSelectedTextForCommand(selection);
        setForceCommandMode(false);
    } else {
        setSelectedTextForCommand(std::nullopt);
    }

    setRecordingState(RecordingState::recording);
    setErrorMessage(std::nullopt);
    SystemAudioController* media = m_services.systemAudioController;
    if (media && m_services.defaults->boolValue(SettingsKeys::pauseAudioDuringDictation) &&
        media->isMediaCurrentlyPlaying()) {
        co_await media->pauseMedia();
        if (!self || !isCurrent(generation))
            co_return;
    }
    m_services.floatingPanel->show(RecordingState::recording, 0);

    try {
        m_services.audioRecorder->startRecording();
    } catch (const std::exception& error) {
        m_startInProgress = false;
        m_releasePending = false;
        setRecordingState(RecordingState::idle);
        setErrorMessage(QStringLiteral("Failed to start recording: ") + describe(error));
        audit().logError(QStringLiteral("audioRecorder"), QStringLiteral("recording-start-failed"));
        setForceCommandMode(false);
        resumeMedia();
        hideIndicator();
        co_return;
    }
    audit().logRecordingStarted();

    DictationTranscriber* speech = m_services.transcriptionManager;
    bool streamStarted = false;
    if (streams(speech->preferredEngine())) {
        bool streamFailed = false;
        try {
            co_await speech->startStreaming(m_services.audioRecorder);
            streamStarted = true;
        } catch (const std::exception&) {
            // Outside hands-free mode the recording goes on and its file is transcribed instead.
            streamFailed = true;
        }
        if (!self || !isCurrent(generation))
            co_return;
        if (streamFailed && m_isHandsFreeMode) {
            m_startInProgress = false;
            m_releasePending = false;
            m_services.audioRecorder->stopRecording();
            m_services.audioRecorder->discardRecording();
            setRecordingState(RecordingState::idle);
            setErrorMessage(
                QStringLiteral("Unable to connect to the transcription service. Please try again."));
            co_await stopHandsFreeMode();
            co_return;
        }
    }

    total.step(QStringLiteral("startDictation total"));
    // Segments are committed only from a stream this dictation owns; a command is one instruction.
    if (!m_isHandsFreeMode && streamStarted && !commandStart && speech->isRealtimeSessionReady())
        armLongFormTimer();
    spawnNow(
        [self, generation]() -> QCoro::Task<> {
            if (self)
                co_await self->levelLoop(generation);
        },
        QStringLiteral("AppState level loop"));
    if (m_isHandsFreeMode)
        m_handsFree->startFeed();

    m_startInProgress = false;
    if (m_releasePending) {
        m_releasePending = false;
        co_await stopDictation();
    }
}

QCoro::Task<> AppState::levelLoop(quint64 generation) {
    QPointer<AppState> self(this);
    Clock* clock = m_clock;
    const auto interval = m_options.levelInterval;
    while (self && self->isCurrent(generation) && self->m_recordingState == RecordingState::recording) {
        const float level = self->m_services.audioRecorder->audioLevel();
        self->setAudioLevel(level);
        self->m_services.floatingPanel->updateAudioLevel(level);
        co_await sleepFor(clock, interval);
    }
}

void AppState::armLongFormTimer() {
    restartCancellable(m_pttLongFormTimer, &AppState::longFormTimer,
                       QStringLiteral("AppState long-form timer"));
}

void AppState::restartCancellable(std::optional<CancelSource>& task,
                                  QCoro::Task<> (AppState::*run)(CancelToken), const QString& what) {
    if (task)
        task->cancel();
    task.emplace();
    const CancelToken token = task->token();
    QPointer<AppState> self(this);
    spawnNow(
        [self, run, token]() -> QCoro::Task<> {
            if (!self)
                co_return;
            QCoro::Task<> running = (self.data()->*run)(token);
            co_await std::move(running);
        },
        what);
}

QCoro::Task<> AppState::longFormTimer(CancelToken token) {
    co_await m_longForm->runTimer(token);
}

void AppState::resetPTTLongFormState() {
    cancelAndClear(m_pttLongFormTimer);
    m_pttLongFormActive = false;
    m_pttAccumulatedText.clear();
    m_pttInsertionCount = 0;
    m_pttIsFirstSegment = true;
    m_pttPendingInsertion.reset();
    m_isPTTCommitting = false;
    m_longForm->discardUncommittedAudio();
}

// ---- Hands-free mode ----

QCoro::Task<> AppState::startHandsFreeMode() {
    co_await m_handsFree->start();
}

QCoro::Task<> AppState::stopHandsFreeMode() {
    co_await m_handsFree->stop();
}

// ---- Stopping ----

QCoro::Task<> AppState::stopDictation() {
    // The release of the push-to-talk press that stopped hands-free mode: the stop owns the
    // recording now.
    if (m_handsFree->isStopping())
        co_return;
    co_await finishRecording(std::nullopt);
}

QCoro::Task<> AppState::finishRecording(std::optional<QString> stoppedFile) {
    QPointer<AppState> self(this);
    const PerfTimer total(m_clock);
    if (m_startInProgress && !stoppedFile) {
        // The start is still awaiting (the selection, the media, the stream): stop right after it.
        m_releasePending = true;
        co_return;
    }
    if (m_recordingState != RecordingState::recording)
        co_return;
    const quint64 generation = m_generation;
    setRecordingState(RecordingState::processing);
    m_services.floatingPanel->show(RecordingState::processing, 0);
    cancelAndClear(m_pttLongFormTimer);
    const bool localOnly = m_services.defaults->boolValue(SettingsKeys::localOnlyMode);
    if (m_pttLongFormActive) {
        co_await m_longForm->finish(total, localOnly, generation);
        co_return;
    }

    DictationTranscriber* speech = m_services.transcriptionManager;
    AudioRecorder* recorder = m_services.audioRecorder;
    std::optional<QString> realtimeTranscript;
    if (streams(speech->preferredEngine())) {
        const PerfTimer finalize(m_clock);
        try {
            const QString text = co_await speech->finalizeStreamingTranscription();
            realtimeTranscript = text;
            finalize.step(QStringLiteral("stopDictation → finalize"));
        } catch (const std::exception& error) {
            finalize.step(QStringLiteral("stopDictation → finalize"),
                          QStringLiteral("failed: ") + describe(error));
        }
        if (!self)
            co_return;
    }
    const std::optional<QString> file = stoppedFile ? stoppedFile : recorder->stopRecording();
    if (!file) {
        discardRecordingOf(std::nullopt, generation);
        if (isCurrent(generation)) {
            setRecordingState(RecordingState::idle);
            setErrorMessage(QStringLiteral("No audio recorded."));
            setForceCommandMode(false);
            resumeMedia();
            hideIndicator();
        }
        co_return;
    }

    QString transcript;
    if (realtimeTranscript) {
        discardRecordingOf(file, generation);
        transcript = *realtimeTranscript;
    } else {
        std::optional<QString> failure;
        try {
            transcript = co_await speech->transcribe(*file, std::nullopt);
        } catch (const std::exception& error) {
            failure = describe(error);
        }
        if (!self)
            co_return;
        discardRecordingOf(file, generation);
        if (failure) {
            audit().logError(QStringLiteral("transcription"), QStringLiteral("transcription-failed"));
            if (isCurrent(generation)) {
                setErrorMessage(QStringLiteral("Transcription failed: ") + *failure);
                finishRound();
            }
            total.step(QStringLiteral("stopDictation total"));
            co_return;
        }
    }
    co_await routeTranscript(transcript, localOnly, generation, total);
}

QCoro::Task<> AppState::routeTranscript(QString transcript, bool localOnly, quint64 generation,
                                        PerfTimer total) {
    QPointer<AppState> self(this);
    const bool commandApplies = !localOnly && m_selectedTextForCommand &&
                                !m_selectedTextForCommand->isEmpty() && hasCloudCredentials();
    if (commandApplies) {
        const QString selection = *m_selectedTextForCommand;
        if (isCurrent(generation))
            setSelectedTextForCommand(std::nullopt);
        std::optional<QString> result;
        std::optional<QString> failure;
        try {
            result = co_await m_services.commandProcessor->process(selection, transcript);
        } catch (const std::exception& error) {
            failure = describe(error);
        }
        if (!self)
            co_return;
        if (failure) {
            // The instruction is not typed over the selection: the selection stays as it was.
            audit().logError(QStringLiteral("commandProcessor"), QStringLiteral("command-processing-failed"));
            if (isCurrent(generation)) {
                setErrorMessage(QStringLiteral("Command failed: ") + *failure);
                settleIdle();
            }
            co_return;
        }
        QCoro::Task<> typing = insertWholeText(*result, generation);
        co_await std::move(typing);
        co_return;
    }

    if (m_container) {
        SnippetMatcher matcher(m_container->snippets());
        if (const std::optional<SnippetMatcher::Match> match = matcher.match(transcript)) {
            QCoro::Task<> typing = insertWholeText(match->content, generation);
            co_await std::move(typing);
            co_return;
        }
    }

    co_await processAndInsert(transcript, false, false);
    if (!self)
        co_return;
    if (isCurrent(generation))
        finishRound();
    total.step(QStringLiteral("stopDictation total"));
}

void AppState::finishRound() {
    setSelectedTextForCommand(std::nullopt);
    setForceCommandMode(false);
    setRecordingState(RecordingState::idle);
    resumeMedia();
    if (!m_isHandsFreeMode) {
        hideIndicator();
        schedulePreWarm();
    }
}

void AppState::settleIdle() {
    setForceCommandMode(false);
    setRecordingState(RecordingState::idle);
    resumeMedia();
    hideIndicator();
}

QCoro::Task<> AppState::insertWholeText(QString text, quint64 generation) {
    QPointer<AppState> self(this);
    setCurrentTranscription(text);
    setLastTranscription(text);
    co_await m_services.textInserter->insert(text);
    if (!self)
        co_return;
    if (isCurrent(generation))
        settleIdle();
}

void AppState::discardRecordingOf(const std::optional<QString>& file, quint64 generation) {
    AudioRecorder* recorder = m_services.audioRecorder;
    // The recorder may already be recording a newer dictation: then only this one's file goes.
    if (!file) {
        if (isCurrent(generation) && !recorder->isRecording())
            recorder->discardRecording();
        return;
    }
    if (!recorder->isRecording() && recorder->recordingURL() == *file) {
        recorder->discardRecording();
        return;
    }
    try {
        secureDelete(*file);
    } catch (const std::exception&) {
        // Left to the retention purge, which sweeps the recordings folder.
    }
}

// ---- Cancelling, pasting, pre-warming ----

QCoro::Task<> AppState::cancelDictation() {
    QPointer<AppState> self(this);
    const bool wasHandsFree = m_isHandsFreeMode;
    ++m_generation;
    m_startInProgress = false;
    m_releasePending = false;
    DictationTranscriber* speech = m_services.transcriptionManager;
    AudioRecorder* recorder = m_services.audioRecorder;

    if (wasHandsFree) {
        speech->cancelRealtimeSession();
        recorder->cancelRecording();
        recorder->discardRecording();
        setIsHandsFreeMode(false);
        if (VoiceActivityDetector* detector = m_services.voiceActivityDetector) {
            detector->stop();
            detector->setOnEndOfUtterance({});
            detector->setEndOfUtteranceDelay(VoiceActivityDetector::defaultEndOfUtteranceDelay);
        }
        if (m_pendingInsertion) {
            TaskHandle pending = *m_pendingInsertion;
            pending.source.cancel();
            co_await pending.finished;
            if (!self)
                co_return;
        }
        m_pendingInsertion.reset();
        m_accumulatedHandsFreeText.clear();
        m_handsFreeInsertionCount = 0;
    } else if (m_recordingState == RecordingState::recording) {
        if (m_pttPendingInsertion) {
            TaskHandle pending = *m_pttPendingInsertion;
            pending.source.cancel();
            co_await pending.finished;
            if (!self)
                co_return;
        }
        m_pttPendingInsertion.reset();
        resetPTTLongFormState();
        // Words streamed so far must never reach a later transcript.
        speech->cancelRealtimeSession();
        recorder->stopRecording();
        recorder->discardRecording();
    }

    setForceCommandMode(false);
    setSelectedTextForCommand(std::nullopt);
    setRecordingState(RecordingState::idle);
    setErrorMessage(std::nullopt);
    resumeMedia();
    hideIndicator();
    if (!wasHandsFree)
        schedulePreWarm();
}

void AppState::pasteLastTranscript() {
    if (m_lastTranscription.isEmpty())
        return;
    QPointer<AppState> self(this);
    spawnNow(
        [self]() -> QCoro::Task<> {
            if (!self)
                co_return;
            co_await self->m_services.textInserter->insert(self->m_lastTranscription);
        },
        QStringLiteral("AppState paste last transcript"));
}

void AppState::schedulePreWarm() {
    restartCancellable(m_preWarmTask, &AppState::preWarm, QStringLiteral("AppState pre-warm"));
}

QCoro::Task<> AppState::preWarm(CancelToken token) {
    AudioFormat format;
    if (AudioInput* running = m_services.audioRecorder->audioEngine()) {
        format = running->format();
    } else if (m_services.inputProbe) {
        if (const std::unique_ptr<AudioInput> probe = m_services.inputProbe())
            format = probe->format();
    }
    if (format.channelCount == 0 || token.isCancelled())
        co_return;
    co_await m_services.transcriptionManager->preWarmIfNeeded(format, token);
}

void AppState::resumeMedia() {
    SystemAudioController* media = m_services.systemAudioController;
    if (!media || !media->didPauseMedia())
        return;
    spawnNow([media]() -> QCoro::Task<> { co_await media->resumeMedia(); },
             QStringLiteral("AppState resume media"));
}

void AppState::hideIndicator() {
    m_services.floatingPanel->hide();
}

// ---- Clean-up and insertion ----

bool AppState::hasCloudCredentials() const {
    const std::optional<QString> key =
        m_services.configuredAPIKey ? m_services.configuredAPIKey() : AppConfiguration::configuredAPIKey();
    if (key)
        return true;
    return m_services.authService && m_services.authService->isAuthenticated();
}

bool AppState::isCleanupAllowed() const {
    const UserDefaults& defaults = *m_services.defaults;
    return defaults.boolValue(SettingsKeys::aiProcessingEnabled) &&
           !defaults.boolValue(SettingsKeys::localOnlyMode) && hasCloudCredentials();
}

QCoro::Task<QString> AppState::cleanedText(QString text, ProcessingContext context, bool isFragment,
                                           std::chrono::milliseconds timeout) {
    PostProcessor* postProcessor = m_services.postProcessor;
    // Named locals, not temporaries: g++ 12 may destroy a temporary of a co_await expression twice.
    std::function<QCoro::Task<QString>(CancelToken)> work = [postProcessor, text, context,
                                                             isFragment](CancelToken token) {
        return postProcessor->process(text, context, isFragment, token);
    };
    const CancelToken never;
    const std::optional<QString> result = co_await race<QString>(m_clock, timeout, never, std::move(work));
    if (!result)
        throw Cancelled();
    co_return *result;
}

QCoro::Task<> AppState::processAndInsert(QString transcript, bool isFragment, bool prependSpace) {
    QPointer<AppState> self(this);
    const UserDefaults& defaults = *m_services.defaults;
    const bool privacyMode = defaults.boolValue(SettingsKeys::privacyModeEnabled);
    TextInserter* inserter = m_services.textInserter;

    QString finalText = transcript;
    if (isCleanupAllowed()) {
        const ProcessingContext context = buildProcessingContext();
        PerfTimer timer(m_clock);
        try {
            finalText = co_await cleanedText(transcript, context, isFragment, m_options.cleanupTimeout);
        } catch (const Cancelled&) {
            timer.timedOut(QStringLiteral("AI processing"), QStringLiteral(" (>5s), using raw text"));
            finalText = transcript;
        } catch (const std::exception& error) {
            timer.failed(QStringLiteral("AI processing"), describe(error));
            finalText = transcript;
        }
        if (!self)
            co_return;
        timer.step(QStringLiteral("AI processing"),
                   finalText == transcript ? QStringLiteral("unchanged") : QStringLiteral("text changed"));
    }
    setCurrentTranscription(finalText);
    setLastTranscription(finalText);
    if (!privacyMode && m_container)
        m_container->transcriptions().insert(
            Transcription::create(transcript, finalText, std::nullopt, std::nullopt, 0.0, *m_clock));
    const QString typed = prependSpace ? QStringLiteral(" ") + finalText : finalText;
    co_await inserter->insert(typed);
}

ProcessingContext AppState::buildProcessingContext() {
    ProcessingContext context;
    const std::optional<QString> targetBundleID =
        m_dictationTargetApp ? m_dictationTargetApp->bundleID : std::optional<QString>();
    if (m_container) {
        for (const DictionaryEntry& entry : m_container->dictionaryEntries().fetchAll()) {
            if (entry.expansion && !entry.expansion->isEmpty())
                context.dictionaryEntries.append(entry.word + QStringLiteral(" → ") + *entry.expansion);
            else
                context.dictionaryEntries.append(entry.word);
        }
        const ContextResolver::Style style =
            ContextResolver(m_container->writingStyles()).resolveStyle(targetBundleID);
        context.formality = style.formality;
        context.customInstructions = style.customInstructions;
    }
    const FocusedAppInfo app =
        m_dictationTargetApp ? *m_dictationTargetApp : m_services.focusedAppDetector->detectFocusedApp();
    context.appCategory = promptPhrase(appCategoryForBundleID(app.bundleID));
    return context;
}

QCoro::Task<QString> AppState::batchAICleanup(QString text, qint64 insertionCount,
                                              ProcessingContext context) {
    QPointer<AppState> self(this);
    PerfTimer timer(m_clock);
    QString cleaned;
    try {
        cleaned = co_await cleanedText(text, context, false, m_options.batchCleanupTimeout);
    } catch (const std::exception&) {
        PerfTimer::line(
            QStringLiteral("Batch AI cleanup failed/timed out after %1ms").arg(timer.elapsedMs()));
        co_return text;
    }
    if (!self)
        co_return cleaned;
    timer.step(QStringLiteral("Batch AI cleanup"), QStringLiteral("%1 chars → %2 chars")
                                                       .arg(Text::characterCount(text))
                                                       .arg(Text::characterCount(cleaned)));
    if (cleaned == text)
        co_return text;
    // Undo may only reach the pieces we typed: another window in front would lose its own edits,
    // and a terminal reads the undo chord as a suspend.
    const FocusedAppInfo front = m_services.focusedAppDetector->detectFocusedApp();
    const bool targetInFront = m_dictationTargetApp && front.processID == m_dictationTargetApp->processID &&
                               front.bundleID == m_dictationTargetApp->bundleID;
    const bool terminal = m_services.frontIsTerminal && m_services.frontIsTerminal();
    if (!targetInFront || terminal)
        co_return cleaned;
    TextInserter* inserter = m_services.textInserter;
    co_await inserter->undo(static_cast<int>(insertionCount));
    if (!self)
        co_return cleaned;
    co_await inserter->insert(cleaned);
    co_return cleaned;
}

// ---- Observed fields ----

void AppState::setRecordingState(RecordingState state) {
    if (m_recordingState == state)
        return;
    m_recordingState = state;
    Q_EMIT recordingStateChanged(state);
}

void AppState::setCurrentTranscription(const QString& text) {
    if (m_currentTranscription == text)
        return;
    m_currentTranscription = text;
    Q_EMIT currentTranscriptionChanged();
}

void AppState::setLastTranscription(const QString& text) {
    if (m_lastTranscription == text)
        return;
    m_lastTranscription = text;
    Q_EMIT lastTranscriptionChanged();
}

void AppState::setAudioLevel(float level) {
    if (m_audioLevel == level)
        return;
    m_audioLevel = level;
    Q_EMIT audioLevelChanged(level);
}

void AppState::setErrorMessage(std::optional<QString> message) {
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

void AppState::setDictationTargetApp(std::optional<FocusedAppInfo> target) {
    m_dictationTargetApp = std::move(target);
    Q_EMIT dictationTargetAppChanged();
}

void AppState::setSelectedTextForCommand(std::optional<QString> text) {
    if (m_selectedTextForCommand == text)
        return;
    m_selectedTextForCommand = std::move(text);
    Q_EMIT selectedTextForCommandChanged();
}

void AppState::setForceCommandMode(bool on) {
    if (m_forceCommandMode == on)
        return;
    m_forceCommandMode = on;
    Q_EMIT forceCommandModeChanged();
}

void AppState::setIsHandsFreeMode(bool on) {
    if (m_isHandsFreeMode == on)
        return;
    m_isHandsFreeMode = on;
    Q_EMIT isHandsFreeModeChanged();
}

void AppState::setIsOnboardingComplete(bool complete) {
    if (m_isOnboardingComplete == complete)
        return;
    m_isOnboardingComplete = complete;
    Q_EMIT isOnboardingCompleteChanged();
}

} // namespace quorvel
