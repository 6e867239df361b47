// Hands-free mode against FakeCloud's realtime socket and the on-device recognizer: utterances
// cut by pauses in speech, typed as they end, the last one and the batch clean-up at the stop,
// and the endings when the stream or a press gets in the way.

#include "core/LongDictationFixture.h"
#include "core/MicrophoneGate.h"

#include <QProcess>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

class HandsFreeSessionTest : public LongDictationFixture {
public:
    void startHandsFree() {
        press(HotkeyAction::handsFree);
        ASSERT_TRUE(driveUntil([this] { return isRecording() && state->isHandsFreeMode(); }));
    }
    void stopHandsFree() { press(HotkeyAction::handsFree); }
};

} // namespace

TEST_F(HandsFreeSessionTest, TypesEachUtteranceAsItEndsThenCleansTheWholeTextOnce) {
    makeState();
    commitAnswers = {QStringLiteral("Hello there."), QStringLiteral("How are you…"), QStringLiteral("Fine")};
    startHandsFree();

    // A 1.5 s pause inside the first utterance does not end it; 2.5 s of silence does.
    talk({speaking(1500ms), silence(1500ms), speaking(1000ms), silence(2500ms)});
    EXPECT_EQ(commits(), 1);
    EXPECT_EQ(keys.pasted, QStringList{"Hello there."});
    talk({speaking(2000ms), silence(2500ms)});
    EXPECT_EQ(keys.pasted, (QStringList{"Hello there.", " How are you"}));
    talk({speaking(1000ms), silence(2500ms)});
    EXPECT_EQ(keys.pasted, (QStringList{"Hello there.", " How are you", " Fine"}));
    EXPECT_EQ(realtime.connectionCount(), 1); // one session for the whole run

    stopHandsFree();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
    EXPECT_EQ(commits(), 4); // the last (silent) utterance too
    EXPECT_EQ(keys.pasted,
              (QStringList{"Hello there.", " How are you", " Fine", "Hello there. How are you Fine."}));
    EXPECT_EQ(keys.selectedBackward, (QList<int>{1, 28})); // the pieces, selected to be pasted over
    EXPECT_EQ(historyTexts(), (QStringList{"Fine => Fine", "Hello there. => Hello there.",
                                           "Hello there. How are you Fine => Hello there. How are you Fine.",
                                           "How are you => How are you"}));
    EXPECT_EQ(state->lastTranscription(), QStringLiteral("Hello there. How are you Fine."));
    // Each piece carries the time of its utterance, pauses included; the whole text repeats their
    // words and carries none, so the speaking speed counts no word twice.
    const std::map<QString, double> seconds = historySeconds();
    EXPECT_NEAR(seconds.at(QStringLiteral("Hello there.")), 6.0, 0.3); // cut 2 s into the silence
    EXPECT_NEAR(seconds.at(QStringLiteral("How are you")), 4.5, 0.3);
    EXPECT_NEAR(seconds.at(QStringLiteral("Fine")), 3.5, 0.3);
    EXPECT_EQ(seconds.at(QStringLiteral("Hello there. How are you Fine.")), 0.0);
    EXPECT_FALSE(vad->isActive());
    EXPECT_EQ(vad->endOfUtteranceDelay(), VoiceActivityDetector::defaultEndOfUtteranceDelay);
}

TEST_F(HandsFreeSessionTest, AnUtteranceWhoseStreamDropsIsTranscribedFromItsRecordingAndTheModeGoesOn) {
    makeState();
    commitAnswers = {QStringLiteral("before the drop"), dropConnection, QStringLiteral("on a new session")};
    uploadAnswers = {QStringLiteral("rescued words")};
    startHandsFree();
    talk({speaking(1000ms), silence(2500ms), speaking(1000ms), silence(2500ms)});
    ASSERT_TRUE(driveUntil([this] { return keys.pasted.size() == 2 && isRecording(); }, 5s));
    EXPECT_EQ(realtime.connectionCount(), 2);
    talk({speaking(1000ms), silence(2500ms)});
    stopHandsFree();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));

    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(keys.pasted, (QStringList{"before the drop", " rescued words", " on a new session",
                                        "Before the drop rescued words on a new session."}));
    EXPECT_EQ(state->errorMessage(), std::nullopt);
}

TEST_F(HandsFreeSessionTest, WhenTheStreamCannotBeReopenedTheModeEndsAndTheTypedTextIsStillCleaned) {
    makeState();
    // The second utterance's commit fails, and the service refuses the new session; that
    // utterance is transcribed from its recording.
    commitAnswers = {QStringLiteral("kept words"), std::nullopt};
    uploadAnswers = {QStringLiteral("rescued words")};
    startHandsFree();
    talk({speaking(1000ms), silence(2500ms)});
    ASSERT_EQ(keys.pasted, QStringList{"kept words"});
    realtime.refuseWith(FakeAnswer::status(500, "down"));
    talk({speaking(1000ms), silence(2500ms)});
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }, 20s));

    EXPECT_EQ(state->errorMessage(),
              QStringLiteral("Unable to connect to the transcription service. Please try again."));
    EXPECT_EQ(keys.pasted, (QStringList{"kept words", " rescued words", "Kept words rescued words."}));
    EXPECT_EQ(historyTexts(), (QStringList{"kept words => kept words",
                                           "kept words rescued words => Kept words rescued words.",
                                           "rescued words => rescued words"}));
}

namespace {

/// How the stream fails the commit of a session's last words, and whether the upload of their
/// recording works.
struct LastCommitFault {
    const char* name;
    std::optional<QString> answer; // the commit's answer (nothing: a service error event)
    std::chrono::milliseconds delay;
    bool uploadWorks;
};

void PrintTo(const LastCommitFault& fault, std::ostream* out) {
    *out << fault.name;
}

class HandsFreeLastCommitTest : public HandsFreeSessionTest,
                                public ::testing::WithParamInterface<LastCommitFault> {};

} // namespace

// The last sentence runs up to the stop, and its commit fails: its words are still in the
// recording since the last pause, so they are uploaded and typed before the clean-up of the whole
// text. Only when the upload fails too is the loss said.
TEST_P(HandsFreeLastCommitTest, TheLastWordsAreTranscribedFromTheirRecording) {
    const LastCommitFault fault = GetParam();
    makeState();
    commitAnswers = {QStringLiteral("first words"), fault.answer};
    uploadAnswers = {QStringLiteral("last words")};
    if (!fault.uploadWorks)
        uploadStatus = 500;
    startHandsFree();
    talk({speaking(1000ms), silence(2500ms)});
    ASSERT_EQ(keys.pasted, QStringList{"first words"});
    talk({speaking(1500ms)});
    commitDelay = fault.delay;
    stopHandsFree();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }, 30s));

    EXPECT_EQ(uploads(), 1);
    if (fault.uploadWorks) {
        EXPECT_EQ(keys.pasted, (QStringList{"first words", " last words", "First words last words."}));
        EXPECT_EQ(state->errorMessage(), std::nullopt);
        EXPECT_EQ(historyTexts(), (QStringList{"first words => first words",
                                               "first words last words => First words last words.",
                                               "last words => last words"}));
    } else {
        EXPECT_EQ(keys.pasted, (QStringList{"first words", "First words."}));
        ASSERT_TRUE(state->errorMessage().has_value());
        EXPECT_TRUE(state->errorMessage()->startsWith(QStringLiteral("Transcription failed: ")))
            << state->errorMessage()->toStdString();
    }
    EXPECT_EQ(QDir(m_dir.filePath(QStringLiteral("run/quorvel"))).entryList(QDir::Files), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    StopWhoseCommitFails, HandsFreeLastCommitTest,
    ::testing::Values(LastCommitFault{"ErrorEvent", std::nullopt, 0ms, true},
                      LastCommitFault{"DroppedConnection", LongDictationFixture::dropConnection, 0ms, true},
                      LastCommitFault{"NoAnswerInTime", QStringLiteral("too late"), 12s, true},
                      LastCommitFault{"ErrorEventAndFailedUpload", std::nullopt, 0ms, false}),
    [](const ::testing::TestParamInfo<LastCommitFault>& info) { return std::string(info.param.name); });

// The user stops a session and soon presses again to dictate more, while the stop's clean-up
// takes 7 s. The press turns the mode on for a session that waits for the stop; Escape turns it
// off before it has recorded anything and lets the stop go on (its cleaned text still replaces
// its pieces), and the press after the stop has finished starts the next session, which closes
// its microphone at its own stop.
TEST_F(HandsFreeSessionTest, APressDuringTheStopWaitsForItAndThePressAfterItStartsTheNextSession) {
    makeState();
    commitAnswers = {QStringLiteral("first"), QStringLiteral("last"), QStringLiteral("second session"),
                     QStringLiteral("")};
    chatDelay = 7000ms;
    startHandsFree();
    talk({speaking(1000ms), silence(2500ms), speaking(500ms)});
    stopHandsFree();
    talk({silence(500ms)});
    ASSERT_TRUE(driveUntil([this] { return chatRequests() == 1; }, 3s));
    EXPECT_FALSE(recorder->isRecording()) << "the stop keeps the microphone past its last utterance";
    const int microphoneStarts = microphone->starts;

    press(HotkeyAction::handsFree);
    talk({silence(100ms)});
    EXPECT_TRUE(state->isHandsFreeMode());
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    talk({speaking(1000ms), silence(2500ms)});
    press(HotkeyAction::cancel);
    talk({silence(100ms)});
    EXPECT_TRUE(settledIdle());
    EXPECT_FALSE(vad->isActive());
    EXPECT_EQ(microphone->starts, microphoneStarts);
    ASSERT_TRUE(driveUntil([this] { return keys.pasted.size() == 3; }, 10s));
    EXPECT_EQ(keys.pasted, (QStringList{"first", " last", "First last."}));
    EXPECT_EQ(commits(), 2);

    startHandsFree();
    talk({speaking(1000ms), silence(2500ms)});
    ASSERT_EQ(keys.pasted.size(), 4);
    chatDelay = 0ms;
    stopHandsFree();
    ASSERT_TRUE(driveUntil([this] { return !recorder->isRecording(); }, 1s));
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }, 20s));
    talk({silence(500ms)});
    EXPECT_TRUE(settledIdle());
    EXPECT_FALSE(vad->isActive());
    EXPECT_EQ(keys.pasted,
              (QStringList{"first", " last", "First last.", "second session", "Second session."}));
    EXPECT_EQ(keys.selectedBackward, (QList<int>{1, 9, 1, 13})); // each session's own pieces
    EXPECT_EQ(state->lastTranscription(), QStringLiteral("Second session."));
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    EXPECT_EQ(historyTexts(),
              (QStringList{"first => first", "first last => First last.", "last => last",
                           "second session => Second session.", "second session => second session"}));
}

// The push-to-talk press that stops the session turns out to be a chord: the session it stopped
// still types its last utterance and cleans the whole text, and nothing else starts.
TEST_F(HandsFreeSessionTest, AChordAfterThePressThatStopsTheModeLeavesTheSessionsEnding) {
    // Alt+Tab; or Ctrl+Alt+Space pressed Alt first, whose Space is the hands-free shortcut: one
    // gesture that ends the session, never a new one waiting for this one's stop.
    for (const bool handsFreeShortcutFollows : {false, true}) {
        SCOPED_TRACE(handsFreeShortcutFollows);
        makeState();
        keys.pasted.clear();
        commitAnswers = {QStringLiteral("first"), QStringLiteral("last")};
        startHandsFree();
        talk({speaking(1000ms), silence(2500ms), speaking(1000ms)});
        press();
        talk({silence(100ms)});
        state->handleHotkeyAction(HotkeyAction::pushToTalk, HotkeyEventType::abandoned);
        if (handsFreeShortcutFollows)
            press(HotkeyAction::handsFree);
        talk({silence(100ms)});
        EXPECT_FALSE(state->isHandsFreeMode());
        ASSERT_TRUE(driveUntil([this] { return settledIdle(); }, 20s));
        talk({speaking(1000ms), silence(500ms)});
        EXPECT_TRUE(settledIdle());
        EXPECT_EQ(keys.pasted, (QStringList{"first", " last", "First last."}));
        EXPECT_EQ(state->errorMessage(), std::nullopt);
    }
}

TEST_F(HandsFreeSessionTest, CloudAndLocalPreferencesTranscribeEachUtterancesRecording) {
    // Speech for the on-device recognizer, spoken slowly, with silence between the sentences.
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    const int spoke = QProcess::execute(QStringLiteral("espeak-ng"),
                                        {QStringLiteral("-s"), QStringLiteral("130"), QStringLiteral("-w"),
                                         wav, QStringLiteral("Please send the report to my manager.")});
    ASSERT_EQ(spoke, 0);
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll().mid(44); // 22,050 Hz mono 16-bit PCM after the header
    std::vector<float> sentence(size_t(bytes.size() / 2));
    for (size_t i = 0; i < sentence.size(); ++i)
        sentence[i] = float(qint16(quint16(quint8(bytes[int(2 * i)])) |
                                   (quint16(quint8(bytes[int(2 * i + 1)])) << 8))) /
                      32768.0f;

    microphone->format = {22050, 1};
    makeState(TranscriptionEnginePreference::local);
    defaults->setValue(SettingsKeys::aiProcessingEnabled, false);
    startHandsFree();
    const auto say = [&] {
        for (size_t at = 0; at < sentence.size(); at += 441) {
            const size_t n = std::min<size_t>(441, sentence.size() - at);
            microphone->running->play(std::span<const float>(sentence.data() + at, n));
            QTest::qWait(1);
            VirtualClock::settle();
            clock.advance(20ms);
        }
    };
    const auto quiet = [&](std::chrono::milliseconds length) {
        const std::vector<float> zeros(441, 0.0f);
        for (auto t = 0ms; t < length; t += 20ms) {
            microphone->running->play(zeros);
            QTest::qWait(1);
            VirtualClock::settle();
            clock.advance(20ms);
        }
    };
    say();
    quiet(2500ms);
    ASSERT_TRUE(driveUntil([this] { return keys.pasted.size() == 1; }, 60s));
    say();
    quiet(500ms);
    stopHandsFree();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }, 60s));

    ASSERT_EQ(keys.pasted.size(), 2) << keys.pasted.join(QLatin1Char('|')).toStdString();
    const QStringList keyWords = {"please", "send", "report", "manager"};
    for (const QString& typed : keys.pasted) {
        int hits = 0;
        for (const QString& word : keyWords)
            hits += typed.toLower().contains(word) ? 1 : 0;
        EXPECT_GE(hits, 2) << typed.toStdString();
    }
    EXPECT_TRUE(keys.pasted.at(1).startsWith(QLatin1Char(' ')));
    EXPECT_EQ(realtime.connectionCount(), 0);
    EXPECT_EQ(uploads(), 0);
    EXPECT_EQ(historyTexts().size(), 2);

    // The cloud preference uploads each utterance's file instead.
    keys.pasted.clear();
    microphone->format = {48000, 1};
    state->setPreferredEngine(TranscriptionEnginePreference::cloud);
    uploadAnswers = {QStringLiteral("uploaded one"), QStringLiteral("uploaded two")};
    startHandsFree();
    talk({speaking(1000ms), silence(2500ms), speaking(1000ms), silence(300ms)});
    stopHandsFree();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
    EXPECT_EQ(keys.pasted, (QStringList{"uploaded one", " uploaded two"}));
    EXPECT_EQ(uploads(), 2);
}

TEST_F(HandsFreeSessionTest, ASessionReachingTheRecordingTimeLimitTakesItsWordsAndListensOn) {
    for (const TranscriptionEnginePreference preference :
         {TranscriptionEnginePreference::hybrid, TranscriptionEnginePreference::cloud}) {
        SCOPED_TRACE(toRawValue(preference).toStdString());
        keys.pasted.clear();
        makeState(preference);
        commitAnswers = {QStringLiteral("cut by the limit"), QStringLiteral("after the limit")};
        uploadAnswers = {QStringLiteral("cut by the limit"), QStringLiteral("after the limit")};
        startHandsFree();
        talk({speaking(1000ms)});
        clock.advance(AudioRecorder::maxRecordingDuration); // still speaking when the limit strikes
        ASSERT_TRUE(driveUntil([this] { return keys.pasted.size() == 1 && recorder->isRecording(); }, 10s));
        talk({speaking(1000ms), silence(2500ms)});
        stopHandsFree();
        ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
        EXPECT_EQ(keys.pasted.mid(0, 2), (QStringList{"cut by the limit", " after the limit"}));
        const QDir recordings(m_dir.filePath(QStringLiteral("run/quorvel")));
        EXPECT_EQ(recordings.entryList(QDir::Files), QStringList());
        state.reset();
    }
}

// A hands-free press that cannot record ends the mode again with the reason, so that after the
// cause is gone the push-to-talk key dictates and the hands-free key starts a session, rather
// than each ending a mode that records nothing.
TEST_F(HandsFreeSessionTest, AStartThatCannotRecordEndsTheModeAndTheNextPressesDoWhatTheySay) {
    enum class Cause { noMicrophone, soundServerHung };
    MicrophoneGate gate;
    for (const Cause cause : {Cause::noMicrophone, Cause::soundServerHung}) {
        SCOPED_TRACE(int(cause));
        state.reset();
        keys.pasted.clear();
        if (cause == Cause::soundServerHung) {
            // Opened on a worker thread, as the application does, so the start waits at the gate.
            recorder =
                makeDictationRecorder(*this, &clock, gate.factory(FakeAudioInput::factory(microphone)), true);
        }
        makeState();
        const QString reason = QStringLiteral("Failed to start recording: ");
        switch (cause) {
        case Cause::noMicrophone:
            microphone->startError = QStringLiteral("no input device");
            break;
        case Cause::soundServerHung:
            gate.close();
            break;
        }
        press(HotkeyAction::handsFree);
        ASSERT_TRUE(driveUntil([this] { return !state->isHandsFreeMode(); }, 5s));
        ASSERT_TRUE(state->errorMessage().has_value());
        EXPECT_TRUE(state->errorMessage()->startsWith(reason)) << state->errorMessage()->toStdString();
        ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
        EXPECT_FALSE(vad->isActive());

        // The microphone is back.
        gate.open();
        commitDelay = 0ms;
        commitAnswers = {QStringLiteral("held words"), QStringLiteral("session words")};
        keys.pasted.clear();
        press();
        ASSERT_TRUE(driveUntil([this] { return isRecording() && recorder->isRecording(); }, 5s));
        talk({speaking(1000ms)});
        release();
        ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
        EXPECT_EQ(keys.pasted, QStringList{"Held words."});

        startHandsFree();
        talk({speaking(1000ms), silence(2500ms)});
        stopHandsFree();
        ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
        EXPECT_EQ(keys.pasted, (QStringList{"Held words.", "session words", "Session words."}));
    }
}

TEST_F(HandsFreeSessionTest, NoiseThatEndsAnEmptyUtteranceTypesNothing) {
    makeState();
    defaults->setValue(SettingsKeys::aiProcessingEnabled, false);
    commitAnswers = {QStringLiteral(""), QStringLiteral("…"), QStringLiteral("Hello")};
    startHandsFree();
    // Two bursts of noise over the speech threshold, each followed by a pause.
    talk({speaking(200ms), silence(2500ms), speaking(100ms), silence(2500ms)});
    EXPECT_EQ(commits(), 2);
    EXPECT_TRUE(keys.pasted.isEmpty());
    talk({speaking(1000ms), silence(2500ms)});
    stopHandsFree();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
    EXPECT_EQ(keys.pasted, QStringList{"Hello"}); // no leading space: the first text of the run
    EXPECT_EQ(historyTexts(), QStringList{"Hello => Hello"});
    EXPECT_EQ(state->lastTranscription(), QStringLiteral("Hello"));

    // An upload that hears no words in the noise is no failure either.
    keys.pasted.clear();
    state->setPreferredEngine(TranscriptionEnginePreference::cloud);
    uploadAnswers = {QStringLiteral("\n"), QStringLiteral("Again")};
    startHandsFree();
    talk({speaking(200ms), silence(2500ms)});
    ASSERT_TRUE(driveUntil([this] { return uploads() == 1; }));
    talk({silence(100ms)});
    EXPECT_TRUE(keys.pasted.isEmpty());
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    talk({speaking(1000ms), silence(2500ms)});
    stopHandsFree();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
    EXPECT_EQ(keys.pasted, QStringList{"Again"});
    EXPECT_EQ(state->errorMessage(), std::nullopt);
}
