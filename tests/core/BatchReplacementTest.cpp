// The batch clean-up at the end of a long hold replacing the typed pieces in a text field while the
// user goes on typing and clicking: the real controller, text inserter and selected-text reader
// over a field that keeps its text, caret and selection as an application would.

#include "core/LongDictationFixture.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

/// When the user types or clicks, relative to the clean-up.
enum class When { never, beforeTheSelection, duringTheSelection, afterTheReplacement };

struct ReplacementCase {
    const char* name;
    When when = When::never;
    /// What the user types then; empty: a click.
    QString input;
    /// The hold of the user's input cannot be taken.
    bool holdFails = false;
    /// A key is still down for the first tries of the hold.
    int keyDownHolds = 0;
    /// When the hold runs out by itself: before the selection keys, as they end, or as the paste
    /// of the cleaned text starts (reading the clipboard can take seconds).
    enum class RunsOut { never, beforeTheSelectionKeys, afterTheSelectionKeys, beforeThePaste };
    RunsOut holdRunsOut = RunsOut::never;
    /// The field's paragraph runs right to left: Shift+Left at its end selects nothing.
    bool rightToLeft = false;
    /// The field takes seconds over the selection keys, its selection growing meanwhile.
    bool slowSelection = false;
    /// The field takes seconds over the selection keys, answering no read meanwhile.
    bool busySelection = false;
    /// Another program copies as the selection keys end, after the clipboard was read.
    bool copiedMeanwhile = false;
    /// What the application's PRIMARY selection holds from before the selection keys.
    std::optional<QString> olderSelection;
    /// The last part as the service answers it.
    QString lastPart = QStringLiteral("and the rest");
    /// The field's text at the end.
    QString field;
    /// Selection keys sent (characters), and whether the selection was collapsed.
    QList<int> selected;
    bool collapsed = false;
    /// Why the pieces stay as typed, as the clean-up says it; nothing when they are replaced.
    const char* keptBecause = nullptr;
};

void PrintTo(const ReplacementCase& c, std::ostream* out) {
    *out << c.name;
}

const QString copied = QStringLiteral("copied meanwhile");

class BatchReplacementTest : public LongDictationFixture,
                             public ::testing::WithParamInterface<ReplacementCase> {
public:
    void SetUp() override {
        LongDictationFixture::SetUp();
        // The field: text ending at the caret, and a selection of its last characters.
        keys.onSelectBackward = [this](int characters) {
            if (GetParam().rightToLeft)
                return;
            const qsizetype target = std::min<qsizetype>(m_field.size(), m_selected + characters);
            if (GetParam().busySelection && characters > 1) {
                // The application answers no read until it has handled the keys, 2.5 s on.
                selection.answers = false;
                clock.callAfter(2500ms, [this] { selection.answers = true; });
            }
            if (GetParam().slowSelection && characters > 1) {
                // The application shows five more characters selected every half second.
                for (qsizetype shownCount = m_selected + 5, step = 1;; shownCount += 5, ++step) {
                    const qsizetype n = std::min(shownCount, target);
                    clock.callAfter(step * 500ms, [this, n] {
                        m_selected = n;
                        selection.text = m_field.right(n);
                    });
                    if (n == target)
                        break;
                }
            } else {
                m_selected = target;
                selection.text = m_field.right(m_selected);
            }
            if (GetParam().when == When::duringTheSelection && keys.selectedBackward.size() == 1)
                userInput.type(GetParam().input);
            if (GetParam().holdRunsOut == ReplacementCase::RunsOut::afterTheSelectionKeys &&
                keys.selectedBackward.size() == 2)
                userInput.runsOut = true;
            if (GetParam().copiedMeanwhile && keys.selectedBackward.size() == 2)
                QGuiApplication::clipboard()->setText(copied);
        };
        // The insertion of the cleaned text starts: the clipboard is read next.
        keys.onPasteSource = [this] {
            if (GetParam().holdRunsOut == ReplacementCase::RunsOut::beforeThePaste &&
                keys.selectedBackward.size() == 2)
                userInput.runsOut = true;
        };
        keys.onPaste = [this](const QString& text) { land(text); };
        keys.onCollapse = [this] { m_selected = 0; };
        userInput.onLanded = [this](const QString& text) { land(text); };
        userInput.holdFails = GetParam().holdFails;
        userInput.keyDownHolds = GetParam().keyDownHolds;
        userInput.runsOut = GetParam().holdRunsOut == ReplacementCase::RunsOut::beforeTheSelectionKeys;
    }

    // What reaches the field replaces its selection, as typing and pasting do.
    void land(const QString& text) {
        m_field.chop(m_selected);
        m_selected = 0;
        m_field += text;
        selection.text.reset();
    }

    QString m_field;
    qsizetype m_selected = 0;
};

} // namespace

TEST_P(BatchReplacementTest, TheUsersInputStandsOnceAndOnlyTheTypedPiecesAreReplaced) {
    const ReplacementCase& c = GetParam();
    makeState();
    commitAnswers = {QStringLiteral("hello there"), c.lastPart};
    chatDelay = 2s;
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    talk({speaking(5300ms)});
    ASSERT_TRUE(driveUntil([this] { return commits() >= 1; }));
    release();
    ASSERT_TRUE(driveUntil([this] { return chatRequests() >= 1; }));
    if (c.olderSelection)
        selection.text = *c.olderSelection;
    if (c.when == When::beforeTheSelection)
        userInput.type(c.input);
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
    if (c.when == When::afterTheReplacement)
        userInput.type(c.input);

    EXPECT_EQ(m_field, c.field);
    EXPECT_EQ(keys.selectedBackward, c.selected);
    EXPECT_EQ(keys.collapses, c.collapsed ? 1 : 0);
    EXPECT_FALSE(userInput.held);
    if (c.copiedMeanwhile)
        EXPECT_EQ(QGuiApplication::clipboard()->text(), copied);
    // What stands in the field is what history and "Paste Last Transcript" give.
    EXPECT_TRUE(m_field.startsWith(state->lastTranscription())) << state->lastTranscription().toStdString();
    if (c.keptBecause) {
        EXPECT_EQ(lines.filter(QStringLiteral("Batch clean-up kept the typed text")),
                  QStringList{QStringLiteral("[AppState] Batch clean-up kept the typed text: ") +
                              QString::fromUtf8(c.keptBecause)});
    }
}

const QString pieces = QStringLiteral("hello there and the rest");
const QString cleaned = QStringLiteral("Hello there and the rest.");
const QString x = QStringLiteral("x");

const ReplacementCase replacementCases[] = {
    {.name = "NobodyTypes", .field = cleaned, .selected = {1, 23}},
    {.name = "TypingBeforeTheSelectionKeepsThePieces",
     .when = When::beforeTheSelection,
     .input = x,
     .field = pieces + x},
    {.name = "AClickBeforeTheSelectionKeepsThePieces", .when = When::beforeTheSelection, .field = pieces},
    {.name = "TypingDuringTheSelectionWaitsForThePaste",
     .when = When::duringTheSelection,
     .input = x,
     .field = cleaned + x,
     .selected = {1, 23}},
    {.name = "TypingAfterTheReplacement",
     .when = When::afterTheReplacement,
     .input = x,
     .field = cleaned + x,
     .selected = {1, 23}},
    {.name = "InputThatCannotBeHeldKeepsThePieces", .holdFails = true, .field = pieces},
    // The chord that stopped the dictation held a little long: its keys come up, then the hold.
    {.name = "AKeyStillDownIsWaitedFor", .keyDownHolds = 10, .field = cleaned, .selected = {1, 23}},
    // A key resting down past that wait: the pieces stay, and the clean-up says why.
    {.name = "AKeyDownPastTheWaitKeepsThePiecesAndSaysSo",
     .keyDownHolds = 1000,
     .field = pieces,
     .keptBecause = "a key or button stayed down, or another program held the input"},
    // A hold that has run out hands the user's keys on at once: no selection of ours may stand
    // then, and none is made.
    {.name = "AHoldThatRunsOutBeforeTheSelectionKeysSelectsNothing",
     .holdRunsOut = ReplacementCase::RunsOut::beforeTheSelectionKeys,
     .field = pieces},
    {.name = "AHoldThatRunsOutAsTheSelectionIsMadeCollapsesIt",
     .holdRunsOut = ReplacementCase::RunsOut::afterTheSelectionKeys,
     .field = pieces,
     .selected = {1, 23},
     .collapsed = true},
    {.name = "AHoldThatRunsOutBeforeThePasteCollapsesTheSelection",
     .holdRunsOut = ReplacementCase::RunsOut::beforeThePaste,
     .field = pieces,
     .selected = {1, 23},
     .collapsed = true},
    // The clipboard read before the selection is no longer what it holds: pasting would end by
    // putting back older contents over the newer copy.
    {.name = "ACopyAfterTheClipboardWasReadKeepsThePiecesAndTheCopy",
     .copiedMeanwhile = true,
     .field = pieces,
     .selected = {1, 23},
     .collapsed = true},
    // Nothing selected, so nothing to collapse: the caret stays at the end of the words.
    {.name = "RightToLeftTextIsLeftAsTyped", .rightToLeft = true, .field = pieces, .selected = {1}},
    // Long pieces take the application longer to select than a short wait for the selection.
    {.name = "ASelectionThatGrowsForSecondsIsWaitedFor",
     .slowSelection = true,
     .field = cleaned,
     .selected = {1, 23}},
    {.name = "AFieldBusyForSecondsWithTheKeysIsWaitedFor",
     .busySelection = true,
     .field = cleaned,
     .selected = {1, 23}},
    // The application published that selection before it handled our keys: it shows nothing of
    // what they selected.
    {.name = "ASelectionFromBeforeTheKeysIsNoneOfTheirs",
     .rightToLeft = true,
     .olderSelection = QStringLiteral("t"),
     .field = pieces,
     .selected = {1}},
    // The last part keeps its line break when typed; the selection covers it.
    {.name = "ATrailingLineBreakIsSelectedToo",
     .lastPart = QStringLiteral("and the rest\n…"),
     .field = cleaned,
     .selected = {1, 24}},
};

INSTANTIATE_TEST_SUITE_P(LongHold, BatchReplacementTest, ::testing::ValuesIn(replacementCases),
                         [](const auto& info) { return std::string(info.param.name); });
