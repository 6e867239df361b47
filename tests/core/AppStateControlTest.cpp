// The controller around the road: its configuration at start, local-only mode, pasting the last
// text, cancelling in each state, the start's awaits, command failures, the long-form timer, the
// recorder's time limit, the level, and the batch clean-up's undo.
#include "base/Text.h"
#include "core/DictationFixture.h"

#include "core/StripTrailingEllipsis.h"
#include "models/AppSettings.h"
#include "models/AppSettingsRepository.h"
#include "platform/SettingsKeys.h"
#include "system/HotkeyBindingStore.h"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;
using Pref = TranscriptionEnginePreference;

// Adds the processing check the fixture lacks, read from the state's recording state.
class ControlTest : public DictationFixture {
public:
    bool isProcessing() const { return state->recordingState() == RecordingState::processing; }
};

TEST_F(ControlTest, StoredSettingsDecideThePreferenceAndDefaultsNeverOverrideThem) {
    // Each case rebuilds the state from stored settings. "Cloud" with a capital is not recognised
    // and leaves hybrid, and local-only overrides a stored streaming engine. Starting never
    // rewrites the stored engine string.
    const struct {
        std::optional<QString> stored;
        bool localOnly;
        Pref expected;
    } cases[] = {
        {std::nullopt, false, Pref::hybrid},
        {QStringLiteral("cloud"), false, Pref::cloud},
        {QStringLiteral("Cloud"), false, Pref::hybrid},
        {QStringLiteral("streaming"), true, Pref::local},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("(none)")).toStdString());
        // Removed first, so a value stored by the previous case cannot decide this one.
        defaults->remove(SettingsKeys::transcriptionEngine);
        if (c.stored)
            defaults->setValue(SettingsKeys::transcriptionEngine, *c.stored);
        defaults->setValue(SettingsKeys::localOnlyMode, c.localOnly);
        defaults->setValue(SettingsKeys::showInDock, false);
        // The engine is reset to hybrid, so the expected preference can only come from makeState()
        // reading the settings.
        speech->setPreferredEngine(Pref::hybrid);
        makeState();
        EXPECT_EQ(speech->preferredEngine(), c.expected);
        EXPECT_EQ(defaults->stringValue(SettingsKeys::transcriptionEngine), c.stored);
        // A stored false survives the start. The pause-audio setting reads true although this test
        // never stores it, and onboarding is still incomplete.
        EXPECT_FALSE(defaults->boolValue(SettingsKeys::showInDock));
        EXPECT_TRUE(defaults->boolValue(SettingsKeys::pauseAudioDuringDictation));
        EXPECT_FALSE(state->isOnboardingComplete());
    }
}

TEST_F(ControlTest, LocalOnlyModeKeepsAndRestoresTheEngineAndEndsAPreWarmedSession) {
    speech->setPreferredEngine(Pref::streaming);
    makeState();
    // A pre-warmed realtime session is opened so the test can check that local-only mode ends it.
    ASSERT_TRUE(openPreWarmedSession());
    state->setLocalOnlyMode(true);
    EXPECT_EQ(speech->preferredEngine(), Pref::local);
    // The engine in use before local-only is kept under its own key, and the stored engine becomes
    // local.
    EXPECT_EQ(defaults->stringValue(SettingsKeys::engineBeforeLocalOnly), QStringLiteral("streaming"));
    EXPECT_EQ(defaults->stringValue(SettingsKeys::transcriptionEngine), QStringLiteral("local"));
    EXPECT_FALSE(realtime->isConnectedAndReady());

    state->setLocalOnlyMode(false);
    EXPECT_EQ(speech->preferredEngine(), Pref::streaming);
    EXPECT_EQ(defaults->stringValue(SettingsKeys::transcriptionEngine), QStringLiteral("streaming"));
    // Turning local-only off restores that engine and removes the kept value.
    EXPECT_FALSE(defaults->hasStoredValue(SettingsKeys::engineBeforeLocalOnly));

    // A second off finds nothing kept and falls back to hybrid.
    state->setLocalOnlyMode(false);
    EXPECT_EQ(speech->preferredEngine(), Pref::hybrid);
}

TEST_F(ControlTest, SwitchingToTheCloudDuringADictationKeepsItsSessionUntilItEnds) {
    speech->setPreferredEngine(Pref::hybrid);
    makeState();
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    // The preference changes mid-recording, yet the live session is neither cancelled nor
    // disconnected.
    state->setPreferredEngine(Pref::cloud);
    EXPECT_EQ(speech->cancelSessionCalls, 0);
    EXPECT_TRUE(realtime->isConnectedAndReady());

    // Once the dictation is over the session serves nobody.
    speak();
    release();
    ASSERT_TRUE(driveUntil([this] { return isIdle(); }));
    // Once the dictation ends, the session closes by itself within 2s, and no new connection is
    // opened for the cloud engine.
    EXPECT_TRUE(driveUntil([this] { return !realtimeEndpoint->connection(0).isOpen(); }, 2s));
    EXPECT_FALSE(realtime->isConnectedAndReady());
    EXPECT_EQ(realtimeEndpoint->connectionCount(), 1);
}

TEST_F(ControlTest, ALanguageChangeReachesTheNextDictationsStream) {
    // The language of the session that each commit went into, in order.
    const auto committedLanguages = [this] {
        QStringList languages;
        for (qsizetype i = 0; i < realtimeEndpoint->connectionCount(); ++i) {
            const FakeWebSocketConnection& connection = realtimeEndpoint->connection(i);
            const QByteArray update = connection.frames().at(0).data;
            const qsizetype at = update.indexOf(R"("language":")");
            // The first frame of each connection is read as the session setup carrying its
            // language. The offset 12 skips the characters of "language":" and the next two
            // characters are the code.
            const QString language = QString::fromUtf8(update.mid(at + 12, 2));
            // One language is added per commit, so a session that served two dictations appears
            // twice.
            for (qsizetype n = connection.framesOfType(QStringLiteral("input_audio_buffer.commit")).size();
                 n > 0; --n)
                languages << language;
        }
        return languages;
    };
    defaults->setValue(SettingsKeys::language, QStringLiteral("de"));
    speech->setPreferredEngine(Pref::hybrid);
    makeState();
    ASSERT_TRUE(openPreWarmedSession());
    ASSERT_TRUE(dictate());
    EXPECT_EQ(committedLanguages(), QStringList{"de"});

    // Changed in the tray between dictations: a fresh session is ready before the next press.
    defaults->setValue(SettingsKeys::language, QStringLiteral("en"));
    // The new language opens a second connection that is ready before any press, and the first one
    // is closed.
    ASSERT_TRUE(driveUntil(
        [this] { return realtimeEndpoint->connectionCount() == 2 && realtime->isConnectedAndReady(); }, 5s));
    EXPECT_FALSE(realtimeEndpoint->connection(0).isOpen());
    ASSERT_TRUE(dictate());
    EXPECT_EQ(committedLanguages(), (QStringList{"de", "en"}));
    EXPECT_EQ(realtimeEndpoint->connectionCount(), 2) << "the dictation streamed into the ready session";

    // Changed during a dictation: that one keeps its session, the next has the new language.
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    defaults->setValue(SettingsKeys::language, QStringLiteral("fr"));
    speak();
    release();
    ASSERT_TRUE(driveUntil([this] { return isIdle(); }));
    ASSERT_TRUE(dictate());
    // The third dictation streamed into the en session opened before its press, even though fr was
    // set during it. The fourth dictation uses a new fr session.
    EXPECT_EQ(committedLanguages(), (QStringList{"de", "en", "en", "fr"}));
    EXPECT_FALSE(state->errorMessage().has_value());
}

TEST_F(ControlTest, PastingTheLastTextTypesItAgain) {
    speech->setPreferredEngine(Pref::cloud);
    makeState();
    press(HotkeyAction::pasteLastTranscript);
    // With nothing dictated yet, the paste action types nothing.
    drive(2s);
    EXPECT_TRUE(keys.pasted.isEmpty());

    ASSERT_TRUE(dictate());
    // The clipboard is filled after the dictation, so the repeat paste must put this text back
    // once it is done.
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's own text"));
    press(HotkeyAction::pasteLastTranscript);
    release(HotkeyAction::pasteLastTranscript);
    ASSERT_TRUE(driveUntil([this] { return keys.pasted.size() == 2; }));
    // The second insertion repeats the first, and the repeat is not added to history.
    EXPECT_EQ(keys.pasted[1], keys.pasted[0]);
    EXPECT_EQ(historyCount(), 1);
    // Typed again like any insertion: the clipboard gets the user's text back afterwards.
    EXPECT_TRUE(driveUntil(
        [] { return QGuiApplication::clipboard()->text() == QStringLiteral("the user's own text"); }));
}

// A paste that reached no window is said, and the words are still there to paste again.
TEST_F(ControlTest, APasteThatReachedNoWindowIsSaidAndItsWordsStayAtHand) {
    speech->setPreferredEngine(Pref::cloud);
    makeState();
    // The next paste reports blocked, so the dictation's insertion reaches no window.
    keys.refuseNextPaste = KeySynthesizer::Result::blocked;
    ASSERT_TRUE(dictate());
    EXPECT_TRUE(keys.pasted.isEmpty());
    ASSERT_TRUE(state->errorMessage().has_value());
    EXPECT_TRUE(state->errorMessage()->contains(QStringLiteral("Paste Last Transcript")));

    QGuiApplication::clipboard()->setText(QStringLiteral("the user's own text"));
    press(HotkeyAction::pasteLastTranscript);
    release(HotkeyAction::pasteLastTranscript);
    ASSERT_TRUE(driveUntil([this] { return keys.pasted.size() == 1; }));
    // The blocked text was still kept as the last transcription, and the repeat types it.
    EXPECT_EQ(keys.pasted[0], state->lastTranscription());
    // The paste ends once the user's clipboard is back.
    EXPECT_TRUE(driveUntil(
        [] { return QGuiApplication::clipboard()->text() == QStringLiteral("the user's own text"); }));
}

TEST_F(ControlTest, CancelWhileIdleClearsTheErrorAndSchedulesAPreWarm) {
    speech->setPreferredEngine(Pref::cloud);
    makeState();
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    // Cancelling the recorder underneath the state ends the dictation with an error, which the
    // idle cancel below must clear.
    recorder->cancelRecording();
    release();
    ASSERT_TRUE(driveUntil([this] { return state->errorMessage().has_value(); }));
    const int hides = indicator.hides;

    press(HotkeyAction::cancel);
    release(HotkeyAction::cancel);
    drive(50ms);
    EXPECT_FALSE(state->errorMessage().has_value());
    // The idle cancel hides the indicator once more and schedules exactly one pre-warm.
    EXPECT_EQ(indicator.hides, hides + 1);
    EXPECT_EQ(speech->preWarmCalls, 1);
    EXPECT_TRUE(isIdle());
}

TEST_F(ControlTest, CancelWhileRecordingDiscardsEverythingAndEndsTheStream) {
    speech->setPreferredEngine(Pref::hybrid);
    // A playing player lets the test check that every pause is matched by a resume.
    players.playing = {QStringLiteral("org.mpris.MediaPlayer2.vlc")};
    makeState();
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    speak();
    const QString file = recorder->recordingURL();
    ASSERT_TRUE(QFile::exists(file));

    ASSERT_EQ(realtimeEndpoint->connectionCount(), 1);
    FakeWebSocketConnection& stream = realtimeEndpoint->connection(0);
    press(HotkeyAction::cancel);
    // The cancel comes while the push-to-talk key is still held, and its later release must not
    // start processing.
    drive(50ms);
    release();
    drive(2s);
    EXPECT_TRUE(isIdle());
    EXPECT_FALSE(stream.isOpen());
    // No commit was sent, so nothing spoken so far was transcribed.
    EXPECT_TRUE(stream.framesOfType(QStringLiteral("input_audio_buffer.commit")).isEmpty());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(keys.pasted.isEmpty());
    EXPECT_EQ(historyCount(), 0);
    // The session was cancelled once and never finalised. One recordingStopped audit entry is
    // still written.
    EXPECT_EQ(speech->cancelSessionCalls, 1);
    EXPECT_EQ(speech->finalizeCalls, 0);
    EXPECT_EQ(players.resumed, players.paused);
    EXPECT_FALSE(indicator.shown);
    EXPECT_EQ(auditCount(QStringLiteral("recordingStopped")), 1);
}

TEST_F(ControlTest, ALateStopInsertsItsTextButNeverResetsTheNextDictation) {
    speech->setPreferredEngine(Pref::cloud);
    // The upload takes 3s, so the cancel below lands while the first dictation is still
    // processing.
    uploadDelay = 3s;
    makeState();
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    speak();
    release();
    ASSERT_TRUE(driveUntil([this] { return isProcessing(); }));

    press(HotkeyAction::cancel);
    ASSERT_TRUE(driveUntil([this] { return isIdle(); }));
    // The next dictation's upload completes at once.
    uploadDelay = 0ms;
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));

    // The first upload finishes during the second recording and still pastes its text. The second
    // recording, its indicator and the error state are left alone.
    ASSERT_TRUE(driveUntil([this] { return keys.pasted.size() == 1; }));
    drive(500ms);
    EXPECT_TRUE(isRecording());
    EXPECT_TRUE(indicator.shown);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_FALSE(state->errorMessage().has_value());

    release();
    // The second dictation then ends normally with the second paste.
    ASSERT_TRUE(driveUntil([this] { return isIdle() && keys.pasted.size() == 2; }));
}

TEST_F(ControlTest, AReleaseDuringTheSelectionReadStopsTheDictationOnceItRecords) {
    // The selection read returns this text. The release comes right after the press, before
    // recording has begun.
    keys.selection = QStringLiteral("text copied from the window");
    speech->setPreferredEngine(Pref::cloud);
    makeState();
    press(HotkeyAction::commandMode);
    release(HotkeyAction::commandMode);
    // The dictation still starts, is stopped as soon as it records, and the command's rewrite of
    // the selection is typed.
    ASSERT_TRUE(driveUntil([this] { return isIdle() && !keys.pasted.isEmpty(); }, 5s));
    EXPECT_EQ(keys.pasted, QStringList{QStringLiteral("Rewritten selection")});
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(state->forceCommandMode());
}

TEST_F(ControlTest, ACommandPressDuringADictationLeavesNoCommandBehind) {
    speech->setPreferredEngine(Pref::cloud);
    selection.text = QStringLiteral("selected");
    makeState();
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    // A command press while a plain dictation records sets no forced command mode. The release
    // therefore ends an ordinary dictation, and what it types is not the rewrite.
    press(HotkeyAction::commandMode);
    drive(50ms);
    EXPECT_FALSE(state->forceCommandMode());
    release();
    ASSERT_TRUE(driveUntil([this] { return isIdle(); }));
    EXPECT_NE(keys.pasted.value(0), QStringLiteral("Rewritten selection"));
}

TEST_F(ControlTest, AFailedCommandLeavesTheSelectionAndSaysSo) {
    speech->setPreferredEngine(Pref::cloud);
    selection.text = QStringLiteral("keep me");
    // The chat endpoint answers 500, so the command fails after its recording.
    chatStatus = 500;
    makeState();
    press(HotkeyAction::commandMode);
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    release(HotkeyAction::commandMode);
    ASSERT_TRUE(driveUntil([this] { return isIdle(); }));
    drive(1500ms);
    // The selection is left alone: nothing is typed and nothing reaches history. The error names
    // the API status, and the failure is audited once.
    EXPECT_TRUE(keys.pasted.isEmpty());
    ASSERT_TRUE(state->errorMessage().has_value());
    EXPECT_TRUE(state->errorMessage()->startsWith(QStringLiteral("Command failed: API error (500)")));
    EXPECT_EQ(auditCount(QStringLiteral("command-processing-failed")), 1);
    EXPECT_EQ(historyCount(), 0);
    EXPECT_FALSE(indicator.shown);
}

TEST_F(ControlTest, TheLongFormTimerIsArmedOnlyForAStreamThisDictationStarted) {
    const struct {
        const char* name;
        Pref preference;
        bool streamFails;
        bool sessionLeftOpen;
        bool command;
        bool armed;
    } cases[] = {
        {"hybrid", Pref::hybrid, false, false, false, true},
        {"streaming", Pref::streaming, false, false, false, true},
        {"cloud with a session left open", Pref::cloud, false, true, false, false},
        {"stream refused", Pref::hybrid, true, false, false, false},
        {"command", Pref::hybrid, false, false, true, false},
    };
    // One state serves all cases, and each case ends with a cancel that must disarm the timer.
    makeState();
    selection.text = QStringLiteral("selected");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        speech->setPreferredEngine(c.preference);
        // A refused stream, a session pre-warmed before the press, and a command each leave the
        // timer unarmed.
        if (c.streamFails)
            refuseStreams();
        else
            realtimeEndpoint->accept();
        if (c.sessionLeftOpen) {
            ASSERT_TRUE(openPreWarmedSession());
        }
        const HotkeyAction key = c.command ? HotkeyAction::commandMode : HotkeyAction::pushToTalk;
        press(key);
        ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
        drive(50ms);
        // The timer is checked after 50ms more of driving, once the start's awaits have had time
        // to run.
        EXPECT_EQ(state->hasLongFormTimer(), c.armed);
        press(HotkeyAction::cancel);
        ASSERT_TRUE(driveUntil([this] { return isIdle(); }));
        EXPECT_FALSE(state->hasLongFormTimer());
    }
}

TEST_F(ControlTest, TheRecordersTimeLimitEndsTheDictationLikeARelease) {
    speech->setPreferredEngine(Pref::cloud);
    makeState();
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    speak();
    // Going past the recorder's limit on the virtual clock ends the recording. The dictation is
    // then uploaded and pasted as if the key had been released.
    clock.advance(AudioRecorder::maxRecordingDuration + 1s);
    ASSERT_TRUE(driveUntil([this] { return isIdle(); }));
    EXPECT_EQ(keys.pasted, QStringList{QStringLiteral("Uploaded words here.")});
    EXPECT_FALSE(state->errorMessage().has_value());
    EXPECT_EQ(historyCount(), 1);
}

TEST_F(ControlTest, TheLevelReachesTheIndicatorAndTheStateWhileRecording) {
    makeState();
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    speak(10, 0.5f);
    drive(100ms);
    // Speech at level 0.5 should lift the state's level above 0.3. The indicator's last level must
    // equal it.
    EXPECT_GT(state->audioLevel(), 0.3f);
    ASSERT_FALSE(indicator.levels.isEmpty());
    EXPECT_EQ(indicator.levels.last(), state->audioLevel());
    EXPECT_EQ(indicator.shows.first().state, RecordingState::recording);
}

// One batch clean-up case: a name for the test, a change to the fixture, and whether the pieces
// end up replaced in the target.
struct BatchCase {
    const char* name;
    std::function<void(DictationFixture&)> arrange;
    bool replaced;
    /// The typed text was selected and then let go again.
    bool collapsed = false;
    /// One character was selected to see what the target shows, and no more.
    bool probed = false;
    /// The typed text, when not the usual three pieces.
    QString typed = {};
};

class BatchCleanupTest : public DictationFixture, public ::testing::WithParamInterface<BatchCase> {};

// The pieces stand before the caret of the target (the fake front window), which shows what is
// selected there as its PRIMARY selection; a case changes what it shows, or what is in front.
TEST_P(BatchCleanupTest, ReplacesThePiecesOnlyWhereTheTargetShowsThemSelected) {
    speech->setPreferredEngine(Pref::cloud);
    apiKey.reset(); // the dictation that fixes the target is inserted as spoken
    makeState();
    ASSERT_TRUE(dictate());
    keys.pasted.clear();
    // The key comes back only now, so the clean-up under test can reach the chat endpoint.
    apiKey = QStringLiteral("sk-test");
    // "i" with a combining diaeresis and a thumb with a skin tone: one character each.
    const QString pieces = QStringLiteral("first piece second piece thi\u0308rd piece \U0001F44D\U0001F3FD");
    // Most cases type the pieces, while one types a longer text instead.
    const QString typed = GetParam().typed.isEmpty() ? pieces : GetParam().typed;
    // The text before the caret; the selection grows leftwards from the caret.
    selection.text = typed;
    GetParam().arrange(*this);
    // The text before the caret as the case arranged it, or nullopt when the target shows no
    // selection.
    const std::optional<QString> beforeCaret = selection.text;
    qsizetype selected = 0;
    // Emulates the target: after each backward selection, the shown selection becomes the last
    // selected characters of that text, counted as characters rather than UTF-16 units. After a
    // probe of 1 it shows the thumb with its skin tone.
    keys.onSelectBackward = [&](int characters) {
        selected += characters;
        if (beforeCaret)
            selection.text = beforeCaret->mid(
                Text::leftCharacters(*beforeCaret, Text::characterCount(*beforeCaret) - selected).size());
    };

    QCoro::Task<QString> task = state->batchAICleanup(typed, 3, state->buildProcessingContext());
    ASSERT_TRUE(driveUntil([&task] { return task.isReady(); }));
    const QString result = QCoro::waitFor(std::move(task));
    // What stands in the target: the history and "Paste Last Transcript" take this text.
    const QString cleaned = cleanupReply(typed);
    // When the pieces stay, the result is the typed text, and that is what the history keeps.
    EXPECT_EQ(result, GetParam().replaced ? cleaned : typed);
    EXPECT_EQ(keys.undos, 0);
    EXPECT_EQ(keys.pasted, GetParam().replaced ? QStringList{cleaned} : QStringList{});
    // A replacement sends a probe of 1 and then 37 more, 38 in all. That is the character count of
    // the pieces, with the combining i and the toned thumb counting one each. A probe that finds
    // the wrong text sends nothing more.
    const QList<int> keysSent = GetParam().replaced ? QList<int>{1, 37}
                                : GetParam().probed ? QList<int>{1}
                                                    : QList<int>{};
    EXPECT_EQ(keys.selectedBackward, keysSent);
    // A collapse is sent only where a probe selected something that must be let go again.
    EXPECT_EQ(keys.collapses, GetParam().collapsed ? 1 : 0);
}

const BatchCase batchCases[] = {
    {"target in front", [](DictationFixture&) {}, true},
    {"another window in front", [](DictationFixture& t) { t.front.window->processId = 777; }, false},
    {"terminal in front", [](DictationFixture& t) { t.frontIsTerminal = true; }, false},
    {"caret moved",
     [](DictationFixture& t) {
         // The text before the caret now ends in other words, so the probe shows "n" instead of
         // the thumb.
         t.selection.text = QStringLiteral("piece second piece thi\u0308rd piece my own");
     },
     false, true, true},
    // Nothing to collapse: a Right would move the caret (into right-to-left words, say).
    {"no selection shown", [](DictationFixture& t) { t.selection.text.reset(); }, false, false, true},
    {"selection of another application", [](DictationFixture& t) { t.selection.ownerPid = 777; }, false,
     false, true},
    {"too long to select", [](DictationFixture&) {}, false, false, false, QString(2001, QLatin1Char('a'))},
    {"clean-up timed out", [](DictationFixture& t) { t.chatDelay = 9s; }, false},
    {"unchanged", [](DictationFixture& t) { t.cleanupReply = [](const QString& s) { return s; }; }, false},
};

// Test names may hold only letters, digits and underscores, so the case names lose their blanks
// and hyphens.
INSTANTIATE_TEST_SUITE_P(Control, BatchCleanupTest, ::testing::ValuesIn(batchCases), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
});

TEST_F(ControlTest, MigrationCarriesOnlyAChangedLegacyShortcut) {
    makeState();
    // This first legacy row's shortcut is not carried over: only the migrated flag is stored, with
    // no bindings.
    AppSettings legacy;
    legacy.id = QUuid::createUuid();
    legacy.hotkeyKeyCode = 2;
    legacy.hotkeyModifiers = 0x80000;
    container->appSettings().insert(legacy);
    state->migrateHotkeyBindingsIfNeeded();
    EXPECT_TRUE(defaults->boolValue(SettingsKeys::hotkeyBindingsMigrated));
    EXPECT_FALSE(defaults->hasStoredValue(SettingsKeys::hotkeyBindings));

    defaults->remove(SettingsKeys::hotkeyBindingsMigrated);
    // Without a container the migration cannot read legacy settings. It leaves the flag unset, so
    // it will run again.
    state->setModelContainer(nullptr);
    state->migrateHotkeyBindingsIfNeeded();
    EXPECT_FALSE(defaults->hasStoredValue(SettingsKeys::hotkeyBindingsMigrated));

    // A second container holds a changed shortcut. It becomes the only push-to-talk configuration,
    // enabled, with a display name built from its code and modifiers.
    auto other = ModelContainer::openInMemory();
    AppSettings changed = legacy;
    changed.hotkeyKeyCode = 49;
    changed.hotkeyModifiers = 0x100000;
    other->appSettings().insert(changed);
    state->setModelContainer(other.get());
    state->migrateHotkeyBindingsIfNeeded();
    const HotkeyBinding binding = HotkeyBindingStore::load(*defaults).bindings.at(HotkeyAction::pushToTalk);
    ASSERT_EQ(binding.configs.size(), 1);
    EXPECT_EQ(binding.configs[0].keyCode, 49);
    EXPECT_EQ(binding.configs[0].modifiers, 0x100000u);
    EXPECT_EQ(binding.configs[0].displayName, HotkeyConfiguration::displayString(49, 0x100000));
    EXPECT_TRUE(binding.isEnabled);
    // Restores the fixture's container before the in-memory one is destroyed at the end of the
    // test, so the state keeps no pointer to it.
    state->setModelContainer(container.get());
}

TEST(StripTrailingEllipsis, RemovesWhatTheStreamLeavesAtACut) {
    // A trailing "…" or "..." goes, and repeats of it too, while "word...." loses three dots and
    // keeps one. Removal works only at the very end: "word... " keeps its dots and is only
    // trimmed, and "word… ..." keeps its "…". A trailing newline leaves the text unchanged.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("word…"), QStringLiteral("word")},
        {QStringLiteral("word……"), QStringLiteral("word")},
        {QStringLiteral("word..."), QStringLiteral("word")},
        {QStringLiteral("word...."), QStringLiteral("word.")},
        {QStringLiteral("word... "), QStringLiteral("word...")},
        {QStringLiteral("word… ..."), QStringLiteral("word…")},
        {QStringLiteral("  word  "), QStringLiteral("word")},
        {QStringLiteral("word…\n"), QStringLiteral("word…\n")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stripTrailingEllipsis(c.in), c.out) << c.in.toStdString();
}

} // namespace
} // namespace quorvel::test
