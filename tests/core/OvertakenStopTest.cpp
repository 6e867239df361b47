// Stops that a cancel overtakes. A push-to-talk release, the finish of a long hold and the end of
// hands-free mode each wait on the network before they stop the recorder, close the stream or
// replace their typed pieces by the cleaned text. A cancel during such a wait, and a new press
// right after it, must leave the next dictation its microphone, its stream and its own words,
// also when the wait ends while that press still waits for a slow sound server to open the
// microphone.

#include "core/LongDictationFixture.h"
#include "core/MicrophoneGate.h"

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

using Pref = TranscriptionEnginePreference;

enum class Stop { pushToTalk, longHold, handsFree };

/// What the stop is waiting for when the cancel comes.
enum class Wait {
    finalize,  // the realtime transcript of the last part
    upload,    // the recording's upload (the cloud preference)
    commit,    // a long hold's segment commit still running at the release
    rescue,    // the upload of a long hold's last part that the stream lost
    drain,     // a hands-free utterance still being taken at the stop
    insertion, // the last piece still being typed
    cleanup,   // the clean-up of the whole text that replaces the typed pieces
};

/// When the next dictation starts: once the overtaken stop has ended, or at once after the cancel,
/// its microphone opening at once or only after the stop's wait has ended.
enum class Next { afterTheStop, duringTheWait, whileItsMicrophoneOpens };

struct Case {
    Stop stop;
    Wait wait;
    Next next;
};

const char* stopName(Stop stop) {
    switch (stop) {
    case Stop::pushToTalk:
        return "PushToTalk";
    case Stop::longHold:
        return "LongHold";
    case Stop::handsFree:
        return "HandsFree";
    }
    return "";
}

const char* waitName(Wait wait) {
    switch (wait) {
    case Wait::finalize:
        return "Finalize";
    case Wait::upload:
        return "Upload";
    case Wait::commit:
        return "Commit";
    case Wait::rescue:
        return "Rescue";
    case Wait::drain:
        return "Drain";
    case Wait::insertion:
        return "Insertion";
    case Wait::cleanup:
        return "Cleanup";
    }
    return "";
}

const char* nextName(Next next) {
    switch (next) {
    case Next::afterTheStop:
        return "ThenLater";
    case Next::duringTheWait:
        return "ThenPress";
    case Next::whileItsMicrophoneOpens:
        return "ThenPressWhileTheMicrophoneOpens";
    }
    return "";
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(stopName(info.param.stop)) + waitName(info.param.wait) + nextName(info.param.next);
}

QList<Case> cases() {
    using enum Stop;
    using enum Wait;
    const QList<std::pair<Stop, Wait>> waits = {
        {pushToTalk, finalize}, {pushToTalk, upload},   {longHold, commit},   {longHold, finalize},
        {longHold, rescue},     {longHold, cleanup},    {handsFree, drain},   {handsFree, finalize},
        {handsFree, upload},    {handsFree, insertion}, {handsFree, cleanup},
    };
    QList<Case> all;
    for (const auto& [stop, wait] : waits)
        for (const Next next : {Next::afterTheStop, Next::duringTheWait, Next::whileItsMicrophoneOpens})
            all << Case{stop, wait, next};
    return all;
}

/// How long each slow answer takes; the next dictation holds its key longer than that.
constexpr auto slow = 2000ms;

class OvertakenStopTest : public LongDictationFixture, public ::testing::WithParamInterface<Case> {
public:
    void SetUp() override {
        LongDictationFixture::SetUp();
        // Opened on a worker thread, as the application does, so a start can wait at the gate.
        if (GetParam().next == Next::whileItsMicrophoneOpens)
            recorder =
                makeDictationRecorder(*this, &clock, gate.factory(FakeAudioInput::factory(microphone)), true);
    }

    void TearDown() override {
        gate.open();
        LongDictationFixture::TearDown();
    }

    /// Starts the case's dictation and brings its stop into the case's wait.
    void bringIntoTheWait(Stop stop, Wait wait) {
        const bool cloud = wait == Wait::upload;
        makeState(cloud ? Pref::cloud : Pref::hybrid);
        commitAnswers = {QStringLiteral("old words"), QStringLiteral("old end")};
        uploadAnswers = {QStringLiteral("old end")};
        switch (stop) {
        case Stop::pushToTalk:
            commitDelay = slow;
            uploadDelay = slow;
            press();
            ASSERT_TRUE(driveUntil([this] { return isRecording() && recorder->isRecording(); }));
            talk({speaking(1500ms)});
            release();
            if (cloud) {
                ASSERT_TRUE(driveUntil([this] { return uploads() == 1; }));
            } else {
                ASSERT_TRUE(driveUntil([this] { return commits() == 1; }));
            }
            return;
        case Stop::longHold:
            if (wait == Wait::commit)
                commitDelay = slow;
            if (wait == Wait::rescue) {
                commitAnswers = {QStringLiteral("old words"), std::nullopt};
                uploadDelay = slow;
            }
            if (wait == Wait::cleanup)
                chatDelay = slow;
            press();
            ASSERT_TRUE(driveUntil([this] { return isRecording() && state->hasLongFormTimer(); }));
            talk({speaking(5500ms)});
            ASSERT_TRUE(state->pttLongFormActive());
            if (wait == Wait::finalize)
                commitDelay = slow;
            release();
            if (wait == Wait::commit) {
                ASSERT_EQ(commits(), 1); // answered only after the release
            }
            if (wait == Wait::finalize) {
                ASSERT_TRUE(driveUntil([this] { return commits() == 2; }));
            }
            if (wait == Wait::rescue) {
                ASSERT_TRUE(driveUntil([this] { return uploads() == 1; }));
            }
            if (wait == Wait::cleanup) {
                ASSERT_TRUE(driveUntil([this] { return chatRequests() == 1; }));
            }
            return;
        case Stop::handsFree:
            press(HotkeyAction::handsFree);
            ASSERT_TRUE(driveUntil(
                [this] { return isRecording() && recorder->isRecording() && state->isHandsFreeMode(); }));
            if (wait == Wait::drain) {
                commitDelay = slow;
                talk({speaking(1000ms), silence(2500ms)});
                ASSERT_EQ(commits(), 1); // the utterance is still being taken
                press(HotkeyAction::handsFree);
                talk({silence(100ms)});
                return;
            }
            if (!cloud) {
                talk({speaking(1000ms), silence(2500ms)});
                ASSERT_EQ(keys.pasted, QStringList{"old words"});
            }
            if (wait == Wait::finalize)
                commitDelay = slow;
            if (wait == Wait::upload)
                uploadDelay = slow;
            if (wait == Wait::cleanup)
                chatDelay = slow;
            talk({speaking(1000ms)});
            press(HotkeyAction::handsFree);
            if (wait == Wait::finalize) {
                ASSERT_TRUE(driveUntil([this] { return commits() == 2; }));
            }
            if (wait == Wait::upload) {
                ASSERT_TRUE(driveUntil([this] { return uploads() == 1; }));
            }
            if (wait == Wait::insertion) {
                ASSERT_TRUE(driveUntil([this] { return keys.pasted.size() == 2; }));
            }
            if (wait == Wait::cleanup) {
                ASSERT_TRUE(driveUntil([this] { return chatRequests() == 1; }));
            }
            return;
        }
    }

    /// From now on every answer comes at once.
    void answerAtOnce() {
        commitDelay = 0ms;
        uploadDelay = 0ms;
        chatDelay = 0ms;
    }
    /// The next transcript says "new words".
    void answerTheNextDictation() {
        commitAnswers = {QStringLiteral("new words")};
        uploadAnswers = {QStringLiteral("new words")};
    }

    MicrophoneGate gate;
};

class OvertakenHoldTest : public LongDictationFixture {};

} // namespace

TEST_P(OvertakenStopTest, LeavesTheNextDictationItsMicrophoneAndItsOwnWords) {
    const Case c = GetParam();
    bringIntoTheWait(c.stop, c.wait);
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(isIdle() && !state->isHandsFreeMode() && !recorder->isRecording() && !indicator.shown)
        << "the stop has ended before the cancel";

    press(HotkeyAction::cancel);
    ASSERT_TRUE(driveUntil([this] { return isIdle(); }));
    answerAtOnce();
    if (c.next == Next::afterTheStop) {
        talk({silence(slow + 500ms)});
        EXPECT_FALSE(recorder->isRecording()) << "the cancelled dictation's microphone is still on";
    }
    answerTheNextDictation();

    // The next dictation holds its key until well after the overtaken stop's wait has ended.
    const quint64 cancelled = state->dictationGeneration();
    if (c.next == Next::whileItsMicrophoneOpens)
        gate.close();
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    ASSERT_GT(state->dictationGeneration(), cancelled);
    if (c.next == Next::whileItsMicrophoneOpens) {
        // The wait ends within the recorder's bound for a start, which is still waiting then.
        talk({silence(slow + 300ms)});
        ASSERT_TRUE(recorder->isStarting()) << "the overtaken stop gave up the next dictation's start";
        gate.open();
        ASSERT_TRUE(QTest::qWaitFor([this] { return recorder->isRecording(); }, 5000));
    }
    talk({speaking(slow + 1000ms)});
    EXPECT_TRUE(isRecording());
    EXPECT_TRUE(recorder->isRecording()) << "the next dictation's microphone was switched off";
    release();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
    talk({silence(500ms)});

    ASSERT_FALSE(keys.pasted.isEmpty());
    EXPECT_EQ(keys.pasted.last(), QStringLiteral("New words.")) << keys.pasted.join(u'|').toStdString();
    EXPECT_EQ(keys.pasted.count(QStringLiteral("New words.")), 1);
    // Nothing ever reached back over the typed words.
    EXPECT_EQ(keys.undos, 0);
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    EXPECT_TRUE(settledIdle());
    EXPECT_EQ(QDir(m_dir.filePath(QStringLiteral("run/quorvel"))).entryList(QDir::Files), QStringList());
}

INSTANTIATE_TEST_SUITE_P(CancelDuring, OvertakenStopTest, ::testing::ValuesIn(cases()), caseName);

TEST_F(OvertakenHoldTest, ACancelDuringALongHoldsSlowCleanUpLeavesTheNextShortHoldExactlyItsWords) {
    makeState();
    commitAnswers = {QStringLiteral("Old segment one"), QStringLiteral("old end")};
    chatDelay = 6000ms;
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    talk({speaking(6000ms)});
    release();
    ASSERT_TRUE(driveUntil([this] { return chatRequests() == 1; }));
    ASSERT_EQ(keys.pasted, (QStringList{"Old segment one", " old end"}));

    press(HotkeyAction::cancel);
    ASSERT_TRUE(driveUntil([this] { return isIdle(); }));
    chatDelay = 0ms;
    commitAnswers = {QStringLiteral("short one")};
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    talk({speaking(2000ms)});
    release();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
    talk({silence(6000ms)}); // the old hold's clean-up answers meanwhile

    // The short hold is a short hold: its own words, cleaned, and nothing undone. The old hold's
    // pieces stay as typed, and its record says so.
    EXPECT_EQ(keys.pasted, (QStringList{"Old segment one", " old end", "Short one."}));
    EXPECT_EQ(keys.undos, 0);
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    EXPECT_EQ(historyTexts(), (QStringList{"Old segment one => Old segment one",
                                           "Old segment one old end => Old segment one old end",
                                           "old end => old end", "short one => Short one."}));
}
