// A piece of a hands-free session or a long hold whose paste reaches no window (a drag held past
// its wait): the notice sends the user to Paste Last Transcript, which must then type exactly the
// words kept, at any moment (during the session, while the clean-up is awaited, as it selects the
// typed pieces, after the stop), and the session's clean-up must still leave every word once. Once
// the cleaned text has put the kept words in, the advice is taken back and the user told so.

#include "core/LongDictationFixture.h"
#include "core/TextDelivery.h"

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

enum class Paste { never, duringTheSession, duringTheCleanUp, atTheSelection, afterTheStop };

struct KeptCase {
    const char* name;
    bool handsFree = false;
    bool cleanup = true;
    /// The clean-up answers this late (past its 8 s it gives up, and the typed pieces stay).
    std::chrono::milliseconds cleanupDelay{0};
    Paste paste = Paste::never;
    /// Escape is pressed first, which lets the stop under way go on.
    bool escapeFirst = false;
    /// The hands-free shortcut is pressed first: the next session waits for the stop.
    bool nextSessionFirst = false;
    /// The field's text at the end, and the last transcript then.
    QString field;
    QString last;
    /// Once the session is over, the advice still stands: the kept words are not in the field.
    bool adviceStands = false;
    /// The user is told that the cleaned text put the kept words in.
    bool placed = false;
};

void PrintTo(const KeptCase& c, std::ostream* out) {
    *out << c.name;
}

class KeptWordsTest : public LongDictationFixture, public ::testing::WithParamInterface<KeptCase> {
public:
    void SetUp() override {
        LongDictationFixture::SetUp();
        useTextField();
        if (GetParam().paste == Paste::atTheSelection)
            onSelection = [this] { state->pasteLastTranscript(); };
    }

    /// Speech that ends one piece: a pause in a session, a segment's interval in a hold.
    void speakOnePiece() {
        if (GetParam().handsFree)
            talk({speaking(1000ms), silence(2500ms)});
        else
            talk({speaking(5000ms)});
    }
};

} // namespace

TEST_P(KeptWordsTest, PasteLastTranscriptTypesTheKeptWordsAndEveryWordStandsOnce) {
    const KeptCase& c = GetParam();
    makeState();
    QStringList notices;
    QObject::connect(state.get(), &AppState::noticeSaid,
                     [&notices](const QString& notice) { notices << notice; });
    defaults->setValue(SettingsKeys::aiProcessingEnabled, c.cleanup);
    commitAnswers = {QStringLiteral("hello there"), QStringLiteral("and more"), QStringLiteral("the rest")};
    const HotkeyAction action = c.handsFree ? HotkeyAction::handsFree : HotkeyAction::pushToTalk;
    press(action);
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    if (!c.handsFree)
        talk({speaking(300ms)});
    speakOnePiece();
    ASSERT_TRUE(driveUntil([this] { return field == QStringLiteral("hello there"); }, 5s))
        << field.toStdString();

    // The second piece's paste is refused, as with a drag the user keeps under way.
    keys.refuseNextPaste = KeySynthesizer::Result::blocked;
    speakOnePiece();
    ASSERT_TRUE(driveUntil([this] { return state->errorMessage().has_value(); }, 5s));
    EXPECT_EQ(state->lastTranscription(), QStringLiteral("and more"));
    if (c.paste == Paste::duringTheSession) {
        state->pasteLastTranscript();
        ASSERT_TRUE(driveUntil([this] { return field.endsWith(QStringLiteral(" and more")); }, 5s))
            << field.toStdString();
    }

    talk({speaking(1000ms)});
    chatDelay = c.cleanupDelay;
    if (c.handsFree)
        press(action);
    else
        release(action);
    if (c.paste == Paste::duringTheCleanUp) {
        ASSERT_TRUE(driveUntil([this] { return chatRequests() == 1; }, 10s));
        if (c.escapeFirst) {
            press(HotkeyAction::cancel);
            ASSERT_TRUE(driveUntil([this] { return isIdle(); }, 1s));
        }
        if (c.nextSessionFirst) {
            press(HotkeyAction::handsFree);
            talk({silence(100ms)});
        }
        state->pasteLastTranscript();
        if (c.nextSessionFirst) {
            // The next session listens once the stop is done; it is stopped before a word.
            ASSERT_TRUE(driveUntil([this] { return isRecording() && recorder->isRecording(); }, 10s));
            press(HotkeyAction::handsFree);
        }
    }
    // After Escape the controller is idle at once, while the stop goes on to its clean-up.
    ASSERT_TRUE(driveUntil([this, &c] {
        return settledIdle() &&
               (!c.cleanup || linesStartingWith(QStringLiteral("[PERF] Batch AI cleanup")) > 0);
    }));
    letTheLastPasteEnd();
    EXPECT_EQ(state->errorMessage() == TextDelivery::keptWordsAdvice, c.adviceStands)
        << state->errorMessage().value_or(QString()).toStdString();
    notices.removeAll(state->handsFreeWaitingMessage());
    EXPECT_EQ(notices, c.placed ? QStringList{TextDelivery::keptWordsPlacedNotice} : QStringList());
    if (c.paste == Paste::afterTheStop) {
        state->pasteLastTranscript();
        (void)driveUntil([this, &c] { return field == c.field; }, 5s);
        letTheLastPasteEnd();
    }

    EXPECT_EQ(field, c.field);
    EXPECT_EQ(state->lastTranscription(), c.last);
    EXPECT_EQ(state->errorMessage(), std::nullopt);
}

const QString cleaned = QStringLiteral("Hello there and more the rest.");
const QString inOrder = QStringLiteral("hello there and more the rest");

const KeptCase keptCases[] = {
    // The cleaned text puts the kept words in with the rest, and says so.
    {.name = "HoldCleanedWithoutThePaste", .field = cleaned, .last = cleaned, .placed = true},
    {.name = "HoldPastedDuringItThenCleaned",
     .paste = Paste::duringTheSession,
     .field = cleaned,
     .last = cleaned},
    {.name = "HoldWithoutCleanUpPastedDuringIt",
     .cleanup = false,
     .paste = Paste::duringTheSession,
     .field = inOrder,
     .last = inOrder},
    // Without a clean-up the kept words stay the last transcript after the stop.
    {.name = "HoldWithoutCleanUpPastedAfterTheStop",
     .cleanup = false,
     .paste = Paste::afterTheStop,
     .field = QStringLiteral("hello there the restand more"),
     .last = QStringLiteral("and more"),
     .adviceStands = true},
    // Asked for while the clean-up is awaited, or as it selects the typed pieces: the cleaned text
    // puts them in, once, in their place.
    {.name = "HoldPastedDuringTheCleanUp",
     .cleanupDelay = 3s,
     .paste = Paste::duringTheCleanUp,
     .field = cleaned,
     .last = cleaned,
     .placed = true},
    {.name = "HoldPastedAfterEscapeDuringTheCleanUp",
     .cleanupDelay = 3s,
     .paste = Paste::duringTheCleanUp,
     .escapeFirst = true,
     .field = cleaned,
     .last = cleaned,
     .placed = true},
    {.name = "HoldPastedAtTheSelection",
     .paste = Paste::atTheSelection,
     .field = cleaned,
     .last = cleaned,
     .placed = true},
    {.name = "SessionCleanedWithoutThePaste",
     .handsFree = true,
     .field = cleaned,
     .last = cleaned,
     .placed = true},
    {.name = "SessionPastedDuringItThenCleaned",
     .handsFree = true,
     .paste = Paste::duringTheSession,
     .field = cleaned,
     .last = cleaned},
    {.name = "SessionWithoutCleanUpPastedAfterTheStop",
     .handsFree = true,
     .cleanup = false,
     .paste = Paste::afterTheStop,
     .field = QStringLiteral("hello there the restand more"),
     .last = QStringLiteral("and more"),
     .adviceStands = true},
    {.name = "SessionPastedDuringTheCleanUp",
     .handsFree = true,
     .cleanupDelay = 3s,
     .paste = Paste::duringTheCleanUp,
     .field = cleaned,
     .last = cleaned,
     .placed = true},
    {.name = "SessionPastedDuringTheCleanUpWithTheNextSessionWaiting",
     .handsFree = true,
     .cleanupDelay = 3s,
     .paste = Paste::duringTheCleanUp,
     .nextSessionFirst = true,
     .field = cleaned,
     .last = cleaned,
     .placed = true},
    {.name = "SessionPastedAtTheSelection",
     .handsFree = true,
     .paste = Paste::atTheSelection,
     .field = cleaned,
     .last = cleaned,
     .placed = true},
    // A clean-up that gives up leaves the pieces as typed: the words asked for meanwhile follow
    // them.
    {.name = "SessionPastedDuringACleanUpThatGivesUp",
     .handsFree = true,
     .cleanupDelay = 10s,
     .paste = Paste::duringTheCleanUp,
     .field = QStringLiteral("hello there the rest and more"),
     .last = inOrder},
};

INSTANTIATE_TEST_SUITE_P(Pieces, KeptWordsTest, ::testing::ValuesIn(keptCases),
                         [](const auto& info) { return std::string(info.param.name); });
