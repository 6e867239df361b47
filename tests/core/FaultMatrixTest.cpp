// The dictation road under every fault the network can give, stage by stage: whatever fails,
// the dictation ends idle with the indicator hidden and the media playing again, the user reads
// the message of that failure (or none), the fallback engine takes over where the preference has
// one, and words that any engine produced are typed and kept.
#include "core/DictationFixture.h"
#include "speech/engines/TranscriptionEnginePreference.h"

#include <set>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;
using Pref = TranscriptionEnginePreference;

enum class Stage {
    tokenFetch,       // the backend's ephemeral token for the realtime socket (signed-in user)
    socketConnect,    // the realtime WebSocket handshake
    sessionUpdate,    // the service's answer to the session set-up frame
    commit,           // the service's answer to the commit at the release
    transcriptWait,   // after the commit was acknowledged, until the transcript
    upload,           // the recording's upload, cloud preference: no fallback
    uploadThenDevice, // the same upload after a refused stream, hybrid preference
    cleanup,          // the language model's clean-up of the transcript
    command,          // the language model's answer to a spoken command on a selection
};

enum class Fault { refused, serverError, upgradeRequired, timeOut, cutMidway, malformedJson, slowTrickle };

const char* stageName(Stage stage) {
    switch (stage) {
    case Stage::tokenFetch:
        return "TokenFetch";
    case Stage::socketConnect:
        return "SocketConnect";
    case Stage::sessionUpdate:
        return "SessionUpdate";
    case Stage::commit:
        return "Commit";
    case Stage::transcriptWait:
        return "TranscriptWait";
    case Stage::upload:
        return "Upload";
    case Stage::uploadThenDevice:
        return "UploadThenDevice";
    case Stage::cleanup:
        return "Cleanup";
    case Stage::command:
        return "Command";
    }
    return "";
}

const char* faultName(Fault fault) {
    switch (fault) {
    case Fault::refused:
        return "ConnectionRefused";
    case Fault::serverError:
        return "ServerError";
    case Fault::upgradeRequired:
        return "UpgradeRequired";
    case Fault::timeOut:
        return "TimeOut";
    case Fault::cutMidway:
        return "CutMidway";
    case Fault::malformedJson:
        return "MalformedJson";
    case Fault::slowTrickle:
        return "SlowTrickle";
    }
    return "";
}

// What the user sees at the end of a dictation.
const QString streamed = QStringLiteral("Streamed words here.");
const QString uploaded = QStringLiteral("Uploaded words here.");
const QString uploadedRaw = QStringLiteral("uploaded words here");
const QString onDevice = QStringLiteral("Device words here.");
const QString rewritten = QStringLiteral("Rewritten selection");

struct Cell {
    Stage stage;
    Fault fault;
    /// Why the fault cannot happen at this stage; such cells are listed, not run.
    const char* notApplicable = nullptr;
    /// What is typed (and, but for a command, stored); empty: nothing.
    QString typed;
    /// The message shown; empty: none.
    QString message;
};

void PrintTo(const Cell& cell, std::ostream* out) {
    *out << stageName(cell.stage) << " × " << faultName(cell.fault);
}

Cell skip(Stage stage, Fault fault, const char* reason) {
    return Cell{stage, fault, reason, {}, {}};
}

// Every stage × every fault. A "refused" socket stage has an open connection already; "426" is a
// status of an HTTP answer; the trickle sends each piece well within the idle time-out, so only
// a stage with a bound on its whole answer gives up on it.
const QList<Cell>& table() {
    using enum Stage;
    using enum Fault;
    static const QString failed = QStringLiteral("Transcription failed: ");
    static const QString commandFailed = QStringLiteral("Command failed: ");
    static const QString connectionRefused = QStringLiteral("Network error: Connection refused");
    static const QString connectionClosed = QStringLiteral("Network error: Connection closed");
    static const QString timedOut = QStringLiteral("Network error: The request timed out.");
    static const QString updateQuorvel = QStringLiteral("Please update Quorvel to the latest version.");
    static const QString serverSaid = QStringLiteral("API error (500): internal error");
    static const QString notText = QStringLiteral("Invalid response from transcription service.");
    static const QString notJson = QStringLiteral("Network error: unterminated string");
    static const QList<Cell> cells = {
        // A failed stream start is dropped; the release uploads the recording instead.
        {tokenFetch, refused, nullptr, uploaded, {}},
        {tokenFetch, serverError, nullptr, uploaded, {}},
        {tokenFetch, upgradeRequired, nullptr, uploaded, {}},
        {tokenFetch, timeOut, nullptr, uploaded, {}},
        {tokenFetch, cutMidway, nullptr, uploaded, {}},
        {tokenFetch, malformedJson, nullptr, uploaded, {}},
        {tokenFetch, slowTrickle, nullptr, uploaded, {}}, // the release does not wait for it

        {socketConnect, refused, nullptr, uploaded, {}},
        {socketConnect, serverError, nullptr, uploaded, {}},
        {socketConnect, upgradeRequired, nullptr, uploaded, {}},
        {socketConnect, timeOut, nullptr, uploaded, {}},
        {socketConnect, cutMidway, nullptr, uploaded, {}},
        {socketConnect, malformedJson, nullptr, uploaded, {}}, // a handshake answer that is no handshake
        {socketConnect, slowTrickle, nullptr, uploaded, {}},   // slower than the handshake's time-out

        skip(sessionUpdate, refused, "the socket is open by then: a refusal is the handshake's"),
        {sessionUpdate, serverError, nullptr, streamed, {}}, // an error event with no commit waiting
        skip(sessionUpdate, upgradeRequired, "a WebSocket frame carries no HTTP status"),
        skip(sessionUpdate, timeOut, "nothing waits for an answer to the set-up frame"),
        {sessionUpdate, cutMidway, nullptr, uploaded, {}}, // the connection ends: the session dropped
        {sessionUpdate, malformedJson, nullptr, streamed, {}},
        skip(sessionUpdate, slowTrickle, "nothing waits for an answer to the set-up frame"),

        skip(commit, refused, "the socket is open by then: a refusal is the handshake's"),
        {commit, serverError, nullptr, uploaded, {}},
        skip(commit, upgradeRequired, "a WebSocket frame carries no HTTP status"),
        {commit, timeOut, nullptr, uploaded, {}},
        {commit, cutMidway, nullptr, uploaded, {}},
        {commit, malformedJson, nullptr, uploaded, {}},
        {commit, slowTrickle, nullptr, uploaded, {}}, // acknowledged late, transcript after the time-out

        skip(transcriptWait, refused, "the socket is open by then: a refusal is the handshake's"),
        {transcriptWait, serverError, nullptr, uploaded, {}},
        skip(transcriptWait, upgradeRequired, "a WebSocket frame carries no HTTP status"),
        {transcriptWait, timeOut, nullptr, uploaded, {}},
        {transcriptWait, cutMidway, nullptr, uploaded, {}},
        {transcriptWait, malformedJson, nullptr, uploaded, {}},
        {transcriptWait, slowTrickle, nullptr, uploaded, {}}, // deltas, the transcript too late

        {upload, refused, nullptr, {}, failed + connectionRefused},
        {upload, serverError, nullptr, {}, failed + serverSaid},
        {upload, upgradeRequired, nullptr, {}, failed + updateQuorvel},
        {upload, timeOut, nullptr, {}, failed + timedOut},
        {upload, cutMidway, nullptr, {}, failed + connectionClosed},
        // The upload's answer is plain text: its malformed form is a body that is not UTF-8.
        {upload, malformedJson, nullptr, {}, failed + notText},
        {upload, slowTrickle, nullptr, uploaded, {}},

        {uploadThenDevice, refused, nullptr, onDevice, {}},
        {uploadThenDevice, serverError, nullptr, onDevice, {}},
        {uploadThenDevice, upgradeRequired, nullptr, onDevice, {}},
        {uploadThenDevice, timeOut, nullptr, onDevice, {}},
        {uploadThenDevice, cutMidway, nullptr, onDevice, {}},
        {uploadThenDevice, malformedJson, nullptr, onDevice, {}},
        {uploadThenDevice, slowTrickle, nullptr, uploaded, {}},

        // The transcript is typed as it came, with no message; the trickle loses the 5 s race.
        {cleanup, refused, nullptr, uploadedRaw, {}},
        {cleanup, serverError, nullptr, uploadedRaw, {}},
        {cleanup, upgradeRequired, nullptr, uploadedRaw, {}},
        {cleanup, timeOut, nullptr, uploadedRaw, {}},
        {cleanup, cutMidway, nullptr, uploadedRaw, {}},
        {cleanup, malformedJson, nullptr, uploadedRaw, {}},
        {cleanup, slowTrickle, nullptr, uploadedRaw, {}},

        // A failed command types nothing over the selection and says why.
        {command, refused, nullptr, {}, commandFailed + connectionRefused},
        {command, serverError, nullptr, {}, commandFailed + serverSaid},
        {command, upgradeRequired, nullptr, {}, commandFailed + updateQuorvel},
        {command, timeOut, nullptr, {}, commandFailed + timedOut},
        {command, cutMidway, nullptr, {}, commandFailed + connectionClosed},
        {command, malformedJson, nullptr, {}, commandFailed + notJson},
        {command, slowTrickle, nullptr, rewritten, {}},
    };
    return cells;
}

/// `body` in ten pieces a second apart: each well within any idle time-out, the whole slower
/// than a 5 s bound.
QList<StreamPiece> trickled(const QByteArray& body) {
    QList<StreamPiece> pieces;
    const qsizetype step = std::max<qsizetype>(1, (body.size() + 9) / 10);
    for (qsizetype at = 0; at < body.size(); at += step)
        pieces.append(StreamPiece{1s, body.mid(at, step)});
    return pieces;
}

/// The answer of an HTTP stage under `fault`, given the answer it would have sent.
FakeAnswer httpFault(Fault fault, const QByteArray& goodBody, const QByteArray& contentType) {
    switch (fault) {
    case Fault::serverError:
        return FakeAnswer::status(500, "internal error");
    case Fault::upgradeRequired:
        return FakeAnswer::status(426, "upgrade required");
    case Fault::timeOut:
        return FakeAnswer::silence();
    case Fault::cutMidway:
        return FakeAnswer::cutMidBody(200, goodBody, goodBody.size() / 2);
    case Fault::malformedJson:
        if (contentType.startsWith("application/json"))
            return FakeAnswer::rawJson(200, goodBody.left(goodBody.size() / 2));
        return FakeAnswer::status(200, "\xff\xfe not text \xc3", contentType);
    case Fault::slowTrickle:
        return FakeAnswer::stream(200, trickled(goodBody), contentType);
    case Fault::refused:
        break; // made by pointing the client at a closed port
    }
    return FakeAnswer::status(200, goodBody, contentType);
}

QJsonObject errorEvent() {
    return QJsonObject{
        {"type", "error"},
        {"error", QJsonObject{{"message", "internal error"}, {"type", "server_error"}, {"code", 500}}}};
}

/// The longest a stage may hold a dictation after the release: nothing for a connection still
/// being made, the transcript's wait, the requests' idle time-out, the clean-up's race.
std::chrono::milliseconds longestWait(Stage stage) {
    switch (stage) {
    case Stage::tokenFetch:
    case Stage::socketConnect:
    case Stage::sessionUpdate:
        return 0s;
    case Stage::commit:
    case Stage::transcriptWait:
        return 10s;
    case Stage::upload:
    case Stage::uploadThenDevice:
    case Stage::command:
        return 30s;
    case Stage::cleanup:
        return 5s;
    }
    return 0s;
}

std::string cellName(const ::testing::TestParamInfo<Cell>& info) {
    return std::string(stageName(info.param.stage)) + faultName(info.param.fault);
}

class FaultMatrixTest : public DictationFixture, public ::testing::WithParamInterface<Cell> {
protected:
    /// The engines again, for the cell's stage: proxied realtime for the token, a closed port for
    /// a refused connection.
    void rebuildSpeech(bool realtimeProxied, QUrl realtimeRoot, QUrl backendRoot, QUrl uploadRoot) {
        speech.reset();
        engines.reset();
        realtime.reset();
        manager.reset();
        buildEngines(makeTokenProvider([this] { return apiKey; }, nullptr), realtimeProxied,
                     std::move(realtimeRoot), std::move(backendRoot), std::move(uploadRoot));
    }

    /// As `driveUntil`, in 50 ms steps: the time-outs here are seconds long.
    bool driveCoarsely(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        for (auto passed = 0ms; passed <= limit; passed += 50ms) {
            QTest::qWait(1);
            VirtualClock::settle();
            if (done())
                return true;
            clock.advance(50ms);
        }
        return done();
    }

    std::unique_ptr<OpenAIChatClient> chatClient(QUrl root) {
        OpenAIChatClient::Options options = chatOptions();
        options.openAIBaseURL = std::move(root);
        return std::make_unique<OpenAIChatClient>(makeTokenProvider([this] { return apiKey; }, nullptr),
                                                  false, options);
    }

    /// The answer frame of a realtime stage under `fault`: an error event, the socket dropped, or
    /// `malformed` (the answer cut inside its JSON); any other fault answers nothing.
    void sendFrameFault(FakeWebSocketConnection& connection, Fault fault, const QByteArray& malformed) {
        if (fault == Fault::serverError)
            connection.sendText(errorEvent());
        else if (fault == Fault::cutMidway)
            connection.drop();
        else if (fault == Fault::malformedJson)
            connection.sendText(malformed);
    }

    void serveRealtimeWithoutFaults() { serveRealtime(Stage::upload, Fault::serverError); }

    /// The realtime service: acknowledges each commit and answers its transcript, unless the
    /// cell's fault is at the set-up frame, the commit or the transcript (faults of other stages
    /// leave it alone).
    void serveRealtime(Stage stage, Fault fault) {
        realtimeEndpoint->onFrame([this, stage, fault, items = std::make_shared<int>(0)](
                                      FakeWebSocketConnection& connection, const WebSocketFrame& frame) {
            const QString type = frame.type();
            if (type == QStringLiteral("session.update") && stage == Stage::sessionUpdate) {
                sendFrameFault(connection, fault, "{\"type\": \"session.upd");
                return;
            }
            if (type != QStringLiteral("input_audio_buffer.commit"))
                return;
            const QString item = QStringLiteral("item_%1").arg(++*items);
            const QJsonObject committed{{"type", "input_audio_buffer.committed"}, {"item_id", item}};
            const QJsonObject completed{{"type", "conversation.item.input_audio_transcription.completed"},
                                        {"item_id", item},
                                        {"transcript", streamedText}};
            if (stage == Stage::commit) {
                if (fault == Fault::slowTrickle)
                    connection.run({WebSocketAction::text(committed).after(6s),
                                    WebSocketAction::text(completed).after(6s)});
                else
                    sendFrameFault(connection, fault, "{\"type\":\"input_audio_buffer.comm");
                return;
            }
            connection.sendText(committed);
            if (stage == Stage::transcriptWait) {
                switch (fault) {
                case Fault::slowTrickle: {
                    QList<WebSocketAction> steps;
                    for (const char* delta :
                         {"streamed", " words", " here", " and", " more", " words", " yet"})
                        steps.append(
                            WebSocketAction::text(
                                QJsonObject{{"type", "conversation.item.input_audio_transcription.delta"},
                                            {"item_id", item},
                                            {"delta", delta}})
                                .after(1500ms));
                    steps.append(WebSocketAction::text(completed).after(2s));
                    connection.run(steps);
                    return;
                }
                default:
                    sendFrameFault(connection, fault,
                                   QByteArray("{\"type\":\"conversation.item.input_audio_transcription."
                                              "completed\",\"item_id\":\"") +
                                       item.toUtf8() + "\",\"transcript\":\"stre");
                    return;
                }
            }
            connection.sendText(completed);
        });
    }
};

TEST_P(FaultMatrixTest, EndsIdleSaysWhatFailedAndKeepsWhatAnEngineProduced) {
    const Cell cell = GetParam();
    const Stage stage = cell.stage;
    const Fault fault = cell.fault;
    const bool refused = fault == Fault::refused;
    const bool streams = stage == Stage::tokenFetch || stage == Stage::socketConnect ||
                         stage == Stage::sessionUpdate || stage == Stage::commit ||
                         stage == Stage::transcriptWait || stage == Stage::uploadThenDevice;

    rebuildSpeech(
        stage == Stage::tokenFetch,
        stage == Stage::socketConnect && refused ? FakeCloud::unreachableUrl() : cloud.url(),
        stage == Stage::tokenFetch && refused ? FakeCloud::unreachableUrl(QStringLiteral("/backend/"))
                                              : cloud.url(QStringLiteral("/backend/")),
        (stage == Stage::upload || stage == Stage::uploadThenDevice) && refused ? FakeCloud::unreachableUrl()
                                                                                : cloud.url());
    speech->setPreferredEngine(streams ? Pref::hybrid : Pref::cloud);
    serveRealtime(stage, fault);

    if (stage == Stage::tokenFetch) {
        cloud.route("POST", QStringLiteral("/backend/api/realtime/session"))
            .answer(httpFault(fault, R"({"value":"ek_test_ephemeral"})", "application/json"));
    } else if (stage == Stage::socketConnect && !refused) {
        const QByteArray head =
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: bm90IHRoZSBrZXkgaXQgYXNrZWQgZm9y\r\n\r\n";
        FakeAnswer answer;
        if (fault == Fault::cutMidway)
            answer = FakeAnswer::raw({StreamPiece{0ms, head.left(head.size() / 2)}});
        else if (fault == Fault::malformedJson)
            answer = FakeAnswer::raw({StreamPiece{0ms, head}});
        else if (fault == Fault::slowTrickle)
            answer = FakeAnswer::raw([&head] {
                QList<StreamPiece> pieces;
                for (qsizetype at = 0; at < head.size(); at += 8)
                    pieces.append(StreamPiece{5s, head.mid(at, 8)});
                return pieces;
            }());
        else
            answer = httpFault(fault, {}, "text/plain");
        realtimeEndpoint->refuseWith(answer);
    } else if (stage == Stage::uploadThenDevice) {
        refuseStreams();
    }
    if (stage == Stage::upload || stage == Stage::uploadThenDevice) {
        cloud.route("POST", QStringLiteral("/v1/audio/transcriptions"))
            .answer(httpFault(fault, uploadText.toUtf8(), "text/plain; charset=utf-8"));
    }
    if (stage == Stage::cleanup || stage == Stage::command) {
        const bool faultCleanup = stage == Stage::cleanup;
        cloud.route("POST", QStringLiteral("/v1/chat/completions"))
            .handle([this, fault, faultCleanup](const RecordedRequest& request) {
                const FakeAnswer good = chatAnswer(request);
                const bool isCleanup = request.body.contains("<dictation>");
                if (isCleanup != faultCleanup)
                    return good;
                return httpFault(fault, good.body, "application/json");
            });
        if (refused) {
            if (faultCleanup)
                postProcessor = std::make_unique<PostProcessor>(chatClient(FakeCloud::unreachableUrl()));
            else
                commands =
                    std::make_unique<CommandProcessor>(chatClient(FakeCloud::unreachableUrl()), audit.get());
        }
    }
    const HotkeyAction action =
        stage == Stage::command ? HotkeyAction::commandMode : HotkeyAction::pushToTalk;
    if (stage == Stage::command)
        selection.text = QStringLiteral("keep me");
    players.playing = {QStringLiteral("org.mpris.MediaPlayer2.vlc")};
    makeState();

    press(action);
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }, 2s));
    speak();
    drive(100ms);
    release(action);
    const Clock::TimePoint released = clock.now();
    ASSERT_TRUE(driveCoarsely([this] { return isIdle(); }, 120s));
    // No stage holds the dictation longer than its own bound, plus the typing's second and the
    // virtual time that passes while real answers travel (50 ms per turn of the loop above, and
    // a loaded machine, or the sanitizers, take a few dozen turns). A stage that waited out the
    // next longer bound would still show.
    EXPECT_LE(clock.now() - released, longestWait(stage) + 4s);
    drive(200ms);

    EXPECT_FALSE(indicator.shown);
    EXPECT_FALSE(players.paused.isEmpty());
    EXPECT_EQ(players.resumed, players.paused);
    EXPECT_EQ(state->errorMessage().value_or(QString()), cell.message);
    EXPECT_EQ(keys.pasted, cell.typed.isEmpty() ? QStringList() : QStringList{cell.typed});
    if (stage == Stage::command) {
        EXPECT_EQ(historyCount(), 0);
        EXPECT_EQ(auditCount(QStringLiteral("command-processing-failed")), cell.typed.isEmpty() ? 1 : 0);
    } else {
        EXPECT_EQ(historyCount(), cell.typed.isEmpty() ? 0 : 1);
        EXPECT_EQ(auditCount(QStringLiteral("transcription-failed")), cell.message.isEmpty() ? 0 : 1);
    }
    // The fallback runs exactly when the stream gave nothing: one upload, then the device's
    // recognizer only when that upload failed under the hybrid preference.
    const bool uploadRefused = refused && (stage == Stage::upload || stage == Stage::uploadThenDevice);
    EXPECT_EQ(uploads(), cell.typed == streamed || uploadRefused ? 0 : 1);
    EXPECT_EQ(recognizer->recognitions, cell.typed == onDevice ? 1 : 0);
}

// The release ends the start's wait for a slow token, not the connection itself: the session that
// comes up later serves the next dictation, and none of the first one's audio goes into it.
TEST_F(FaultMatrixTest, ASessionThatOpensAfterTheReleaseCarriesOnlyTheNextDictation) {
    rebuildSpeech(true, cloud.url(), cloud.url(QStringLiteral("/backend/")), cloud.url());
    speech->setPreferredEngine(Pref::hybrid);
    serveRealtimeWithoutFaults();
    cloud.route("POST", QStringLiteral("/backend/api/realtime/session"))
        .answers({httpFault(Fault::slowTrickle, R"({"value":"ek_test_ephemeral"})", "application/json"),
                  FakeAnswer::json(200, QJsonObject{{"value", "ek_test_ephemeral"}})});
    makeState();

    ASSERT_TRUE(dictate());
    EXPECT_EQ(keys.pasted, QStringList{uploaded});
    ASSERT_TRUE(driveCoarsely([this] { return realtime->isConnectedAndReady(); }, 20s));
    ASSERT_EQ(realtimeEndpoint->connectionCount(), 1);
    const FakeWebSocketConnection& late = realtimeEndpoint->connection(0);
    drive(500ms);
    EXPECT_EQ(late.framesOfType(QStringLiteral("input_audio_buffer.append")).size(), 0);

    ASSERT_TRUE(dictate());
    ASSERT_TRUE(driveUntil([this] { return keys.pasted.size() == 2; }, 5s));
    EXPECT_EQ(keys.pasted.at(1), streamed);
    EXPECT_EQ(realtimeEndpoint->connectionCount(), 1);
    EXPECT_EQ(late.framesOfType(QStringLiteral("input_audio_buffer.commit")).size(), 1);
    EXPECT_EQ(uploads(), 1);
}

QList<Cell> applicableCells() {
    QList<Cell> cells;
    for (const Cell& cell : table()) {
        if (!cell.notApplicable)
            cells.append(cell);
    }
    return cells;
}

TEST(FaultMatrixTable, CoversEveryStageAndFaultOnce) {
    std::set<std::pair<int, int>> seen;
    for (const Cell& cell : table())
        EXPECT_TRUE(seen.insert({int(cell.stage), int(cell.fault)}).second)
            << stageName(cell.stage) << faultName(cell.fault);
    EXPECT_EQ(seen.size(), size_t(9 * 7));
}

INSTANTIATE_TEST_SUITE_P(StageByFault, FaultMatrixTest, ::testing::ValuesIn(applicableCells()), cellName);

} // namespace
} // namespace quorvel::test
