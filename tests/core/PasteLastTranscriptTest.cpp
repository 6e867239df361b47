// Paste Last Transcript while a long hold or a hands-free session finishes: its clean-up selects
// the typed pieces backwards from the caret and pastes the cleaned text over them, so a paste
// landing meanwhile would cost the replacement or be pasted over. The request waits for the
// clean-up and then types the last transcript of that moment; and it takes its place among the
// words of earlier dictations still on their way. A clean-up whose own paste no window takes
// leaves the pieces, without sending the user to Paste Last Transcript for words that stand.

#include "core/LongDictationFixture.h"
#include "core/TextDelivery.h"

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

enum class Paste { never, beforeTheCleanUp, duringTheCleanUp, atTheSelection };

struct FinishCase {
    const char* name;
    bool handsFree = false;
    Paste paste = Paste::never;
    /// The clean-up answers this late (past its 8 s it gives up, and the typed pieces stay).
    std::chrono::milliseconds cleanupDelay{0};
    /// The paste of the cleaned text over the selected pieces reaches no window.
    bool replacementRefused = false;
    /// The field's text after the earlier dictation's words, and the last transcript at the end.
    QString field;
    QString last;
};

void PrintTo(const FinishCase& c, std::ostream* out) {
    *out << c.name;
}

const QString earlier = QStringLiteral("earlier words");

class PasteLastTranscriptFixture : public LongDictationFixture {
public:
    void SetUp() override {
        LongDictationFixture::SetUp();
        useTextField();
    }

    /// A short dictation typed whole, without clean-up: the last transcript before the next.
    void dictate(const QString& words, std::chrono::milliseconds answerDelay = 0ms) {
        commitAnswers.push_back(words);
        commitDelay = answerDelay;
        press();
        ASSERT_TRUE(driveUntil([this] { return isRecording() && recorder->isRecording(); }, 5s));
        talk({speaking(1000ms)});
        release();
    }
};

class PasteLastTranscriptTest : public PasteLastTranscriptFixture,
                                public ::testing::WithParamInterface<FinishCase> {};

} // namespace

TEST_P(PasteLastTranscriptTest, APasteDuringTheFinishWaitsForItsCleanUp) {
    const FinishCase& c = GetParam();
    makeState();
    defaults->setValue(SettingsKeys::aiProcessingEnabled, false);
    dictate(earlier);
    ASSERT_TRUE(driveUntil([this] { return settledIdle() && field == earlier; }, 5s)) << field.toStdString();
    defaults->setValue(SettingsKeys::aiProcessingEnabled, true);

    commitAnswers = {QStringLiteral("hello there"), QStringLiteral("and more")};
    const HotkeyAction action = c.handsFree ? HotkeyAction::handsFree : HotkeyAction::pushToTalk;
    press(action);
    ASSERT_TRUE(driveUntil([this] { return isRecording() && recorder->isRecording(); }, 5s));
    if (c.handsFree)
        talk({speaking(1000ms), silence(2500ms)});
    else
        talk({speaking(5300ms)});
    ASSERT_TRUE(driveUntil([this] { return field == earlier + QStringLiteral("hello there"); }, 5s))
        << field.toStdString();

    talk({speaking(1000ms)});
    chatDelay = c.cleanupDelay;
    // The last part's words come 2 s after the stop.
    commitDelay = 2s;
    if (c.paste == Paste::atTheSelection)
        onSelection = [this] { state->pasteLastTranscript(); };
    if (c.replacementRefused)
        onSelection = [this] { keys.refuseNextPaste = KeySynthesizer::Result::blocked; };
    const qsizetype committed = commits();
    if (c.handsFree)
        press(action);
    else
        release(action);
    if (c.paste == Paste::beforeTheCleanUp) {
        ASSERT_TRUE(driveUntil([&] { return commits() == committed + 1; }, 2s));
        talk({silence(200ms)});
        state->pasteLastTranscript();
    }
    if (c.paste == Paste::duringTheCleanUp) {
        ASSERT_TRUE(driveUntil([this] { return chatRequests() == 1; }, 10s));
        state->pasteLastTranscript();
    }
    ASSERT_TRUE(driveUntil([this] {
        return settledIdle() && linesStartingWith(QStringLiteral("[PERF] Batch AI cleanup")) > 0;
    }));
    (void)driveUntil([this, &c] { return field == earlier + c.field; }, 5s);
    letTheLastPasteEnd();

    EXPECT_EQ(field, earlier + c.field);
    EXPECT_EQ(state->lastTranscription(), c.last);
    EXPECT_EQ(state->errorMessage(), std::nullopt);
}

const QString cleaned = QStringLiteral("Hello there and more.");
const QString typed = QStringLiteral("hello there and more");

const FinishCase finishCases[] = {
    {.name = "HoldPastedBeforeTheCleanUp",
     .paste = Paste::beforeTheCleanUp,
     .field = cleaned + cleaned,
     .last = cleaned},
    {.name = "HoldPastedDuringTheCleanUp",
     .paste = Paste::duringTheCleanUp,
     .cleanupDelay = 3s,
     .field = cleaned + cleaned,
     .last = cleaned},
    {.name = "HoldPastedAtTheSelection",
     .paste = Paste::atTheSelection,
     .field = cleaned + cleaned,
     .last = cleaned},
    {.name = "SessionPastedBeforeTheCleanUp",
     .handsFree = true,
     .paste = Paste::beforeTheCleanUp,
     .field = cleaned + cleaned,
     .last = cleaned},
    {.name = "SessionPastedDuringTheCleanUp",
     .handsFree = true,
     .paste = Paste::duringTheCleanUp,
     .cleanupDelay = 3s,
     .field = cleaned + cleaned,
     .last = cleaned},
    {.name = "SessionPastedAtTheSelection",
     .handsFree = true,
     .paste = Paste::atTheSelection,
     .field = cleaned + cleaned,
     .last = cleaned},
    // A clean-up that gives up leaves the pieces: the paste types them again after them.
    {.name = "SessionPastedDuringACleanUpThatGivesUp",
     .handsFree = true,
     .paste = Paste::duringTheCleanUp,
     .cleanupDelay = 10s,
     .field = typed + typed,
     .last = typed},
    // The cleaned text's paste reaches no window: the pieces stand, every word of them.
    {.name = "HoldReplacementRefused", .replacementRefused = true, .field = typed, .last = typed},
    {.name = "SessionReplacementRefused",
     .handsFree = true,
     .replacementRefused = true,
     .field = typed,
     .last = typed},
};

INSTANTIATE_TEST_SUITE_P(Finishes, PasteLastTranscriptTest, ::testing::ValuesIn(finishCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Pressed while an earlier dictation's words are still on their way: the paste lands after them,
// and types the last transcript as it is then.
TEST_F(PasteLastTranscriptFixture, APasteWaitsForTheWordsOfAnEarlierDictation) {
    makeState();
    defaults->setValue(SettingsKeys::aiProcessingEnabled, false);
    dictate(earlier);
    ASSERT_TRUE(driveUntil([this] { return settledIdle() && field == earlier; }, 5s));
    dictate(QStringLiteral("late words"), 3s);
    ASSERT_TRUE(driveUntil([this] { return commits() == 2; }, 2s));
    talk({silence(200ms)});
    state->pasteLastTranscript();
    ASSERT_TRUE(driveUntil([this] { return keys.pasted.size() == 3; }, 10s));
    letTheLastPasteEnd();
    EXPECT_EQ(keys.pasted,
              (QStringList{earlier, QStringLiteral("late words"), QStringLiteral("late words")}));
}
