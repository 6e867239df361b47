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
#include "speech/audio/AudioRecorder.h"

#include <QPointer>

namespace quorvel {

LongFormSegments::Hold::Hold(const DictationServices& services, InsertionOrder& order,
                             DictationRecord dictation)
    : dictation(std::move(dictation))
    , generation(this->dictation.generation)
    , lastCutAt(this->dictation.startedAt)
    , insertions(services.textInserter, order, services.userInputCount)
    , commits(services.transcriptionManager, &services.clockOrSystem(), order) {}

LongFormSegments::LongFormSegments(const DictationServices& services, std::chrono::milliseconds interval,
                                   DictationHost& host, TextDelivery& delivery)
    : m_services(services)
    , m_interval(interval)
    , m_host(host)
    , m_delivery(delivery) {}

void LongFormSegments::arm() {
    QPointer<LongFormSegments> self(this);
    m_hold = std::make_shared<Hold>(m_services, m_delivery.insertionOrder(), m_host.currentDictation());
    DictationHost* host = &m_host;
    connect(&m_hold->insertions, &OrderedInsertions::wordsKept, this,
            [host](const QString& words) { host->keepForPaste(words); });
    connect(&m_hold->insertions, &OrderedInsertions::keptWordsPlaced, &m_delivery,
            &TextDelivery::keptWordsPlaced);
    m_timer.restart(
        [self, hold = m_hold](CancelToken token) -> QCoro::Task<> {
            if (self)
                co_await self->runTimer(hold, token);
        },
        QStringLiteral("AppState long-form timer"));
}

void LongFormSegments::stopTimer() {
    m_timer.cancel();
}

QCoro::Task<> LongFormSegments::runTimer(std::shared_ptr<Hold> hold, CancelToken token) {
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
    hold->active = true;
    PerfTimer::line(QStringLiteral("PTT long-form mode activated (held > %1s)")
                        .arg(QString::number(double(interval.count()) / 1000.0, 'f', 1)));
    co_await commitSegment(hold);
    while (self && stillHolding()) {
        co_await sleepFor(clock, interval, token);
        if (!self || !stillHolding())
            co_return;
        co_await commitSegment(hold);
    }
}

std::optional<QString> LongFormSegments::cutRecording() {
    AudioRecorder* recorder = m_services.audioRecorder;
    const std::optional<QString> finished = recorder->finishSegment();
    if (!finished)
        return std::nullopt;
    try {
        recorder->startNewSegment();
    } catch (const std::exception&) {
        // Capture goes on for the stream; only the next commit goes without its recording.
    }
    return finished;
}

QCoro::Task<> LongFormSegments::commitSegment(std::shared_ptr<Hold> hold) {
    QPointer<LongFormSegments> self(this);
    if (m_host.recordingState() != RecordingState::recording || !hold->active || m_host.isHandsFreeMode() ||
        hold->committing)
        co_return;
    hold->committing = true;
    DictationTranscriber* speech = m_services.transcriptionManager;
    // The commit and the cut of the recording go out together: the file carries exactly the
    // commit's audio.
    CommittedSpeech::Commit commit;
    commit.answer.emplace(speech->finalizeSegment());
    commit.file = cutRecording();
    commit.wanted = [hold] { return !hold->cancelled; };
    const Clock::TimePoint cutAt = m_services.clockOrSystem().now();
    const double seconds =
        std::chrono::duration<double>(cutAt - std::exchange(hold->lastCutAt, cutAt)).count();
    QPointer<LongFormSegments> deliverer(this);
    const CommittedSpeech::Deliver deliverSegment = [deliverer, hold,
                                                     seconds](const CommittedSpeech::Words& w) {
        if (deliverer)
            deliverer->deliver(*hold, w, seconds);
    };
    // Made before it is awaited: no temporary lives across the wait.
    QCoro::Task<CommittedSpeech::Words> taking = hold->commits.take(std::move(commit), deliverSegment);
    const CommittedSpeech::Words words = co_await std::move(taking);
    hold->committing = false;
    // A hold still held goes on with the next segment on the same session; a newer dictation
    // streaming on the session keeps what it has sent.
    if (self && words.streamed && !hold->released && !hold->cancelled &&
        m_host.ownsRecording(hold->generation))
        speech->resetForNextUtterance();
}

void LongFormSegments::deliver(Hold& hold, const CommittedSpeech::Words& words, double seconds) {
    if (words.failure) {
        // Said also after a cancel or a newer dictation: the hold went on to type its words.
        m_delivery.reportTranscriptionFailure(*words.failure);
        return;
    }
    const QString segment = TextDelivery::prepare(words.text);
    if (segment.isEmpty())
        return;
    const QString typed = hold.isFirstSegment ? segment : QStringLiteral(" ") + segment;
    hold.isFirstSegment = false;
    hold.accumulatedText += typed;
    if (!hold.released)
        PerfTimer::line(QStringLiteral("PTT long-form segment: %1 chars (total accumulated: %2 chars)")
                            .arg(Text::characterCount(segment))
                            .arg(Text::characterCount(hold.accumulatedText)));
    m_delivery.record(segment, segment, seconds);
    hold.insertions.append(typed, words.turn);
}

std::optional<QString> LongFormSegments::stopRecording() {
    AudioRecorder* recorder = m_services.audioRecorder;
    std::optional<QString> file = recorder->stopRecording();
    if (!file && !recorder->recordingURL().isEmpty())
        file = recorder->recordingURL(); // stopped by the recorder's watchdog
    return file;
}

QCoro::Task<> LongFormSegments::finish(PerfTimer total, bool localOnly, quint64 generation) {
    QPointer<LongFormSegments> self(this);
    Clock* clock = &m_services.clockOrSystem();
    const Clock::TimePoint releasedAt = clock->now();
    DictationTranscriber* speech = m_services.transcriptionManager;
    // The released hold stays this finish's whatever a cancel or a newer hold does meanwhile.
    const std::shared_ptr<Hold> hold = m_hold;
    m_finishing = hold;
    hold->insertions.beginFinish();

    hold->released = true;

    // The hold's session carries its last part whatever the preference says now: a preference
    // changed during the hold leaves the session to the hold. A session a newer dictation has
    // taken over carries that dictation's words, not this hold's.
    const bool ownedSession = m_host.ownsRecording(generation);
    CommittedSpeech::Commit last;
    if (ownedSession)
        last.answer.emplace(speech->finalizeStreamingTranscription());
    // The commit is sent before the call returns and takes everything streamed, so the recording
    // ends with it: the microphone closes at the release, also while a segment's commit is still
    // unanswered, and the last part's file stays this finish's while the answer is awaited.
    last.file = ownedSession ? stopRecording() : std::nullopt;
    DictationHost* host = &m_host;
    last.discard = [host, generation](const QString& file) { host->discardRecordingOf(file, generation); };
    const double lastSeconds = std::chrono::duration<double>(releasedAt - hold->lastCutAt).count();
    QPointer<LongFormSegments> deliverer(this);
    // Handed on after every segment's words: the last part lands behind them.
    const bool recorded = last.file.has_value();
    const CommittedSpeech::Deliver deliverLast = [deliverer, hold,
                                                  lastSeconds](const CommittedSpeech::Words& w) {
        if (deliverer)
            deliverer->deliver(*hold, w, lastSeconds);
    };
    QCoro::Task<CommittedSpeech::Words> taking = hold->commits.take(std::move(last), deliverLast);
    co_await std::move(taking);
    if (!self)
        co_return;
    // A session a newer dictation has started on since is left open for it.
    const bool ownsRecording = m_host.ownsRecording(generation);
    if (ownsRecording)
        speech->cancelRealtimeSession();
    if (!recorded)
        m_host.discardRecordingOf(std::nullopt, generation);

    if (hold->insertions.hasPending()) {
        co_await hold->insertions.awaitAll();
        if (!self)
            co_return;
    }

    const QString holdText = hold->accumulatedText.trimmed();
    const qint64 count = hold->insertions.insertedCount();
    bool replaced = false;
    if (!holdText.isEmpty() && count >= 1) {
        if (m_host.isCurrent(generation))
            m_services.floatingPanel->show(RecordingState::processingHandsFree, 0);
        const bool cleanupAllowed = m_services.defaults->boolValue(SettingsKeys::aiProcessingEnabled) &&
                                    !localOnly && m_delivery.hasCloudCredentials();
        if (cleanupAllowed) {
            const ProcessingContext context = m_delivery.buildProcessingContext(hold->dictation.target);
            DictationRecord dictation = hold->dictation;
            dictation.generation = generation;
            const QString cleaned = co_await m_delivery.batchAICleanup(
                holdText, hold->insertions.beginCleanUp(), context, dictation);
            if (!self)
                co_return;
            m_host.showTranscription(cleaned);
            m_delivery.record(holdText, cleaned.isEmpty() ? holdText : cleaned);
            replaced = cleaned != holdText;
        } else {
            m_host.showTranscription(holdText);
        }
    }
    hold->insertions.endCleanUp(replaced);
    // Words no window took stay what Paste Last Transcript types, unless the cleaned text put
    // them in with the rest.
    if (!replaced && !hold->insertions.kept().isEmpty())
        m_host.keepForPaste(hold->insertions.kept().trimmed());
    // Kept words asked for during the clean-up go after the pieces now.
    if (hold->insertions.hasPending()) {
        co_await hold->insertions.awaitAll();
        if (!self)
            co_return;
    }
    if (m_finishing == hold)
        m_finishing.reset();

    if (m_hold == hold)
        reset();
    if (m_host.isCurrent(generation)) {
        m_host.clearSelectedTextForCommand();
        m_host.setRecordingState(RecordingState::idle);
        m_host.resumeMedia();
        m_host.hideIndicator();
        m_host.schedulePreWarm();
    } else if (ownsRecording) {
        // The cancel's pre-warm found this hold's session still open; it is closed now.
        m_host.schedulePreWarm();
    }
    PerfTimer::line(QStringLiteral("stopDictation total (long-form): %1ms").arg(total.elapsedMs()));
}

void LongFormSegments::reset() {
    m_timer.cancel();
    m_hold.reset();
}

std::optional<ResumeOnce<bool>> LongFormSegments::finishUnderWay() const {
    for (const std::shared_ptr<Hold>& hold : {m_hold, m_finishing}) {
        if (hold) {
            if (std::optional<ResumeOnce<bool>> over = hold->insertions.finishUnderWay())
                return over;
        }
    }
    return std::nullopt;
}

bool LongFormSegments::typeKept() {
    // A finish overtaken by a cancel or a newer hold still owns the words kept from its pieces.
    for (const std::shared_ptr<Hold>& hold : {m_hold, m_finishing}) {
        if (hold && hold->insertions.typeKept())
            return true;
    }
    return false;
}

void LongFormSegments::abandon() {
    if (m_hold) {
        m_hold->cancelled = true;
        m_hold->insertions.cancel();
    }
    reset();
}

QCoro::Task<> LongFormSegments::cancel() {
    QPointer<LongFormSegments> self(this);
    const std::shared_ptr<Hold> hold = m_hold;
    reset();
    if (!hold)
        co_return;
    hold->cancelled = true;
    co_await hold->insertions.cancelAndWait();
}

} // namespace quorvel
