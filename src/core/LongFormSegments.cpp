#include "core/LongFormSegments.h"

#include "base/Sleep.h"
#include "base/Text.h"
#include "cleanup/ProcessingContext.h"
#include "core/AppState.h"
#include "core/DictationPieces.h"
#include "core/DictationTranscriber.h"
#include "core/RecordingIndicator.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "privacy/AuditLogger.h"
#include "privacy/SecureDeletion.h"
#include "speech/audio/AudioRecorder.h"

#include <QPointer>

namespace quorvel {

LongFormSegments::LongFormSegments(AppState& owner)
    : m_owner(owner) {}

QCoro::Task<> LongFormSegments::runTimer(CancelToken token) {
    QPointer<AppState> self(&m_owner);
    AppState& s = m_owner;
    Clock* clock = s.m_clock;
    const auto interval = s.m_options.longFormInterval;
    const auto stillHolding = [&s, token] {
        return !token.isCancelled() && s.m_recordingState == RecordingState::recording &&
               !s.m_isHandsFreeMode;
    };

    co_await sleepFor(clock, interval, token);
    if (!self || !stillHolding())
        co_return;
    s.m_pttAccumulatedText.clear();
    s.m_pttInsertionCount = 0;
    s.m_pttIsFirstSegment = true;
    s.m_isPTTCommitting = false;
    s.m_pttLongFormActive = true;
    PerfTimer::line(QStringLiteral("PTT long-form mode activated (held > %1s)")
                        .arg(QString::number(double(interval.count()) / 1000.0, 'f', 1)));
    co_await commitSegment();
    while (self && stillHolding()) {
        co_await sleepFor(clock, interval, token);
        if (!self || !stillHolding())
            co_return;
        co_await commitSegment();
    }
}

void LongFormSegments::cutRecording() {
    AudioRecorder* recorder = m_owner.m_services.audioRecorder;
    const std::optional<QString> finished = recorder->finishSegment();
    if (!finished)
        return;
    m_uncommittedFiles << *finished;
    try {
        recorder->startNewSegment();
    } catch (const std::exception&) {
        // Capture goes on for the stream; only this hold's fallback loses its file.
    }
}

void LongFormSegments::discardUncommittedAudio() {
    for (const QString& file : std::exchange(m_uncommittedFiles, {})) {
        try {
            secureDelete(file);
        } catch (const std::exception&) {
            // Left to the retention purge, which sweeps the recordings folder.
        }
    }
}

QCoro::Task<> LongFormSegments::commitSegment() {
    QPointer<AppState> self(&m_owner);
    AppState& s = m_owner;
    if (s.m_recordingState != RecordingState::recording || !s.m_pttLongFormActive || s.m_isHandsFreeMode ||
        s.m_isPTTCommitting)
        co_return;
    s.m_isPTTCommitting = true;
    const quint64 generation = s.m_generation;
    DictationTranscriber* speech = s.m_services.transcriptionManager;
    cutRecording();

    QString transcript;
    bool failed = false;
    try {
        transcript = co_await speech->finalizeSegment();
    } catch (const std::exception&) {
        // The next firing, or the release, commits this audio again.
        failed = true;
    }
    if (!self)
        co_return;
    if (!s.isCurrent(generation) || !s.m_pttLongFormActive) {
        // Cancelled meanwhile: nothing of this hold is typed any more.
        co_return;
    }
    if (failed) {
        s.m_isPTTCommitting = false;
        co_return;
    }
    // Everything up to the cut has its text now.
    discardUncommittedAudio();
    speech->resetForNextUtterance();
    const QString segment = DictationPieces::prepare(transcript);
    if (segment.isEmpty()) {
        s.m_isPTTCommitting = false;
        co_return;
    }
    const QString typed = s.m_pttIsFirstSegment ? segment : QStringLiteral(" ") + segment;
    s.m_pttIsFirstSegment = false;
    s.m_pttAccumulatedText += typed;
    PerfTimer::line(QStringLiteral("PTT long-form segment: %1 chars (total accumulated: %2 chars)")
                        .arg(Text::characterCount(segment))
                        .arg(Text::characterCount(s.m_pttAccumulatedText)));
    DictationPieces::record(s, segment, segment);
    s.m_pttPendingInsertion =
        DictationPieces::insertAfter(s, s.m_pttPendingInsertion, typed, DictationPieces::Counter::longHold);
    s.m_isPTTCommitting = false;
}

QCoro::Task<> LongFormSegments::finish(PerfTimer total, bool localOnly, quint64 generation) {
    QPointer<AppState> self(&m_owner);
    AppState& s = m_owner;
    Clock* clock = s.m_clock;
    DictationTranscriber* speech = s.m_services.transcriptionManager;
    AudioRecorder* recorder = s.m_services.audioRecorder;

    while (s.m_isPTTCommitting) {
        co_await sleepFor(clock, commitPollInterval);
        if (!self)
            co_return;
    }

    // The hold's session carries its last part whatever the preference says now: a preference
    // changed during the hold leaves the session to the hold.
    QString last;
    std::optional<QString> failure;
    try {
        last = co_await speech->finalizeStreamingTranscription();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    std::optional<QString> current = recorder->stopRecording();
    if (!current && !recorder->recordingURL().isEmpty())
        current = recorder->recordingURL(); // stopped by the recorder's watchdog
    speech->cancelRealtimeSession();
    if (failure) {
        // The stream lost the last part (and any part whose commit failed): it is transcribed
        // from the recording's segment files instead.
        QStringList files = m_uncommittedFiles;
        if (current)
            files << *current;
        QStringList texts;
        std::optional<QString> rescueFailure;
        for (const QString& file : files) {
            try {
                const QString text = co_await speech->transcribe(file, std::nullopt);
                texts << DictationPieces::prepare(text);
            } catch (const std::exception& error) {
                rescueFailure = QString::fromUtf8(error.what());
            }
            if (!self)
                co_return;
        }
        texts.removeAll(QString());
        last = texts.join(QLatin1Char(' '));
        failure = files.isEmpty() ? failure : rescueFailure;
    }
    recorder->discardRecording();
    discardUncommittedAudio();

    const QString prepared = DictationPieces::prepare(last);
    if (!prepared.isEmpty()) {
        const QString typed = s.m_pttAccumulatedText.isEmpty() ? prepared : QStringLiteral(" ") + prepared;
        s.m_pttAccumulatedText += typed;
        DictationPieces::record(s, prepared, prepared);
        s.m_pttPendingInsertion = DictationPieces::insertAfter(s, s.m_pttPendingInsertion, typed,
                                                               DictationPieces::Counter::longHold);
    }
    if (s.m_pttPendingInsertion) {
        const ResumeOnce<bool> finished = s.m_pttPendingInsertion->finished;
        co_await finished;
        if (!self)
            co_return;
        s.m_pttPendingInsertion.reset();
    }

    const QString holdText = s.m_pttAccumulatedText.trimmed();
    const qint64 count = s.m_pttInsertionCount;
    if (!holdText.isEmpty() && count >= 1) {
        if (s.isCurrent(generation))
            s.m_services.floatingPanel->show(RecordingState::processingHandsFree, 0);
        const bool cleanupAllowed = s.m_services.defaults->boolValue(SettingsKeys::aiProcessingEnabled) &&
                                    !localOnly && s.hasCloudCredentials();
        if (cleanupAllowed) {
            const ProcessingContext context = s.buildProcessingContext();
            const QString cleaned = co_await s.batchAICleanup(holdText, count, context);
            if (!self)
                co_return;
            s.setCurrentTranscription(cleaned);
            s.setLastTranscription(cleaned);
            DictationPieces::record(s, holdText, cleaned.isEmpty() ? holdText : cleaned);
        } else {
            s.setCurrentTranscription(holdText);
            s.setLastTranscription(holdText);
        }
    }

    if (s.isCurrent(generation)) {
        s.resetPTTLongFormState();
        s.setSelectedTextForCommand(std::nullopt);
        s.setRecordingState(RecordingState::idle);
        if (failure) {
            s.audit().logError(QStringLiteral("transcription"), QStringLiteral("transcription-failed"));
            s.setErrorMessage(QStringLiteral("Transcription failed: ") + *failure);
        }
        s.resumeMedia();
        s.hideIndicator();
        s.schedulePreWarm();
    }
    PerfTimer::line(QStringLiteral("stopDictation total (long-form): %1ms").arg(total.elapsedMs()));
}

} // namespace quorvel
