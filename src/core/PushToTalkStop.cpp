#include "core/PushToTalkStop.h"

#include "core/CommittedSpeech.h"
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
    CommittedSpeech::Commit commit;
    if (streams(speech->preferredEngine()))
        commit.answer.emplace(speech->finalizeStreamingTranscription());
    // The commit is sent before the call returns and takes everything streamed (the stream
    // takes no audio after it), so the recording ends with it: the microphone closes at the
    // release, and the file stays this dictation's while the answer is awaited, also when a newer
    // dictation takes the recorder meanwhile (after a cancel).
    commit.file = stoppedFile ? stoppedFile : m_services.audioRecorder->stopRecording();
    DictationHost* host = &m_host;
    commit.discard = [host, generation](const QString& file) { host->discardRecordingOf(file, generation); };
    commit.timingStep = QStringLiteral("stopDictation → finalize");
    const bool recorded = commit.file.has_value();
    CommittedSpeech commits(speech, &m_services.clockOrSystem(), m_delivery.insertionOrder());
    // The words' place among every dictation's, taken as the commit went out: a dictation begun
    // while they are awaited types after them.
    InsertionOrder::Turn turn;
    const CommittedSpeech::Deliver keepTurn = [&turn](const CommittedSpeech::Words& w) { turn = w.turn; };
    // Made before it is awaited: no temporary lives across the wait.
    QCoro::Task<CommittedSpeech::Words> taking = commits.take(std::move(commit), keepTurn);
    const CommittedSpeech::Words words = co_await std::move(taking);
    if (!self)
        co_return Outcome{};
    if (!recorded) {
        m_host.discardRecordingOf(std::nullopt, generation);
        co_return Outcome{Ending::settled, QStringLiteral("No audio recorded.")};
    }
    if (words.failure) {
        m_services.auditLogger().logError(QStringLiteral("transcription"),
                                          QStringLiteral("transcription-failed"));
        total.step(QStringLiteral("stopDictation total"));
        co_return Outcome{Ending::finished, QStringLiteral("Transcription failed: ") + *words.failure};
    }
    const QString transcript = words.text;
    const Outcome delivered = co_await deliver(transcript, localOnly, dictation, total, std::move(turn));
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
