/*
 * Drives AudioRecorder with a fake input that plays samples from memory and a virtual clock that
 * the test advances, then checks the results on disk. It checks the files in the temporary
 * folder's "quorvel" subfolder, the entries in the audit log, and whether the buffers the fake
 * delivered were zeroed. The fixture builds the recorder with opening on the calling thread, so
 * awaiting startRecording finishes the start within that call. SlowStartingInput holds its start
 * behind a gate to exercise the start timeout. Tests cover stop, cancel, discard, hands-free
 * segments, the watchdog, the retention purge and the wipe at quit, and rmsLevel is also tested
 * directly on hand-made buffers.
 */
#include "speech/audio/AudioRecorder.h"

#include "base/CancelToken.h"
#include "models/ModelContainer.h"
#include "platform/audio/AacFileWriter.h"
#include "platform/audio/AudioFileReader.h"
#include "privacy/AuditLogger.h"
#include "privacy/DataRetentionManager.h"
#include "privacy/SecureDeletion.h"
#include "speech/audio/AudioRecorderError.h"
#include "support/AwaitTask.h"
#include "support/FakeAudioInput.h"
#include "support/VirtualClock.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::FakeAudioInput;
using test::VirtualClock;

// Frames are interleaved, and every channel of a frame gets the same 440 Hz value. An amplitude A
// gives an RMS of A/√2, for example 0.5 gives about 0.354, which is what the level checks expect.
std::vector<float> sine(AudioFormat format, double amplitude, int frames) {
    std::vector<float> samples(std::size_t(frames) * format.channelCount);
    for (int i = 0; i < frames; ++i) {
        const auto value = float(amplitude * std::sin(2 * std::numbers::pi * 440.0 * i / format.sampleRate));
        for (int c = 0; c < format.channelCount; ++c)
            samples[std::size_t(i) * format.channelCount + c] = value;
    }
    return samples;
}

// An empty list counts as all zero. The test holds the same buffer pointers the recorder kept, so
// this shows whether the recorder overwrote them in place.
bool allZero(const std::vector<AudioBufferPtr>& buffers) {
    for (const auto& buffer : buffers) {
        for (float x : buffer->samples()) {
            if (x != 0.0f)
                return false;
        }
    }
    return true;
}

/// An input whose start waits, as one on a hung sound server does, until the test opens the gate
/// (or 10 s pass); the fake device underneath then starts.
class SlowStartingInput final : public AudioInput {
public:
    // The test and the input share the gate. The atomic waiting flag is set before the mutex is
    // taken, so the main thread can poll it without blocking.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::atomic<bool> waiting{false};
        // Setting open under the mutex means a start that is checking the predicate cannot miss
        // the notification between its check and its wait.
        void letGo() {
            std::lock_guard lock(mutex);
            open = true;
            opened.notify_all();
        }
    };

    // Each call wraps a new FakeAudioInput around the same device, so the device's start and stop
    // counters add up across inputs and across recorders.
    static AudioInputFactory factory(std::shared_ptr<FakeAudioInput::Device> device,
                                     std::shared_ptr<Gate> gate) {
        return [device, gate] {
            return std::make_unique<SlowStartingInput>(std::make_unique<FakeAudioInput>(device), gate);
        };
    }
    SlowStartingInput(std::unique_ptr<AudioInput> inner, std::shared_ptr<Gate> gate)
        : m_inner(std::move(inner))
        , m_gate(std::move(gate)) {}

    AudioFormat format() const override { return m_inner->format(); }
    QString deviceName() const override { return m_inner->deviceName(); }
    // This blocks the calling thread until the gate opens or 10 s pass. Either way the inner fake
    // is started afterwards, so a start that was given up still opens the device late.
    void start(BufferHandler onBuffer, InterruptionHandler onInterrupted) override {
        m_gate->waiting = true;
        std::unique_lock lock(m_gate->mutex);
        m_gate->opened.wait_for(lock, 10s, [this] { return m_gate->open; });
        m_inner->start(std::move(onBuffer), std::move(onInterrupted));
    }
    void stop() override { m_inner->stop(); }
    bool isRunning() const override { return m_inner->isRunning(); }

private:
    std::unique_ptr<AudioInput> m_inner;
    std::shared_ptr<Gate> m_gate;
};

// Members are built in declaration order: m_dir comes before m_audit, which uses its path, and
// m_device comes before m_recorder, whose factory captures it.
class AudioRecorderTest : public ::testing::Test {
protected:
    AudioRecorderTest()
        : m_audit(m_dir.filePath(QStringLiteral("audit")), &m_clock)
        , m_recorder(FakeAudioInput::factory(m_device), &m_clock, &m_audit, {m_dir.path(), m_dir.path()},
                     inPlace()) {}

    // The fake plays from memory: opened within the call, a start is over when it returns.
    static AudioRecorderOptions inPlace() {
        AudioRecorderOptions options;
        options.openOnWorkerThread = false;
        return options;
    }
    void start() { test::awaitTask(m_recorder.startRecording()); }

    // This is the fake the recorder is currently capturing from; the device keeps a pointer to its
    // running input.
    FakeAudioInput& input() {
        EXPECT_NE(m_device->running, nullptr);
        return *m_device->running;
    }

    // Plays `frames` frames of a 440 Hz sine and lets the level updates arrive.
    void play(int frames, double amplitude = 0.5) {
        input().play(sine(m_device->format, amplitude, frames));
        // Settling delivers the level updates queued by the played buffers before the test reads
        // audioLevel.
        VirtualClock::settle();
    }

    QStringList recordingFiles() const {
        // Recordings are expected in a "quorvel" subfolder of the base directory that was given to
        // the recorder.
        return QDir(m_dir.filePath(QStringLiteral("quorvel"))).entryList(QDir::Files);
    }

    std::vector<AuditLogEntry> auditEntries() {
        // The log is flushed first so entries still buffered reach the file. Lines that do not
        // parse, such as the empty one after the last newline, are skipped.
        EXPECT_TRUE(m_audit.flush());
        std::vector<AuditLogEntry> entries;
        QFile file(m_audit.logFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return entries;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (auto entry = AuditLogEntry::fromJson(line))
                entries.push_back(*entry);
        }
        return entries;
    }

    QTemporaryDir m_dir;
    VirtualClock m_clock;
    AuditLogger m_audit;
    std::shared_ptr<FakeAudioInput::Device> m_device = std::make_shared<FakeAudioInput::Device>();
    AudioRecorder m_recorder;
};

TEST_F(AudioRecorderTest, StopReturnsACompleteFileAndWritesOneAuditEntry) {
    // The counter counts only non-empty buffers. The stop must also clear the handler, which is
    // checked by hasOnBuffer below.
    int callbackBuffers = 0;
    start();
    m_recorder.setOnBuffer([&](const AudioBuffer& buffer) { callbackBuffers += buffer.frameCount() > 0; });
    EXPECT_TRUE(m_recorder.isRecording());
    EXPECT_TRUE(m_recorder.hasAudioFile());
    ASSERT_NE(m_recorder.audioEngine(), nullptr);
    EXPECT_EQ(m_recorder.audioEngine()->format(), (AudioFormat{48000, 1}));
    const QString path = m_recorder.recordingURL();
    EXPECT_TRUE(RecordingsFolder::isRecordingFileName(QFileInfo(path).fileName())) << path.toStdString();
    EXPECT_EQ(m_recorder.recordingStartTime(), m_clock.currentDateTimeUtc());

    // That is 47 buffers of 1024 frames, about 1.003 s at 48000 Hz. The logged duration of 2.50
    // comes from the 2500 ms clock advance, not from the frame count.
    play(1024 * 47);
    EXPECT_EQ(callbackBuffers, 47);
    EXPECT_NEAR(m_recorder.audioLevel(), 0.5 / std::sqrt(2.0), 0.01);
    m_clock.advance(2500ms);

    const auto file = m_recorder.stopRecording();
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, path);
    EXPECT_FALSE(m_recorder.isRecording());
    EXPECT_FALSE(m_recorder.hasAudioFile());
    EXPECT_EQ(m_recorder.audioEngine(), nullptr);
    EXPECT_EQ(m_recorder.audioLevel(), 0.0f);
    EXPECT_FALSE(m_recorder.hasOnBuffer());
    EXPECT_FALSE(m_recorder.recordingStartTime().isValid());
    // The stop must have stopped the device exactly once.
    EXPECT_EQ(m_device->stops, 1);

    const auto decoded = AudioFileReader::read(*file);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->frameCount(), std::size_t(1024 * 47));

    // A second stop does nothing; the file stays named until it is discarded.
    EXPECT_FALSE(m_recorder.stopRecording());
    EXPECT_EQ(m_recorder.recordingURL(), path);

    const auto entries = auditEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].eventType, QStringLiteral("recordingStopped"));
    EXPECT_EQ(entries[0].metadata.at(QStringLiteral("durationSeconds")), QStringLiteral("2.50"));
}

TEST_F(AudioRecorderTest, DiscardDeletesTheFileAndWipesTheKeptSamples) {
    start();
    play(1024 * 10);
    // delivered() hands back the same shared buffers the recorder received. They must still hold
    // audio after the stop and be zero only after the discard.
    const auto buffers = input().delivered();
    const auto file = m_recorder.stopRecording();
    ASSERT_TRUE(file && QFile::exists(*file));
    EXPECT_FALSE(allZero(buffers));

    m_recorder.discardRecording();
    EXPECT_FALSE(QFile::exists(*file));
    EXPECT_TRUE(m_recorder.recordingURL().isEmpty());
    EXPECT_TRUE(allZero(buffers));
    EXPECT_TRUE(recordingFiles().isEmpty());

    // Without a recording there is nothing to delete, and nothing fails.
    m_recorder.discardRecording();
    EXPECT_EQ(m_recorder.audioLevel(), 0.0f);
}

TEST_F(AudioRecorderTest, StartingOverARunningRecordingCancelsIt) {
    start();
    const QString first = m_recorder.recordingURL();
    play(1024 * 4);
    const auto firstBuffers = input().delivered();

    // Starting again makes a second input and stops the first one once, without an explicit stop
    // or cancel from the test.
    start();
    EXPECT_TRUE(m_recorder.isRecording());
    EXPECT_NE(m_recorder.recordingURL(), first);
    EXPECT_EQ(m_device->inputsMade, 2);
    EXPECT_EQ(m_device->stops, 1);
    // The cancelled recording leaves no file and no readable samples behind, and no audit entry.
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(allZero(firstBuffers));
    // Only the new recording's file is left in the folder.
    EXPECT_EQ(recordingFiles().size(), 1);
    EXPECT_TRUE(auditEntries().empty());
}

TEST_F(AudioRecorderTest, CancelDeletesTheFileWithoutAnAuditEntry) {
    start();
    const QString path = m_recorder.recordingURL();
    play(1024 * 4);
    m_recorder.cancelRecording();
    EXPECT_FALSE(m_recorder.isRecording());
    EXPECT_EQ(m_recorder.audioEngine(), nullptr);
    EXPECT_TRUE(m_recorder.recordingURL().isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(auditEntries().empty());
    m_recorder.cancelRecording();
    EXPECT_FALSE(m_recorder.stopRecording());
}

TEST_F(AudioRecorderTest, FailedStartsLeaveNothingBehind) {
    // A device with zero channels must fail the start with the user-facing noInputAvailable
    // message before any file is made.
    m_device->format = {48000, 0};
    try {
        start();
        FAIL() << "started without input channels";
    } catch (const AudioRecorderError& error) {
        EXPECT_EQ(error.kind(), AudioRecorderError::Kind::noInputAvailable);
        EXPECT_STREQ(error.what(),
                     "No audio input device is available. Please connect a microphone and try again.");
    }
    EXPECT_TRUE(recordingFiles().isEmpty());

    m_device->format = {48000, 1};
    // The device's start error comes through as AudioInputError, and the file made for the attempt
    // must be gone afterwards.
    m_device->startError = QStringLiteral("device busy");
    EXPECT_THROW(start(), AudioInputError);
    EXPECT_TRUE(recordingFiles().isEmpty());

    for (bool state : {m_recorder.isRecording(), m_recorder.hasAudioFile()})
        EXPECT_FALSE(state);
    EXPECT_EQ(m_recorder.audioEngine(), nullptr);
    EXPECT_TRUE(m_recorder.recordingURL().isEmpty());
    EXPECT_FALSE(m_recorder.stopRecording());
}

// The start waits off the main thread. One that does not come within the bound fails with a
// message naming the sound server; a stop meanwhile gives it up. Either way nothing is left: the
// input that opens later is closed and dropped, and the next start records.
TEST_F(AudioRecorderTest, AStartThatDoesNotComeIsGivenUpAndItsLateInputDropped) {
    // The loop runs both ways a waiting start can end: the 3 s bound passing, or a stop arriving
    // first.
    EXPECT_EQ(AudioRecorderOptions().startTimeout, 3s);
    for (const bool byBound : {true, false}) {
        SCOPED_TRACE(byBound ? "the bound passes" : "a stop comes first");
        const auto gate = std::make_shared<SlowStartingInput::Gate>();
        // No inPlace() options are passed here, so the start does not finish within the call; the
        // test waits below until the input's start is blocked on the gate.
        AudioRecorder recorder(SlowStartingInput::factory(m_device, gate), &m_clock, &m_audit,
                               {m_dir.path(), m_dir.path()});
        const int starts = m_device->starts, stops = m_device->stops;

        QCoro::Task<> start = recorder.startRecording();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting.load(); }, 5000));
        // The file made for the start is already spared by the purge of old recordings.
        const QStringList made = recordingFiles();
        ASSERT_EQ(made.size(), 1);
        const QStringList inUse = recorder.activeFilePaths();
        ASSERT_EQ(inUse.size(), 1);
        EXPECT_TRUE(inUse.first().endsWith(made.first()));
        // At 2900 ms the 3 s bound has not passed, so the start is still pending.
        m_clock.advance(2900ms);
        EXPECT_TRUE(recorder.isStarting());
        EXPECT_FALSE(start.isReady());
        EXPECT_FALSE(recorder.isRecording());

        // Advancing 100 ms more reaches exactly 3000 ms. A stop instead returns nothing, because
        // no recording had begun.
        if (byBound)
            m_clock.advance(100ms);
        else
            EXPECT_FALSE(recorder.stopRecording());
        try {
            test::awaitTask(std::move(start));
            ADD_FAILURE() << "the start went on";
        } catch (const AudioInputError& error) {
            EXPECT_TRUE(byBound);
            EXPECT_STREQ(error.what(), "The sound server did not answer within 3 seconds.");
        } catch (const Cancelled&) {
            EXPECT_FALSE(byBound);
        }
        EXPECT_FALSE(recorder.isStarting());
        EXPECT_TRUE(recordingFiles().isEmpty());

        // Opening the gate lets the input start late. The recorder must then stop that input
        // (stops + 1), and no timer may be left on the clock.
        gate->letGo();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_device->stops == stops + 1; }, 5000))
            << "the input that opened late was not closed";
        EXPECT_EQ(m_device->starts, starts + 1);
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_EQ(recorder.audioEngine(), nullptr);
        EXPECT_TRUE(recordingFiles().isEmpty());
        EXPECT_EQ(m_clock.pendingCalls(), 0u);

        // A later start on the same recorder must record normally.
        test::awaitTask(recorder.startRecording());
        EXPECT_TRUE(recorder.isRecording());
        recorder.cancelRecording();
    }
    EXPECT_TRUE(auditEntries().empty());
}

// Capture that ends before its start is taken up (the stream dies as it opens) is a failed start,
// not a recording that nobody hears of.
TEST_F(AudioRecorderTest, CaptureEndingBeforeTheStartCompletesFailsIt) {
    // The input interrupts itself inside start, before the recorder's start can return.
    class DyingInput final : public AudioInput {
    public:
        explicit DyingInput(std::shared_ptr<FakeAudioInput::Device> device)
            : m_inner(std::move(device)) {}
        AudioFormat format() const override { return m_inner.format(); }
        QString deviceName() const override { return m_inner.deviceName(); }
        void start(BufferHandler onBuffer, InterruptionHandler onInterrupted) override {
            m_inner.start(std::move(onBuffer), std::move(onInterrupted));
            m_inner.interrupt(QStringLiteral("the device was removed"));
        }
        void stop() override { m_inner.stop(); }
        bool isRunning() const override { return m_inner.isRunning(); }

    private:
        FakeAudioInput m_inner;
    };
    AudioRecorder recorder([this] { return std::make_unique<DyingInput>(m_device); }, &m_clock, &m_audit,
                           {m_dir.path(), m_dir.path()}, inPlace());
    QSignalSpy interrupted(&recorder, &AudioRecorder::audioInputInterrupted);
    try {
        test::awaitTask(recorder.startRecording());
        ADD_FAILURE() << "the start went on";
    } catch (const AudioInputError& error) {
        EXPECT_STREQ(error.what(), "the device was removed");
    }
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.audioEngine(), nullptr);
    EXPECT_TRUE(recordingFiles().isEmpty());
    // The interruption becomes the start's error, so the owner does not also receive the
    // interruption signal.
    EXPECT_EQ(interrupted.count(), 0);
}

TEST_F(AudioRecorderTest, RecordingFolderThatIsRefusedFailsTheStart) {
    // A folder open to others is refused, and the fallback place is not a folder at all.
    const QString folder = m_dir.filePath(QStringLiteral("quorvel"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder is readable and searchable by others, which the recorder refuses. The fallback
    // path names a plain file.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                      QFile::ExeOther);
    QFile notAFolder(m_dir.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();

    AudioRecorder recorder(FakeAudioInput::factory(m_device), &m_clock, &m_audit,
                           {m_dir.path(), notAFolder.fileName()}, inPlace());
    EXPECT_THROW(test::awaitTask(recorder.startRecording()), AudioFileError);
    // The folder is checked before the device is touched, so the input is never started.
    EXPECT_EQ(m_device->starts, 0);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(recorder.recordingURL().isEmpty());
}

// Hands-free segments: each closed segment is a complete file with its audit entry, capture keeps
// running between segments, and the samples kept in between are wiped when the next one opens.
TEST_F(AudioRecorderTest, SegmentsCloseFilesWhileCaptureRuns) {
    std::vector<int> seen;
    start();
    m_recorder.setOnBuffer([&](const AudioBuffer& buffer) { seen.push_back(buffer.frameCount()); });
    play(1024 * 8);
    m_clock.advance(1s);

    // Closing a segment ends the recording but keeps capture running, so the engine stays while
    // the URL is cleared; a second finishSegment returns nothing.
    const auto first = m_recorder.finishSegment();
    ASSERT_TRUE(first);
    EXPECT_FALSE(m_recorder.isRecording());
    EXPECT_TRUE(m_recorder.recordingURL().isEmpty());
    EXPECT_NE(m_recorder.audioEngine(), nullptr);
    const auto decoded = AudioFileReader::read(*first);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->frameCount(), std::size_t(1024 * 8));
    EXPECT_FALSE(m_recorder.finishSegment());

    const std::size_t before = input().delivered().size();
    play(1024 * 3, 0.25);
    // That is 8 + 3 = 11 buffers: the handler keeps receiving audio between segments.
    EXPECT_EQ(seen.size(), 11u);
    EXPECT_NEAR(m_recorder.audioLevel(), 0.25 / std::sqrt(2.0), 0.01);
    // These are the buffers delivered after the first segment closed and before the next opened,
    // which startNewSegment must wipe.
    const std::vector<AudioBufferPtr> between(input().delivered().begin() + std::ptrdiff_t(before),
                                              input().delivered().end());

    m_recorder.startNewSegment();
    EXPECT_TRUE(m_recorder.isRecording());
    const QString second = m_recorder.recordingURL();
    EXPECT_NE(second, *first);
    EXPECT_TRUE(RecordingsFolder::isRecordingFileName(QFileInfo(second).fileName()));
    EXPECT_TRUE(allZero(between));
    // The device is started only once, so a new segment reuses the running capture.
    EXPECT_EQ(m_device->starts, 1);
    play(1024 * 2);
    m_clock.advance(500ms);

    const auto last = m_recorder.stopRecording();
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, second);
    // After a full stop, capture is no longer running, so there is nothing to open a segment on.
    EXPECT_THROW(m_recorder.startNewSegment(), AudioRecorderError);

    const auto entries = auditEntries();
    ASSERT_EQ(entries.size(), 2u);
    // Each segment's duration comes from the clock: 1 s before the first close and 500 ms before
    // the stop.
    EXPECT_EQ(entries[0].metadata.at(QStringLiteral("durationSeconds")), QStringLiteral("1.00"));
    EXPECT_EQ(entries[1].metadata.at(QStringLiteral("durationSeconds")), QStringLiteral("0.50"));
}

// The watchdog stops the recording it was armed for after 600 s, keeps the file and says so; it
// never cuts a later recording short.
TEST_F(AudioRecorderTest, WatchdogStopsOnlyItsOwnRecording) {
    // The first recording runs 300 s and is stopped. If its watchdog were still armed, it would
    // fire 300 s into the second recording, which the 599 s advance covers.
    QSignalSpy stopped(&m_recorder, &AudioRecorder::watchdogStoppedRecording);
    start();
    m_clock.advance(300s);
    m_recorder.stopRecording();
    m_recorder.discardRecording();

    start();
    const QString path = m_recorder.recordingURL();
    m_clock.advance(599s);
    EXPECT_TRUE(m_recorder.isRecording());
    EXPECT_EQ(stopped.count(), 0);

    // At exactly 600 s the watchdog stops the recording, keeps the file and reports its path.
    m_clock.advance(1s);
    EXPECT_FALSE(m_recorder.isRecording());
    EXPECT_EQ(m_recorder.audioEngine(), nullptr);
    ASSERT_EQ(stopped.count(), 1);
    EXPECT_EQ(stopped.at(0).at(0).toString(), path);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(m_recorder.recordingURL(), path);

    const auto entries = auditEntries();
    ASSERT_EQ(entries.size(), 2u);
    // The first entry is the 300 s recording; the second is this one, cut off at 600 s.
    EXPECT_EQ(entries[1].metadata.at(QStringLiteral("durationSeconds")), QStringLiteral("600.00"));
    EXPECT_EQ(m_clock.pendingCalls(), 0u);
}

// A device that goes away mid-recording: the owner hears of it, and stopping still yields a
// complete file with what was captured.
TEST_F(AudioRecorderTest, InterruptedInputStillYieldsTheFile) {
    QSignalSpy interrupted(&m_recorder, &AudioRecorder::audioInputInterrupted);
    start();
    play(1024 * 5);
    // The interruption reaches the owner once, carrying the device's message. The five buffers
    // captured before it must still end up in the file.
    input().interrupt(QStringLiteral("the device was removed"));
    ASSERT_EQ(interrupted.count(), 1);
    EXPECT_EQ(interrupted.at(0).at(0).toString(), QStringLiteral("the device was removed"));

    const auto file = m_recorder.stopRecording();
    ASSERT_TRUE(file);
    const auto decoded = AudioFileReader::read(*file);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->frameCount(), std::size_t(1024 * 5));
}

TEST_F(AudioRecorderTest, EachRecordingTakesTheDevicesCurrentFormat) {
    start();
    play(1024 * 4);
    const auto first = m_recorder.stopRecording();

    // The format is changed between recordings, so the second recording must be written at 44100
    // Hz in stereo.
    m_device->format = {44100, 2};
    start();
    play(1024 * 4);
    const auto second = m_recorder.stopRecording();

    ASSERT_TRUE(first && second);
    const auto a = AudioFileReader::read(*first);
    const auto b = AudioFileReader::read(*second);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->format, (AudioFormat{48000, 1}));
    EXPECT_EQ(b->format, (AudioFormat{44100, 2}));
    EXPECT_EQ(b->frameCount(), std::size_t(1024 * 4));
}

// Only the first channel is measured. loudLeft holds 1.0 at even indices, which is the left sample
// of each stereo frame, so its level is 1.0. Dropping the first and last element leaves 2046
// samples, or 1023 frames, whose left samples are all zero. Buffers with no frames or no channels
// give 0.
TEST(AudioRecorderLevel, RmsOfTheFirstChannel) {
    const AudioFormat stereo{48000, 2};
    std::vector<float> loudLeft(2048);
    for (std::size_t i = 0; i < loudLeft.size(); i += 2)
        loudLeft[i] = 1.0f;
    struct Case {
        const char* name;
        AudioBuffer buffer;
        float expected;
    } cases[] = {
        {"constant full scale", AudioBuffer({48000, 1}, std::vector<float>(1024, 1.0f)), 1.0f},
        {"sine of amplitude 0.5", AudioBuffer({48000, 1}, sine({48000, 1}, 0.5, 4800)),
         float(0.5 / std::sqrt(2.0))},
        {"only the first channel counts", AudioBuffer(stereo, loudLeft), 1.0f},
        {"only the first channel counts, silent",
         AudioBuffer(stereo, std::vector<float>(loudLeft.begin() + 1, loudLeft.end() - 1)), 0.0f},
        {"no frames", AudioBuffer({48000, 1}, 0), 0.0f},
        {"no channels", AudioBuffer({48000, 0}, 1024), 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(AudioRecorder::rmsLevel(c.buffer), c.expected, 1e-3) << c.name;
}

TEST_F(AudioRecorderTest, TheDailyPurgeSparesEveryRecordingStillInUse) {
    // The purge is given the recorder's in-use list as a callback, so it can tell live recordings
    // from leftovers.
    auto history = ModelContainer::openInMemory();
    DataRetentionManager purge(&history->transcriptions(), RecordingsFolder({m_dir.path(), m_dir.path()}),
                               nullptr, &m_clock, &m_audit);
    purge.setRecordingsInUse([this] { return m_recorder.activeFilePaths(); });
    const auto sweep = [&] {
        purge.performCleanup();
        return recordingFiles().join(QLatin1Char(' ')).toStdString();
    };
    const auto name = [](const QString& path) { return QFileInfo(path).fileName(); };

    // A push-to-talk recording stopped and waiting for its upload or on-device fallback.
    start();
    play(1024 * 4);
    const QString waiting = *m_recorder.stopRecording();
    // Hands-free: one utterance finished and awaiting transcription, the next being written.
    start();
    play(1024 * 4);
    const QString utterance = *m_recorder.finishSegment();
    m_recorder.startNewSegment();
    const QString writing = m_recorder.recordingURL();
    play(1024 * 4);
    // What a crash left behind.
    QFile leftover(QDir(m_dir.filePath(QStringLiteral("quorvel")))
                       .filePath(RecordingsFolder::recordingFileName(QUuid::createUuid())));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    // The file left by the crash is not in use, so the sweep removes it; the three files the
    // recorder reports are kept, compared as sorted names.
    QStringList inUse = {name(waiting), name(utterance), name(writing)};
    inUse.sort();
    EXPECT_EQ(sweep(), inUse.join(QLatin1Char(' ')).toStdString());

    // Their owners delete what they are done with; what the recorder lets go, the purge takes.
    secureDelete(utterance);
    secureDelete(waiting);
    EXPECT_EQ(sweep(), name(writing).toStdString());
    // The file that was being written is closed as the last utterance, and it is still reported in
    // use after the stop, so the sweep keeps it until its owner deletes it.
    const QString lastUtterance = *m_recorder.finishSegment();
    m_recorder.stopRecording();
    EXPECT_EQ(sweep(), name(lastUtterance).toStdString());
    secureDelete(lastUtterance);
    // A cancelled start must leave nothing reported in use.
    start();
    m_recorder.cancelRecording();
    EXPECT_TRUE(m_recorder.activeFilePaths().isEmpty());
}

TEST_F(AudioRecorderTest, EmptyBufferGivesLevelZero) {
    start();
    play(1024);
    EXPECT_GT(m_recorder.audioLevel(), 0.0f);
    // An empty buffer resets the level to 0 without ending the recording.
    input().deliver(std::make_shared<AudioBuffer>(AudioFormat{48000, 1}, 0));
    VirtualClock::settle();
    EXPECT_EQ(m_recorder.audioLevel(), 0.0f);
    EXPECT_TRUE(m_recorder.isRecording());
}

// At quit nothing of the user's voice stays on disk: the recording being written, a stopped one
// whose transcript is still awaited and a finished utterance's are all wiped.
TEST_F(AudioRecorderTest, WipingAllRecordingsAtQuitLeavesNoneOnDisk) {
    start();
    play(1024 * 4);
    ASSERT_TRUE(m_recorder.stopRecording().has_value()); // a stop awaiting its transcript
    start();
    play(1024 * 4);
    ASSERT_TRUE(m_recorder.finishSegment().has_value()); // an utterance awaiting its transcript
    m_recorder.startNewSegment();
    play(1024 * 4);
    // The three files are a stopped recording, a finished utterance and the segment still being
    // written.
    ASSERT_EQ(recordingFiles().size(), 3);

    // The wipe deletes all three files and also stops capture.
    m_recorder.wipeAllRecordings();
    EXPECT_EQ(recordingFiles(), QStringList());
    EXPECT_FALSE(m_recorder.isRecording());
    EXPECT_EQ(m_recorder.audioEngine(), nullptr);
    EXPECT_TRUE(m_recorder.activeFilePaths().isEmpty());
}

} // namespace
} // namespace quorvel
