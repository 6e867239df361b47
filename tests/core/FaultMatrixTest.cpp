// The dictation road under every fault the network can give, stage by stage: whatever fails,
// the dictation ends idle with the indicator hidden and the media playing again, and words that
// any engine produced still reach the user.
#include "core/DictationFixture.h"
#include "speech/engines/TranscriptionEnginePreference.h"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;
using Pref = TranscriptionEnginePreference;

enum class Stage { upload, cleanup };

struct Fault {
    const char* name;
    std::function<FakeAnswer(const QByteArray& goodBody)> answer;
};

QByteArray chatBody(const QString& content) {
    return QJsonDocument(
               QJsonObject{{QStringLiteral("choices"),
                            QJsonArray{QJsonObject{{QStringLiteral("message"),
                                                    QJsonObject{{QStringLiteral("content"), content}}}}}}})
        .toJson(QJsonDocument::Compact);
}

const QList<Fault>& faults() {
    static const QList<Fault> all = {
        {"ConnectionDropped", [](const QByteArray&) { return FakeAnswer::closeWithoutAnswer(); }},
        {"ServerError", [](const QByteArray&) { return FakeAnswer::status(500, "internal error"); }},
        {"UpgradeRequired", [](const QByteArray&) { return FakeAnswer::status(426, "upgrade required"); }},
        {"BodyCutMidway",
         [](const QByteArray& body) { return FakeAnswer::cutMidBody(200, body, body.size() / 2); }},
        {"MalformedJson",
         [](const QByteArray&) { return FakeAnswer::rawJson(200, "{\"choices\": [ {\"mess"); }},
        {"SlowTrickle",
         [](const QByteArray& body) {
             QList<StreamPiece> pieces;
             for (const char byte : body)
                 pieces.append(StreamPiece{100ms, QByteArray(1, byte)});
             return FakeAnswer::stream(200, pieces);
         }},
    };
    return all;
}

struct Cell {
    Stage stage;
    int fault;
};

std::string cellName(const ::testing::TestParamInfo<Cell>& info) {
    return std::string(info.param.stage == Stage::upload ? "Upload" : "Cleanup") +
           faults().at(info.param.fault).name;
}

class FaultMatrixTest : public DictationFixture, public ::testing::WithParamInterface<Cell> {};

TEST_P(FaultMatrixTest, EndsIdleWithMediaResumedAndKeepsWhatAnEngineProduced) {
    const Cell cell = GetParam();
    const Fault& fault = faults().at(cell.fault);
    speech->setPreferredEngine(Pref::cloud);
    players.playing = {QStringLiteral("org.mpris.MediaPlayer2.vlc")};
    if (cell.stage == Stage::upload) {
        cloud.route("POST", QStringLiteral("/v1/audio/transcriptions"))
            .handle([this, &fault](const RecordedRequest&) { return fault.answer(uploadText.toUtf8()); });
    } else {
        cloud.route("POST", QStringLiteral("/v1/chat/completions")).handle([&fault](const RecordedRequest&) {
            return fault.answer(chatBody(QStringLiteral("Cleaned.")));
        });
    }
    makeState();

    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    speak();
    release();
    ASSERT_TRUE(driveUntil([this] { return isIdle(); }, 120s));
    drive(200ms);

    EXPECT_FALSE(indicator.shown);
    EXPECT_EQ(players.resumed, players.paused);
    EXPECT_FALSE(players.paused.isEmpty());
    if (cell.stage == Stage::cleanup) {
        // The transcript was there: it is typed as it came, with no error shown.
        EXPECT_EQ(keys.pasted, QStringList{uploadText});
        EXPECT_FALSE(state->errorMessage().has_value());
        EXPECT_EQ(historyCount(), 1);
    } else {
        // No transcript from the cloud: whatever the fallback produced is typed and kept, and
        // when nothing was produced the user is told.
        if (keys.pasted.isEmpty())
            EXPECT_TRUE(state->errorMessage().has_value());
        else
            EXPECT_EQ(historyCount(), keys.pasted.size());
        EXPECT_FALSE(keys.pasted.contains(uploadText.left(uploadText.size() / 2)));
    }
}

QList<Cell> allCells() {
    QList<Cell> cells;
    for (Stage stage : {Stage::upload, Stage::cleanup}) {
        for (int fault = 0; fault < faults().size(); ++fault)
            cells.append({stage, fault});
    }
    return cells;
}

INSTANTIATE_TEST_SUITE_P(StageByFault, FaultMatrixTest, ::testing::ValuesIn(allCells()), cellName);

} // namespace
} // namespace quorvel::test
