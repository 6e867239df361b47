// Every road that commits speech to the realtime stream, against every way the commit can end:
// the words of the commit are typed once, in the order spoken, from the stream's answer or else
// from the commit's own recording, and only a failed upload is said. The press that ends the
// dictation closes the microphone at once, also while an earlier commit is unanswered.

#include "core/LongDictationFixture.h"

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

enum class Road {
    pushToTalkRelease,
    longHoldSegment,
    longHoldLastPart,
    handsFreeUtterance,
    handsFreeStop,
};

enum class Fate {
    answered,
    refused,
    dropped,
    unanswered,
    escapeDuringTheWait,
    newerDictationDuringTheWait,
    uploadFailsToo,
};

struct RoadFate {
    Road road;
    Fate fate;
};

const char* name(Road road) {
    switch (road) {
    case Road::pushToTalkRelease:
        return "PushToTalkRelease";
    case Road::longHoldSegment:
        return "LongHoldSegment";
    case Road::longHoldLastPart:
        return "LongHoldLastPart";
    case Road::handsFreeUtterance:
        return "HandsFreeUtterance";
    case Road::handsFreeStop:
        return "HandsFreeStop";
    }
    return "";
}

const char* name(Fate fate) {
    switch (fate) {
    case Fate::answered:
        return "Answered";
    case Fate::refused:
        return "Refused";
    case Fate::dropped:
        return "Dropped";
    case Fate::unanswered:
        return "Unanswered";
    case Fate::escapeDuringTheWait:
        return "EscapeDuringTheWait";
    case Fate::newerDictationDuringTheWait:
        return "NewerDictationDuringTheWait";
    case Fate::uploadFailsToo:
        return "UploadFailsToo";
    }
    return "";
}

void PrintTo(const RoadFate& c, std::ostream* out) {
    *out << name(c.road) << "_" << name(c.fate);
}

const QString targetWords = QStringLiteral("target words");

/// FakeCloud acknowledges every commit with an item id at once and answers it at once, except the
/// road's target commit, which meets its fate a second after it was sent.
class CommitFateTest : public LongDictationFixture, public ::testing::WithParamInterface<RoadFate> {
public:
    void SetUp() override {
        LongDictationFixture::SetUp();
        realtime.onFrame([this](FakeWebSocketConnection& connection, const WebSocketFrame& frame) {
            if (frame.type() == kCommitType)
                answer(connection);
        });
    }

    void answer(FakeWebSocketConnection& connection) {
        const int number = ++m_commitsSeen;
        const QString item = QStringLiteral("item_%1").arg(number);
        connection.sendText(QJsonObject{{"type", "input_audio_buffer.committed"}, {"item_id", item}});
        const auto transcript = [item](const QString& text) {
            return QJsonObject{{"type", "conversation.item.input_audio_transcription.completed"},
                               {"item_id", item},
                               {"transcript", text}};
        };
        if (number != targetCommit) {
            connection.sendText(transcript(otherAnswers.value(number)));
            return;
        }
        QPointer<FakeWebSocketConnection> target(&connection);
        const Fate fate = GetParam().fate;
        clock.callAfter(1s, [target, fate, transcript] {
            if (!target)
                return;
            switch (fate) {
            case Fate::answered:
                target->sendText(transcript(targetWords));
                break;
            case Fate::refused:
            case Fate::uploadFailsToo:
                target->sendText(QJsonObject{
                    {"type", "error"},
                    {"error", QJsonObject{{"type", "server_error"}, {"message", "commit refused"}}}});
                break;
            case Fate::dropped:
                target->drop();
                break;
            case Fate::unanswered:
            case Fate::escapeDuringTheWait:
            case Fate::newerDictationDuringTheWait:
                break;
            }
        });
    }

    /// The target commit has gone out.
    bool targetSent() const { return m_commitsSeen >= targetCommit; }

    /// What a fate does once the road has sent its target commit and ended its dictation.
    void meetTheFate() {
        const Fate fate = GetParam().fate;
        if (fate == Fate::escapeDuringTheWait || fate == Fate::newerDictationDuringTheWait) {
            talk({silence(300ms)});
            press(HotkeyAction::cancel);
            talk({silence(200ms)});
        }
        if (fate == Fate::newerDictationDuringTheWait) {
            otherAnswers[m_commitsSeen + 1] = QStringLiteral("newer words");
            press();
            ASSERT_TRUE(driveUntil([this] { return isRecording(); }, 5s));
            talk({speaking(1000ms)});
            release();
        }
    }

    int targetCommit = 1;
    QMap<int, QString> otherAnswers;

private:
    int m_commitsSeen = 0;
};

} // namespace

TEST_P(CommitFateTest, TheCommitsWordsAreTypedOnceInTheOrderSpokenAndTheMicrophoneClosesAtTheEnd) {
    const RoadFate c = GetParam();
    makeState(TranscriptionEnginePreference::streaming);
    defaults->setValue(SettingsKeys::aiProcessingEnabled, false);
    const bool uploads = c.fate != Fate::answered;
    if (uploads)
        uploadAnswers = {targetWords};
    if (c.fate == Fate::uploadFailsToo)
        uploadStatus = 500;

    // The pieces the road types, the target's among them, in the order spoken.
    QStringList spoken;
    switch (c.road) {
    case Road::pushToTalkRelease:
        spoken = {targetWords};
        press();
        ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
        talk({speaking(2000ms)});
        release();
        break;
    case Road::longHoldSegment:
        // The key is let go half a second after the segment's commit went out.
        spoken = {targetWords, QStringLiteral(" the end")};
        otherAnswers[2] = QStringLiteral("the end");
        press();
        ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
        talk({speaking(5000ms)});
        ASSERT_TRUE(driveUntil([this] { return targetSent(); }, 1s));
        talk({speaking(500ms)});
        release();
        break;
    case Road::longHoldLastPart:
        spoken = {QStringLiteral("the start"), QStringLiteral(" ") + targetWords};
        targetCommit = 2;
        otherAnswers[1] = QStringLiteral("the start");
        press();
        ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
        talk({speaking(6000ms)});
        release();
        break;
    case Road::handsFreeUtterance:
        // The stop is pressed half a second after the utterance's commit went out.
        spoken = {targetWords, QStringLiteral(" the end")};
        otherAnswers[2] = QStringLiteral("the end");
        press(HotkeyAction::handsFree);
        ASSERT_TRUE(driveUntil([this] { return isRecording() && state->isHandsFreeMode(); }));
        talk({speaking(1000ms), silence(2000ms)});
        ASSERT_TRUE(driveUntil([this] { return targetSent(); }, 1s));
        talk({speaking(500ms)});
        press(HotkeyAction::handsFree);
        break;
    case Road::handsFreeStop:
        spoken = {QStringLiteral("the start"), QStringLiteral(" ") + targetWords};
        targetCommit = 2;
        otherAnswers[1] = QStringLiteral("the start");
        press(HotkeyAction::handsFree);
        ASSERT_TRUE(driveUntil([this] { return isRecording() && state->isHandsFreeMode(); }));
        talk({speaking(1000ms), silence(2500ms), speaking(1000ms)});
        press(HotkeyAction::handsFree);
        break;
    }
    // The microphone closes at the press that ends the dictation, whatever is still awaited.
    talk({silence(100ms)});
    EXPECT_TRUE(targetSent());
    EXPECT_EQ(microphone->running, nullptr) << "the microphone is still open after the press";
    EXPECT_FALSE(recorder->isRecording());

    ASSERT_NO_FATAL_FAILURE(meetTheFate());
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }, 40s));
    (void)driveUntil([] { return false; }, 12s); // past every wait for an answer
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }, 40s));
    letTheLastPasteEnd();

    QStringList expected = spoken;
    if (c.fate == Fate::uploadFailsToo) {
        expected.removeIf([](const QString& piece) { return piece.contains(targetWords); });
        if (!expected.isEmpty())
            expected[0] = expected[0].trimmed();
        ASSERT_TRUE(state->errorMessage().has_value());
        EXPECT_TRUE(state->errorMessage()->startsWith(QStringLiteral("Transcription failed: ")))
            << state->errorMessage()->toStdString();
    } else if (c.fate != Fate::newerDictationDuringTheWait) {
        EXPECT_EQ(state->errorMessage(), std::nullopt);
    }
    QStringList pasted = keys.pasted;
    if (c.fate == Fate::newerDictationDuringTheWait) {
        // The newer dictation's own words land once beside the old one's.
        EXPECT_EQ(pasted.removeAll(QStringLiteral("newer words")) +
                      pasted.removeAll(QStringLiteral(" newer words")),
                  1)
            << keys.pasted.join(u'|').toStdString();
    }
    EXPECT_EQ(pasted, expected) << keys.pasted.join(u'|').toStdString();
    EXPECT_EQ(this->uploads(), uploads ? 1 : 0);
    // No recording is left behind.
    EXPECT_EQ(QDir(m_dir.filePath(QStringLiteral("run/quorvel"))).entryList(QDir::Files), QStringList());
}

INSTANTIATE_TEST_SUITE_P(RoadsAndFates, CommitFateTest, ::testing::ValuesIn([] {
                             std::vector<RoadFate> cases;
                             for (const Road road :
                                  {Road::pushToTalkRelease, Road::longHoldSegment, Road::longHoldLastPart,
                                   Road::handsFreeUtterance, Road::handsFreeStop})
                                 for (const Fate fate :
                                      {Fate::answered, Fate::refused, Fate::dropped, Fate::unanswered,
                                       Fate::escapeDuringTheWait, Fate::newerDictationDuringTheWait,
                                       Fate::uploadFailsToo})
                                     cases.push_back({road, fate});
                             return cases;
                         }()),
                         [](const ::testing::TestParamInfo<RoadFate>& info) {
                             return std::string(name(info.param.road)) + "_" + name(info.param.fate);
                         });
