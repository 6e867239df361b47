// Each dictation's words land in the order they were spoken, also when the service answers an
// older dictation late. The user stops a dictation, nothing appears for a while, so they press
// Escape (the stop goes on) and at once dictate again, long enough for the new words to be typed
// in parts: the old words, whenever they come, land whole before the first of the new ones. When
// they never come, the new words wait no longer than the old dictation's own waits.

#include "core/DictationMode.h"
#include "core/LongDictationFixture.h"

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

using Pref = TranscriptionEnginePreference;

/// What becomes of the first dictation's last words.
enum class Fate {
    answeredLate, // the commit's transcript comes 7 s late
    uploadedLate, // the commit is refused, and the recording's upload answers late
    lost,         // the commit is refused, and the upload fails
};

struct Row {
    Mode first;
    Mode next; // typed in parts: a long hold or a session
    Fate fate;
    bool escape = true; // false: the next dictation starts once the first's words have landed
};

const char* fateName(Fate fate) {
    switch (fate) {
    case Fate::answeredLate:
        return "AnsweredLate";
    case Fate::uploadedLate:
        return "UploadedLate";
    case Fate::lost:
        return "Lost";
    }
    return "";
}

std::string rowName(const Row& r) {
    return std::string(modeName(r.first)) + fateName(r.fate) + (r.escape ? "ThenEscapeThen" : "ThenLater") +
           modeName(r.next);
}

void PrintTo(const Row& r, std::ostream* out) {
    *out << rowName(r);
}

QList<Row> rows() {
    QList<Row> all;
    for (const Mode first : {Mode::pushToTalk, Mode::longHold, Mode::handsFree})
        for (const Mode next : {Mode::longHold, Mode::handsFree})
            all << Row{first, next, Fate::answeredLate};
    for (const Mode first : {Mode::pushToTalk, Mode::longHold, Mode::handsFree})
        for (const Fate fate : {Fate::uploadedLate, Fate::lost})
            all << Row{first, Mode::longHold, fate};
    // Controls: no Escape, the next dictation once the first's words have landed.
    for (const Mode first : {Mode::pushToTalk, Mode::longHold, Mode::handsFree})
        for (const Mode next : {Mode::longHold, Mode::handsFree})
            all << Row{first, next, Fate::answeredLate, false};
    return all;
}

class DictationOrderFixture : public LongDictationFixture {
public:
    void SetUp() override {
        LongDictationFixture::SetUp();
        defaults->setValue(SettingsKeys::aiProcessingEnabled, false);
    }

    void start(Mode mode) {
        press(mode == Mode::handsFree ? HotkeyAction::handsFree : HotkeyAction::pushToTalk);
    }
    void stop(Mode mode) {
        if (mode == Mode::handsFree)
            press(HotkeyAction::handsFree);
        else
            release();
    }

    /// A push-to-talk dictation whose words come `answerDelay` after the release, and Escape
    /// once its words are sent: the stop goes on.
    void dictateThenEscape(std::chrono::milliseconds answerDelay) {
        start(Mode::pushToTalk);
        ASSERT_TRUE(driveUntil([this] { return isRecording() && recorder->isRecording(); }, 5s));
        talk({speaking(1000ms)});
        commitDelay = answerDelay;
        stop(Mode::pushToTalk);
        ASSERT_TRUE(driveUntil([&] { return commits() == 1; }, 2s));
        talk({silence(200ms)});
        commitDelay = 0ms;
        press(HotkeyAction::cancel);
        talk({silence(100ms)});
    }

    QStringList leftoverFiles() const {
        return QDir(m_dir.filePath(QStringLiteral("run/quorvel"))).entryList(QDir::Files);
    }
};

class DictationOrderTest : public DictationOrderFixture, public ::testing::WithParamInterface<Row> {};

} // namespace

TEST_P(DictationOrderTest, TheOlderDictationsWordsLandWholeBeforeTheNewOnes) {
    const Row row = GetParam();
    // The service names the item of each commit, so a late answer reaches its own commit.
    namesItems = true;
    // Streaming alone has no on-device recognition to fall back on once the upload fails.
    makeState(row.fate == Fate::lost ? Pref::streaming : Pref::hybrid);
    const bool firstIsLong = row.first == Mode::longHold;
    // The first's words: a long hold types its first part while held.
    QStringList firstWords;
    if (firstIsLong)
        firstWords << QStringLiteral("first words") << QStringLiteral(" last words");
    else
        firstWords << QStringLiteral("first words");
    const QString late = firstIsLong ? QStringLiteral("last words") : QStringLiteral("first words");
    if (firstIsLong)
        commitAnswers.push_back(QStringLiteral("first words"));
    if (row.fate == Fate::answeredLate)
        commitAnswers.push_back(late);
    else
        commitAnswers.push_back(std::nullopt); // refused
    // The next dictation's parts, answered at once.
    commitAnswers.push_back(QStringLiteral("second words"));
    commitAnswers.push_back(QStringLiteral("tail words"));
    uploadAnswers = {late};
    if (row.fate == Fate::lost)
        uploadStatus = 500;

    start(row.first);
    ASSERT_TRUE(driveUntil([this] { return isRecording() && recorder->isRecording(); }, 5s));
    talk({speaking(firstIsLong ? 5500ms : 1000ms)});
    ASSERT_EQ(keys.pasted, firstWords.mid(0, firstIsLong ? 1 : 0));
    const QStringList typedBefore = keys.pasted;
    // The last commit: answered late, or refused soon and then uploaded late.
    commitDelay = row.fate == Fate::answeredLate ? 7s : 2s;
    uploadDelay = 5s;
    stop(row.first);
    ASSERT_TRUE(driveUntil([&] { return commits() == (firstIsLong ? 2 : 1); }, 2s));
    talk({silence(200ms)});
    commitDelay = 0ms;
    if (row.escape) {
        press(HotkeyAction::cancel);
        talk({silence(100ms)});
        ASSERT_TRUE(isIdle());
    } else {
        ASSERT_TRUE(driveUntil([&] { return settledIdle() && keys.pasted == firstWords; }, 30s))
            << keys.pasted.join(u'|').toStdString();
    }

    // The next dictation, typed in parts: a first part while it goes on, then its tail.
    start(row.next);
    ASSERT_TRUE(driveUntil([this] { return isRecording() && recorder->isRecording(); }, 5s));
    if (row.next == Mode::longHold) {
        ASSERT_TRUE(state->hasLongFormTimer()) << "the hold cannot go long";
        talk({speaking(5500ms)});
        ASSERT_TRUE(state->pttLongFormActive());
    } else {
        talk({speaking(1000ms), silence(2500ms)});
    }
    // On past the moment the first's words come.
    talk({speaking(row.escape ? 4000ms : 1000ms)});
    stop(row.next);

    QStringList expected = firstWords;
    if (row.fate == Fate::lost)
        expected.removeLast();
    expected << QStringLiteral("second words") << QStringLiteral(" tail words");
    ASSERT_TRUE(driveUntil(
        [&] {
            return settledIdle() && keys.pasted.size() >= expected.size() &&
                   (row.fate != Fate::lost || state->errorMessage());
        },
        30s))
        << keys.pasted.join(u'|').toStdString();
    talk({silence(2000ms)});
    EXPECT_EQ(keys.pasted, expected) << keys.pasted.join(u'|').toStdString();
    EXPECT_TRUE(settledIdle());
    if (row.fate == Fate::lost)
        EXPECT_TRUE(
            state->errorMessage().value_or(QString()).startsWith(QStringLiteral("Transcription failed: ")))
            << state->errorMessage().value_or(QStringLiteral("nothing said")).toStdString();
    else
        EXPECT_EQ(state->errorMessage(), std::nullopt);
    EXPECT_EQ(uploads(), row.fate == Fate::answeredLate ? 0 : 1);
    EXPECT_EQ(leftoverFiles(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(LateWordsThenANewDictation, DictationOrderTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return rowName(info.param); });

// Escape during the new hold while its first part waits for the older words: the part is dropped
// at once, without waiting for them, and the older words still land.
TEST_F(DictationOrderFixture, EscapeDropsAPartWaitingForOlderWordsAtOnce) {
    namesItems = true;
    makeState(Pref::hybrid);
    commitAnswers = {QStringLiteral("first words"), QStringLiteral("second words")};
    uploadAnswers = {QStringLiteral("first words")};
    ASSERT_NO_FATAL_FAILURE(dictateThenEscape(7s));

    start(Mode::longHold);
    ASSERT_TRUE(driveUntil([this] { return isRecording() && recorder->isRecording(); }, 5s));
    ASSERT_TRUE(state->hasLongFormTimer());
    talk({speaking(5500ms)});
    ASSERT_EQ(commits(), 2);
    ASSERT_TRUE(keys.pasted.isEmpty()) << keys.pasted.join(u'|').toStdString();
    press(HotkeyAction::cancel);
    // The cancel waits only for a paste under way: none is.
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }, 200ms));

    ASSERT_TRUE(driveUntil([this] { return !keys.pasted.isEmpty(); }, 30s));
    talk({silence(3000ms)});
    EXPECT_EQ(keys.pasted, QStringList{QStringLiteral("first words")});
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    EXPECT_EQ(leftoverFiles(), QStringList());
}

// The user selects text and gives a command while an older dictation's words are still on their
// way: those words must not land over the selection the command is working on. The command's
// result replaces the selection, and the older words follow it.
TEST_F(DictationOrderFixture, LateWordsNeverLandOverTheSelectionOfANewerCommand) {
    namesItems = true;
    makeState(Pref::hybrid);
    useTextField();
    field = QStringLiteral("keep this selected text");
    commitAnswers = {QStringLiteral("first words"), QStringLiteral("make it shout")};
    ASSERT_NO_FATAL_FAILURE(dictateThenEscape(3s));

    // The user selects "selected text" and speaks a command over it, past the moment the older
    // words come.
    fieldSelected = QStringLiteral("selected text").size();
    selection.text = field.right(fieldSelected);
    press(HotkeyAction::commandMode);
    ASSERT_TRUE(driveUntil([this] { return isRecording() && recorder->isRecording(); }, 5s));
    talk({speaking(3500ms)});
    release(HotkeyAction::commandMode);
    ASSERT_TRUE(driveUntil([this] { return settledIdle() && keys.pasted.size() == 2; }, 30s))
        << keys.pasted.join(u'|').toStdString();
    talk({silence(2000ms)});
    ASSERT_EQ(keys.pasted.size(), 2) << keys.pasted.join(u'|').toStdString();
    EXPECT_EQ(keys.pasted.last(), QStringLiteral("first words"));
    EXPECT_EQ(field, QStringLiteral("keep this ") + keys.pasted.first() + QStringLiteral("first words"));
}
