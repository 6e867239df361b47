// The user's keys against the waits of a start. A press starts a dictation that waits for the
// sound server to open the microphone, then for the realtime service's handshake; the user
// releases, presses Escape, turns the press into a chord, or presses a shortcut again meanwhile.
// Whatever comes when, the microphone records only while a key is held or a session runs, the
// words of each dictation are typed once, and state, mode, indicator and hold flags end agreeing.
// The same holds for the waits of a stop (the last words' commit, their upload, the clean-up):
// one dictation at a time, so a press then is refused and says so, and Escape lets the stop go on;
// a dictation started right after that Escape types its own words, and the stop its own.

#include "core/DictationMode.h"
#include "core/LongDictationFixture.h"
#include "core/MicrophoneGate.h"

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

using Pref = TranscriptionEnginePreference;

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
    release,             // lets go of the push-to-talk key
    escape,              // presses Escape
    chord,               // the push-to-talk key turns out to be part of a chord for another program
    handsFree,           // presses Ctrl+Alt+Space
    altPress,            // presses the push-to-talk key (in a session: to end it)
    handsFreeThenEscape, // presses Ctrl+Alt+Space, and Escape right after it
};

struct Row {
    Mode mode;
    Engine engine;
    Wait wait;
    Event event;
};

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
    case Event::handsFreeThenEscape:
        return "HandsFreeShortcutAndEscape";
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

/// What the stop is waiting for when the event comes: a commit or an upload answered 3 s late, a
/// clean-up that outlasts the presses after the stop (3 s for a short dictation, whose clean-up
/// gives up after 5 s; 7 s for the clean-up of a session's or a long hold's whole text).
enum class StopWait {
    commit,  // the transcript of the streamed words
    upload,  // the transcript of the uploaded recording
    cleanUp, // the language model's clean-up of the transcript
};

struct StopRow {
    Mode mode;
    StopWait wait;
    Event event; // altPress (a new hold), escape, handsFree or handsFreeThenEscape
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

void PrintTo(StopWait wait, std::ostream* out) {
    *out << stopWaitName(wait);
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
    for (const Mode mode : {Mode::pushToTalk, Mode::longHold, Mode::handsFree})
        for (const StopWait wait : {StopWait::commit, StopWait::upload, StopWait::cleanUp})
            for (const Event event :
                 {Event::altPress, Event::escape, Event::handsFree, Event::handsFreeThenEscape}) {
                // A long hold streams: its words never wait for an upload of their own.
                if (mode == Mode::longHold && wait == StopWait::upload)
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

/// A dictation whose stop waits for the service while the user presses again.
class StopWaitFixture : public GatedMicrophoneFixture {
public:
    static inline const QString refusal = QStringLiteral(
        "Dictation did not start: the last dictation is still being processed. Press again once it is "
        "done, or press Esc to stop waiting for it (it is not cancelled: its words are typed once "
        "transcribed).");
    static inline const QString handsFreeWaiting =
        QStringLiteral("Hands-free mode is on: it starts listening once the last dictation is processed. "
                       "Press Ctrl + Alt + Space again or Esc to turn it off.");
    static inline const QString refusalWhileWaiting =
        QStringLiteral("Dictation did not start. ") + handsFreeWaiting;

    /// Everything said to the user from the controller's making on: failures and notices alike.
    void makeStateSaying(Pref preference) {
        makeState(preference);
        QObject::connect(state.get(), &AppState::errorMessageChanged, [this] {
            if (state->errorMessage())
                said << *state->errorMessage();
        });
        QObject::connect(state.get(), &AppState::noticeSaid,
                         [this](const QString& notice) { said << notice; });
    }

    /// Dictates "first words" in `mode` and stops it with its last words still in the recording;
    /// returns once the stop waits for `wait`, answered late, with the next answers on time again.
    Clock::TimePoint stopTheFirstDictation(Mode mode, StopWait wait) {
        const bool session = mode == Mode::handsFree;
        const bool longHold = mode == Mode::longHold;
        commitAnswers = {QStringLiteral("first words"), QStringLiteral("second words")};
        if (longHold)
            commitAnswers.insert(commitAnswers.begin() + 1, QStringLiteral("last words"));
        uploadAnswers = {QStringLiteral("first words"), QStringLiteral("second words")};

        press(session ? HotkeyAction::handsFree : HotkeyAction::pushToTalk);
        EXPECT_TRUE(driveUntil([this] { return isRecording() && recorder->isRecording(); }, 5s));
        talk({speaking(longHold ? 5500ms : 1000ms)});
        if (longHold) {
            EXPECT_TRUE(state->pttLongFormActive());
            EXPECT_TRUE(driveUntil([this] { return keys.pasted.size() == 1; }, 2s));
        }
        const std::chrono::milliseconds late =
            wait == StopWait::cleanUp ? (mode == Mode::pushToTalk ? 3s : 7s) : 3s;
        switch (wait) {
        case StopWait::commit:
            commitDelay = late;
            break;
        case StopWait::upload:
            uploadDelay = late;
            break;
        case StopWait::cleanUp:
            chatDelay = late;
            break;
        }
        if (session)
            press(HotkeyAction::handsFree);
        else
            release();
        const Clock::TimePoint stoppedAt = clock.now();
        const qsizetype commitsOfTheFirst = longHold ? 2 : 1;
        const auto waiting = [&] {
            switch (wait) {
            case StopWait::commit:
                return commits() == commitsOfTheFirst;
            case StopWait::upload:
                return uploads() == 1;
            case StopWait::cleanUp:
                return chatRequests() == 1;
            }
            return false;
        };
        EXPECT_TRUE(driveUntil(waiting, 2s));
        // The late answer is on its way; whatever is asked next is answered at once.
        commitDelay = uploadDelay = chatDelay = 0ms;
        return stoppedAt;
    }

    static QString cleaned(QString words) {
        words[0] = words[0].toUpper();
        return words + u'.';
    }

    /// What the first dictation types, in order: its pieces, then its cleaned text replacing them.
    static QStringList firstDictationTyped(Mode mode, bool cleanUp) {
        QStringList typed;
        switch (mode) {
        case Mode::pushToTalk:
            typed << (cleanUp ? cleaned(QStringLiteral("first words")) : QStringLiteral("first words"));
            break;
        case Mode::longHold:
            typed << QStringLiteral("first words") << QStringLiteral(" last words");
            if (cleanUp)
                typed << cleaned(QStringLiteral("first words last words"));
            break;
        case Mode::handsFree:
            typed << QStringLiteral("first words");
            if (cleanUp)
                typed << cleaned(QStringLiteral("first words"));
            break;
        }
        return typed;
    }

    QStringList said;
};

class StopInterleavingTest : public StopWaitFixture, public ::testing::WithParamInterface<StopRow> {};

class HandsFreePressDuringTheStopTest : public StopWaitFixture,
                                        public ::testing::WithParamInterface<std::tuple<Mode, StopWait>> {};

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
    case Event::handsFreeThenEscape:
        FAIL() << "not a start's event";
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
// push-to-talk hold, Escape, the hands-free shortcut twice, or the shortcut and Escape right after
// it. One dictation at a time: a hold while the last one is being finished is refused and says so
// at each press, without an indicator or a microphone for it; the hands-free shortcut turns the
// mode on at once and says so, and the next press or Escape turns it off before it has recorded
// anything. Escape lets the stop under way go on, so its words are typed once and its clean-up
// replaces the typed pieces. The stop closes its microphone within its own wait, and once it has
// finished the same press dictates again. Nothing said about a press stands in the tray's status.
TEST_P(StopInterleavingTest, EndsAsTheUserMeant) {
    const StopRow row = GetParam();
    const bool cleanUp = row.wait == StopWait::cleanUp;
    const QString notice = row.event == Event::altPress ? refusal : handsFreeWaiting;
    defaults->setValue(SettingsKeys::aiProcessingEnabled, cleanUp);
    makeStateSaying(row.wait == StopWait::upload ? Pref::cloud : Pref::hybrid);
    const Clock::TimePoint stoppedAt = stopTheFirstDictation(row.mode, row.wait);
    ASSERT_FALSE(HasFailure());
    // Only the last words' own commit keeps the microphone open (they may still be arriving).
    if (row.wait != StopWait::commit) {
        EXPECT_FALSE(recorder->isRecording()) << "the microphone is open while the stop waits";
    }
    talk({silence(300ms)});
    ASSERT_FALSE(settledIdle()) << "the stop no longer waits";
    const int microphoneStarts = microphone->starts;
    const auto recordingShows = [this] {
        return std::count_if(indicator.shows.begin(), indicator.shows.end(),
                             [](const auto& shown) { return shown.state == RecordingState::recording; });
    };
    const auto shownRecording = recordingShows();

    // The event, while the stop waits: a refused hold is made twice, with words said meanwhile.
    switch (row.event) {
    case Event::altPress:
        for (int i = 0; i < 2; ++i) {
            press();
            talk({speaking(800ms)});
            EXPECT_EQ(said.size(), i + 1);
            release();
            talk({silence(300ms)});
        }
        break;
    case Event::escape:
        press(HotkeyAction::cancel);
        talk({silence(100ms)});
        break;
    case Event::handsFree:
    case Event::handsFreeThenEscape:
        press(HotkeyAction::handsFree);
        talk({silence(100ms)});
        EXPECT_TRUE(state->isHandsFreeMode());
        EXPECT_EQ(said, QStringList{notice});
        if (row.event == Event::handsFreeThenEscape) {
            press(HotkeyAction::cancel);
            talk({silence(100ms)});
            break;
        }
        talk({speaking(1000ms), silence(300ms)});
        press(HotkeyAction::handsFree);
        talk({silence(100ms)});
        break;
    default:
        FAIL();
    }
    EXPECT_FALSE(state->isHandsFreeMode());
    EXPECT_EQ(microphone->starts, microphoneStarts) << "the microphone was opened for a refused press";
    EXPECT_EQ(recordingShows(), shownRecording) << "the indicator showed a recording for a refused press";
    const int notices = row.event == Event::escape ? 0 : row.event == Event::altPress ? 2 : 1;
    EXPECT_EQ(said, QStringList(notices, notice));
    // The stop's own wait is all that keeps its microphone open.
    const auto closedBy = [&](Clock::TimePoint deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.now());
        return driveUntil([this] { return !recorder->isRecording(); }, std::max(left, 0ms));
    };
    EXPECT_TRUE(closedBy(stoppedAt + 3s + 500ms)) << "the microphone stays open past the stop's own wait";

    // Each dictation's words once, in order; pieces are replaced by their own cleaned text.
    QStringList expected = firstDictationTyped(row.mode, cleanUp);
    ASSERT_TRUE(driveUntil([&] { return settledIdle() && keys.pasted == expected; }, 30s))
        << keys.pasted.join(u'|').toStdString();
    EXPECT_EQ(state->errorMessage(), std::nullopt);

    // Once the stop has finished, the press dictates: a hold after a refused hold, else a session.
    const bool nextIsHold = row.event == Event::altPress;
    if (nextIsHold) {
        press();
        ASSERT_TRUE(driveUntil([this] { return isRecording() && recorder->isRecording(); }, 5s));
        talk({speaking(1000ms)});
        release();
    } else {
        press(HotkeyAction::handsFree);
        ASSERT_TRUE(driveUntil([this] { return isRecording() && recorder->isRecording(); }, 5s));
        EXPECT_TRUE(state->isHandsFreeMode());
        talk({speaking(1000ms), silence(2500ms)});
        press(HotkeyAction::handsFree);
    }
    EXPECT_TRUE(closedBy(clock.now() + 1s)) << "the next dictation's microphone stays open after its stop";
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }, 30s));
    talk({silence(500ms)});
    EXPECT_TRUE(settledIdle());
    EXPECT_FALSE(recorder->isStarting());
    if (nextIsHold) {
        expected << (cleanUp ? cleaned(QStringLiteral("second words")) : QStringLiteral("second words"));
    } else {
        expected << QStringLiteral("second words");
        if (cleanUp)
            expected << cleaned(QStringLiteral("second words"));
    }
    EXPECT_EQ(keys.pasted, expected) << keys.pasted.join(u'|').toStdString();
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    EXPECT_EQ(leftoverFiles(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(EventDuringTheStop, StopInterleavingTest, ::testing::ValuesIn(stopRows()),
                         stopRowName);

// The user stops a dictation and, while its stop waits for the service, presses Ctrl+Alt+Space
// and speaks on. The press turns hands-free mode on at once and says so, and the indicator stays
// up; an Alt hold or a command press meanwhile is refused and said, and leaves the mode on; the
// session begins listening the moment the stop is done, so the words said from then on are typed
// after the first dictation's, and the next press ends the session with nothing left recording.
TEST_P(HandsFreePressDuringTheStopTest, TheSessionListensOnceTheStopIsDone) {
    const auto [mode, wait] = GetParam();
    const bool cleanUp = wait == StopWait::cleanUp;
    defaults->setValue(SettingsKeys::aiProcessingEnabled, cleanUp);
    makeStateSaying(wait == StopWait::upload ? Pref::cloud : Pref::hybrid);
    stopTheFirstDictation(mode, wait);
    ASSERT_FALSE(HasFailure());
    talk({silence(300ms)});
    ASSERT_FALSE(settledIdle()) << "the stop no longer waits";

    press(HotkeyAction::handsFree);
    talk({silence(100ms)});
    EXPECT_TRUE(state->isHandsFreeMode());
    EXPECT_TRUE(indicator.shown);
    EXPECT_EQ(said, QStringList{handsFreeWaiting});
    const int microphoneStarts = microphone->starts;
    for (const HotkeyAction refused : {HotkeyAction::pushToTalk, HotkeyAction::commandMode}) {
        press(refused);
        talk({speaking(500ms)});
        release(refused);
        talk({silence(50ms)});
    }
    EXPECT_TRUE(state->isHandsFreeMode()) << "a refused press ended the waiting mode";
    EXPECT_EQ(microphone->starts, microphoneStarts);
    EXPECT_EQ(said, (QStringList{handsFreeWaiting, refusalWhileWaiting, refusalWhileWaiting}));
    said = QStringList{handsFreeWaiting};
    QStringList expected = firstDictationTyped(mode, cleanUp);
    ASSERT_TRUE(
        driveUntil([&] { return keys.pasted == expected && isRecording() && recorder->isRecording(); }, 15s))
        << keys.pasted.join(u'|').toStdString();
    EXPECT_TRUE(state->isHandsFreeMode());
    EXPECT_TRUE(indicator.shown);

    talk({speaking(1000ms), silence(2500ms)});
    expected << QStringLiteral("second words");
    EXPECT_EQ(keys.pasted, expected) << keys.pasted.join(u'|').toStdString();
    press(HotkeyAction::handsFree);
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }, 30s));
    talk({speaking(1000ms), silence(500ms)});
    EXPECT_TRUE(settledIdle());
    EXPECT_FALSE(recorder->isRecording()) << "the session still records after its stop";
    if (cleanUp)
        expected << cleaned(QStringLiteral("second words"));
    EXPECT_EQ(keys.pasted, expected) << keys.pasted.join(u'|').toStdString();
    EXPECT_EQ(said, QStringList{handsFreeWaiting});
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    EXPECT_EQ(leftoverFiles(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(PressDuringTheStop, HandsFreePressDuringTheStopTest,
                         ::testing::Values(std::tuple(Mode::pushToTalk, StopWait::upload),
                                           std::tuple(Mode::pushToTalk, StopWait::commit),
                                           std::tuple(Mode::longHold, StopWait::cleanUp),
                                           std::tuple(Mode::handsFree, StopWait::commit),
                                           std::tuple(Mode::handsFree, StopWait::cleanUp)),
                         [](const ::testing::TestParamInfo<std::tuple<Mode, StopWait>>& info) {
                             return std::string(modeName(std::get<0>(info.param))) +
                                    stopWaitName(std::get<1>(info.param));
                         });

// A refused hold says so without taking the place of a failure the user has yet to read: a
// session's utterance whose upload failed, then a stop waiting for its last upload. And Ctrl+Alt+
// Space pressed Alt first during that wait is one gesture: Alt's hold turns into a chord, so the
// only word said is the hands-free mode's own.
TEST_F(StopWaitFixture, AFailureStaysReadableAndAnAltFirstChordSaysOneThing) {
    makeStateSaying(Pref::cloud);
    uploadAnswers = {QStringLiteral(""), QStringLiteral("last words")};
    press(HotkeyAction::handsFree);
    ASSERT_TRUE(driveUntil([this] { return isRecording() && recorder->isRecording(); }, 5s));
    uploadStatus = 500;
    talk({speaking(1000ms), silence(2500ms)});
    ASSERT_TRUE(driveUntil([this] { return uploads() == 1 && state->errorMessage(); }, 5s));
    const QString failure = *state->errorMessage();
    ASSERT_TRUE(failure.startsWith(QStringLiteral("Transcription failed"))) << failure.toStdString();
    uploadStatus = 200;
    uploadDelay = 3s;
    talk({speaking(1000ms)});
    press(HotkeyAction::handsFree);
    ASSERT_TRUE(driveUntil([this] { return uploads() == 2; }, 2s));
    talk({silence(300ms)});

    press();
    talk({speaking(800ms)});
    release();
    EXPECT_EQ(state->errorMessage(), failure) << "the refusal took the failure's place";
    EXPECT_EQ(said, (QStringList{failure, refusal}));

    // Alt held, then Ctrl and Space: the hold is a chord, then the hands-free shortcut.
    said.clear();
    press();
    talk({silence(200ms)});
    state->handleHotkeyAction(HotkeyAction::pushToTalk, HotkeyEventType::abandoned);
    press(HotkeyAction::handsFree);
    talk({silence(1000ms)});
    EXPECT_EQ(said, QStringList{handsFreeWaiting});
    EXPECT_TRUE(state->isHandsFreeMode());
    press(HotkeyAction::cancel);
    ASSERT_TRUE(driveUntil([this] { return settledIdle() && keys.pasted == QStringList{"last words"}; }, 10s))
        << keys.pasted.join(u'|').toStdString();
    letTheLastPasteEnd();
}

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

namespace {

/// What becomes of the first dictation's last commit on the stream, after the next has begun.
enum class LastCommit {
    answered,   // its transcript comes
    refused,    // the service answers with an error event
    dropped,    // the connection drops
    unanswered, // no answer within the transcript wait
    lost,       // refused, and the recording's upload fails too
};

const char* lastCommitName(LastCommit commit) {
    switch (commit) {
    case LastCommit::answered:
        return "";
    case LastCommit::refused:
        return "Refused";
    case LastCommit::dropped:
        return "Dropped";
    case LastCommit::unanswered:
        return "Unanswered";
    case LastCommit::lost:
        return "Lost";
    }
    return "";
}

/// Escape while a stop waits for its last words, then a new dictation at once, on a poor network.
struct EscapeRow {
    Mode first;
    Engine engine;
    Mode next;         // a push-to-talk hold or a hands-free session
    bool nextAnswered; // the next dictation's words come at once, before the first's
    LastCommit lastCommit = LastCommit::answered;
};

std::string escapeRowName(const EscapeRow& r) {
    return std::string(modeName(r.first)) + engineName(r.engine) + lastCommitName(r.lastCommit) +
           "ThenEscapeThen" + modeName(r.next) + (r.nextAnswered ? "AnsweredFirst" : "AnsweredLate");
}

void PrintTo(const EscapeRow& r, std::ostream* out) {
    *out << escapeRowName(r);
}

QList<EscapeRow> escapeRows() {
    QList<EscapeRow> all;
    for (const Mode first : {Mode::pushToTalk, Mode::longHold, Mode::handsFree})
        for (const Engine engine : {Engine::stream, Engine::upload})
            for (const Mode next : {Mode::pushToTalk, Mode::handsFree})
                for (const bool nextAnswered : {false, true}) {
                    if (first == Mode::longHold && engine == Engine::upload)
                        continue;
                    all << EscapeRow{first, engine, next, nextAnswered};
                }
    // The first's last commit fails once the next has begun: its words come from its recording.
    for (const Mode first : {Mode::pushToTalk, Mode::longHold, Mode::handsFree})
        for (const Mode next : {Mode::pushToTalk, Mode::handsFree})
            for (const LastCommit failure :
                 {LastCommit::refused, LastCommit::dropped, LastCommit::unanswered, LastCommit::lost})
                for (const bool nextAnswered : {false, true}) {
                    // Unanswered or dropped, the next one's commit would share the first's fate.
                    if (!nextAnswered && failure != LastCommit::refused && failure != LastCommit::lost)
                        continue;
                    all << EscapeRow{first, Engine::stream, next, nextAnswered, failure};
                }
    return all;
}

class EscapeDuringTheStopTest : public GatedMicrophoneFixture,
                                public ::testing::WithParamInterface<EscapeRow> {};

} // namespace

// Nothing appears for a while after a stop, so the user presses Escape (the stop goes on) and at
// once dictates again, while the first dictation's last words are still on their way. Each
// dictation's words are typed once, in the order they were spoken, whichever answer comes first.
// The stream's session serves both, each commit getting its own transcript. When the first's
// commit fails after the next has begun, its words come from its own recording's upload, and only
// when that fails too is the user told they are lost.
TEST_P(EscapeDuringTheStopTest, EachDictationsWordsLandOnce) {
    const EscapeRow row = GetParam();
    namesItems = true;
    const bool lost = row.lastCommit == LastCommit::lost;
    // Streaming alone has no on-device recognition to fall back on once the upload fails.
    makeState(row.engine == Engine::upload ? Pref::cloud : lost ? Pref::streaming : Pref::hybrid);
    const bool longHold = row.first == Mode::longHold;
    const bool firstFails = row.lastCommit != LastCommit::answered;
    commitAnswers = {QStringLiteral("first words"), QStringLiteral("second words")};
    if (longHold)
        commitAnswers.insert(commitAnswers.begin() + 1, QStringLiteral("last words"));
    // A long hold's first part is typed while it is held: the commit that fails is its last part's.
    const auto firstLastCommit = commitAnswers.begin() + (longHold ? 1 : 0);
    if (row.lastCommit == LastCommit::refused || lost)
        *firstLastCommit = std::nullopt;
    if (lost)
        uploadStatus = 500;
    else if (row.lastCommit == LastCommit::dropped)
        *firstLastCommit = dropConnection;
    uploadAnswers = {longHold ? QStringLiteral("last words") : QStringLiteral("first words"),
                     QStringLiteral("second words")};

    press(row.first == Mode::handsFree ? HotkeyAction::handsFree : HotkeyAction::pushToTalk);
    // The microphone opens on its own thread: virtual time moves only as fast as real time here.
    ASSERT_TRUE(waitUntil([this] { return isRecording() && recorder->isRecording(); }, 5s));
    talk({speaking(longHold ? 5500ms : 1000ms)});
    if (longHold) {
        ASSERT_TRUE(driveUntil([this] { return keys.pasted.size() == 1; }, 2s));
    }
    const QStringList typedBefore = keys.pasted;
    commitDelay = uploadDelay = 3s;
    if (row.lastCommit == LastCommit::unanswered)
        commitDelay = 60s;
    if (row.first == Mode::handsFree)
        press(HotkeyAction::handsFree);
    else
        release();
    ASSERT_TRUE(driveUntil(
        [&] { return row.engine == Engine::upload ? uploads() == 1 : commits() == (longHold ? 2 : 1); }, 2s));
    talk({silence(200ms)});
    press(HotkeyAction::cancel);
    talk({silence(100ms)});
    ASSERT_TRUE(isIdle());

    if (row.nextAnswered)
        commitDelay = uploadDelay = 0ms;
    press(row.next == Mode::handsFree ? HotkeyAction::handsFree : HotkeyAction::pushToTalk);
    ASSERT_TRUE(waitUntil([this] { return isRecording() && recorder->isRecording(); }, 2s));
    talk({speaking(1000ms)});
    ASSERT_EQ(keys.pasted, typedBefore) << "the first dictation's words came before the next was said";
    if (row.next == Mode::handsFree)
        press(HotkeyAction::handsFree);
    else
        release();

    QStringList firstWords{QStringLiteral("first words")};
    if (longHold)
        firstWords << QStringLiteral(" last words");
    if (lost)
        firstWords.removeLast();
    // In the order spoken, however late the first's words come: the next one's wait for them.
    const QStringList expected = firstWords + QStringList{QStringLiteral("second words")};
    ASSERT_TRUE(driveUntil(
        [&] {
            return settledIdle() && keys.pasted.size() >= expected.size() && (!lost || state->errorMessage());
        },
        30s))
        << keys.pasted.join(u'|').toStdString();
    talk({silence(3500ms)});
    EXPECT_EQ(keys.pasted, expected) << keys.pasted.join(u'|').toStdString();
    EXPECT_TRUE(settledIdle());
    if (lost)
        EXPECT_TRUE(
            state->errorMessage().value_or(QString()).startsWith(QStringLiteral("Transcription failed: ")))
            << state->errorMessage().value_or(QStringLiteral("nothing said")).toStdString();
    else
        EXPECT_EQ(state->errorMessage(), std::nullopt);
    EXPECT_EQ(leftoverFiles(), QStringList());
    EXPECT_EQ(uploads(), (row.engine == Engine::upload ? 2 : 0) + (firstFails ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(EscapeThenDictateAtOnce, EscapeDuringTheStopTest, ::testing::ValuesIn(escapeRows()),
                         [](const ::testing::TestParamInfo<EscapeRow>& info) {
                             return escapeRowName(info.param);
                         });
