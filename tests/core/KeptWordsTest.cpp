// A piece of a hands-free session or a long hold whose paste reaches no window (a drag held past
// its wait): the notice sends the user to Paste Last Transcript, which must then type exactly the
// words kept, and the session's clean-up must still leave every word once.

#include "core/LongDictationFixture.h"

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

enum class Paste { never, duringTheSession, afterTheStop };

struct KeptCase {
    const char* name;
    bool handsFree = false;
    bool cleanup = true;
    Paste paste = Paste::never;
    /// The field's text at the end, and the last transcript then.
    QString field;
    QString last;
};

void PrintTo(const KeptCase& c, std::ostream* out) {
    *out << c.name;
}

class KeptWordsTest : public LongDictationFixture, public ::testing::WithParamInterface<KeptCase> {
public:
    void SetUp() override {
        LongDictationFixture::SetUp();
        // The field: what lands replaces its selection, made backwards from the caret.
        keys.onSelectBackward = [this](int characters) {
            m_selected = std::min<qsizetype>(m_field.size(), m_selected + characters);
            selection.text = m_field.right(m_selected);
        };
        keys.onPaste = [this](const QString& text) {
            m_field.chop(m_selected);
            m_selected = 0;
            m_field += text;
            selection.text.reset();
        };
        keys.onCollapse = [this] { m_selected = 0; };
    }

    /// Speech that ends one piece: a pause in a session, a segment's interval in a hold.
    void speakOnePiece() {
        if (GetParam().handsFree)
            talk({speaking(1000ms), silence(2500ms)});
        else
            talk({speaking(5000ms)});
    }

    QString m_field;
    qsizetype m_selected = 0;
};

} // namespace

TEST_P(KeptWordsTest, PasteLastTranscriptTypesTheKeptWordsAndEveryWordStandsOnce) {
    const KeptCase& c = GetParam();
    makeState();
    defaults->setValue(SettingsKeys::aiProcessingEnabled, c.cleanup);
    commitAnswers = {QStringLiteral("hello there"), QStringLiteral("and more"), QStringLiteral("the rest")};
    const HotkeyAction action = c.handsFree ? HotkeyAction::handsFree : HotkeyAction::pushToTalk;
    press(action);
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    if (!c.handsFree)
        talk({speaking(300ms)});
    speakOnePiece();
    ASSERT_TRUE(driveUntil([this] { return m_field == QStringLiteral("hello there"); }, 5s))
        << m_field.toStdString();

    // The second piece's paste is refused, as with a drag the user keeps under way.
    keys.refuseNextPaste = KeySynthesizer::Result::blocked;
    speakOnePiece();
    ASSERT_TRUE(driveUntil([this] { return state->errorMessage().has_value(); }, 5s));
    EXPECT_EQ(state->lastTranscription(), QStringLiteral("and more"));
    if (c.paste == Paste::duringTheSession) {
        state->pasteLastTranscript();
        ASSERT_TRUE(driveUntil([this] { return m_field.endsWith(QStringLiteral(" and more")); }, 5s))
            << m_field.toStdString();
    }

    talk({speaking(1000ms)});
    if (c.handsFree)
        press(action);
    else
        release(action);
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));
    if (c.paste == Paste::afterTheStop) {
        state->pasteLastTranscript();
        (void)driveUntil([this, &c] { return m_field == c.field; }, 5s);
        letTheLastPasteEnd();
    }

    EXPECT_EQ(m_field, c.field);
    EXPECT_EQ(state->lastTranscription(), c.last);
}

const QString cleaned = QStringLiteral("Hello there and more the rest.");
const QString inOrder = QStringLiteral("hello there and more the rest");

const KeptCase keptCases[] = {
    // The cleaned text puts the kept words in with the rest.
    {.name = "HoldCleanedWithoutThePaste", .field = cleaned, .last = cleaned},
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
     .last = QStringLiteral("and more")},
    {.name = "SessionCleanedWithoutThePaste", .handsFree = true, .field = cleaned, .last = cleaned},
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
     .last = QStringLiteral("and more")},
};

INSTANTIATE_TEST_SUITE_P(Pieces, KeptWordsTest, ::testing::ValuesIn(keptCases),
                         [](const auto& info) { return std::string(info.param.name); });
