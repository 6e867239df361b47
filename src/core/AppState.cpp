#include "core/AppState.h"

#include "base/PerfTimer.h"
#include "base/Spawn.h"
#include "core/DictationTranscriber.h"
#include "core/HandsFreeSession.h"
#include "core/HotkeyListenerStartup.h"
#include "core/LongFormSegments.h"
#include "core/PressRefusal.h"
#include "core/PushToTalkStop.h"
#include "core/RealtimePreWarm.h"
#include "core/RecordingIndicator.h"
#include "core/RecordingWatch.h"
#include "core/TextDelivery.h"
#include "core/TranscriptionEngineSettings.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "privacy/AuditLogger.h"
#include "speech/audio/AudioRecorder.h"
#include "system/FocusedAppDetector.h"
#include "system/HotkeyManager.h"
#include "system/SystemAudioController.h"
#include "system/TextInserter.h"

#include <QPointer>

#include <utility>

namespace quorvel {

namespace {

QString describe(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Stores `value`; true when it changed, so a setter notifies only then.
template <typename T> bool change(T& field, T value) {
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace

AppState::AppState(Services services, Options options, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_options(options)
    , m_clock(&m_services.clockOrSystem())
    , m_dictations(*m_services.audioRecorder)
    , m_preWarm(std::make_unique<RealtimePreWarm>(m_services))
    , m_engines(std::make_unique<TranscriptionEngineSettings>(
          m_services, *m_preWarm,
          [this] { return m_recordingState != RecordingState::idle || m_dictations.isStarting(); }))
    , m_listener(std::make_unique<HotkeyListenerStartup>(
          m_services,
          HotkeyListenerStartup::Retries{m_options.fastRetryInterval, m_options.fastRetryAttempts,
                                         m_options.slowRetryInterval, m_options.slowRetryAttempts,
                                         m_options.startRetryInterval, m_options.startRetryAttempts},
          host()))
    , m_delivery(std::make_unique<TextDelivery>(
          m_services, TextDelivery::Options{m_options.cleanupTimeout, m_options.batchCleanupTimeout}, host()))
    , m_handsFree(std::make_unique<HandsFreeSession>(m_services, host(), *m_delivery))
    , m_longForm(
          std::make_unique<LongFormSegments>(m_services, m_options.longFormInterval, host(), *m_delivery))
    , m_pushToTalkStop(std::make_unique<PushToTalkStop>(m_services, host(), *m_delivery))
    , m_refusals(std::make_unique<PressRefusal>(
          m_services.defaults, m_clock, refusalChordGrace,
          [this] { return m_handsFree->isWaitingForFinish(); },
          [this](const QString& notice) { Q_EMIT noticeSaid(notice); }))
    , m_recordingWatch(std::make_unique<RecordingWatch>(
          m_services, host(), *m_handsFree, m_options.levelInterval,
          RecordingWatch::Actions{
              [this](std::optional<QString> file) { return finishRecording(std::move(file)); },
              [this](float level) { setAudioLevel(level); }})) {
    connect(m_listener.get(), &HotkeyListenerStartup::isOnboardingCompleteChanged, this,
            &AppState::isOnboardingCompleteChanged);
    // A hands-free stop is a finish until its last step, after its return to idle.
    connect(m_handsFree.get(), &HandsFreeSession::stopEnded, this, &AppState::listenIfFinished);
    UserDefaults& defaults = *m_services.defaults;
    defaults.registerDefaults({
        {SettingsKeys::pauseAudioDuringDictation, true},
        {SettingsKeys::showInDock, true},
        {SettingsKeys::privacyModeEnabled, false},
        {SettingsKeys::localOnlyMode, false},
        {SettingsKeys::aiProcessingEnabled, true},
    });

    m_engines->applyStored();

    QPointer<AppState> self(this);
    if (m_services.hotkeyManager) {
        m_services.hotkeyManager->setOnAction([self](HotkeyAction action, HotkeyEventType eventType) {
            if (self)
                self->handleHotkeyAction(action, eventType);
        });
    }
}

AppState::~AppState() {
    m_preWarm->cancel();
    m_longForm->stopTimer();
    if (m_services.hotkeyManager)
        m_services.hotkeyManager->setOnAction({});
}

void AppState::setModelContainer(ModelContainer* container) {
    if (m_container == container)
        return;
    m_container = container;
    Q_EMIT modelContainerChanged();
}

bool AppState::isOnboardingComplete() const {
    return m_listener->isOnboardingComplete();
}

bool AppState::hasLongFormTimer() const {
    return m_longForm->hasTimer();
}

bool AppState::pttLongFormActive() const {
    return m_longForm->isActive();
}

bool AppState::hasPreWarmTask() const {
    return m_preWarm->isLive();
}

bool AppState::hasCloudCredentials() const {
    return m_delivery->hasCloudCredentials();
}

// ---- Set-up and settings ----

void AppState::setup() {
    m_listener->setup();
}

void AppState::completeOnboarding() {
    m_listener->completeOnboarding();
}

void AppState::startHotkeysIfReady() {
    m_listener->startHotkeysIfReady();
}

void AppState::migrateHotkeyBindingsIfNeeded() {
    m_listener->migrateHotkeyBindingsIfNeeded();
}

void AppState::setLocalOnlyMode(bool enabled) {
    m_engines->setLocalOnlyMode(enabled);
}

void AppState::setPreferredEngine(TranscriptionEnginePreference preference) {
    m_engines->setPreferredEngine(preference);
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
    // A hands-free press right after the push-to-talk press that stopped the mode turned into a
    // chord is the rest of one gesture (Alt held first, then Ctrl+Space): the mode is already off.
    const std::optional<Clock::TimePoint> stopChordAt = std::exchange(m_stopChordAt, std::nullopt);
    if (eventType == HotkeyEventType::abandoned) {
        // The press was a chord for another program: only what it started itself ends, and a
        // refusal of it is never said.
        m_refusals->abandoned(action);
        if (action == HotkeyAction::pushToTalk && std::exchange(m_pressStoppedHandsFree, false))
            m_stopChordAt = m_clock->now();
        if (const std::optional<quint64> started = m_dictations.takePress(action))
            co_await abandonDictation(*started);
        co_return;
    }
    if (eventType == HotkeyEventType::up) {
        m_dictations.takePress(action);
        // A refused hold let go before its refusal was said is said now.
        m_refusals->released(action);
        if (action == HotkeyAction::pushToTalk)
            m_pressStoppedHandsFree = false;
    }
    switch (action) {
    case HotkeyAction::pushToTalk:
        if (down) {
            // A finish under way refuses the press, also while a hands-free mode waits for it:
            // that mode stays on.
            if (isFinishing()) {
                m_refusals->refuse(action);
            } else if (m_isHandsFreeMode) {
                m_pressStoppedHandsFree = true;
                co_await m_handsFree->stop();
            } else {
                co_await startDictationFor(action);
            }
        } else if (!m_isHandsFreeMode) {
            co_await stopDictation();
        }
        break;
    case HotkeyAction::handsFree:
        if (!down)
            break;
        if (stopChordAt && m_clock->now() - *stopChordAt <= stopChordGrace && !m_isHandsFreeMode)
            break;
        if (m_isHandsFreeMode)
            co_await m_handsFree->stop();
        else
            co_await startHandsFreeMode();
        break;
    case HotkeyAction::commandMode:
        if (down) {
            // Only a start that will begin takes the command flag, so a press during another
            // dictation leaves nothing behind for the next one.
            if (m_recordingState == RecordingState::idle && !m_dictations.isStarting() &&
                !m_isHandsFreeMode) {
                setForceCommandMode(true);
                co_await startDictationFor(action);
            } else if (isFinishing()) {
                m_refusals->refuse(action);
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

bool AppState::isFinishing() const {
    // A stop under way that no cancel has overtaken: its drain, its last words, their upload or
    // commit, the clean-up and the replacement.
    return m_recordingState == RecordingState::processing || m_handsFree->isStopping();
}

QString AppState::dictationRefusedMessage() const {
    return m_refusals->refusedMessage();
}

QString AppState::handsFreeWaitingMessage() const {
    return m_refusals->handsFreeWaitingMessage();
}

QCoro::Task<> AppState::startDictationFor(HotkeyAction action) {
    // The start runs at once up to its first wait, taking its generation before that.
    const quint64 before = m_dictations.generation();
    QCoro::Task<> start = startDictation();
    const quint64 after = m_dictations.generation();
    m_dictations.notePress(action, after != before ? std::optional(after) : std::nullopt);
    co_await std::move(start);
}

QCoro::Task<> AppState::startDictation() {
    QPointer<AppState> self(this);
    PerfTimer total(m_clock);
    if (m_recordingState != RecordingState::idle || m_dictations.isStarting())
        co_return;
    // The kind of dictation is the ledger's from here: a start begun in hands-free mode stays the
    // mode's (its end gives the start up, never turns it into a push-to-talk dictation), and a
    // push-to-talk start becomes the mode's when the mode is turned on while it waits.
    const quint64 generation = m_dictations.begin(m_services.focusedAppDetector->detectFocusedApp(),
                                                  m_clock->now(), m_isHandsFreeMode);
    // After each wait: a cancel, a newer start or the end of the mode gave this start up, and
    // settled the state themselves.
    const auto givenUp = [this, self, generation] {
        return !self || !isCurrent(generation) || !m_dictations.isStarting();
    };
    // A hold is never carried into another dictation.
    m_longForm->reset();

    const bool commandStart = m_forceCommandMode;
    setDictationTargetApp(m_dictations.current().target);
    if (commandStart) {
        const std::optional<QString> selection = co_await m_delivery->readSelection();
        if (givenUp())
            co_return;
        m_dictations.setSelection(selection);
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
        // Bounded: a slow player finishes pausing beside the recording, never in front of it.
        co_await media->pauseMedia();
        if (givenUp())
            co_return;
    }
    m_services.floatingPanel->show(RecordingState::recording, 0);

    // From here on the recorder and the stream are this dictation's: a stop of an earlier one
    // still under way leaves them alone.
    m_dictations.takeRecorder(m_clock->now());
    bool recorderGaveUp = false;
    try {
        // Awaited: a slow or hung sound server never holds up the main thread, and the recorder
        // bounds the wait.
        co_await m_services.audioRecorder->startRecording();
    } catch (const Cancelled&) {
        recorderGaveUp = true;
    } catch (const std::exception& error) {
        if (!self || !isCurrent(generation))
            co_return;
        m_dictations.endStart();
        setErrorMessage(QStringLiteral("Failed to start recording: ") + describe(error));
        m_services.auditLogger().logError(QStringLiteral("audioRecorder"),
                                          QStringLiteral("recording-start-failed"));
        settleIdle();
        co_return;
    }
    if (givenUp())
        co_return;
    if (recorderGaveUp) {
        // Given up under the start by something that settled nothing: the dictation ends here
        // rather than leaving a recording state with no recording.
        const bool handsFree = m_dictations.isStartingHandsFree();
        m_dictations.endStart();
        co_await settleGivenUpStart(handsFree);
        co_return;
    }
    m_services.auditLogger().logRecordingStarted();

    DictationTranscriber* speech = m_services.transcriptionManager;
    bool streamStarted = false;
    // Read after each wait: the mode may have adopted this start meanwhile.
    const auto handsFree = [this] { return m_dictations.isStartingHandsFree(); };
    if (streams(speech->preferredEngine())) {
        bool streamFailed = false;
        // A release while the stream is still connecting (a slow token, a hung handshake), or
        // already while the microphone was opening, must not keep the microphone open until the
        // connection gives up: it ends this wait, and the stop transcribes the recorded file.
        const CancelToken streamStartCancel = m_dictations.streamStartToken();
        try {
            co_await speech->startStreaming(m_services.audioRecorder, streamStartCancel);
            streamStarted = true;
        } catch (const std::exception&) {
            // Outside hands-free mode the recording goes on and its file is transcribed instead.
            streamFailed = true;
        }
        if (givenUp())
            co_return;
        if (streamFailed && handsFree()) {
            m_dictations.endStart();
            m_services.audioRecorder->stopRecording();
            m_services.audioRecorder->discardRecording();
            setRecordingState(RecordingState::idle);
            setErrorMessage(
                QStringLiteral("Unable to connect to the transcription service. Please try again."));
            co_await m_handsFree->stop();
            co_return;
        }
    }

    total.step(QStringLiteral("startDictation total"));
    // Segments are committed only from a stream this dictation owns; a command is one instruction.
    if (!handsFree() && streamStarted && !commandStart && speech->isRealtimeSessionReady())
        m_longForm->arm();
    m_recordingWatch->showLevels(generation);
    if (handsFree())
        m_handsFree->startFeed();

    if (m_dictations.endStart())
        co_await stopDictation();
}

QCoro::Task<> AppState::settleGivenUpStart(bool handsFree) {
    setRecordingState(RecordingState::idle);
    if (handsFree && m_isHandsFreeMode) {
        // The mode cannot go on without its recording: it ends as after a failed stream.
        co_await m_handsFree->stop();
        co_return;
    }
    settleIdle();
}

// ---- Hands-free mode ----

QCoro::Task<> AppState::startHandsFreeMode() {
    if (!m_handsFree->canStart())
        co_return;
    if (isFinishing()) {
        waitForFinishInHandsFreeMode();
        co_return;
    }
    // A hold whose pieces are still being typed gives way to the new mode.
    m_longForm->abandon();
    co_await m_handsFree->start();
}

void AppState::waitForFinishInHandsFreeMode() {
    // The toggle follows the user's presses: the mode is on from this press, so the next one
    // turns it off. Its recording waits, since the finish still owns the recorder and the stream.
    m_handsFree->waitForFinish();
    Q_EMIT noticeSaid(handsFreeWaitingMessage());
}

void AppState::listenIfFinished() {
    if (!m_handsFree->isWaitingForFinish() || isFinishing() || m_recordingState != RecordingState::idle ||
        m_dictations.isStarting())
        return;
    // Queued: the finish that has just ended runs its last steps first.
    QPointer<AppState> self(this);
    spawn(
        [self]() -> QCoro::Task<> {
            if (self && !self->isFinishing() && self->m_recordingState == RecordingState::idle)
                co_await self->m_handsFree->beginListening();
        },
        QStringLiteral("AppState hands-free listening after a finish"));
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
    // The start is still awaiting (the selection, the media, the stream): stop right after it.
    if (!stoppedFile && m_dictations.deferRelease())
        co_return;
    if (m_recordingState != RecordingState::recording)
        co_return;
    // The release's own dictation: what it delivers, and where, is fixed from here on.
    const DictationRecord dictation = m_dictations.released(m_clock->now());
    const quint64 generation = dictation.generation;
    setRecordingState(RecordingState::processing);
    m_services.floatingPanel->show(RecordingState::processing, 0);
    m_longForm->stopTimer();
    const bool localOnly = m_services.defaults->boolValue(SettingsKeys::localOnlyMode);
    if (m_longForm->isActive()) {
        co_await m_longForm->finish(total, localOnly, generation);
        co_return;
    }
    const PushToTalkStop::Outcome outcome =
        co_await m_pushToTalkStop->finish(std::move(stoppedFile), localOnly, dictation, total);
    if (!self)
        co_return;
    // Overtaken by a cancel or a newer dictation: the state is no longer this one's, but words
    // that could not be transcribed are still said to be lost.
    if (!isCurrent(generation)) {
        if (outcome.failure && outcome.ending == PushToTalkStop::Ending::finished)
            setErrorMessage(*outcome.failure);
        co_return;
    }
    if (outcome.failure)
        setErrorMessage(*outcome.failure);
    if (outcome.ending == PushToTalkStop::Ending::settled)
        settleIdle();
    else
        finishRound();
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

// ---- Cancelling, pasting, pre-warming ----

QCoro::Task<> AppState::cancelDictation() {
    QPointer<AppState> self(this);
    // A hands-free mode that has not begun listening ends alone; the finish it waited for is
    // cancelled as any other.
    if (m_handsFree->isWaitingForFinish()) {
        co_await m_handsFree->stop();
        if (!self)
            co_return;
    }
    const bool wasHandsFree = m_isHandsFreeMode;
    m_dictations.cancel();

    if (wasHandsFree) {
        co_await m_handsFree->cancel();
        if (!self)
            co_return;
    } else if (m_recordingState == RecordingState::recording) {
        co_await m_longForm->cancel();
        if (!self)
            co_return;
        // Words streamed so far must never reach a later transcript.
        m_services.transcriptionManager->cancelRealtimeSession();
        m_services.audioRecorder->stopRecording();
        m_services.audioRecorder->discardRecording();
    } else {
        // A hold being finished keeps its own text and pieces; the next hold starts afresh.
        m_longForm->reset();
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

QCoro::Task<> AppState::abandonDictation(quint64 generation) {
    // Only while that dictation still starts or records: once released it is being delivered,
    // and a hands-free session belongs to its own shortcut.
    if (!isCurrent(generation) || m_isHandsFreeMode)
        co_return;
    if (!m_dictations.isStarting() && m_recordingState != RecordingState::recording)
        co_return;
    co_await cancelDictation();
}

void AppState::pasteLastTranscript() {
    m_delivery->withdrawKeptAdvice();
    // Words a running session kept are typed among its pieces, so its clean-up still replaces
    // them with the rest.
    if (m_longForm->typeKept() || m_handsFree->typeKept())
        return;
    QPointer<AppState> self(this);
    TextDelivery::FinishUnderWay finishUnderWay = [self]() -> std::optional<ResumeOnce<bool>> {
        if (!self)
            return std::nullopt;
        if (std::optional<ResumeOnce<bool>> over = self->m_longForm->finishUnderWay())
            return over;
        return self->m_handsFree->finishUnderWay();
    };
    // A finish under way leaves a last transcript of its own, which is the one typed.
    if (m_lastTranscription.isEmpty() && !finishUnderWay())
        return;
    m_delivery->typeAgain([self] { return self ? self->m_lastTranscription : QString(); },
                          std::move(finishUnderWay));
}

void AppState::schedulePreWarm() {
    m_preWarm->schedule();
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

bool AppState::isCleanupAllowed() const {
    return m_delivery->isCleanupAllowed();
}

QCoro::Task<> AppState::processAndInsert(QString transcript, bool isFragment, bool prependSpace) {
    co_await m_delivery->processAndInsert(std::move(transcript), isFragment, prependSpace,
                                          m_dictations.current().target, 0.0, {}, m_dictations.generation());
}

ProcessingContext AppState::buildProcessingContext() {
    return m_delivery->buildProcessingContext(m_dictations.current().target);
}

QCoro::Task<QString> AppState::batchAICleanup(QString text, [[maybe_unused]] qint64 insertionCount,
                                              ProcessingContext context) {
    DictationRecord dictation = m_dictations.snapshot();
    // The pieces typed `text` just now.
    TypedPieces typed{text, std::nullopt};
    if (m_services.userInputCount)
        typed.inputMark = m_services.userInputCount();
    QString cleaned = co_await m_delivery->batchAICleanup(std::move(text), std::move(typed),
                                                          std::move(context), std::move(dictation));
    co_return cleaned;
}

// ---- What the helpers may do ----

void AppState::setHandsFreeMode(bool on) {
    if (!change(m_isHandsFreeMode, on))
        return;
    // A push-to-talk start still waiting becomes the mode's recording.
    if (on)
        m_dictations.adoptStartForHandsFree();
    // The end of the mode gives up a recording of it that is still starting (a restart after a
    // failed utterance, or a session pressed off at once): nothing said after the end is
    // recorded. The mode's stop settles the rest.
    if (!on && m_dictations.isStartingHandsFree()) {
        const quint64 generation = m_dictations.generation();
        m_dictations.abandonStart();
        if (ownsRecording(generation))
            m_services.audioRecorder->cancelRecording();
        setRecordingState(RecordingState::idle);
    }
    Q_EMIT isHandsFreeModeChanged();
}

void AppState::reportError(QString message) {
    setErrorMessage(std::move(message));
}

void AppState::showTranscription(const QString& text) {
    setCurrentTranscription(text);
    setLastTranscription(text);
}

void AppState::keepForPaste(const QString& words) {
    setLastTranscription(words);
}

void AppState::clearSelectedTextForCommand() {
    setSelectedTextForCommand(std::nullopt);
}

// ---- Observed fields ----

void AppState::setRecordingState(RecordingState state) {
    if (!change(m_recordingState, state))
        return;
    Q_EMIT recordingStateChanged(state);
    if (state == RecordingState::idle)
        listenIfFinished();
}

void AppState::setCurrentTranscription(const QString& text) {
    if (change(m_currentTranscription, text))
        Q_EMIT currentTranscriptionChanged();
}

void AppState::setLastTranscription(const QString& text) {
    if (change(m_lastTranscription, text))
        Q_EMIT lastTranscriptionChanged();
}

void AppState::setAudioLevel(float level) {
    if (change(m_audioLevel, level))
        Q_EMIT audioLevelChanged(level);
}

void AppState::setErrorMessage(std::optional<QString> message) {
    if (change(m_errorMessage, std::move(message)))
        Q_EMIT errorMessageChanged();
}

void AppState::setDictationTargetApp(std::optional<FocusedAppInfo> target) {
    m_dictationTargetApp = std::move(target);
    Q_EMIT dictationTargetAppChanged();
}

void AppState::setSelectedTextForCommand(std::optional<QString> text) {
    if (change(m_selectedTextForCommand, std::move(text)))
        Q_EMIT selectedTextForCommandChanged();
}

void AppState::setForceCommandMode(bool on) {
    if (change(m_forceCommandMode, on))
        Q_EMIT forceCommandModeChanged();
}

} // namespace quorvel
