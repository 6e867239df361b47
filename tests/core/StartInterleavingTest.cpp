// The user's keys against the waits of a start. A press starts a dictation that waits for the
// sound server to open the microphone, then for the realtime service's handshake; the user
// releases, presses Escape, turns the press into a chord, or presses a shortcut again meanwhile.
// Whatever comes when, the microphone records only while a key is held or a session runs, the
// words of each dictation are typed once, and state, mode, indicator and hold flags end agreeing.
// The same holds for the waits of a stop: the last words' commit, their upload, the clean-up.

#include "core/LongDictationFixture.h"
#include "core/MicrophoneGate.h"

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

using Pref = TranscriptionEnginePreference;

/// What the dictation is: a held push-to-talk key or a hands-free session.
enum class Mode { pushToTalk, handsFree };
/// Where its words go: the recording's upload, or the realtime stream.
enum class Engine { upload, stream };
/// What the start is waiting for when the event comes.
enum class Wait {
    microphone,             // the sound server opening the microphone
    handshake,              // the realtime service's WebSocket handshake, which hangs
    microphoneAndHandshake, // the microphone, and after it a handshake that hangs
};
/// What the user does meanwhile.
enum class Event {
    release,   // lets go of the push-to-talk key
    escape,    // presses Escape
    chord,     // the push-to-talk key turns out to be part of a chord for another program
    handsFree, // presses Ctrl+Alt+Space
    altPress,  // presses the push-to-talk key (in a session: to end it)
};

struct Row {
    Mode mode;
    Engine engine;
    Wait wait;
    Event event;
};

const char* modeName(Mode mode) {
    return mode == Mode::pushToTalk ? "PushToTalk" : "HandsFree";
}
const char* engineName(Engine engine) {
    return engine == Engine::upload ? "Upload" : "Stream";
}
const char* waitName(Wait wait) {
    switch (wait) {
    case Wait::microphone:
        return "Microphone";
    case Wait::handshake:
        return "Handshake";
    case Wait::microphoneAndHandshake:
        return "MicrophoneAndHandshake";
    }
    return "";
}
const char* eventName(Event event) {
    switch (event) {
    case Event::release:
        return "Release";
    case Event::escape:
        return "Escape";
    case Event::chord:
        return "Chord";
    case Event::handsFree:
        return "HandsFreeShortcut";
    case Event::altPress:
        return "AltPress";
    }
    return "";
}

void PrintTo(Engine engine, std::ostream* out) {
    *out << engineName(engine);
}

void PrintTo(const Row& r, std::ostream* out) {
    *out << modeName(r.mode) << engineName(r.engine) << waitName(r.wait) << eventName(r.event);
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    const Row& r = info.param;
    return std::string(modeName(r.mode)) + engineName(r.engine) + waitName(r.wait) + "Then" +
           eventName(r.event);
}

QList<Row> rows() {
    QList<Row> all;
    for (const Mode mode : {Mode::pushToTalk, Mode::handsFree})
        for (const Engine engine : {Engine::upload, Engine::stream})
            for (const Wait wait : {Wait::microphone, Wait::handshake, Wait::microphoneAndHandshake})
                for (const Event event :
                     {Event::release, Event::escape, Event::chord, Event::handsFree, Event::altPress}) {
                    // Only a stream has a handshake; the release and the chord are a held key's.
                    if (wait != Wait::microphone && engine == Engine::upload)
                        continue;
                    if (mode == Mode::handsFree && (event == Event::release || event == Event::chord))
                        continue;
                    // A second down of a key already held is the keyboard's repeat: nothing.
                    if (mode == Mode::pushToTalk && event == Event::altPress)
                        continue;
                    all << Row{mode, engine, wait, event};
                }
    return all;
}

/// What the stop is waiting for when the event comes (each answered 3 s late by the service).
enum class StopWait {
    commit,  // the transcript of the streamed words
    upload,  // the transcript of the uploaded recording
    cleanUp, // the language model's clean-up of the transcript
};

struct StopRow {
    Mode mode;
    StopWait wait;
    Event event; // altPress (a new hold), escape or handsFree
};

const char* stopWaitName(StopWait wait) {
    switch (wait) {
    case StopWait::commit:
        return "Commit";
    case StopWait::upload:
        return "Upload";
    case StopWait::cleanUp:
        return "CleanUp";
    }
    return "";
}

void PrintTo(const StopRow& r, std::ostream* out) {
    *out << modeName(r.mode) << stopWaitName(r.wait) << eventName(r.event);
}

std::string stopRowName(const ::testing::TestParamInfo<StopRow>& info) {
    const StopRow& r = info.param;
    return std::string(modeName(r.mode)) + stopWaitName(r.wait) + "Then" + eventName(r.event);
}

QList<StopRow> stopRows() {
    QList<StopRow> all;
    for (const Mode mode : {Mode::pushToTalk, Mode::handsFree})
        for (const StopWait wait : {StopWait::commit, StopWait::upload, StopWait::cleanUp})
            for (const Event event : {Event::altPress, Event::escape, Event::handsFree}) {
                // Escape during a session's clean-up is left out: today the clean-up then keeps
                // the typed pieces rather than replacing them, and which is right is still open.
                if (mode == Mode::handsFree && wait == StopWait::cleanUp && event == Event::escape)
                    continue;
                all << StopRow{mode, wait, event};
            }
    return all;
}

/// The fixture's recorder opens its microphone on a worker thread behind a gate, as the
/// application does with a slow sound server.
class GatedMicrophoneFixture : public LongDictationFixture {
public:
    void SetUp() override {
        LongDictationFixture::SetUp();
        // Opened on a worker thread, as the application does, so a start can wait at the gate.
        recorder =
            makeDictationRecorder(*this, &clock, gate.factory(FakeAudioInput::factory(microphone)), true);
        defaults->setValue(SettingsKeys::aiProcessingEnabled, false);
    }

    void TearDown() override {
        gate.open();
        LongDictationFixture::TearDown();
    }

    void chord() { state->handleHotkeyAction(HotkeyAction::pushToTalk, HotkeyEventType::abandoned); }

    /// Lets the opener thread hand its microphone over, then the loop settle.
    void openTheGate() {
        gate.open();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !recorder->isStarting(); }, 5000));
        talk({silence(50ms)});
    }

    qsizetype appendedFrames() const {
        qsizetype n = 0;
        for (qsizetype i = 0; i < realtime.connectionCount(); ++i)
            n += realtime.connection(i).framesOfType(QStringLiteral("input_audio_buffer.append")).size();
        return n;
    }

    QStringList leftoverFiles() const {
        return QDir(m_dir.filePath(QStringLiteral("run/quorvel"))).entryList(QDir::Files);
    }

    MicrophoneGate gate;
};

class StartInterleavingTest : public GatedMicrophoneFixture, public ::testing::WithParamInterface<Row> {};

class StopInterleavingTest : public GatedMicrophoneFixture, public ::testing::WithParamInterface<StopRow> {};

/// A session whose recording starts again (after a failed commit, at the recorder's time limit)
/// while the microphone or the new stream is slow.
class HandsFreeRestartTest : public GatedMicrophoneFixture {
public:
    void startSession() {
        press(HotkeyAction::handsFree);
        ASSERT_TRUE(driveUntil(
            [this] { return isRecording() && recorder->isRecording() && state->isHandsFreeMode(); }));
    }
};

class HandsFreeRestartEndTest : public HandsFreeRestartTest,
                                public ::testing::WithParamInterface<std::tuple<Wait, Event>> {};

} // namespace

TEST_P(StartInterleavingTest, EndsAsTheUserMeant) {
    const Row row = GetParam();
    const bool session = row.mode == Mode::handsFree;
    const HotkeyAction shortcut = session ? HotkeyAction::handsFree : HotkeyAction::pushToTalk;
    const bool gated = row.wait != Wait::handshake;
    if (row.wait != Wait::microphone)
        realtime.refuseWith(FakeAnswer::silence());
    makeState(row.engine == Engine::stream ? Pref::hybrid : Pref::cloud);
    commitAnswers = {QStringLiteral("session words")};
    uploadAnswers = {QStringLiteral("held words")};
    if (gated)
        gate.close();

    // The press, and the start into its wait.
    press(shortcut);
    if (gated) {
        talk({silence(300ms)});
        ASSERT_TRUE(recorder->isStarting());
    } else {
        ASSERT_TRUE(driveUntil([this] { return recorder->isRecording(); }, 2s));
        talk({speaking(300ms)});
        ASSERT_EQ(realtime.connectionCount(), 0);
    }
    ASSERT_TRUE(isRecording());

    // The event, while the start still waits. What the user holds, or has running, afterwards:
    bool keyHeld = !session;
    bool sessionOn = session;
    switch (row.event) {
    case Event::release:
        release();
        keyHeld = false;
        break;
    case Event::escape:
        press(HotkeyAction::cancel);
        keyHeld = false;
        sessionOn = false;
        break;
    case Event::chord:
        chord();
        keyHeld = false;
        break;
    case Event::handsFree:
        // During a hold the shortcut turns it into a session; in a session it ends it.
        press(HotkeyAction::handsFree);
        sessionOn = !session;
        keyHeld = false;
        break;
    case Event::altPress:
        press();
        release();
        sessionOn = false;
        break;
    }
    talk({silence(100ms)});

    // The wait ends (the microphone opens; the handshake goes on hanging). From then on the
    // microphone is open only for a key still held or a session still on, and nothing the user
    // says after the event reaches an engine unless it is meant to.
    if (gated)
        openTheGate();
    talk({silence(300ms)});
    EXPECT_EQ(recorder->isRecording(), keyHeld || sessionOn) << "the microphone is open for no one";
    const qsizetype framesBefore = appendedFrames();
    talk({speaking(1000ms)});
    if (!keyHeld && !sessionOn) {
        EXPECT_EQ(appendedFrames(), framesBefore) << "words after the event were streamed";
        EXPECT_FALSE(recorder->isRecording());
    }

    // The user ends what still runs; then everything settles.
    if (sessionOn) {
        EXPECT_TRUE(state->isHandsFreeMode());
        talk({speaking(500ms), silence(200ms)});
        press(HotkeyAction::handsFree);
    }
    if (row.event == Event::handsFree && !session)
        release(); // the push-to-talk key of the hold that became a session
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }, 90s));
    talk({silence(500ms)});
    EXPECT_TRUE(settledIdle());
    EXPECT_FALSE(state->pttLongFormActive());
    EXPECT_FALSE(state->isHandsFreeMode());
    EXPECT_FALSE(recorder->isStarting());

    // Words: a hold released during its start delivers its recording, uploaded, once; a hold
    // that became a session delivers the session's words once, when its stream came up; anything
    // ended by Escape, a chord or the end of its session during the start types nothing.
    QString expected;
    if (row.event == Event::release)
        expected = QStringLiteral("held words");
    else if (!session && row.event == Event::handsFree && row.wait == Wait::microphone)
        expected =
            row.engine == Engine::stream ? QStringLiteral("session words") : QStringLiteral("held words");
    if (!expected.isEmpty()) {
        EXPECT_EQ(keys.pasted, QStringList{expected}) << keys.pasted.join(u'|').toStdString();
    } else {
        EXPECT_EQ(keys.pasted, QStringList()) << keys.pasted.join(u'|').toStdString();
        EXPECT_EQ(uploads(), 0);
        EXPECT_EQ(commits(), 0);
    }
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    EXPECT_EQ(leftoverFiles(), QStringList());
    EXPECT_FALSE(indicator.shown);
}

INSTANTIATE_TEST_SUITE_P(EventDuringTheStart, StartInterleavingTest, ::testing::ValuesIn(rows()), rowName);

// After a failed commit the session uploads that utterance and starts its recording again; the
// user ends the session (or cancels it) while the restart still waits. The restart is given up:
// it never becomes a hold of its own, and nothing said after the end is typed.
TEST_P(HandsFreeRestartEndTest, GivesTheRestartUp) {
    const auto [wait, event] = GetParam();
    makeState(Pref::hybrid);
    commitAnswers = {std::nullopt, QStringLiteral("said after the end")};
    uploadAnswers = {QStringLiteral("piece one"), QStringLiteral("said after the end")};
    startSession();
    if (wait == Wait::microphone)
        gate.close();
    else
        realtime.refuseWith(FakeAnswer::silence());
    talk({speaking(1000ms), silence(2500ms)});
    ASSERT_TRUE(driveUntil(
        [&] {
            return keys.pasted.size() == 1 &&
                   (wait == Wait::microphone ? recorder->isStarting() : recorder->isRecording());
        },
        5s));
    ASSERT_TRUE(state->isHandsFreeMode());
    const qsizetype commitsBefore = commits();

    if (event == Event::handsFree) {
        press(HotkeyAction::handsFree);
    } else if (event == Event::altPress) {
        press();
        release();
    } else {
        press(HotkeyAction::cancel);
    }
    talk({silence(100ms)});
    if (wait == Wait::microphone)
        openTheGate();
    talk({silence(300ms)});
    EXPECT_FALSE(recorder->isRecording()) << "the microphone is open after the session ended";
    talk({speaking(1000ms), silence(2500ms)});
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }, 90s));
    talk({silence(500ms)});

    EXPECT_TRUE(settledIdle());
    EXPECT_FALSE(state->pttLongFormActive());
    EXPECT_EQ(keys.pasted, QStringList{QStringLiteral("piece one")});
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(commits(), commitsBefore) << "words after the end were committed";
    EXPECT_EQ(leftoverFiles(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(EventDuringTheRestart, HandsFreeRestartEndTest,
                         ::testing::Combine(::testing::Values(Wait::microphone, Wait::handshake),
                                            ::testing::Values(Event::handsFree, Event::altPress,
                                                              Event::escape)),
                         [](const ::testing::TestParamInfo<std::tuple<Wait, Event>>& info) {
                             return std::string(waitName(std::get<0>(info.param))) + "Then" +
                                    eventName(std::get<1>(info.param));
                         });

// The session reaches the recorder's time limit while the sound server is slow: its words so far
// are typed, and its recording starts again, waiting for the microphone. Meanwhile no pause is
// heard in the stopped recorder's level, no utterance takes the previous file, and the restart
// goes on to record the next words.
TEST_F(HandsFreeRestartTest, ARestartAtTheTimeLimitWithASlowMicrophoneListensOn) {
    makeState(Pref::hybrid);
    commitAnswers = {QStringLiteral("cut by the limit"), QStringLiteral("after the limit")};
    startSession();
    talk({speaking(1000ms)});
    gate.close();
    // Still speaking when the limit strikes; the restart's wait is counted from there.
    clock.advance(AudioRecorder::maxRecordingDuration - 2s);
    ASSERT_TRUE(driveUntil([this] { return keys.pasted.size() == 1 && recorder->isStarting(); }, 3s));
    talk({silence(2300ms)}); // longer than a pause, within the recorder's bound for a start
    ASSERT_TRUE(recorder->isStarting()) << "the restart was given up";
    openTheGate();
    ASSERT_TRUE(recorder->isRecording());
    EXPECT_TRUE(isRecording());
    EXPECT_TRUE(state->isHandsFreeMode());

    talk({speaking(1000ms), silence(2500ms)});
    press(HotkeyAction::handsFree);
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
    EXPECT_EQ(keys.pasted.mid(0, 2), (QStringList{"cut by the limit", " after the limit"}));
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    EXPECT_EQ(uploads(), 0);
    EXPECT_EQ(leftoverFiles(), QStringList());
}

// The user stops a dictation and, while its stop waits for the service, presses again: a new
// push-to-talk hold, Escape, or the hands-free shortcut. The stop still types its words once. A
// hold pressed meanwhile records nothing (the last dictation is still being processed); a
// hands-free press after a session starts the next session, never ends one; after a hold it says
// why no session started and leaves no mode behind.
TEST_P(StopInterleavingTest, EndsAsTheUserMeant) {
    const StopRow row = GetParam();
    const bool session = row.mode == Mode::handsFree;
    const bool cleanUp = row.wait == StopWait::cleanUp;
    defaults->setValue(SettingsKeys::aiProcessingEnabled, cleanUp);
    switch (row.wait) {
    case StopWait::commit:
        commitDelay = 3s;
        break;
    case StopWait::upload:
        uploadDelay = 3s;
        break;
    case StopWait::cleanUp:
        chatDelay = 3s;
        break;
    }
    makeState(row.wait == StopWait::upload ? Pref::cloud : Pref::hybrid);
    commitAnswers = {QStringLiteral("first words"), QStringLiteral("second words")};
    uploadAnswers = {QStringLiteral("first words"), QStringLiteral("second words")};

    // The first dictation, stopped with its words still in the recording.
    const HotkeyAction shortcut = session ? HotkeyAction::handsFree : HotkeyAction::pushToTalk;
    press(shortcut);
    ASSERT_TRUE(driveUntil([this] { return isRecording() && recorder->isRecording(); }, 5s));
    talk({speaking(1000ms)});
    if (session)
        press(HotkeyAction::handsFree);
    else
        release();
    const auto waiting = [&] {
        switch (row.wait) {
        case StopWait::commit:
            return commits() == 1;
        case StopWait::upload:
            return uploads() == 1;
        case StopWait::cleanUp:
            return chatRequests() == 1;
        }
        return false;
    };
    ASSERT_TRUE(driveUntil(waiting, 2s));
    talk({silence(200ms)});
    ASSERT_FALSE(settledIdle()) << "the stop no longer waits";
    const int microphoneStarts = microphone->starts;

    // The event, while the stop waits.
    bool sessionOn = false;
    switch (row.event) {
    case Event::altPress:
        press();
        talk({speaking(800ms)});
        release();
        break;
    case Event::escape:
        press(HotkeyAction::cancel);
        break;
    case Event::handsFree:
        press(HotkeyAction::handsFree);
        sessionOn = session;
        break;
    default:
        FAIL();
    }
    talk({silence(100ms)});
    EXPECT_EQ(state->isHandsFreeMode(), sessionOn);
    if (sessionOn) {
        // The new session records (once the stop has let go of the recorder) and takes its
        // utterance; the next press ends it.
        ASSERT_TRUE(driveUntil([this] { return isRecording() && recorder->isRecording(); }, 5s));
        talk({speaking(1000ms), silence(2500ms)});
        EXPECT_TRUE(state->isHandsFreeMode()) << "the press ended a session instead of starting one";
        press(HotkeyAction::handsFree);
    } else {
        talk({speaking(1000ms)});
        EXPECT_EQ(microphone->starts, microphoneStarts) << "the microphone was opened for no one";
    }
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }, 60s));
    // Idle comes at once after Escape: a stop it left under way still gets its late answer.
    talk({silence(4000ms)});
    EXPECT_TRUE(settledIdle());
    EXPECT_FALSE(recorder->isStarting());

    // Each dictation's words once, in order, each session's pieces replaced by its own clean-up.
    QStringList expected;
    const auto typed = [&](const QString& words) {
        QString cleaned = words;
        cleaned[0] = cleaned[0].toUpper();
        cleaned += u'.';
        if (session && cleanUp)
            expected << words << cleaned;
        else
            expected << (cleanUp ? cleaned : words);
    };
    typed(QStringLiteral("first words"));
    if (sessionOn)
        typed(QStringLiteral("second words"));
    EXPECT_EQ(keys.pasted, expected) << keys.pasted.join(u'|').toStdString();
    if (row.event == Event::handsFree && !session) {
        ASSERT_TRUE(state->errorMessage().has_value());
        EXPECT_TRUE(state->errorMessage()->startsWith(QStringLiteral("Hands-free mode did not start")));
    } else {
        EXPECT_EQ(state->errorMessage(), std::nullopt);
    }
    EXPECT_EQ(leftoverFiles(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(EventDuringTheStop, StopInterleavingTest, ::testing::ValuesIn(stopRows()),
                         stopRowName);

class HandsFreeWithoutMicrophoneTest : public GatedMicrophoneFixture,
                                       public ::testing::WithParamInterface<Engine> {};

// Ctrl+Alt+Space with no microphone: the session cannot record, says so, and leaves no mode
// behind. Once the microphone is back, an Alt hold dictates, and the shortcut starts a session.
TEST_P(HandsFreeWithoutMicrophoneTest, TheModeEndsAndTheNextPressesDoWhatTheySay) {
    makeState(GetParam() == Engine::stream ? Pref::hybrid : Pref::cloud);
    commitAnswers = {QStringLiteral("held words"), QStringLiteral("session words")};
    uploadAnswers = {QStringLiteral("held words"), QStringLiteral("session words")};
    microphone->startError = QStringLiteral("no input device");
    press(HotkeyAction::handsFree);
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }, 5s));
    talk({silence(300ms)});
    EXPECT_TRUE(settledIdle());
    EXPECT_FALSE(vad->isActive());
    ASSERT_TRUE(state->errorMessage().has_value());
    EXPECT_TRUE(state->errorMessage()->startsWith(QStringLiteral("Failed to start recording")))
        << state->errorMessage()->toStdString();

    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording() && recorder->isRecording(); }, 5s));
    talk({speaking(1000ms)});
    release();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
    EXPECT_EQ(keys.pasted, QStringList{QStringLiteral("held words")});

    press(HotkeyAction::handsFree);
    ASSERT_TRUE(driveUntil([this] { return isRecording() && recorder->isRecording(); }, 5s));
    EXPECT_TRUE(state->isHandsFreeMode());
    talk({speaking(1000ms), silence(2500ms)});
    press(HotkeyAction::handsFree);
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
    EXPECT_EQ(keys.pasted, (QStringList{QStringLiteral("held words"), QStringLiteral("session words")}));
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    EXPECT_EQ(leftoverFiles(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(NoMicrophone, HandsFreeWithoutMicrophoneTest,
                         ::testing::Values(Engine::upload, Engine::stream),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             return std::string(engineName(info.param));
                         });
