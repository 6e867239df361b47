#include "core/PushToTalkStop.h"

#include "core/DictationHost.h"
#include "core/DictationServices.h"
#include "core/DictationTranscriber.h"
#include "core/TextDelivery.h"
#include "privacy/AuditLogger.h"
#include "speech/audio/AudioRecorder.h"

#include <QPointer>

namespace quorvel {

PushToTalkStop::PushToTalkStop(const DictationServices& services, DictationHost& host, TextDelivery& delivery)
    : m_services(services)
    , m_host(host)
    , m_delivery(delivery) {}

QCoro::Task<PushToTalkStop::Outcome> PushToTalkStop::finish(std::optional<QString> stoppedFile,
                                                            bool localOnly, DictationRecord dictation,
                                                            PerfTimer total) {
    QPointer<PushToTalkStop> self(this);
    const quint64 generation = dictation.generation;
    DictationTranscriber* speech = m_services.transcriptionManager;
    AudioRecorder* recorder = m_services.audioRecorder;
    const PerfTimer finalize(&m_services.clockOrSystem());
    // The words' place among every dictation's, taken as they are sent: a dictation begun while
    // they are awaited types after them.
    const InsertionOrder::Turn turn = m_delivery.insertionOrder().reserve();
    std::optional<QCoro::Task<QString>> lastCommit;
    if (streams(speech->preferredEngine()))
        lastCommit.emplace(speech->finalizeStreamingTranscription());
    // The commit is sent before the call returns and takes everything streamed (the stream
    // takes no audio after it), so the recording ends with it: its file stays this dictation's
    // while the answer is awaited, also when a newer dictation takes the recorder meanwhile
    // (after a cancel), and a commit that fails falls back to it.
    const std::optional<QString> file = stoppedFile ? stoppedFile : recorder->stopRecording();
    std::optional<QString> realtimeTranscript;
    if (lastCommit) {
        try {
            const QString text = co_await std::move(*lastCommit);
            realtimeTranscript = text;
            finalize.step(QStringLiteral("stopDictation → finalize"));
        } catch (const std::exception& error) {
            finalize.step(QStringLiteral("stopDictation → finalize"),
                          QStringLiteral("failed: ") + QString::fromUtf8(error.what()));
        }
        if (!self)
            co_return Outcome{};
    }
    if (!file) {
        m_host.discardRecordingOf(std::nullopt, generation);
        co_return Outcome{Ending::settled, QStringLiteral("No audio recorded.")};
    }

    QString transcript;
    if (realtimeTranscript) {
        m_host.discardRecordingOf(file, generation);
        transcript = *realtimeTranscript;
    } else {
        std::optional<QString> failure;
        try {
            transcript = co_await speech->transcribe(*file, std::nullopt);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!self)
            co_return Outcome{};
        m_host.discardRecordingOf(file, generation);
        if (failure) {
            m_services.auditLogger().logError(QStringLiteral("transcription"),
                                              QStringLiteral("transcription-failed"));
            total.step(QStringLiteral("stopDictation total"));
            co_return Outcome{Ending::finished, QStringLiteral("Transcription failed: ") + *failure};
        }
    }
    const Outcome delivered = co_await deliver(transcript, localOnly, dictation, total, turn);
    co_return delivered;
}

QCoro::Task<PushToTalkStop::Outcome> PushToTalkStop::deliver(QString transcript, bool localOnly,
                                                             DictationRecord dictation, PerfTimer total,
                                                             InsertionOrder::Turn turn) {
    // Nothing was said (silence, room noise): nothing to type, clean, record or report.
    if (transcript.trimmed().isEmpty())
        co_return Outcome{};
    const TextDelivery::Outcome delivered =
        co_await m_delivery.deliver(transcript, localOnly, dictation, std::move(turn));
    switch (delivered.ending) {
    case TextDelivery::Ending::commandFailed:
        co_return Outcome{Ending::settled,
                          QStringLiteral("Command failed: ") + delivered.failure.value_or(QString())};
    case TextDelivery::Ending::typedWhole:
        co_return Outcome{Ending::settled, std::nullopt};
    case TextDelivery::Ending::typedCleaned:
        break;
    }
    total.step(QStringLiteral("stopDictation total"));
    co_return Outcome{};
}

} // namespace quorvel
