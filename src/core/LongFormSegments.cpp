#include "core/LongFormSegments.h"

#include "base/Sleep.h"
#include "base/Text.h"
#include "cleanup/ProcessingContext.h"
#include "core/DictationHost.h"
#include "core/DictationServices.h"
#include "core/DictationTranscriber.h"
#include "core/RecordingIndicator.h"
#include "core/TextDelivery.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "privacy/SecureDeletion.h"
#include "speech/audio/AudioRecorder.h"

#include <QPointer>

namespace quorvel {

LongFormSegments::LongFormSegments(const DictationServices& services, std::chrono::milliseconds interval,
                                   DictationHost& host, TextDelivery& delivery)
    : m_services(services)
    , m_interval(interval)
    , m_host(host)
    , m_delivery(delivery)
    , m_insertions(services.textInserter) {}

void LongFormSegments::arm() {
    QPointer<LongFormSegments> self(this);
    m_timer.restart(
        [self](CancelToken token) -> QCoro::Task<> {
            if (self)
                co_await self->runTimer(token);
        },
        QStringLiteral("AppState long-form timer"));
}

void LongFormSegments::stopTimer() {
    m_timer.cancel();
}

QCoro::Task<> LongFormSegments::runTimer(CancelToken token) {
    QPointer<LongFormSegments> self(this);
    Clock* clock = &m_services.clockOrSystem();
    const auto interval = m_interval;
    DictationHost& host = m_host;
    const auto stillHolding = [&host, token] {
        return !token.isCancelled() && host.recordingState() == RecordingState::recording &&
               !host.isHandsFreeMode();
    };

    co_await sleepFor(clock, interval, token);
    if (!self || !stillHolding())
        co_return;
    m_accumulatedText.clear();
    m_insertions.resetCount();
    m_isFirstSegment = true;
    m_committing = false;
    m_active = true;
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
    AudioRecorder* recorder = m_services.audioRecorder;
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
    QPointer<LongFormSegments> self(this);
    if (m_host.recordingState() != RecordingState::recording || !m_active || m_host.isHandsFreeMode() ||
        m_committing)
        co_return;
    m_committing = true;
    const quint64 generation = m_host.dictationGeneration();
    DictationTranscriber* speech = m_services.transcriptionManager;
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
    if (!m_host.isCurrent(generation) || !m_active) {
        // Cancelled meanwhile: nothing of this hold is typed any more.
        co_return;
    }
    if (failed) {
        m_committing = false;
        co_return;
    }
    // Everything up to the cut has its text now.
    discardUncommittedAudio();
    speech->resetForNextUtterance();
    const QString segment = TextDelivery::prepare(transcript);
    if (segment.isEmpty()) {
        m_committing = false;
        co_return;
    }
    const QString typed = m_isFirstSegment ? segment : QStringLiteral(" ") + segment;
    m_isFirstSegment = false;
    m_accumulatedText += typed;
    PerfTimer::line(QStringLiteral("PTT long-form segment: %1 chars (total accumulated: %2 chars)")
                        .arg(Text::characterCount(segment))
                        .arg(Text::characterCount(m_accumulatedText)));
    m_delivery.record(segment, segment);
    m_insertions.append(typed);
    m_committing = false;
}

QCoro::Task<> LongFormSegments::finish(PerfTimer total, bool localOnly, quint64 generation) {
    QPointer<LongFormSegments> self(this);
    Clock* clock = &m_services.clockOrSystem();
    DictationTranscriber* speech = m_services.transcriptionManager;
    AudioRecorder* recorder = m_services.audioRecorder;

    while (m_committing) {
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
                texts << TextDelivery::prepare(text);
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

    const QString prepared = TextDelivery::prepare(last);
    if (!prepared.isEmpty()) {
        const QString typed = m_accumulatedText.isEmpty() ? prepared : QStringLiteral(" ") + prepared;
        m_accumulatedText += typed;
        m_delivery.record(prepared, prepared);
        m_insertions.append(typed);
    }
    if (m_insertions.hasPending()) {
        co_await m_insertions.awaitAll();
        if (!self)
            co_return;
    }

    const QString holdText = m_accumulatedText.trimmed();
    const qint64 count = m_insertions.insertedCount();
    if (!holdText.isEmpty() && count >= 1) {
        if (m_host.isCurrent(generation))
            m_services.floatingPanel->show(RecordingState::processingHandsFree, 0);
        const bool cleanupAllowed = m_services.defaults->boolValue(SettingsKeys::aiProcessingEnabled) &&
                                    !localOnly && m_delivery.hasCloudCredentials();
        if (cleanupAllowed) {
            const ProcessingContext context = m_delivery.buildProcessingContext();
            const QString cleaned = co_await m_delivery.batchAICleanup(holdText, count, context);
            if (!self)
                co_return;
            m_host.showTranscription(cleaned);
            m_delivery.record(holdText, cleaned.isEmpty() ? holdText : cleaned);
        } else {
            m_host.showTranscription(holdText);
        }
    }

    if (m_host.isCurrent(generation)) {
        reset();
        m_host.clearSelectedTextForCommand();
        m_host.setRecordingState(RecordingState::idle);
        if (failure)
            m_delivery.reportTranscriptionFailure(*failure);
        m_host.resumeMedia();
        m_host.hideIndicator();
        m_host.schedulePreWarm();
    }
    PerfTimer::line(QStringLiteral("stopDictation total (long-form): %1ms").arg(total.elapsedMs()));
}

void LongFormSegments::reset() {
    m_timer.cancel();
    m_active = false;
    m_accumulatedText.clear();
    m_insertions.resetCount();
    m_isFirstSegment = true;
    m_insertions.forget();
    m_committing = false;
    discardUncommittedAudio();
}

void LongFormSegments::abandon() {
    m_insertions.cancel();
    reset();
}

QCoro::Task<> LongFormSegments::cancel() {
    QPointer<LongFormSegments> self(this);
    co_await m_insertions.cancelAndWait();
    if (!self)
        co_return;
    reset();
}

} // namespace quorvel
