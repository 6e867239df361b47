// Opening realtime sessions against FakeCloud: the session.update event, the token and the
// ephemeral-token exchange with its failures, reuse, pre-warm with its refresh, and single-flight
// starts.

#include "platform/SettingsKeys.h"
#include "speech/engines/RealtimeProtocol.h"
#include "speech/engines/RealtimeTestSupport.h"

#include <QJsonArray>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// The exact first frame of a session: a transcription session of 24 kHz PCM with near-field noise
// reduction and null turn detection; the language key appears only when `language` has a value, so
// an empty string is still sent.
QJsonObject expectedSessionUpdate(const std::optional<QString>& language) {
    QJsonObject transcription{{"model", "gpt-4o-mini-transcribe"}};
    if (language)
        transcription.insert("language", *language);
    return QJsonObject{
        {"type", "session.update"},
        {"session",
         QJsonObject{
             {"type", "transcription"},
             {"audio", QJsonObject{{"input",
                                    QJsonObject{
                                        {"format", QJsonObject{{"type", "audio/pcm"}, {"rate", 24000}}},
                                        {"noise_reduction", QJsonObject{{"type", "near_field"}}},
                                        {"transcription", transcription},
                                        {"turn_detection", QJsonValue::Null},
                                    }}}}}},
    };
}

/// The "language" of the "session.update" that opened `connection`; nothing when it has none.
std::optional<QString> sessionLanguage(const FakeWebSocketConnection& connection) {
    // The session.update is the first frame, so frame 0 is walked down through session, audio,
    // input and transcription; a missing level yields an empty object and so no language.
    QJsonObject transcription = connection.frames().at(0).json();
    for (const char* key : {"session", "audio", "input", "transcription"})
        transcription = transcription.value(QLatin1String(key)).toObject();
    if (!transcription.contains("language"))
        return std::nullopt;
    return transcription["language"].toString();
}

// An empty optional removes the key rather than storing an empty string, which the engine would
// send as a language.
void storeLanguage(UserDefaults& defaults, const std::optional<QString>& language) {
    if (language)
        defaults.setValue(SettingsKeys::language, *language);
    else
        defaults.remove(SettingsKeys::language);
}

} // namespace

TEST_F(RealtimeEngineTest, SendsTheSessionUpdateFirstWithTheLanguageSetting) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        std::optional<QString> sent;
    };
    // "auto" and an unset key both omit the language; any other stored value, even the empty
    // string, is sent as written.
    const Case cases[] = {
        {"unset", std::nullopt, std::nullopt},
        {"auto", QStringLiteral("auto"), std::nullopt},
        {"code", QStringLiteral("de"), QStringLiteral("de")},
        {"empty", QString(""), QString("")},
    };
    auto& e = makeEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            defaults->setValue(SettingsKeys::language, *c.stored);
        else
            defaults->remove(SettingsKeys::language);
        // Cancels the previous case's session so each case opens a new connection instead of
        // reusing the ready one.
        e.cancelSession();
        FakeWebSocketConnection& connection = startReady(e);
        ASSERT_TRUE(connection.waitForFrames(1));
        const WebSocketFrame& first = connection.frames().at(0);
        EXPECT_FALSE(first.binary);
        EXPECT_EQ(first.json(), expectedSessionUpdate(c.sent));
        // A space anywhere in the frame would mean the JSON was indented.
        EXPECT_FALSE(first.data.contains(' ')) << "compact JSON";
        EXPECT_EQ(connection.upgradeRequest().header("Authorization"), "Bearer sk-test");
        EXPECT_EQ(connection.upgradeRequest().target, "/v1/realtime");
    }
    // Each start closed the session before it with "going away".
    ASSERT_TRUE(QTest::qWaitFor([&]() { return realtime.connection(0).clientCloseCode().has_value(); }));
    // 1001 is the WebSocket "going away" close code.
    EXPECT_EQ(*realtime.connection(0).clientCloseCode(), 1001);
}

// In proxied mode the engine POSTs an empty body with the access token to the backend, then opens
// the socket with the ephemeral token from the answer.
TEST_F(RealtimeEngineTest, ProxiedModeExchangesTheAccessTokenAtTheBackend) {
    struct Case {
        const char* name;
        FakeAnswer answer;
        QString expected; // the socket's bearer token, or the error
    };
    // A text top-level "value" wins; an empty or non-text one falls back to client_secret.value. A
    // bare client_secret string, no token, non-JSON, an array, invalid UTF-8 or 204 give
    // invalidResponse; 401 and 500 give apiKeyMissing, 426 upgradeRequired, a dropped connection
    // network.
    const Case cases[] = {
        {"top-level value",
         FakeAnswer::json(200, {{"value", "ek_top"}, {"client_secret", QJsonObject{{"value", "ek_cs"}}}}),
         "Bearer ek_top"},
        {"empty value falls back",
         FakeAnswer::json(200, {{"value", ""}, {"client_secret", QJsonObject{{"value", "ek_cs"}}}}),
         "Bearer ek_cs"},
        {"non-text value falls back",
         FakeAnswer::json(200, {{"value", 7}, {"client_secret", QJsonObject{{"value", "ek_cs"}}}}),
         "Bearer ek_cs"},
        {"client_secret as text", FakeAnswer::json(200, {{"client_secret", "ek_text"}}), "invalidResponse"},
        {"no token", FakeAnswer::json(200, {{"expires_at", 5}}), "invalidResponse"},
        {"garbage", FakeAnswer::rawJson(200, "<html>oops</html>"), "invalidResponse"},
        {"array", FakeAnswer::rawJson(200, "[\"ek\"]"), "invalidResponse"},
        {"not UTF-8", FakeAnswer::rawJson(200, "{\"value\":\"\xff\xfe\"}"), "invalidResponse"},
        {"204 empty", FakeAnswer::status(204, {}, {}), "invalidResponse"},
        {"401", FakeAnswer::status(401, "no"), "apiKeyMissing"},
        {"500", FakeAnswer::json(500, {{"value", "ek"}}), "apiKeyMissing"},
        {"426", FakeAnswer::status(426, "update"), "upgradeRequired"},
        {"connection closed", FakeAnswer::closeWithoutAnswer(), "network"},
    };
    auto& e = makeEngine(/*useProxy=*/true);
    tokens.token = QStringLiteral("access-1");
    auto& route = cloud.route("POST", "/backend/api/realtime/session");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        route.answer(c.answer);
        // Counts taken before the start, so each case checks only its own requests and
        // connections.
        const qsizetype requestsBefore = cloud.requestCount();
        const qsizetype connectionsBefore = realtime.connectionCount();
        auto started = run(e.startSession(AudioFormat{48'000, 1}));
        ASSERT_TRUE(finishes(started));
        // (the network layer may retry once a connection that closed without an answer)
        ASSERT_GT(cloud.requestCount(), requestsBefore);
        const RecordedRequest& request = cloud.lastRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("Authorization"), "Bearer access-1");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("X-App-Version"), AppConfiguration::appVersionString().toUtf8());
        EXPECT_TRUE(request.body.isEmpty());
        if (c.expected.startsWith("Bearer ")) {
            EXPECT_EQ(started->error, QString());
            ASSERT_TRUE(realtime.waitForConnections(connectionsBefore + 1));
            EXPECT_EQ(realtime.lastConnection().upgradeRequest().header("Authorization"),
                      c.expected.toUtf8());
            EXPECT_TRUE(e.isConnectedAndReady());
        } else {
            EXPECT_EQ(started->error, c.expected);
            EXPECT_FALSE(e.isConnectedAndReady());
            // A failed exchange must not open a socket.
            EXPECT_EQ(realtime.connectionCount(), connectionsBefore);
        }
        // Clears the session so the next case is not served by a reused one.
        e.cancelSession();
    }
    EXPECT_TRUE(hasLine("[PERF] Ephemeral token: "));
    // The virtual clock does not move, so every exchange is timed at 0ms; the failing 426 answer
    // is printed with its HTTP status.
    EXPECT_TRUE(lines.contains("[PERF] Ephemeral token: 0ms (HTTP 426)"));
}

// An absent and an empty token both count as missing, in direct and proxied mode alike, and fail
// before any HTTP request or socket upgrade.
TEST_F(RealtimeEngineTest, NoTokenFailsWithoutAnyRequest) {
    for (const bool proxied : {false, true}) {
        for (const std::optional<QString>& token :
             {std::optional<QString>(), std::optional<QString>(QString())}) {
            SCOPED_TRACE(proxied ? "proxied" : "direct");
            auto& e = makeEngine(proxied);
            tokens.token = token;
            auto started = run(e.startSession(AudioFormat{48'000, 1}));
            ASSERT_TRUE(finishes(started));
            EXPECT_EQ(started->error, "apiKeyMissing");
        }
    }
    // Gives any stray request time to arrive before the counts are checked.
    QTest::qWait(20);
    EXPECT_EQ(cloud.requestCount(), 0);
    EXPECT_EQ(realtime.upgradeRequests().size(), 0);
}

TEST_F(RealtimeEngineTest, RefusedUpgradeFailsTheStartAndLeavesNoSession) {
    auto& e = makeEngine();
    // A refused upgrade reports network, not apiKeyMissing, even for a 401; a later finalize finds
    // no session and fails with engineUnavailable.
    realtime.refuseWith(FakeAnswer::status(401, "bad key"));
    auto started = run(e.startSession(AudioFormat{24'000, 1}));
    ASSERT_TRUE(finishes(started));
    EXPECT_EQ(started->error, "network");
    EXPECT_FALSE(e.isConnectedAndReady());
    auto finalized =
        run(e.finalizeStreamingTranscription(RealtimeTranscriptionEngine::AfterCommit::stopAudio));
    ASSERT_TRUE(finishes(finalized));
    EXPECT_EQ(finalized->error, "engineUnavailable");

    // An upgrade that is never answered fails after the handshake's 60 s.
    realtime.refuseWith(FakeAnswer::silence());
    auto hanging = run(e.startSession(AudioFormat{24'000, 1}));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return realtime.upgradeRequests().size() == 2; }));
    // One millisecond short of the 60 s connect timeout the start is still pending; the last
    // millisecond fails it.
    clock.advance(59'999ms);
    EXPECT_FALSE(hanging->done);
    clock.advance(1ms);
    ASSERT_TRUE(finishes(hanging));
    EXPECT_EQ(hanging->error, "network");
    EXPECT_FALSE(e.isConnectedAndReady());
}

// Pins the default times and the chunk size: 4800 bytes is 2400 16-bit samples, 100 ms of mono
// audio at 24 kHz.
TEST(RealtimeTranscriptionEngineOptions, DefaultsAreTheDocumentedTimes) {
    const auto options = RealtimeTranscriptionEngine::Options::defaults();
    EXPECT_EQ(options.transcriptTimeout, 10s);
    EXPECT_EQ(options.preWarmRefreshInterval, 100s);
    EXPECT_EQ(options.tokenRequestTimeout, 10s);
    EXPECT_EQ(options.connectTimeout, 60s);
    EXPECT_EQ(RealtimeTranscriptionEngine::targetChunkBytes, 4800);
}

TEST_F(RealtimeEngineTest, StartingWhileReadyReusesTheSessionAndStopsThePreWarmRefresh) {
    auto& e = makeEngine();
    auto warmed = run(e.preWarm(AudioFormat{48'000, 2}));
    ASSERT_TRUE(finishes(warmed));
    ASSERT_TRUE(e.isConnectedAndReady());
    EXPECT_TRUE(lines.contains("[PERF] Pre-warm session: 0ms (success)"));
    ASSERT_TRUE(realtime.waitForConnections(1));
    ASSERT_TRUE(realtime.connection(0).waitForFrames(1));

    // A second pre-warm on a ready session opens nothing.
    ASSERT_TRUE(finishes(run(e.preWarm(AudioFormat{48'000, 2}))));
    QTest::qWait(20);
    EXPECT_EQ(realtime.upgradeRequests().size(), 1);

    auto started = run(e.startSession(AudioFormat{48'000, 2}));
    ASSERT_TRUE(started->done) << "a reuse does not wait";
    EXPECT_EQ(started->error, QString());
    EXPECT_TRUE(lines.contains("[PERF] WebSocket session start: 0ms (reused: true)"));

    // 250 s is well past the 100 s refresh interval; because the dictation claimed the session, no
    // refresh replaces it and no further frame is sent.
    clock.advance(250s);
    EXPECT_TRUE(e.isConnectedAndReady());
    EXPECT_EQ(realtime.connectionCount(), 1);
    EXPECT_TRUE(realtime.connection(0).isOpen());
    EXPECT_EQ(realtime.connection(0).frames().size(), 1) << "nothing was sent on reuse";
}

// A pre-warmed session is reused only when the language and token match those it was opened with;
// "auto" and unset both omit the language, so switching between them still reuses it.
TEST_F(RealtimeEngineTest, AStartUsesAReadySessionOnlyWhenItWasOpenedWithTheCurrentSettings) {
    struct Case {
        const char* name;
        std::optional<QString> languageWhenOpened;
        std::optional<QString> languageNow;
        const char* tokenNow;
        bool connectsAfresh;
    };
    const Case cases[] = {
        {"nothing changed", QStringLiteral("de"), QStringLiteral("de"), "sk-test", false},
        {"auto in place of no setting sends the same session", std::nullopt, QStringLiteral("auto"),
         "sk-test", false},
        {"another language", QStringLiteral("de"), QStringLiteral("en"), "sk-test", true},
        {"another key", QStringLiteral("de"), QStringLiteral("de"), "sk-other", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tokens.token = QStringLiteral("sk-test");
        storeLanguage(*defaults, c.languageWhenOpened);
        auto& e = makeEngine();
        const qsizetype before = realtime.connectionCount();
        ASSERT_TRUE(finishes(run(e.preWarm(AudioFormat{24'000, 1}))));
        ASSERT_TRUE(realtime.waitForConnections(before + 1));
        FakeWebSocketConnection& warmed = realtime.lastConnection();
        storeLanguage(*defaults, c.languageNow);
        tokens.token = QString::fromLatin1(c.tokenNow);

        // The dictation's first audio arrives while the settings are being compared.
        tokens.hold();
        auto started = run(e.startSession(AudioFormat{24'000, 1}));
        // The audio appended while the token source is held must all reach the used socket, adding
        // up to exactly one target chunk.
        for (int i = 0; i < 5; ++i)
            e.appendAudio(tone(0.25f));
        tokens.release();
        ASSERT_TRUE(finishes(started));
        EXPECT_EQ(started->error, QString());

        ASSERT_TRUE(realtime.waitForConnections(before + (c.connectsAfresh ? 2 : 1)));
        FakeWebSocketConnection& used = realtime.lastConnection();
        ASSERT_TRUE(used.waitForFrames(2));
        // Mirrors the engine's rule that "auto" is sent as no language.
        const std::optional<QString> sent =
            c.languageNow == QStringLiteral("auto") ? std::nullopt : c.languageNow;
        EXPECT_EQ(sessionLanguage(used), sent);
        EXPECT_EQ(used.upgradeRequest().header("Authorization"), "Bearer " + QByteArray(c.tokenNow));
        EXPECT_EQ(appended(used).join().size(), RealtimeTranscriptionEngine::targetChunkBytes)
            << "the audio held meanwhile";
        // When settings changed, the warmed socket receives no audio and is closed with 1001.
        if (c.connectsAfresh) {
            EXPECT_TRUE(appended(warmed).isEmpty());
            ASSERT_TRUE(QTest::qWaitFor([&] { return warmed.clientCloseCode().has_value(); }));
            EXPECT_EQ(*warmed.clientCloseCode(), 1001);
        }
        QTest::qWait(20);
        EXPECT_EQ(realtime.connectionCount(), before + (c.connectsAfresh ? 2 : 1));
    }
}

TEST_F(RealtimeEngineTest, APreWarmReplacesAnIdleSessionWithOlderSettingsButNeverOneInUse) {
    // The fake cloud answers every commit with a committed event and a completed "hallo"
    // transcript for item_1, so finalize can finish.
    realtime.onFrame([](FakeWebSocketConnection& connection, const WebSocketFrame& frame) {
        if (frame.type() != kCommitType)
            return;
        connection.sendText(QJsonObject{{"type", "input_audio_buffer.committed"}, {"item_id", "item_1"}});
        connection.sendText(QJsonObject{{"type", "conversation.item.input_audio_transcription.completed"},
                                        {"item_id", "item_1"},
                                        {"transcript", "hallo"}});
    });
    storeLanguage(*defaults, QStringLiteral("de"));
    auto& e = makeEngine();
    ASSERT_TRUE(finishes(run(e.preWarm(AudioFormat{48'000, 1}))));
    ASSERT_TRUE(finishes(run(e.startSession(AudioFormat{48'000, 1}))));
    ASSERT_EQ(realtime.connectionCount(), 1);

    // Changed during the dictation: its session stays until it ends.
    storeLanguage(*defaults, QStringLiteral("en"));
    // The settings now differ, yet the pre-warm leaves the session in use open and opens nothing.
    ASSERT_TRUE(finishes(run(e.preWarm(AudioFormat{48'000, 1}))));
    QTest::qWait(20);
    EXPECT_EQ(realtime.connectionCount(), 1);
    EXPECT_TRUE(realtime.connection(0).isOpen());
    auto finalized =
        run(e.finalizeStreamingTranscription(RealtimeTranscriptionEngine::AfterCommit::stopAudio));
    ASSERT_TRUE(finishes(finalized));
    EXPECT_EQ(finalized->text, QStringLiteral("hallo"));

    // Idle now: the next pre-warm opens a session with the new language in its place.
    ASSERT_TRUE(finishes(run(e.preWarm(AudioFormat{48'000, 1}))));
    ASSERT_TRUE(realtime.waitForConnections(2));
    ASSERT_TRUE(realtime.connection(1).waitForFrames(1));
    EXPECT_EQ(sessionLanguage(realtime.connection(1)), QStringLiteral("en"));
    // The old idle session is closed with "going away" once the new one replaces it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return realtime.connection(0).clientCloseCode().has_value(); }));
    EXPECT_EQ(*realtime.connection(0).clientCloseCode(), 1001);
    EXPECT_TRUE(e.isConnectedAndReady());
}

// An idle pre-warmed session is replaced each time 100 s pass, with a fresh token each time;
// cancelPreWarm stops the schedule but keeps the current session ready.
TEST_F(RealtimeEngineTest, AnIdlePreWarmedSessionIsReplacedEvery100Seconds) {
    auto& e = makeEngine();
    ASSERT_TRUE(finishes(run(e.preWarm(AudioFormat{48'000, 1}))));
    ASSERT_TRUE(realtime.waitForConnections(1));

    // After 99.999 s there is still one connection; the final millisecond triggers the refresh.
    clock.advance(99'999ms);
    EXPECT_EQ(realtime.connectionCount(), 1);
    clock.advance(1ms);
    ASSERT_TRUE(realtime.waitForConnections(2));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return realtime.connection(0).clientCloseCode().has_value(); }));
    EXPECT_EQ(*realtime.connection(0).clientCloseCode(), 1001);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return e.isConnectedAndReady(); }));
    EXPECT_EQ(tokens.calls, 2);

    // The refreshed session is refreshed in turn, until a dictation claims it.
    clock.advance(100s);
    ASSERT_TRUE(realtime.waitForConnections(3));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return e.isConnectedAndReady(); }));
    // Once cancelled, 300 s more bring no further connections, yet the third session stays ready.
    e.cancelPreWarm();
    clock.advance(300s);
    QTest::qWait(20);
    EXPECT_EQ(realtime.connectionCount(), 3);
    EXPECT_TRUE(e.isConnectedAndReady());
}

// A start that arrives while a pre-warm is still fetching its token waits on that same attempt:
// one token call and one upgrade serve both.
TEST_F(RealtimeEngineTest, ADictationJoinsAPreWarmStillConnecting) {
    auto& e = makeEngine();
    tokens.hold();
    auto warmed = run(e.preWarm(AudioFormat{48'000, 1}));
    auto started = run(e.startSession(AudioFormat{48'000, 1}));
    QTest::qWait(20);
    EXPECT_FALSE(started->done);
    tokens.release();
    ASSERT_TRUE(finishes(started));
    ASSERT_TRUE(finishes(warmed));
    EXPECT_EQ(started->error, QString());
    EXPECT_EQ(tokens.calls, 1);
    ASSERT_TRUE(realtime.waitForConnections(1));
    QTest::qWait(20);
    EXPECT_EQ(realtime.upgradeRequests().size(), 1) << "one connection attempt for both";

    // The pre-warm's refresh would close the dictation's session; it never runs.
    clock.advance(150s);
    QTest::qWait(20);
    EXPECT_EQ(realtime.connectionCount(), 1);
    EXPECT_TRUE(realtime.connection(0).isOpen());
    EXPECT_TRUE(e.isConnectedAndReady());
}

// cancelSession ends both the start and the pre-warm it shares; the start reports "cancelled", the
// pre-warm prints no failure, and releasing the token afterwards opens nothing.
TEST_F(RealtimeEngineTest, CancellingDuringAStartEndsEveryoneWaitingOnIt) {
    auto& e = makeEngine();
    tokens.hold();
    auto warmed = run(e.preWarm(AudioFormat{48'000, 1}));
    auto started = run(e.startSession(AudioFormat{48'000, 1}));
    e.cancelSession();
    ASSERT_TRUE(finishes(started));
    EXPECT_EQ(started->error, "cancelled");
    ASSERT_TRUE(finishes(warmed));
    EXPECT_FALSE(hasLine("[PERF] Pre-warm session")) << "a cancelled pre-warm is no failure";
    tokens.release();
    QTest::qWait(20);
    EXPECT_EQ(realtime.upgradeRequests().size(), 0);
    EXPECT_FALSE(e.isConnectedAndReady());

    // The caller's own token ends only its own wait.
    CancelSource source;
    tokens.hold();
    auto shared = run(e.preWarm(AudioFormat{48'000, 1}));
    // Cancelling this token ends only `mine`; the shared pre-warm still completes and leaves the
    // session ready.
    auto mine = run(e.startSession(AudioFormat{48'000, 1}, source.token()));
    source.cancel();
    ASSERT_TRUE(finishes(mine));
    EXPECT_EQ(mine->error, "cancelled");
    tokens.release();
    ASSERT_TRUE(finishes(shared));
    EXPECT_TRUE(e.isConnectedAndReady());
}

// Without a token the pre-warm fails, prints the failure with its message and leaves no pending
// call on the virtual clock, so no refresh is scheduled.
TEST_F(RealtimeEngineTest, AFailedPreWarmIsPrintedAndSchedulesNothing) {
    auto& e = makeEngine();
    tokens.token.reset();
    ASSERT_TRUE(finishes(run(e.preWarm(AudioFormat{48'000, 1}))));
    EXPECT_TRUE(lines.contains("[PERF] Pre-warm session: 0ms (failed: API key is not configured.)"));
    EXPECT_EQ(clock.pendingCalls(), 0u);
}

TEST(RealtimeProtocol, MapsTheServiceRootToTheSocketURL) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://api.openai.com", "wss://api.openai.com/v1/realtime"},
        {"https://proxy.example/openai/", "wss://proxy.example/openai/v1/realtime"},
        {"http://127.0.0.1:8080/", "ws://127.0.0.1:8080/v1/realtime"},
        {"http://example.com", ""},
        {"ftp://127.0.0.1", ""},
    };
    for (const auto& [root, socket] : cases) {
        const auto url = RealtimeProtocol::realtimeURL(QUrl(QString::fromLatin1(root)));
        // An empty expected string means no URL is returned at all.
        EXPECT_EQ(url ? url->toString() : QString(), QString::fromLatin1(socket)) << root;
    }
}
