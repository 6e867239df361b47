#include "core/HandsFreeSession.h"

#include "base/Sleep.h"
#include "base/Spawn.h"
#include "cleanup/ProcessingContext.h"
#include "core/AppState.h"
#include "core/DictationPieces.h"
#include "core/DictationTranscriber.h"
#include "core/RecordingIndicator.h"
#include "privacy/AuditLogger.h"
#include "privacy/SecureDeletion.h"
#include "speech/audio/AudioRecorder.h"
#include "speech/audio/VoiceActivityDetector.h"

#include <QPointer>

namespace quorvel {

namespace {

bool streams(TranscriptionEnginePreference preference) {
    return preference == TranscriptionEnginePreference::streaming ||
           preference == TranscriptionEnginePreference::hybrid;
}

void deleteQuietly(const QString& path) {
    try {
        secureDelete(path);
    } catch (const std::exception&) {
        // Left to the retention purge, which sweeps the recordings folder.
    }
}

} // namespace

HandsFreeSession::HandsFreeSession(AppState& owner)
    : m_owner(owner) {
    // A session that reaches the recorder's time limit would go on listening to nothing: the
    // words so far are taken as an utterance, and the next segment's start, finding capture
    // stopped, restarts the recording.
    QPointer<AppState> self(&owner);
    QObject::connect(owner.m_services.audioRecorder, &AudioRecorder::watchdogStoppedRecording, &owner,
                     [self] {
                         if (!self || !self->m_isHandsFreeMode)
                             return;
                         spawn(
                             [self]() -> QCoro::Task<> {
                                 if (self)
                                     co_await self->m_handsFree->takeUtterance();
                             },
                             QStringLiteral("AppState hands-free time limit"));
                     });
}

QCoro::Task<> HandsFreeSession::start() {
    AppState& s = m_owner;
    VoiceActivityDetector* detector = s.m_services.voiceActivityDetector;
    // A press during the previous stop (its drain or its 8 s clean-up) would start a session whose
    // fields the stop is about to clear.
    if (m_stopping || !detector)
        co_return;
    if (s.m_pttPendingInsertion) {
        s.m_pttPendingInsertion->source.cancel();
        s.m_pttPendingInsertion.reset();
    }
    s.resetPTTLongFormState();
    s.setIsHandsFreeMode(true);
    QPointer<AppState> self(&s);
    detector->setOnEndOfUtterance([self] {
        if (!self)
            return;
        spawn(
            [self]() -> QCoro::Task<> {
                if (self)
                    co_await self->m_handsFree->takeUtterance();
            },
            QStringLiteral("AppState hands-free utterance"));
    });
    detector->start();
    detector->setEndOfUtteranceDelay(endOfUtteranceDelay);
    s.m_isFirstHandsFreeUtterance = true;
    s.m_accumulatedHandsFreeText.clear();
    s.m_handsFreeInsertionCount = 0;
    co_await s.startDictation();
}

void HandsFreeSession::startFeed() {
    const quint64 number = ++m_feedNumber;
    QPointer<AppState> self(&m_owner);
    spawnNow(
        [self, number]() -> QCoro::Task<> {
            if (self)
                co_await self->m_handsFree->feed(number);
        },
        QStringLiteral("AppState hands-free feed"));
}

QCoro::Task<> HandsFreeSession::feed(quint64 feedNumber) {
    QPointer<AppState> self(&m_owner);
    Clock* clock = m_owner.m_clock;
    while (self && feedNumber == m_feedNumber && m_owner.m_isHandsFreeMode &&
           m_owner.m_recordingState == RecordingState::recording) {
        if (VoiceActivityDetector* detector = m_owner.m_services.voiceActivityDetector)
            detector->processAudioLevel(m_owner.m_services.audioRecorder->audioLevel());
        const bool elapsed = co_await sleepFor(clock, feedInterval);
        if (!elapsed)
            co_return;
    }
}

QCoro::Task<> HandsFreeSession::takeUtterance() {
    AppState& s = m_owner;
    if (!s.m_isHandsFreeMode || s.m_recordingState != RecordingState::recording || s.m_isProcessingUtterance)
        co_return;
    s.m_isProcessingUtterance = true;
    const quint64 generation = s.m_generation;
    if (streams(s.m_services.transcriptionManager->preferredEngine()))
        co_await takeStreamedUtterance(generation);
    else
        co_await takeRecordedUtterance(generation);
}

QCoro::Task<> HandsFreeSession::takeStreamedUtterance(quint64 generation) {
    QPointer<AppState> self(&m_owner);
    AppState& s = m_owner;
    DictationTranscriber* speech = s.m_services.transcriptionManager;
    AudioRecorder* recorder = s.m_services.audioRecorder;

    QString transcript;
    bool finalizeFailed = false;
    try {
        transcript = co_await speech->finalizeSegment();
    } catch (const std::exception&) {
        finalizeFailed = true;
    }
    if (!self)
        co_return;
    if (!s.isCurrent(generation)) {
        // Cancelled meanwhile: the cancel has torn everything down and types nothing.
        s.m_isProcessingUtterance = false;
        co_return;
    }
    if (finalizeFailed) {
        co_await restartAfterFinalizeFailure();
        co_return;
    }
    speech->resetForNextUtterance();
    if (const std::optional<QString> file = finishedSegment())
        deleteQuietly(*file);
    bool segmentFailed = false;
    try {
        recorder->startNewSegment();
    } catch (const std::exception&) {
        segmentFailed = true;
    }
    if (segmentFailed) {
        // The stream delivered these words whatever became of the recording's file.
        deliver(transcript, !s.m_isFirstHandsFreeUtterance);
        co_await restartAfterSegmentFailure();
        co_return;
    }
    s.setRecordingState(RecordingState::recording);
    s.m_services.voiceActivityDetector->reset();
    deliver(transcript, !s.m_isFirstHandsFreeUtterance);
    s.m_isProcessingUtterance = false;
}

QCoro::Task<> HandsFreeSession::takeRecordedUtterance(quint64 generation) {
    AppState& s = m_owner;
    AudioRecorder* recorder = s.m_services.audioRecorder;

    // The next utterance records into a new file while this one is transcribed.
    const std::optional<QString> file = finishedSegment();
    bool segmentFailed = false;
    try {
        recorder->startNewSegment();
    } catch (const std::exception&) {
        segmentFailed = true;
    }
    if (segmentFailed && !file) {
        co_await restartAfterSegmentFailure();
        co_return;
    }
    if (segmentFailed) {
        recorder->cancelRecording();
        s.setRecordingState(RecordingState::idle);
        // Not awaited: the flag stays set until this utterance is typed, and a restart that
        // cannot start stops the mode, whose stop waits for the flag.
        spawnRestart();
    } else {
        s.m_services.voiceActivityDetector->reset();
    }
    if (!file) {
        s.m_isProcessingUtterance = false;
        co_return;
    }

    const std::optional<quint64> typedWhileCurrent =
        segmentFailed ? std::nullopt : std::optional<quint64>(generation);
    QCoro::Task<> typing = transcribeUtterance(*file, typedWhileCurrent);
    co_await std::move(typing);
}

QCoro::Task<> HandsFreeSession::restartAfterFinalizeFailure() {
    AppState& s = m_owner;
    AudioRecorder* recorder = s.m_services.audioRecorder;
    // The utterance's audio is still in its own segment file: transcribed from there, a stream
    // that failed or dropped loses no words.
    const std::optional<QString> utterance = recorder->finishSegment();
    recorder->cancelRecording();
    recorder->discardRecording();
    s.m_services.transcriptionManager->cancelRealtimeSession();
    s.setRecordingState(RecordingState::idle);
    s.m_services.voiceActivityDetector->reset();
    if (!utterance) {
        // Cleared before the restart: when the restart cannot open its stream it stops the mode,
        // and that stop waits for this flag.
        s.m_isProcessingUtterance = false;
        if (s.m_isHandsFreeMode)
            co_await s.startDictation();
        co_return;
    }

    // The restart is not awaited: the flag stays set until this utterance is typed, and a restart
    // that cannot open its stream stops the mode, whose stop waits for the flag.
    spawnRestart();
    QCoro::Task<> typing = transcribeUtterance(*utterance, std::nullopt);
    co_await std::move(typing);
}

QCoro::Task<> HandsFreeSession::transcribeUtterance(QString file, std::optional<quint64> generation) {
    QPointer<AppState> self(&m_owner);
    AppState& s = m_owner;
    QString transcript;
    std::optional<QString> failure;
    try {
        transcript = co_await s.m_services.transcriptionManager->transcribe(file, std::nullopt);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    deleteQuietly(file);
    if (!self)
        co_return;
    // Typed unless the mode was cancelled meanwhile (a stop waits for it instead). A restarted
    // recording belongs to a newer dictation, so after a restart the mode itself decides.
    const bool wanted = generation ? s.isCurrent(*generation) : (s.m_isHandsFreeMode || m_stopping);
    if (wanted) {
        if (failure)
            reportTranscriptionFailure(*failure);
        else
            deliver(transcript, !s.m_isFirstHandsFreeUtterance);
    }
    s.m_isProcessingUtterance = false;
}

void HandsFreeSession::spawnRestart() {
    if (!m_owner.m_isHandsFreeMode)
        return;
    QPointer<AppState> self(&m_owner);
    spawnNow(
        [self]() -> QCoro::Task<> {
            if (self)
                co_await self->startDictation();
        },
        QStringLiteral("AppState hands-free restart"));
}

QCoro::Task<> HandsFreeSession::restartAfterSegmentFailure() {
    AppState& s = m_owner;
    s.m_services.audioRecorder->cancelRecording();
    s.setRecordingState(RecordingState::idle);
    s.m_isProcessingUtterance = false;
    if (s.m_isHandsFreeMode)
        co_await s.startDictation();
}

std::optional<QString> HandsFreeSession::finishedSegment() {
    AudioRecorder* recorder = m_owner.m_services.audioRecorder;
    if (std::optional<QString> file = recorder->finishSegment())
        return file;
    // Capture stopped by the recorder's time limit: its file is this utterance's.
    if (!recorder->isRecording() && !recorder->recordingURL().isEmpty())
        return recorder->recordingURL();
    return std::nullopt;
}

bool HandsFreeSession::deliver(const QString& transcript, bool leadingSpace) {
    AppState& s = m_owner;
    const QString text = DictationPieces::prepare(transcript);
    if (text.isEmpty())
        return false;
    s.m_isFirstHandsFreeUtterance = false;
    const QString typed = leadingSpace ? QStringLiteral(" ") + text : text;
    s.m_accumulatedHandsFreeText += typed;
    DictationPieces::record(s, text, text);
    s.m_pendingInsertion =
        DictationPieces::insertAfter(s, s.m_pendingInsertion, typed, DictationPieces::Counter::handsFree);
    return true;
}

void HandsFreeSession::reportTranscriptionFailure(const QString& description) {
    m_owner.audit().logError(QStringLiteral("transcription"), QStringLiteral("transcription-failed"));
    m_owner.setErrorMessage(QStringLiteral("Transcription failed: ") + description);
}

QCoro::Task<> HandsFreeSession::drain() {
    QPointer<AppState> self(&m_owner);
    Clock* clock = m_owner.m_clock;
    while (m_owner.m_isProcessingUtterance) {
        co_await sleepFor(clock, drainInterval);
        if (!self)
            co_return;
    }
    co_await awaitPendingInsertion();
}

QCoro::Task<> HandsFreeSession::awaitPendingInsertion() {
    QPointer<AppState> self(&m_owner);
    if (!m_owner.m_pendingInsertion)
        co_return;
    const ResumeOnce<bool> finished = m_owner.m_pendingInsertion->finished;
    co_await finished;
    if (!self)
        co_return;
    m_owner.m_pendingInsertion.reset();
}

QCoro::Task<> HandsFreeSession::stop() {
    if (m_stopping)
        co_return;
    m_stopping = true;
    QPointer<AppState> self(&m_owner);
    AppState& s = m_owner;
    DictationTranscriber* speech = s.m_services.transcriptionManager;
    AudioRecorder* recorder = s.m_services.audioRecorder;

    s.setIsHandsFreeMode(false);
    if (VoiceActivityDetector* detector = s.m_services.voiceActivityDetector) {
        detector->stop();
        detector->setOnEndOfUtterance({});
        detector->setEndOfUtteranceDelay(VoiceActivityDetector::defaultEndOfUtteranceDelay);
    }
    co_await drain();
    if (!self)
        co_return;
    if (s.m_isProcessingUtterance) {
        co_await drain();
        if (!self)
            co_return;
    }

    // A dictation that starts after this point (the controller is idle after a failed restart)
    // is not this session's to end, nor is a push-to-talk dictation still being processed (the
    // mode was started while it ran, so it never recorded).
    const quint64 generation = s.m_generation;
    const bool ownsController = s.m_recordingState != RecordingState::processing;
    if (s.m_recordingState == RecordingState::recording) {
        s.setRecordingState(RecordingState::processing);
        QString transcript;
        std::optional<QString> failure;
        if (streams(speech->preferredEngine())) {
            try {
                transcript = co_await speech->finalizeStreamingTranscription();
            } catch (const std::exception&) {
                // The last utterance counts as empty.
            }
            if (!self)
                co_return;
            recorder->stopRecording();
            recorder->discardRecording();
        } else {
            const std::optional<QString> file = recorder->stopRecording();
            if (file) {
                try {
                    transcript = co_await speech->transcribe(*file, std::nullopt);
                } catch (const std::exception& error) {
                    failure = QString::fromUtf8(error.what());
                }
                if (!self)
                    co_return;
            }
            if (!recorder->isRecording())
                recorder->discardRecording();
        }
        if (failure)
            reportTranscriptionFailure(*failure);
        else
            deliver(transcript, !s.m_accumulatedHandsFreeText.isEmpty());
        co_await awaitPendingInsertion();
        if (!self)
            co_return;
    }
    if (ownsController && s.isCurrent(generation)) {
        speech->cancelRealtimeSession();
        recorder->cancelRecording();
    }

    const QString wholeText = s.m_accumulatedHandsFreeText.trimmed();
    const qint64 count = s.m_handsFreeInsertionCount;
    if (!wholeText.isEmpty() && count >= 1) {
        if (ownsController && s.isCurrent(generation))
            s.m_services.floatingPanel->show(RecordingState::processingHandsFree, 0);
        if (s.isCleanupAllowed()) {
            const ProcessingContext context = s.buildProcessingContext();
            const QString cleaned = co_await s.batchAICleanup(wholeText, count, context);
            if (!self)
                co_return;
            s.setCurrentTranscription(cleaned);
            s.setLastTranscription(cleaned);
            DictationPieces::record(s, wholeText, cleaned.isEmpty() ? wholeText : cleaned);
        } else {
            s.setCurrentTranscription(wholeText);
            s.setLastTranscription(wholeText);
        }
    }

    s.m_accumulatedHandsFreeText.clear();
    s.m_handsFreeInsertionCount = 0;
    if (ownsController && s.isCurrent(generation)) {
        s.setRecordingState(RecordingState::idle);
        s.resumeMedia();
        s.hideIndicator();
        s.schedulePreWarm();
    }
    m_stopping = false;
}

} // namespace quorvel
