// The push-to-talk road from press to inserted text: its endings, the engine preferences, the
// routing to command, snippet or clean-up, and the clean-up's conditions and time-out.
#include "core/DictationFixture.h"

#include "models/Snippet.h"
#include "models/SnippetRepository.h"
#include "platform/SettingsKeys.h"
#include "speech/engines/TranscriptionEnginePreference.h"

#include <QRegularExpression>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;
using Pref = TranscriptionEnginePreference;

// Plain fixture for the tests below that take no parameter.
class StopTest : public DictationFixture {};

// Builds a gtest-legal name by keeping only letters and digits. The first character after any run
// of other characters is upper-cased, and the rest keep their case. "no audio" becomes "NoAudio",
// "clean-up" becomes "CleanUp", and "hybrid: the stream fails" becomes "HybridTheStreamFails".
std::string testName(const char* name) {
    std::string out;
    bool upper = true;
    for (const char* c = name; *c; ++c) {
        // The cast to unsigned char avoids passing a negative char to isalnum/toupper, which the C
        // library does not allow.
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return out;
}

// arrange runs after makeState() and before the press. duringRecording runs after speak() and
// before the release. The remaining fields are the expected pasted texts, error message, history
// count, whether the stopDictation total line appears, and the pre-warm count.
struct EndingCase {
    const char* name;
    std::function<void(DictationFixture&)> arrange;
    std::function<void(DictationFixture&)> duringRecording;
    QStringList pasted;
    std::optional<QString> error;
    qsizetype records;
    bool totalLine;
    int preWarms;
};

// The cases are one successful clean-up and four other endings. Cancelling the recording mid-way
// gives "No audio recorded." with no record, no total line and no pre-warm.
const EndingCase endingCases[] = {
    {"clean-up",
     [](DictationFixture&) {},
     [](DictationFixture&) {},
     {QStringLiteral("Uploaded words here.")},
     std::nullopt,
     1,
     true,
     1},
    {"no audio",
     [](DictationFixture&) {},
     [](DictationFixture& t) { t.recorder->cancelRecording(); },
     {},
     QStringLiteral("No audio recorded."),
     0,
     false,
     0},
    {"transcription failure",
     [](DictationFixture& t) {
         // A 500 upload with body "boom" must reach the user verbatim inside the error message. It
         // still logs the stopDictation total and pre-warms, but saves no record.
         t.uploadStatus = 500;
         t.uploadText = QStringLiteral("boom");
     },
     [](DictationFixture&) {},
     {},
     QStringLiteral("Transcription failed: API error (500): boom"),
     0,
     true,
     1},
    {"command",
     [](DictationFixture& t) {
         // The command case presses the command-mode key itself, over a selection, so the test
         // body skips press(). The rewritten selection is pasted and nothing goes to history.
         t.selection.text = QStringLiteral("the selected text");
         t.state->handleHotkeyAction(HotkeyAction::commandMode, HotkeyEventType::down);
     },
     [](DictationFixture&) {},
     {QStringLiteral("Rewritten selection")},
     std::nullopt,
     0,
     false,
     0},
    {"snippet",
     [](DictationFixture& t) {
         // The snippet's trigger matches the raw transcript, lower-case and unpunctuated. Its
         // expansion is pasted in place of the clean-up, with no record and no pre-warm.
         t.container->snippets().insert(
             Snippet::create(QStringLiteral("uploaded words here"), QStringLiteral("Best regards, Ann"), {}));
     },
     [](DictationFixture&) {},
     {QStringLiteral("Best regards, Ann")},
     std::nullopt,
     0,
     false,
     0},
};

class EndingTest : public DictationFixture, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(EndingTest, LeavesItsTrace) {
    const EndingCase& c = GetParam();
    {
        speech->setPreferredEngine(Pref::cloud);
        makeState();
        c.arrange(*this);
        // The command case has already pressed its own key in arrange. Pressing push-to-talk as
        // well would start a second action.
        if (!std::string_view(c.name).starts_with("command"))
            press();
        ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
        speak();
        c.duringRecording(*this);
        // The release must match the pressed key, or the recording would not stop.
        release(std::string_view(c.name) == "command" ? HotkeyAction::commandMode : HotkeyAction::pushToTalk);
        ASSERT_TRUE(driveUntil([this] { return isIdle(); }));
        // After the state turns idle, 100 ms more lets trailing work such as the pre-warm and
        // logging land before the counts are read.
        drive(100ms);

        EXPECT_EQ(keys.pasted, c.pasted);
        EXPECT_EQ(state->errorMessage(), c.error);
        EXPECT_EQ(historyCount(), c.records);
        EXPECT_EQ(linesStartingWith(QStringLiteral("[PERF] stopDictation total: ")), c.totalLine ? 1 : 0);
        EXPECT_EQ(speech->preWarmCalls, c.preWarms);
        EXPECT_FALSE(indicator.shown);
        // Every ending, including no audio, last showed the indicator in the processing state
        // before hiding it.
        EXPECT_EQ(indicator.shows.last().state, RecordingState::processing);
        EXPECT_FALSE(recorder->isRecording());
        // The recording file is either never set or deleted once the dictation ends.
        EXPECT_TRUE(recorder->recordingURL().isEmpty() || !QFile::exists(recorder->recordingURL()));
        if (!c.pasted.isEmpty()) {
            EXPECT_EQ(state->lastTranscription(), c.pasted.last());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stop, EndingTest, ::testing::ValuesIn(endingCases),
                         [](const auto& info) { return testName(info.param.name); });

// engines lists the engine attempts in order. finalizeLines counts the stream-finalize timing
// lines, and finalizeFailed says whether one of them carries "(failed: ".
struct PreferenceCase {
    const char* name;
    Pref preference;
    std::function<void(DictationFixture&)> script;
    QString inserted;
    QStringList engines;
    int finalizeLines;
    bool finalizeFailed;
};

// The streaming case takes the stream's own transcript, so no engine attempt is logged.
const PreferenceCase preferenceCases[] = {
    {"cloud uploads at once",
     Pref::cloud,
     [](DictationFixture&) {},
     QStringLiteral("Uploaded words here."),
     {QStringLiteral("cloud")},
     0,
     false},
    {"local recognises on the device",
     Pref::local,
     [](DictationFixture&) {},
     QStringLiteral("Device words here."),
     {QStringLiteral("local")},
     0,
     false},
    {"streaming takes the stream's transcript",
     Pref::streaming,
     [](DictationFixture&) {},
     QStringLiteral("Streamed words here."),
     {},
     1,
     false},
    {"hybrid uploads when the finalize fails and falls back to the device",
     Pref::hybrid,
     [](DictationFixture& t) {
         // In hybrid mode the finalize fails and the upload returns 500. The device then
         // recognises the words, so the attempts are cloud then local, and the finalize line is
         // marked failed.
         t.finalizeFails = true;
         t.uploadStatus = 500;
     },
     QStringLiteral("Device words here."),
     {QStringLiteral("cloud"), QStringLiteral("local")},
     1,
     true},
    {"streaming without a session uploads the file",
     Pref::streaming,
     [](DictationFixture& t) { t.refuseStreams(); },
     QStringLiteral("Uploaded words here."),
     {QStringLiteral("cloud")},
     1,
     true},
};

class PreferenceTest : public DictationFixture, public ::testing::WithParamInterface<PreferenceCase> {};

// Whatever the preference, one startDictation total line is logged and no error remains.
TEST_P(PreferenceTest, TakesItsRoad) {
    const PreferenceCase& c = GetParam();
    {
        speech->setPreferredEngine(c.preference);
        c.script(*this);
        makeState();
        ASSERT_TRUE(dictate());
        EXPECT_EQ(keys.pasted, QStringList{c.inserted});
        EXPECT_EQ(engineAttempts(), c.engines);
        EXPECT_EQ(linesStartingWith(QStringLiteral("[PERF] stopDictation → finalize: ")), c.finalizeLines);
        // The pattern is anchored at the line start and needs "(failed: " after the finalize
        // timing. Only a failed finalize line counts.
        EXPECT_EQ(lines
                      .filter(QRegularExpression(
                          QStringLiteral("^\\[PERF\\] stopDictation → finalize: .*\\(failed: ")))
                      .size(),
                  c.finalizeFailed ? 1 : 0);
        EXPECT_EQ(linesStartingWith(QStringLiteral("[PERF] startDictation total: ")), 1);
        EXPECT_FALSE(state->errorMessage().has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Stop, PreferenceTest, ::testing::ValuesIn(preferenceCases),
                         [](const auto& info) { return testName(info.param.name); });

// Silence or room noise gives an empty transcript: the dictation ends as if it had not begun.
struct NothingSaidCase {
    const char* name;
    Pref preference;
    std::function<void(DictationFixture&)> script;
    QStringList engines;
    bool command = false;
};

// An empty answer is not treated as a failure. When the stream is refused and the upload hears
// nothing, only the cloud is asked and the device is never tried.
const NothingSaidCase nothingSaidCases[] = {
    {"hybrid: the stream fails and the upload hears nothing",
     Pref::hybrid,
     [](DictationFixture& t) {
         t.refuseStreams();
         t.uploadText.clear();
     },
     {QStringLiteral("cloud")}},
    {"hybrid: the stream hears nothing",
     Pref::hybrid,
     [](DictationFixture& t) { t.streamedText.clear(); },
     {}},
    {"streaming: a blank stream transcript",
     Pref::streaming,
     [](DictationFixture& t) { t.streamedText = QStringLiteral(" "); },
     {}},
    {"cloud: a blank answer",
     Pref::cloud,
     [](DictationFixture& t) { t.uploadText = QStringLiteral("\n"); },
     {QStringLiteral("cloud")}},
    {"local: the device hears no words",
     Pref::local,
     [](DictationFixture& t) { t.recognizer->fails = true; },
     {QStringLiteral("local")}},
    {"command: no instruction over a selection",
     Pref::cloud,
     [](DictationFixture& t) {
         // In command mode an empty instruction over a selection also ends quietly, with no chat
         // request.
         t.uploadText.clear();
         t.selection.text = QStringLiteral("the selected text");
     },
     {QStringLiteral("cloud")},
     true},
};

class NothingSaidTest : public DictationFixture, public ::testing::WithParamInterface<NothingSaidCase> {};

// A playing player is set up so the test can check that media paused for the recording is resumed,
// even though nothing was said.
TEST_P(NothingSaidTest, EndsQuietly) {
    const NothingSaidCase& c = GetParam();
    {
        speech->setPreferredEngine(c.preference);
        players.playing = {QStringLiteral("org.mpris.MediaPlayer2.vlc")};
        c.script(*this);
        makeState();
        const HotkeyAction action = c.command ? HotkeyAction::commandMode : HotkeyAction::pushToTalk;
        press(action);
        ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
        speak();
        release(action);
        ASSERT_TRUE(driveUntil([this] { return isIdle(); }));
        drive(100ms);

        EXPECT_EQ(engineAttempts(), c.engines) << "no engine is asked to find words in silence";
        EXPECT_TRUE(keys.pasted.isEmpty());
        EXPECT_EQ(state->errorMessage(), std::nullopt);
        EXPECT_EQ(historyCount(), 0);
        EXPECT_EQ(chatRequests(), 0);
        EXPECT_EQ(state->lastTranscription(), QString());
        // Something must have been paused, and exactly the paused players resumed.
        EXPECT_FALSE(players.paused.isEmpty());
        EXPECT_EQ(players.resumed, players.paused);
        EXPECT_FALSE(indicator.shown);
        EXPECT_EQ(auditCount(QStringLiteral("transcription-failed")), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Stop, NothingSaidTest, ::testing::ValuesIn(nothingSaidCases),
                         [](const auto& info) { return testName(info.param.name); });

// The record keeps the raw lower-case transcript next to the cleaned text. Its word count is 3,
// from the three words of "uploaded words here", and the AI timing line says the text changed.
TEST_F(StopTest, HistoryRecordKeepsRawAndCleanedText) {
    speech->setPreferredEngine(Pref::cloud);
    makeState();
    ASSERT_TRUE(dictate());
    const QList<Transcription> records = container->transcriptions().fetchAll();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].rawText, QStringLiteral("uploaded words here"));
    EXPECT_EQ(records[0].processedText, QStringLiteral("Uploaded words here."));
    EXPECT_EQ(records[0].wordCount, 3);
    EXPECT_EQ(state->currentTranscription(), QStringLiteral("Uploaded words here."));
    EXPECT_EQ(linesStartingWith(QStringLiteral("[PERF] AI processing: ")), 1);
    EXPECT_TRUE(lines.filter(QStringLiteral("[PERF] AI processing: "))
                    .first()
                    .endsWith(QStringLiteral("ms (text changed)")));
    EXPECT_EQ(auditCount(QStringLiteral("recordingStarted")), 1);
}

// Privacy mode still pastes the cleaned text and sets lastTranscription, but saves no history
// record.
TEST_F(StopTest, PrivacyModeTypesButRecordsNothing) {
    speech->setPreferredEngine(Pref::cloud);
    defaults->setValue(SettingsKeys::privacyModeEnabled, true);
    makeState();
    ASSERT_TRUE(dictate());
    EXPECT_EQ(keys.pasted, QStringList{QStringLiteral("Uploaded words here.")});
    EXPECT_EQ(state->lastTranscription(), QStringLiteral("Uploaded words here."));
    EXPECT_EQ(historyCount(), 0);
}

// preference defaults to cloud. Cases that leave the cloud unreachable set local so the expected
// raw text matches the device transcript.
struct Condition {
    const char* name;
    std::function<void(DictationFixture&)> arrange;
    /// Without credentials nothing reaches the cloud: the words come from the device.
    Pref preference = Pref::cloud;
};

// The expected raw transcript for an engine: the device's words for local and the upload's words
// otherwise.
QString rawTextOf(Pref preference) {
    return preference == Pref::local ? QStringLiteral("device words here")
                                     : QStringLiteral("uploaded words here");
}

const Condition cleanupOffCases[] = {
    {"clean-up off",
     [](DictationFixture& t) { t.defaults->setValue(SettingsKeys::aiProcessingEnabled, false); }},
    {"local-only even with a key",
     [](DictationFixture& t) { t.defaults->setValue(SettingsKeys::localOnlyMode, true); }, Pref::local},
    {"no key and nobody signed in", [](DictationFixture& t) { t.apiKey.reset(); }, Pref::local},
};

class CleanupOffTest : public DictationFixture, public ::testing::WithParamInterface<Condition> {};

// arrange runs before makeState() so the state reads the changed settings. The preference is set
// afterwards. No chat request goes out and no AI timing line appears at all, yet the raw text is
// still stored in history.
TEST_P(CleanupOffTest, InsertsTheTranscriptAsItCame) {
    GetParam().arrange(*this);
    makeState();
    speech->setPreferredEngine(GetParam().preference);
    ASSERT_TRUE(dictate());
    EXPECT_EQ(chatRequests(), 0);
    EXPECT_EQ(keys.pasted, QStringList{rawTextOf(GetParam().preference)});
    EXPECT_EQ(linesStartingWith(QStringLiteral("[PERF] AI processing")), 0);
    EXPECT_EQ(historyCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Stop, CleanupOffTest, ::testing::ValuesIn(cleanupOffCases),
                         [](const auto& info) { return testName(info.param.name); });

// A 6 s chat delay passes the 5 s limit. The raw text is pasted, and two AI lines are logged: the
// time-out, then "(unchanged)". The stored record has identical raw and processed text, and the
// cloud sees the late request abandoned.
TEST_F(StopTest, RawTextWinsWhenTheCleanupTakesLongerThanFiveSeconds) {
    speech->setPreferredEngine(Pref::cloud);
    chatDelay = 6s;
    makeState();
    ASSERT_TRUE(dictate());
    EXPECT_EQ(keys.pasted, QStringList{QStringLiteral("uploaded words here")});
    const QStringList ai = lines.filter(QStringLiteral("[PERF] AI processing"));
    ASSERT_EQ(ai.size(), 2);
    EXPECT_TRUE(ai[0].startsWith(QStringLiteral("[PERF] AI processing timed out after 5")));
    EXPECT_TRUE(ai[0].endsWith(QStringLiteral("ms (>5s), using raw text")));
    EXPECT_TRUE(ai[1].endsWith(QStringLiteral("ms (unchanged)")));
    const Transcription record = container->transcriptions().fetchAll().first();
    EXPECT_EQ(record.rawText, record.processedText);
    EXPECT_TRUE(cloud.waitForAbandoned(1));
}

// A 500 from the clean-up falls back to the raw text with one failure line, and no error reaches
// the user.
TEST_F(StopTest, AFailedCleanupInsertsTheRawText) {
    speech->setPreferredEngine(Pref::cloud);
    chatStatus = 500;
    makeState();
    ASSERT_TRUE(dictate());
    EXPECT_EQ(keys.pasted, QStringList{QStringLiteral("uploaded words here")});
    EXPECT_EQ(lines.filter(QStringLiteral("[PERF] AI processing failed after ")).size(), 1);
    EXPECT_FALSE(state->errorMessage().has_value());
}

// A one-word transcript such as "yes" never reaches the model. The AI timing line is still logged,
// as unchanged.
TEST_F(StopTest, ShortTextsAreNotSentToTheModel) {
    speech->setPreferredEngine(Pref::cloud);
    uploadText = QStringLiteral("yes");
    makeState();
    ASSERT_TRUE(dictate());
    EXPECT_EQ(chatRequests(), 0);
    EXPECT_EQ(keys.pasted, QStringList{QStringLiteral("yes")});
    EXPECT_TRUE(lines.filter(QStringLiteral("[PERF] AI processing: "))
                    .first()
                    .endsWith(QStringLiteral("(unchanged)")));
}

// Command mode falls back to plain dictation when the account is local-only, when there are no
// credentials, or when nothing is selected.
const Condition noCommandCases[] = {
    {"local-only", [](DictationFixture& t) { t.defaults->setValue(SettingsKeys::localOnlyMode, true); },
     Pref::local},
    {"no credentials", [](DictationFixture& t) { t.apiKey.reset(); }, Pref::local},
    {"nothing selected", [](DictationFixture& t) { t.selection.text.reset(); }},
};

class NoCommandTest : public DictationFixture, public ::testing::WithParamInterface<Condition> {};

TEST_P(NoCommandTest, DictatesTheWordsAndClearsTheSelection) {
    // The selection is set before arrange so the "nothing selected" case can clear it again.
    selection.text = QStringLiteral("the selected text");
    GetParam().arrange(*this);
    makeState();
    speech->setPreferredEngine(GetParam().preference);
    press(HotkeyAction::commandMode);
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    release(HotkeyAction::commandMode);
    ASSERT_TRUE(driveUntil([this] { return isIdle(); }));
    ASSERT_EQ(keys.pasted.size(), 1);
    EXPECT_NE(keys.pasted.first(), QStringLiteral("Rewritten selection"));
    // After falling back, the stored selection is cleared so a later command does not act on stale
    // text.
    EXPECT_FALSE(state->selectedTextForCommand().has_value());
    EXPECT_EQ(historyCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Stop, NoCommandTest, ::testing::ValuesIn(noCommandCases),
                         [](const auto& info) { return testName(info.param.name); });

// A microphone that fails to start ends the dictation. Media paused for it is resumed, the
// indicator is hidden and one failure is audited. The startDictation total line is never logged.
TEST_F(StopTest, ARecorderThatCannotStartEndsTheDictationAndResumesMedia) {
    players.playing = {QStringLiteral("org.mpris.MediaPlayer2.vlc")};
    microphone->startError = QStringLiteral("device busy");
    makeState();
    press();
    // The wait needs the pause to have happened as well as idle, so the resume check compares
    // against a real pause.
    ASSERT_TRUE(driveUntil([this] { return !players.paused.isEmpty() && isIdle(); }));
    drive(50ms);
    ASSERT_TRUE(state->errorMessage().has_value());
    EXPECT_TRUE(state->errorMessage()->startsWith(QStringLiteral("Failed to start recording: ")));
    EXPECT_EQ(players.resumed, players.paused);
    EXPECT_FALSE(indicator.shown);
    EXPECT_EQ(auditCount(QStringLiteral("recording-start-failed")), 1);
    EXPECT_EQ(linesStartingWith(QStringLiteral("[PERF] startDictation total: ")), 0);
}

// A release with no recording is ignored. The state stays idle, shows no indicator and logs
// nothing.
TEST_F(StopTest, AReleaseWithoutARecordingChangesNothing) {
    makeState();
    release();
    drive(100ms);
    EXPECT_TRUE(isIdle());
    EXPECT_TRUE(indicator.shows.isEmpty());
    EXPECT_TRUE(lines.isEmpty());
}

} // namespace
} // namespace quorvel::test
