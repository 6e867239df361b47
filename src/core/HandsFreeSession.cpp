#include "core/HandsFreeSession.h"

#include "base/Sleep.h"
#include "base/Spawn.h"
#include "cleanup/ProcessingContext.h"
#include "core/DictationHost.h"
#include "core/DictationServices.h"
#include "core/DictationTranscriber.h"
#include "core/RecordingIndicator.h"
#include "core/TextDelivery.h"
#include "privacy/SecureDeletion.h"
#include "speech/audio/AudioRecorder.h"
#include "speech/audio/VoiceActivityDetector.h"

#include <QPointer>

namespace quorvel {

HandsFreeSession::HandsFreeSession(const DictationServices& services, DictationHost& host,
                                   TextDelivery& delivery)
    : m_services(services)
    , m_host(host)
    , m_delivery(delivery) {
    // A session that reaches the recorder's time limit would go on listening to nothing: the
    // words so far are taken as an utterance, and the next segment's start, finding capture
    // stopped, restarts the recording.
    connect(m_services.audioRecorder, &AudioRecorder::watchdogStoppedRecording, this, [this] {
        if (m_host.isHandsFreeMode())
            spawnTakeUtterance(QStringLiteral("AppState hands-free time limit"));
    });
}

HandsFreeSession::~HandsFreeSession() {
    m_lifetime.cancel();
}

void HandsFreeSession::spawnTakeUtterance(const QString& what) {
    QPointer<HandsFreeSession> self(this);
    spawn(
        [self]() -> QCoro::Task<> {
            if (self)
                co_await self->takeUtterance();
        },
        what);
}

bool HandsFreeSession::isStopping() const {
    return m_stoppingRun && !m_stoppingRun->stopEnded && m_host.isCurrent(m_stoppingRun->stopGeneration);
}

bool HandsFreeSession::typeKept() {
    // A stop still cleaning up keeps its words to itself while a session turned on during it waits.
    for (const Run& run : {m_stoppingRun, m_run}) {
        if (run && !run->stopEnded && run->insertions.typeKept())
            return true;
    }
    return false;
}

std::optional<ResumeOnce<bool>> HandsFreeSession::finishUnderWay() const {
    for (const Run& run : {m_stoppingRun, m_run}) {
        if (run) {
            if (std::optional<ResumeOnce<bool>> over = run->insertions.finishUnderWay())
                return over;
        }
    }
    return std::nullopt;
}

bool HandsFreeSession::canStart() const {
    return m_services.voiceActivityDetector;
}

bool HandsFreeSession::isLive(const Run& run) const {
    return run && run == m_run && !run->stopping && !run->waitingForFinish && m_host.isHandsFreeMode();
}

HandsFreeSession::Run HandsFreeSession::turnOn() {
    QPointer<HandsFreeSession> self(this);
    const Run run = std::make_shared<HandsFreeRun>(m_services.textInserter, m_delivery.insertionOrder(),
                                                   m_services.userInputCount, m_services.transcriptionManager,
                                                   &m_services.clockOrSystem());
    DictationHost* host = &m_host;
    connect(&run->insertions, &OrderedInsertions::wordsKept, this,
            [host](const QString& words) { host->keepForPaste(words); });
    connect(&run->insertions, &OrderedInsertions::keptWordsPlaced, &m_delivery,
            &TextDelivery::keptWordsPlaced);
    m_run = run;
    m_host.setHandsFreeMode(true);
    VoiceActivityDetector* detector = m_services.voiceActivityDetector;
    detector->setOnEndOfUtterance([self] {
        if (self)
            self->spawnTakeUtterance(QStringLiteral("AppState hands-free utterance"));
    });
    detector->start();
    detector->setEndOfUtteranceDelay(endOfUtteranceDelay);
    return run;
}

QCoro::Task<> HandsFreeSession::start() {
    if (!canStart())
        co_return;
    co_await startRecording(turnOn());
}

void HandsFreeSession::waitForFinish() {
    if (!canStart())
        return;
    turnOn()->waitingForFinish = true;
}

bool HandsFreeSession::isWaitingForFinish() const {
    return m_run && m_run->waitingForFinish && !m_run->stopping && m_host.isHandsFreeMode();
}

QCoro::Task<> HandsFreeSession::beginListening() {
    if (!isWaitingForFinish())
        co_return;
    const Run run = m_run;
    run->waitingForFinish = false;
    co_await startRecording(run);
}

QCoro::Task<> HandsFreeSession::startRecording(Run run) {
    QPointer<HandsFreeSession> self(this);
    co_await m_host.startDictation();
    if (!self || !isLive(run) || m_host.recordingState() == RecordingState::recording)
        co_return;
    // Nothing records (the recorder's failure is already reported): a mode left on would turn
    // the next press into its stop.
    co_await stop();
}

void HandsFreeSession::startFeed() {
    const quint64 number = ++m_feedNumber;
    QPointer<HandsFreeSession> self(this);
    spawnNow(
        [self, number]() -> QCoro::Task<> {
            if (self)
                co_await self->feed(number);
        },
        QStringLiteral("AppState hands-free feed"));
}

QCoro::Task<> HandsFreeSession::feed(quint64 feedNumber) {
    QPointer<HandsFreeSession> self(this);
    Clock* clock = &m_services.clockOrSystem();
    const CancelToken lifetime = m_lifetime.token();
    while (self && feedNumber == m_feedNumber && m_host.isHandsFreeMode() &&
           m_host.recordingState() == RecordingState::recording) {
        // While a restart starts, the level is the stopped recorder's: no pause can be heard.
        VoiceActivityDetector* detector = m_services.voiceActivityDetector;
        if (detector && !m_host.isStarting())
            detector->processAudioLevel(m_services.audioRecorder->audioLevel());
        const bool elapsed = co_await sleepFor(clock, feedInterval, lifetime);
        if (!elapsed)
            co_return;
    }
}

QCoro::Task<> HandsFreeSession::takeUtterance() {
    const Run run = m_run;
    // No utterance while a restart starts: the recorder still names the previous one's file.
    if (!isLive(run) || m_host.recordingState() != RecordingState::recording || m_host.isStarting() ||
        run->isProcessingUtterance)
        co_return;
    run->isProcessingUtterance = true;
    const quint64 generation = m_host.dictationGeneration();
    const double seconds = cutUtterance(*run);
    if (streams(m_services.transcriptionManager->preferredEngine()))
        co_await takeStreamedUtterance(run, generation, seconds);
    else
        co_await takeRecordedUtterance(run, seconds);
}

double HandsFreeSession::cutUtterance(HandsFreeRun& run) {
    const Clock::TimePoint now = m_services.clockOrSystem().now();
    // A restarted recording is a new dictation: its own start counts, not the last cut.
    const Clock::TimePoint start = std::max(run.lastCutAt, m_host.currentDictation().startedAt);
    run.lastCutAt = now;
    return std::chrono::duration<double>(now - start).count();
}

QCoro::Task<> HandsFreeSession::takeStreamedUtterance(Run run, quint64 generation, double seconds) {
    QPointer<HandsFreeSession> self(this);
    DictationTranscriber* speech = m_services.transcriptionManager;
    AudioRecorder* recorder = m_services.audioRecorder;

    // The commit and the cut of the recording go out together: the utterance's file carries
    // exactly the commit's audio, and the next utterance records into a new file meanwhile.
    CommittedSpeech::Commit commit;
    commit.answer.emplace(speech->finalizeSegment());
    commit.file = finishedSegment();
    bool segmentFailed = false;
    try {
        recorder->startNewSegment();
    } catch (const std::exception&) {
        segmentFailed = true;
    }
    if (!segmentFailed)
        m_services.voiceActivityDetector->reset();
    commit.wanted = [run] { return !run->cancelled; };
    commit.streamFailed = [self, run, generation] {
        if (self)
            self->reopenAfterStreamFailure(run, generation);
    };
    // Made before it is awaited: no temporary lives across the wait.
    QCoro::Task<CommittedSpeech::Words> taking =
        run->commits.take(std::move(commit), deliverer(run, seconds));
    const CommittedSpeech::Words words = co_await std::move(taking);
    if (!self)
        co_return;
    const bool goesOn = isLive(run) && m_host.isCurrent(generation);
    // The session stays open for the next utterance.
    if (words.streamed && goesOn)
        speech->resetForNextUtterance();
    if (segmentFailed && goesOn && m_host.recordingState() == RecordingState::recording) {
        co_await restartAfterSegmentFailure(run);
        co_return;
    }
    run->isProcessingUtterance = false;
}

QCoro::Task<> HandsFreeSession::takeRecordedUtterance(Run run, double seconds) {
    QPointer<HandsFreeSession> self(this);
    AudioRecorder* recorder = m_services.audioRecorder;

    // The next utterance records into a new file while this one is transcribed.
    CommittedSpeech::Commit commit;
    commit.file = finishedSegment();
    commit.wanted = [run] { return !run->cancelled; };
    bool segmentFailed = false;
    try {
        recorder->startNewSegment();
    } catch (const std::exception&) {
        segmentFailed = true;
    }
    if (segmentFailed) {
        recorder->cancelRecording();
        m_host.setRecordingState(RecordingState::idle);
        // Not awaited: the flag stays set until this utterance is typed, and a restart that
        // cannot start stops the mode, whose stop waits for the flag.
        spawnRestart(run);
    } else {
        m_services.voiceActivityDetector->reset();
    }
    QCoro::Task<CommittedSpeech::Words> taking =
        run->commits.take(std::move(commit), deliverer(run, seconds));
    co_await std::move(taking);
    if (self)
        run->isProcessingUtterance = false;
}

void HandsFreeSession::reopenAfterStreamFailure(const Run& run, quint64 generation) {
    if (!isLive(run) || !m_host.isCurrent(generation) || m_host.recordingState() != RecordingState::recording)
        return;
    AudioRecorder* recorder = m_services.audioRecorder;
    // What was said since the failed commit went out is in no commit: when the detector heard
    // speech in it, it is transcribed from its own recording, after the failed utterance's words.
    CommittedSpeech::Commit since;
    since.file = finishedSegment();
    since.wanted = [run] { return !run->cancelled; };
    if (since.file && !m_services.voiceActivityDetector->lastSpeechTime())
        secureDeleteQuietly(*std::exchange(since.file, std::nullopt));
    const double seconds = cutUtterance(*run);
    recorder->cancelRecording();
    recorder->discardRecording();
    m_services.transcriptionManager->cancelRealtimeSession();
    m_host.setRecordingState(RecordingState::idle);
    m_services.voiceActivityDetector->reset();
    if (since.file) {
        auto taking = std::make_shared<QCoro::Task<CommittedSpeech::Words>>(
            run->commits.take(std::move(since), deliverer(run, seconds)));
        spawnNow([taking]() -> QCoro::Task<> { co_await std::move(*taking); },
                 QStringLiteral("AppState hands-free words since a failed commit"));
    }
    // The stream and the recording start again while the lost words are transcribed.
    spawnRestart(run);
}

CommittedSpeech::Deliver HandsFreeSession::deliverer(const Run& run, double seconds) {
    QPointer<HandsFreeSession> self(this);
    return [self, run, seconds](const CommittedSpeech::Words& words) {
        if (!self)
            return;
        // Said also after a cancel or a newer dictation: the session went on to type its words.
        if (words.failure)
            self->m_delivery.reportTranscriptionFailure(*words.failure);
        else
            self->deliver(*run, words.text, !run->isFirstUtterance, seconds, words.turn);
    };
}

void HandsFreeSession::spawnRestart(const Run& run) {
    if (!isLive(run))
        return;
    QPointer<HandsFreeSession> self(this);
    spawnNow(
        [self, run]() -> QCoro::Task<> {
            if (self)
                co_await self->startRecording(run);
        },
        QStringLiteral("AppState hands-free restart"));
}

QCoro::Task<> HandsFreeSession::restartAfterSegmentFailure(Run run) {
    m_services.audioRecorder->cancelRecording();
    m_host.setRecordingState(RecordingState::idle);
    run->isProcessingUtterance = false;
    if (isLive(run))
        co_await startRecording(run);
}

std::optional<QString> HandsFreeSession::finishedSegment() {
    AudioRecorder* recorder = m_services.audioRecorder;
    if (std::optional<QString> file = recorder->finishSegment())
        return file;
    // Capture stopped by the recorder's time limit: its file is this utterance's.
    if (!recorder->isRecording() && !recorder->recordingURL().isEmpty())
        return recorder->recordingURL();
    return std::nullopt;
}

bool HandsFreeSession::deliver(HandsFreeRun& run, const QString& transcript, bool leadingSpace,
                               double seconds, InsertionOrder::Turn turn) {
    const QString text = TextDelivery::prepare(transcript);
    if (text.isEmpty())
        return false;
    run.isFirstUtterance = false;
    const QString typed = leadingSpace ? QStringLiteral(" ") + text : text;
    run.accumulatedText += typed;
    m_delivery.record(text, text, seconds);
    run.insertions.append(typed, std::move(turn));
    return true;
}

void HandsFreeSession::releaseDetector() {
    if (VoiceActivityDetector* detector = m_services.voiceActivityDetector) {
        detector->stop();
        detector->setOnEndOfUtterance({});
        detector->setEndOfUtteranceDelay(VoiceActivityDetector::defaultEndOfUtteranceDelay);
    }
}

QCoro::Task<> HandsFreeSession::drain(Run run) {
    QPointer<HandsFreeSession> self(this);
    Clock* clock = &m_services.clockOrSystem();
    while (run->isProcessingUtterance) {
        co_await sleepFor(clock, drainInterval);
        if (!self)
            co_return;
    }
    co_await run->insertions.awaitAll();
}

QCoro::Task<> HandsFreeSession::stop() {
    const Run run = m_run;
    if (!run || run->stopping)
        co_return;
    run->stopping = true;
    if (run->waitingForFinish) {
        // It never listened: nothing to take, type or clean, and the finish it waited for (the
        // state, the indicator, the recorder) is not this session's.
        run->stopEnded = true;
        m_host.setHandsFreeMode(false);
        releaseDetector();
        co_return;
    }
    m_stoppingRun = run;
    run->insertions.beginFinish();
    QPointer<HandsFreeSession> self(this);
    DictationTranscriber* speech = m_services.transcriptionManager;
    AudioRecorder* recorder = m_services.audioRecorder;

    // The mode's own dictation. Once the mode is off nothing of it starts another, so a dictation
    // started while the stop waits (after a cancel, or on an idle controller after a failed
    // restart) is not this session's to end.
    const quint64 generation = m_host.dictationGeneration();
    DictationRecord dictation = m_host.currentDictation();
    dictation.generation = generation;
    run->stopGeneration = generation;
    // The last utterance ends with the stop.
    const double lastSeconds = cutUtterance(*run);
    m_host.setHandsFreeMode(false);
    // This recording's feed ends at its next pass.
    ++m_feedNumber;
    releaseDetector();
    // The microphone closes at the press: the last utterance's commit goes out now, also while an
    // earlier utterance's commit is still unanswered, and its words land after that one's.
    std::optional<QCoro::Task<CommittedSpeech::Words>> lastUtterance;
    if (m_host.isCurrent(generation) && m_host.recordingState() == RecordingState::recording) {
        m_host.setRecordingState(RecordingState::processing);
        CommittedSpeech::Commit last;
        if (streams(speech->preferredEngine()))
            last.answer.emplace(speech->finalizeStreamingTranscription());
        // The commit takes everything streamed (the stream takes no audio after it), so the
        // recording ends with it: its file stays this stop's while the answer is awaited, also
        // when a dictation started after a cancel takes the recorder meanwhile.
        last.file = recorder->stopRecording();
        DictationHost* host = &m_host;
        last.discard = [host, generation](const QString& file) {
            host->discardRecordingOf(file, generation);
        };
        lastUtterance.emplace(run->commits.take(std::move(last), deliverer(run, lastSeconds)));
    }
    co_await drain(run);
    if (!self)
        co_return;
    if (run->isProcessingUtterance) {
        co_await drain(run);
        if (!self)
            co_return;
    }

    // The stream answered the last commit: its session is left open for the next dictation.
    bool streamAnswered = false;
    if (lastUtterance) {
        const CommittedSpeech::Words words = co_await std::move(*lastUtterance);
        if (!self)
            co_return;
        streamAnswered = words.streamed;
        co_await run->insertions.awaitAll();
        if (!self)
            co_return;
    }
    if (m_host.ownsRecording(generation)) {
        // A session that answered stays open, as after a push-to-talk release: closing it would
        // also end the wait of an earlier dictation whose last commit is still unanswered on it
        // (this session was started right after an Escape).
        if (!streamAnswered)
            speech->cancelRealtimeSession();
        recorder->cancelRecording();
    }

    const QString wholeText = run->accumulatedText.trimmed();
    const qint64 count = run->insertions.insertedCount();
    bool replaced = false;
    if (!wholeText.isEmpty() && count >= 1) {
        if (m_host.isCurrent(generation))
            m_services.floatingPanel->show(RecordingState::processingHandsFree, 0);
        if (m_delivery.isCleanupAllowed()) {
            const ProcessingContext context = m_delivery.buildProcessingContext(dictation.target);
            const QString cleaned = co_await m_delivery.batchAICleanup(
                wholeText, run->insertions.beginCleanUp(), context, dictation);
            if (!self)
                co_return;
            m_host.showTranscription(cleaned);
            m_delivery.record(wholeText, cleaned.isEmpty() ? wholeText : cleaned);
            replaced = cleaned != wholeText;
        } else {
            m_host.showTranscription(wholeText);
        }
    }
    run->insertions.endCleanUp(replaced);
    // Words no window took stay what Paste Last Transcript types, unless the cleaned text put
    // them in with the rest.
    if (!replaced && !run->insertions.kept().isEmpty())
        m_host.keepForPaste(run->insertions.kept().trimmed());
    // Kept words asked for during the clean-up go after the pieces now.
    if (run->insertions.hasPending()) {
        co_await run->insertions.awaitAll();
        if (!self)
            co_return;
    }

    run->accumulatedText.clear();
    run->insertions.resetCount();
    if (m_host.isCurrent(generation)) {
        m_host.setRecordingState(RecordingState::idle);
        m_host.resumeMedia();
        // A session turned on during this stop listens next: the indicator stays up for it.
        if (!m_host.isHandsFreeMode()) {
            m_host.hideIndicator();
            m_host.schedulePreWarm();
        }
    }
    run->stopEnded = true;
    Q_EMIT stopEnded();
}

QCoro::Task<> HandsFreeSession::cancel() {
    QPointer<HandsFreeSession> self(this);
    const Run run = m_run;
    // Set first: the commits under way fail as the session closes, and type nothing.
    if (run)
        run->cancelled = true;
    m_services.transcriptionManager->cancelRealtimeSession();
    m_services.audioRecorder->cancelRecording();
    m_services.audioRecorder->discardRecording();
    m_host.setHandsFreeMode(false);
    ++m_feedNumber;
    releaseDetector();
    if (!run)
        co_return;
    run->stopping = true;
    co_await run->insertions.cancelAndWait();
    if (!self)
        co_return;
    run->accumulatedText.clear();
    run->insertions.resetCount();
}

} // namespace quorvel
