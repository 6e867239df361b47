// What one press owns: a press that turns out to be a chord (Alt+Tab after the hold) ends only
// the recording it started itself, each dictation delivers from what its own start read, and a
// cancel drops every piece still waiting to be typed.
#include "core/DictationFixture.h"

#include "core/OrderedInsertions.h"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;
using Pref = TranscriptionEnginePreference;

class PressOwnershipTest : public DictationFixture {
public:
    bool isProcessing() const { return state->recordingState() == RecordingState::processing; }
    void abandon(HotkeyAction action = HotkeyAction::pushToTalk) {
        state->handleHotkeyAction(action, HotkeyEventType::abandoned);
    }
    // The messages of each request to the chat service, in order, joined.
    QStringList chatMessages() const {
        QStringList texts;
        for (const RecordedRequest& request :
             cloud.requestsTo("POST", QStringLiteral("/v1/chat/completions"))) {
            QStringList contents;
            for (const QJsonValue& message :
                 QJsonDocument::fromJson(request.body).object()[QStringLiteral("messages")].toArray())
                contents << message.toObject()[QStringLiteral("content")].toString();
            texts << contents.join(QLatin1Char('\n'));
        }
        return texts;
    }
};

TEST_F(PressOwnershipTest, AnAbandonedPressWipesItsOwnRecordingAndLeavesNoTrace) {
    speech->setPreferredEngine(Pref::cloud);
    players.playing = {QStringLiteral("org.mpris.MediaPlayer2.music")};
    for (const HotkeyAction action : {HotkeyAction::pushToTalk, HotkeyAction::commandMode}) {
        SCOPED_TRACE(hotkeyActionRawValue(action).toStdString());
        makeState();
        selection.text = QStringLiteral("selected words");
        press(action);
        ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
        speak();
        abandon(action);
        ASSERT_TRUE(driveUntil([this] { return isIdle(); }));
        drive(2s);
        release(action); // the modifier's release after the chord delivers nothing, but if it came
        drive(2s);
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_EQ(uploads(), 0);
        EXPECT_EQ(chatRequests(), 0);
        EXPECT_TRUE(keys.pasted.isEmpty());
        EXPECT_EQ(historyCount(), 0);
        EXPECT_FALSE(state->errorMessage().has_value());
        EXPECT_FALSE(indicator.shown);
        EXPECT_EQ(players.playing, QStringList{QStringLiteral("org.mpris.MediaPlayer2.music")});
    }
}

// A press that started nothing (a dictation still being processed) abandons nothing: the older
// dictation goes on as if the press had never come.
TEST_F(PressOwnershipTest, AnAbandonedPressLeavesAnOlderDictationBeingProcessed) {
    speech->setPreferredEngine(Pref::cloud);
    uploadDelay = 2s;
    makeState();
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    speak();
    release();
    ASSERT_TRUE(driveUntil([this] { return isProcessing(); }));
    press();
    abandon();
    drive(500ms);
    EXPECT_TRUE(isProcessing());
    EXPECT_TRUE(indicator.shown);
    ASSERT_TRUE(driveUntil([this] { return isIdle() && !keys.pasted.isEmpty(); }));
    EXPECT_EQ(keys.pasted, QStringList{QStringLiteral("Uploaded words here.")});
    EXPECT_EQ(historyCount(), 1);
}

// Dictation A is being processed when the user presses Escape, selects text and starts a command
// B: A's words are A's own dictation (cleaned and typed where A started), never the instruction
// for B's selection; B then runs its own command once. A's words wait while B works on the
// selection (they would replace it) and land after B's result.
TEST_F(PressOwnershipTest, AnOlderDictationDeliversFromItsOwnStartNotTheNewerPresss) {
    speech->setPreferredEngine(Pref::cloud);
    uploadDelay = 3s;
    makeState();
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    speak();
    release();
    ASSERT_TRUE(driveUntil([this] { return isProcessing() && uploads() == 1; }));
    press(HotkeyAction::cancel);
    ASSERT_TRUE(driveUntil([this] { return isIdle(); }));

    selection.text = QStringLiteral("B's selection");
    uploadText = QStringLiteral("make it shorter");
    uploadDelay = 0ms;
    press(HotkeyAction::commandMode);
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    ASSERT_TRUE(
        driveUntil([this] { return state->lastTranscription() == QStringLiteral("Uploaded words here."); }));
    speak();
    EXPECT_TRUE(keys.pasted.isEmpty()) << keys.pasted.join(u'|').toStdString();
    release(HotkeyAction::commandMode);
    ASSERT_TRUE(driveUntil([this] { return isIdle() && keys.pasted.size() == 2; }));
    drive(1s);
    EXPECT_EQ(keys.pasted,
              (QStringList{QStringLiteral("Rewritten selection"), QStringLiteral("Uploaded words here.")}));
    const QStringList messages = chatMessages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("uploaded words here")));
    EXPECT_FALSE(messages[0].contains(QStringLiteral("B's selection")));
    EXPECT_TRUE(messages[1].contains(QStringLiteral("B's selection")));
    EXPECT_TRUE(messages[1].contains(QStringLiteral("make it shorter")));
}

// The speaking speed needs each record's time: a push-to-talk record carries how long the key
// was held with the microphone open.
TEST_F(PressOwnershipTest, ARecordKnowsHowLongItsWordsTookToSay) {
    speech->setPreferredEngine(Pref::cloud);
    makeState();
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    speak();
    drive(2500ms);
    release();
    ASSERT_TRUE(driveUntil([this] { return isIdle() && historyCount() == 1; }));
    const QList<Transcription> records = container->transcriptions().fetchAll();
    ASSERT_EQ(records.size(), 1);
    EXPECT_NEAR(records[0].durationSeconds, 2.5, 0.1);
}

// Pieces queued behind a slow target: a cancel drops every one not yet typed, not only the newest.
TEST_F(PressOwnershipTest, ACancelDropsEveryQueuedPieceNotYetTyped) {
    InsertionOrder order;
    OrderedInsertions insertions(inserter.get(), order);
    insertions.append(QStringLiteral("one"));
    insertions.append(QStringLiteral(" two"));
    insertions.append(QStringLiteral(" three"));
    ASSERT_TRUE(driveUntil([this] { return keys.pasted.size() == 1; }));
    insertions.cancel();
    drive(5s);
    EXPECT_EQ(keys.pasted, QStringList{QStringLiteral("one")});
    EXPECT_FALSE(insertions.hasPending());
}

} // namespace
} // namespace quorvel::test
