// Long push-to-talk holds against FakeCloud's realtime socket: segments typed while the key is
// held, the last part at the release, the batch clean-up of the whole hold, and the endings.

#include "core/LongDictationFixture.h"

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

class LongFormSegmentsTest : public LongDictationFixture {};

const QString activated = QStringLiteral("[PERF] PTT long-form mode activated (held > 5.0s)");

} // namespace

TEST_F(LongFormSegmentsTest, ATwelveSecondHoldTypesTwoSegmentsThenTheRestAndCleansTheWholeHoldOnce) {
    makeState();
    commitAnswers = {QStringLiteral("Hello there."), QStringLiteral("  how are you…"),
                     QStringLiteral(" fine\n")};
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording() && state->hasLongFormTimer(); }));

    talk({speaking(5200ms)});
    EXPECT_TRUE(state->pttLongFormActive());
    EXPECT_EQ(linesStartingWith(activated), 1);
    EXPECT_EQ(keys.pasted, QStringList{"Hello there."});
    talk({speaking(5000ms)});
    EXPECT_EQ(keys.pasted, (QStringList{"Hello there.", " how are you"}));
    EXPECT_EQ(linesStartingWith(
                  QStringLiteral("[PERF] PTT long-form segment: 11 chars (total accumulated: 24 chars)")),
              1);
    talk({speaking(1800ms)});
    release();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));

    // The three pieces, then the cleaned whole in their place.
    EXPECT_EQ(keys.pasted,
              (QStringList{"Hello there.", " how are you", " fine", "Hello there. how are you fine."}));
    EXPECT_EQ(keys.selectedBackward, (QList<int>{1, 28})); // the pieces, selected to be pasted over
    EXPECT_EQ(chatRequests(), 1);
    EXPECT_EQ(commits(), 3);
    EXPECT_EQ(historyTexts(), (QStringList{"Hello there. => Hello there.",
                                           "Hello there. how are you fine => Hello there. how are you fine.",
                                           "fine => fine", "how are you => how are you"}));
    EXPECT_EQ(state->lastTranscription(), QStringLiteral("Hello there. how are you fine."));
    // Each piece carries the time from the cut before it to its own; the whole carries none.
    const std::map<QString, double> seconds = historySeconds();
    EXPECT_NEAR(seconds.at(QStringLiteral("Hello there.")), 5.0, 0.3);
    EXPECT_NEAR(seconds.at(QStringLiteral("how are you")), 5.0, 0.3);
    EXPECT_NEAR(seconds.at(QStringLiteral("fine")), 2.0, 0.3);
    EXPECT_EQ(seconds.at(QStringLiteral("Hello there. how are you fine.")), 0.0);
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    EXPECT_EQ(linesStartingWith(QStringLiteral("[PERF] stopDictation total (long-form): ")), 1);
    // The recording is discarded, never uploaded.
    EXPECT_EQ(uploads(), 0);
}

TEST_F(LongFormSegmentsTest, SilentSegmentsAreSkippedAndAShortHoldNeverSwitchesToLongForm) {
    makeState();
    // A silent first segment: the next one is typed without a leading space.
    commitAnswers = {QStringLiteral(""), QStringLiteral("..."), QStringLiteral("ok")};
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    talk({silence(10200ms)});
    EXPECT_TRUE(keys.pasted.isEmpty());
    release();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
    EXPECT_EQ(keys.pasted, QStringList{"ok"});
    // The last part's record and the whole hold's (too short to be cleaned).
    EXPECT_EQ(historyTexts(), (QStringList{"ok => ok", "ok => ok"}));

    // Under 5 s: the ordinary stop, one commit, no long-form line.
    lines.clear();
    keys.pasted.clear();
    commitAnswers = {QStringLiteral("short one")};
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    talk({speaking(3000ms)});
    release();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
    EXPECT_EQ(linesStartingWith(activated), 0);
    EXPECT_EQ(keys.pasted, QStringList{"Short one."});
}

TEST_F(LongFormSegmentsTest, WordsTheStreamLostAreTranscribedFromTheHoldsRecording) {
    makeState();
    // The session drops at the second commit: what was said from 5 s on reaches the text anyway.
    commitAnswers = {QStringLiteral("Hello there."), dropConnection};
    uploadAnswers = {QStringLiteral("how are you"), QStringLiteral("fine")};
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    talk({speaking(12000ms)});
    release();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));

    EXPECT_EQ(uploads(), 2); // the part of the failed commit, then the rest
    EXPECT_EQ(keys.pasted, (QStringList{"Hello there.", " how are you", " fine", "Hello there. how are you fine."}));
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    EXPECT_EQ(historyTexts(), (QStringList{"Hello there. => Hello there.",
                                           "Hello there. how are you fine => Hello there. how are you fine.",
                                           "fine => fine", "how are you => how are you"}));
    // No recording is left behind.
    const QDir recordings(m_dir.filePath(QStringLiteral("run/quorvel")));
    ASSERT_TRUE(recordings.exists());
    EXPECT_EQ(recordings.entryList(QDir::Files), QStringList());
}

TEST_F(LongFormSegmentsTest, ALastPartThatCannotBeTranscribedIsReportedAndTheTypedSegmentsStay) {
    makeState();
    defaults->setValue(SettingsKeys::aiProcessingEnabled, false);
    commitAnswers = {QStringLiteral("First part."), std::nullopt};
    uploadStatus = 500;
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    talk({speaking(6000ms)});
    release();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));

    EXPECT_EQ(keys.pasted, QStringList{"First part."});
    EXPECT_TRUE(keys.selectedBackward.isEmpty());
    ASSERT_TRUE(state->errorMessage().has_value());
    EXPECT_TRUE(state->errorMessage()->startsWith(QStringLiteral("Transcription failed: ")))
        << state->errorMessage()->toStdString();
    EXPECT_EQ(state->lastTranscription(), QStringLiteral("First part."));
    EXPECT_EQ(historyTexts(), QStringList{"First part. => First part."});
}

TEST_F(LongFormSegmentsTest, AReleaseDuringACommitWaitsForItAndACancelDuringOneTypesNothing) {
    makeState();
    commitDelay = 1500ms;
    commitAnswers = {QStringLiteral("Segment one."), QStringLiteral("and the end")};
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    talk({speaking(5500ms)}); // the first commit is under way
    EXPECT_TRUE(keys.pasted.isEmpty());
    release();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
    EXPECT_EQ(keys.pasted.mid(0, 2), (QStringList{"Segment one.", " and the end"}));
    EXPECT_EQ(commits(), 2);

    // A cancel while a commit waits for its transcript: nothing is typed, everything ends.
    keys.pasted.clear();
    commitAnswers = {QStringLiteral("never typed")};
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    talk({speaking(5500ms)});
    press(HotkeyAction::cancel);
    talk({silence(3000ms)});
    EXPECT_TRUE(settledIdle());
    EXPECT_TRUE(keys.pasted.isEmpty());
    // The segment file cut for the cancelled commit is gone too.
    EXPECT_EQ(QDir(m_dir.filePath(QStringLiteral("run/quorvel"))).entryList(QDir::Files), QStringList());
    EXPECT_EQ(historyTexts().size(), 3);
}

// A shortcut's key typed while Alt is held as push-to-talk arrives as a cancel and that
// shortcut's press together: the hold ends, commit under way included, and the shortcut starts.
TEST_F(LongFormSegmentsTest, AShortcutPressedWithTheCancelOfAHoldStartsAfterIt) {
    makeState();
    commitDelay = 1500ms;
    commitAnswers = {QStringLiteral("never typed")};
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    talk({speaking(5500ms)}); // the first commit is under way
    ASSERT_TRUE(state->pttLongFormActive());
    press(HotkeyAction::cancel);
    press(HotkeyAction::commandMode);
    ASSERT_TRUE(driveUntil([this] { return isRecording() && !state->pttLongFormActive(); }, 5s));
    EXPECT_TRUE(keys.pasted.isEmpty());
    press(HotkeyAction::cancel);
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
}

TEST_F(LongFormSegmentsTest, PrivacyModeTypesTheSegmentsButStoresNothing) {
    makeState();
    defaults->setValue(SettingsKeys::privacyModeEnabled, true);
    commitAnswers = {QStringLiteral("Private words."), QStringLiteral("More.")};
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    talk({speaking(6000ms)});
    release();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
    EXPECT_EQ(keys.pasted, (QStringList{"Private words.", " More.", "Private words. More.."}));
    EXPECT_EQ(historyTexts(), QStringList());
}
