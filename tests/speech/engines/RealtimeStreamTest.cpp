// Streaming audio through a realtime session against FakeCloud: chunking, the pre-handshake flush,
// finalize with its commit and transcript wait, the server's events (good and bad), cancellation,
// and what becomes of audio around a finalize or a dropped session.

#include "speech/engines/RealtimeTestSupport.h"

#include <atomic>
#include <thread>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

using AfterCommit = RealtimeTranscriptionEngine::AfterCommit;

namespace {

// Drives the realtime transcription engine against FakeCloud's socket and checks, frame by frame,
// what the engine sends and how each finalize ends. Each test builds an engine with makeEngine and
// opens a ready session with startReady or startSession. It then feeds PCM through appendAudio and
// runs finalizeStreamingTranscription, whose Outcome reports text or an error string once finishes
// sees it done. The fixture's clock controls time, so the ten-second transcript wait expires only
// when a test advances it. qWaitFor and waitUntilClientRead let the Qt event loop deliver posted
// sends and server frames before assertions. The helpers here add item_id only when one is given,
// so the same test can speak to a service that names items and to one that does not.
QJsonObject completed(const QString& transcript, const QString& itemId = {}) {
    QJsonObject event{{"type", "conversation.item.input_audio_transcription.completed"},
                      {"transcript", transcript}};
    if (!itemId.isEmpty())
        event.insert("item_id", itemId);
    return event;
}

// The acknowledgement the service sends for a commit, naming the item that later transcripts and
// failures refer to.
QJsonObject committed(const QString& itemId) {
    return QJsonObject{{"type", "input_audio_buffer.committed"}, {"item_id", itemId}};
}

} // namespace

// Four 1,024-byte tones make 4,096 bytes, below the 4,800 the chunking waits for, so nothing goes
// out. The fifth brings the total to 5,120, and all of it leaves as one append rather than 4,800
// plus a remainder.
TEST_F(RealtimeEngineTest, SendsEverythingHeldOnceAChunksWorthIsHeld) {
    auto& e = makeEngine();
    FakeWebSocketConnection& connection = startReady(e);
    for (int i = 0; i < 4; ++i)
        e.appendAudio(tone(0.25f)); // 1,024 bytes each
    // The short wait lets any posted send run, so the empty list shows the audio is really held
    // and not merely not yet flushed.
    QTest::qWait(20);
    EXPECT_TRUE(appended(connection).isEmpty());
    e.appendAudio(tone(0.25f));
    // Two frames: the session.update sent at start and the first append.
    ASSERT_TRUE(connection.waitForFrames(2));
    ASSERT_EQ(appended(connection).size(), 1);
    EXPECT_EQ(appended(connection).at(0).size(), 5120);
    // 2,560 samples is five tones of 512 samples each, so every held byte went into that chunk.
    EXPECT_EQ(countNear(appended(connection).at(0), 0.25f), 2560);

    // Finalize sends the rest as one last chunk, then the commit.
    for (int i = 0; i < 3; ++i)
        e.appendAudio(tone(0.25f, 500)); // 3,000 bytes in all
    auto finalized = run(e.finalizeStreamingTranscription(AfterCommit::keepStreaming));
    ASSERT_TRUE(connection.waitForFrames(4));
    EXPECT_EQ(types(connection), (QList<QString>{"session.update", kAppendType, kAppendType, kCommitType}));
    // The three 1,000-byte pieces stay below the threshold and go out together as one 3,000-byte
    // append.
    EXPECT_EQ(appended(connection).at(1).size(), 3000);

    // With nothing held, only the commit.
    connection.sendText(completed("one"));
    // The completed event ends the first finalize's transcript wait before the second finalize
    // starts.
    ASSERT_TRUE(finishes(finalized));
    auto second = run(e.finalizeStreamingTranscription(AfterCommit::keepStreaming));
    ASSERT_TRUE(connection.waitForFrames(5));
    EXPECT_EQ(connection.frames().last().type(), kCommitType);
    // Still two appends: with nothing held, finalize sends no empty append.
    EXPECT_EQ(appended(connection).size(), 2);
    e.cancelSession();
}

// tokens.hold keeps startSession from finishing, so the 10,000 bytes are gathered before any
// socket exists and must be flushed after the handshake.
TEST_F(RealtimeEngineTest, AudioGatheredWhileConnectingGoesOutInWholeChunks) {
    auto& e = makeEngine();
    tokens.hold();
    auto started = run(e.startSession(AudioFormat{24'000, 1}));
    e.appendAudio(tone(0.25f, 5000)); // 10,000 bytes
    tokens.release();
    ASSERT_TRUE(finishes(started));
    ASSERT_TRUE(realtime.waitForConnections(1));
    FakeWebSocketConnection& connection = realtime.connection(0);
    ASSERT_TRUE(connection.waitForFrames(3));
    EXPECT_EQ(types(connection), (QList<QString>{"session.update", kAppendType, kAppendType}));
    // 10,000 bytes split as 4,800 + 4,800 with 400 held back: the flush sends only whole chunks.
    EXPECT_EQ(appended(connection).at(0).size(), 4800);
    EXPECT_EQ(appended(connection).at(1).size(), 4800);

    // The 400 bytes left go out with finalize.
    auto finalized = run(e.finalizeStreamingTranscription(AfterCommit::stopAudio));
    ASSERT_TRUE(connection.waitForFrames(5));
    EXPECT_EQ(appended(connection).at(2).size(), 400);
    EXPECT_EQ(connection.frames().last().type(), kCommitType);
    e.cancelSession();
    ASSERT_TRUE(finishes(finalized));
    // cancelSession ends the pending finalize with "cancelled" even though its commit already went
    // out.
    EXPECT_EQ(finalized->error, "cancelled");

    // Less than a chunk stays whole until finalize.
    tokens.hold();
    // After the cancel this start opens connection 1, a new socket.
    started = run(e.startSession(AudioFormat{24'000, 1}));
    e.appendAudio(tone(0.25f, 2399)); // 4,798 bytes
    tokens.release();
    ASSERT_TRUE(finishes(started));
    ASSERT_TRUE(realtime.waitForConnections(2));
    finalized = run(e.finalizeStreamingTranscription(AfterCommit::stopAudio));
    ASSERT_TRUE(realtime.connection(1).waitForFrames(3));
    // Three frames: the update, all the held audio as one append, and the commit.
    EXPECT_EQ(types(realtime.connection(1)), (QList<QString>{"session.update", kAppendType, kCommitType}));
    // 2,399 frames are 4,798 bytes, two short of a chunk, so nothing was split off before
    // finalize.
    EXPECT_EQ(appended(realtime.connection(1)).at(0).size(), 4798);
    e.cancelSession();
}

// Five tones make a chunk due and its send is posted; a sixth tone and finalize follow before the
// event loop runs. The posted chunk must still reach the socket ahead of finalize's chunk and the
// commit.
TEST_F(RealtimeEngineTest, ChunksReachTheSocketInCaptureOrderAheadOfTheCommit) {
    auto& e = makeEngine();
    FakeWebSocketConnection& connection = startReady(e);
    // A chunk becomes due and its send is posted, but finalize runs before the event loop does.
    for (int i = 0; i < 5; ++i)
        e.appendAudio(tone(0.25f));
    e.appendAudio(tone(0.5f));
    auto finalized = run(e.finalizeStreamingTranscription(AfterCommit::stopAudio));
    ASSERT_TRUE(connection.waitForFrames(4));
    // After the four expected frames, a short wait shows that no stray extra append follows.
    QTest::qWait(20);
    EXPECT_EQ(types(connection), (QList<QString>{"session.update", kAppendType, kAppendType, kCommitType}));
    const QList<QByteArray> chunks = appended(connection);
    ASSERT_EQ(chunks.size(), 2);
    // The first append holds only the five 0.25 tones and the second only the 0.5 tone, so the due
    // chunk was neither merged with finalize's flush nor overtaken by it.
    EXPECT_EQ(countNear(chunks.at(0), 0.25f), 2560);
    EXPECT_EQ(countNear(chunks.at(1), 0.5f), 512);
    e.cancelSession();
}

TEST_F(RealtimeEngineTest, ServerEventsDecideTheWait) {
    struct Case {
        const char* name;
        QList<WebSocketAction> reply; // after the commit
        QString text;                 // the transcript, when the wait succeeds
        QString error;                // else its error
        // Whether the session is still connected and ready once the wait has ended.
        bool readyAfter;
    };
    // Raw JSON bytes rather than a QJsonObject, so the same payload can also be sent as a binary
    // frame.
    const QByteArray completedHi =
        R"({"type":"conversation.item.input_audio_transcription.completed","transcript":"hi"})";
    // In the trimming case the leading space and tab are removed, but the trailing run ends in a
    // newline, which is not trimmed, so nothing comes off the end. Frames that are not JSON, not
    // an object, have a non-string type, or carry unrelated or delta types are ignored. A textual
    // error code reads as 0.
    const Case cases[] = {
        {"transcript trimmed of spaces and tabs only",
         {WebSocketAction::text(completed(" \thello world\t \n"))},
         "hello world\t \n",
         "",
         true},
        {"binary frame like text", {WebSocketAction::binary(completedHi)}, "hi", "", true},
        {"garbage frames are dropped",
         {WebSocketAction::text(QByteArray("{not json")), WebSocketAction::binary(QByteArray("\x00\xff", 2)),
          WebSocketAction::text(QByteArray("[1,2]")), WebSocketAction::text(QByteArray(R"({"type":7})")),
          WebSocketAction::text(QJsonObject{{"type", "rate_limits.updated"}}),
          WebSocketAction::text(QJsonObject{{"type", "response.created"}}),
          WebSocketAction::text(
              QJsonObject{{"type", "conversation.item.input_audio_transcription.delta"}, {"delta", "h"}}),
          WebSocketAction::text(completedHi)},
         "hi",
         "",
         true},
        {"completed without transcript",
         {WebSocketAction::text(
             QJsonObject{{"type", "conversation.item.input_audio_transcription.completed"}})},
         "",
         "",
         true},
        // An error naming no commit: whether the service still answers the commit is not known,
        // and without item ids that answer would be taken for a later commit's.
        {"error event",
         {WebSocketAction::text(QJsonObject{
             {"type", "error"}, {"error", QJsonObject{{"code", 400}, {"message", "bad audio"}}}})},
         "",
         "apiError(400): bad audio",
         false},
        {"error code as text",
         {WebSocketAction::text(QJsonObject{
             {"type", "error"}, {"error", QJsonObject{{"code", "invalid_value"}, {"message", "m"}}}})},
         "",
         "apiError(0): m",
         false},
        {"error without details",
         {WebSocketAction::text(QJsonObject{{"type", "error"}})},
         "",
         "apiError(0): Unknown API error",
         false},
        {"server closes", {WebSocketAction::close(1011, "boom")}, "", "networkError: ", false},
        {"connection lost", {WebSocketAction::drop()}, "", "networkError: ", false},
    };
    auto& e = makeEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets FakeCloud's reply to a commit frame to this case's actions.
        realtime.onClientEvent(kCommitType, c.reply);
        // Cases that succeed share one session; a case that leaves it down makes the next case
        // start a fresh one.
        if (!e.isConnectedAndReady())
            startReady(e);
        // No audio is appended, so the only frame this finalize sends is the commit.
        auto finalized = run(e.finalizeStreamingTranscription(AfterCommit::keepStreaming));
        ASSERT_TRUE(finishes(finalized));
        if (c.error.isEmpty()) {
            EXPECT_EQ(finalized->error, QString());
            EXPECT_EQ(finalized->text, c.text);
        } else {
            // Only the prefix is compared; for a closed or dropped socket the rest of the message
            // is not pinned down.
            EXPECT_TRUE(finalized->error.startsWith(c.error)) << finalized->error.toStdString();
        }
        EXPECT_EQ(e.isConnectedAndReady(), c.readyAfter);
        if (!c.readyAfter) {
            // A dropped session fails the next finalize at once, without sending, until a reset.
            const qsizetype frames = realtime.lastConnection().frames().size();
            auto again = run(e.finalizeStreamingTranscription(AfterCommit::keepStreaming));
            // Checked without finishes, so the outcome must already be done when run returns.
            ASSERT_TRUE(again->done);
            EXPECT_EQ(again->error, "networkError: WebSocket session ended during recording");
            e.resetForNextUtterance();
            auto afterReset = run(e.finalizeStreamingTranscription(AfterCommit::keepStreaming));
            ASSERT_TRUE(finishes(afterReset));
            // resetForNextUtterance clears the ended-session error, and with no session open a
            // finalize reports engineUnavailable rather than opening one.
            EXPECT_EQ(afterReset->error, "engineUnavailable");
            EXPECT_EQ(realtime.lastConnection().frames().size(), frames);
        }
    }
    // The first four cases share connection 1, and the error-event case ends it. Each of the four
    // failing cases after it starts and ends its own session: 1 + 4 = 5.
    EXPECT_EQ(realtime.connectionCount(), 5);
}

TEST_F(RealtimeEngineTest, EachWaitHasItsOwnTenSeconds) {
    // FakeCloud acknowledges each commit with an item id here, so the answer below must name
    // item_2 to reach the second commit.
    acknowledgeCommitsWithItemIds();
    auto& e = makeEngine();
    FakeWebSocketConnection& connection = startReady(e);
    auto first = run(e.finalizeStreamingTranscription(AfterCommit::keepStreaming));
    ASSERT_TRUE(connection.waitForFrames(2));
    clock.advance(9'999ms);
    EXPECT_FALSE(first->done);
    // 9,999 ms leaves the wait open and one more millisecond ends it: the timeout fires at exactly
    // 10,000 ms on the fixture clock.
    clock.advance(1ms);
    ASSERT_TRUE(first->done);
    EXPECT_EQ(first->error, "timeout");
    EXPECT_TRUE(e.isConnectedAndReady()) << "the session stays open";

    // Answered after 1 s; a second finalize 5 s after the first still waits its full 10 s.
    e.resetForNextUtterance();
    auto answered = run(e.finalizeStreamingTranscription(AfterCommit::keepStreaming));
    ASSERT_TRUE(connection.waitForFrames(3));
    clock.advance(1s);
    connection.sendText(completed("a", "item_2"));
    ASSERT_TRUE(finishes(answered));
    EXPECT_EQ(answered->text, "a");
    // The logged wait is 1,000 ms because the clock moved 1 s between commit and transcript, and
    // "a" is one character.
    EXPECT_TRUE(lines.contains("[PERF] Transcript wait: 1000ms (1 chars)"));
    clock.advance(4s);
    auto later = run(e.finalizeStreamingTranscription(AfterCommit::keepStreaming));
    ASSERT_TRUE(connection.waitForFrames(4));
    // Counted from the answered finalize, 1 s + 4 s + 9 s would already be past 10 s. The later
    // wait is still open here, so its deadline runs from its own start.
    clock.advance(9s);
    EXPECT_FALSE(later->done);
    clock.advance(1s);
    ASSERT_TRUE(later->done);
    EXPECT_EQ(later->error, "timeout");
}

TEST_F(RealtimeEngineTest, CancellingEndsTheWaitAndTheSessionAtOnce) {
    auto& e = makeEngine();
    FakeWebSocketConnection& connection = startReady(e);
    e.appendAudio(tone(0.25f));
    auto waiting = run(e.finalizeStreamingTranscription(AfterCommit::keepStreaming));
    // Three frames: the update, the tone's append and the commit.
    ASSERT_TRUE(connection.waitForFrames(3));
    e.appendAudio(tone(0.25f)); // gathered after the commit
    e.cancelSession();
    ASSERT_TRUE(waiting->done);
    EXPECT_EQ(waiting->error, "cancelled");
    EXPECT_FALSE(e.isConnectedAndReady());
    // The close goes out through the event loop, so the test waits for it; 1001 is the WebSocket
    // going-away code.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return connection.clientCloseCode().has_value(); }));
    EXPECT_EQ(*connection.clientCloseCode(), 1001);
    EXPECT_EQ(clock.pendingCalls(), 0u) << "the time-out went with the wait";

    // The caller's token ends its own wait only; the cancel ends every wait.
    FakeWebSocketConnection& next = startReady(e);
    auto older = run(e.finalizeStreamingTranscription(AfterCommit::keepStreaming));
    CancelSource source;
    // Only this finalize carries the CancelSource token; the older one carries none.
    auto own = run(e.finalizeStreamingTranscription(AfterCommit::keepStreaming, source.token()));
    source.cancel();
    ASSERT_TRUE(own->done);
    EXPECT_EQ(own->error, "cancelled");
    EXPECT_FALSE(older->done);
    e.cancelSession();
    ASSERT_TRUE(older->done);
    EXPECT_EQ(older->error, "cancelled");
    // The three frames are the update and what the two finalizes sent. None is an append, so the
    // tone gathered after the first session's commit did not carry over.
    ASSERT_TRUE(next.waitForFrames(3));
    EXPECT_TRUE(appended(next).isEmpty()) << "audio of the cancelled session is never sent";
}

TEST_F(RealtimeEngineTest, AReleaseStopsTheAudioUntilTheSessionIsUsedAgain) {
    // Runs one script with both AfterCommit values: stopAudio must hold back what is spoken after
    // the commit, and keepStreaming must keep sending it.
    for (const AfterCommit after : {AfterCommit::stopAudio, AfterCommit::keepStreaming}) {
        const bool stops = after == AfterCommit::stopAudio;
        SCOPED_TRACE(stops ? "stopAudio" : "keepStreaming");
        auto& e = makeEngine();
        FakeWebSocketConnection& connection = startReady(e);
        e.appendAudio(tone(0.25f));
        auto finalized = run(e.finalizeStreamingTranscription(after));
        ASSERT_TRUE(connection.waitForFrames(3));
        for (int i = 0; i < 6; ++i)
            e.appendAudio(tone(0.5f)); // spoken after the release
        QTest::qWait(20);
        connection.sendText(completed("first"));
        ASSERT_TRUE(finishes(finalized));
        EXPECT_EQ(finalized->text, "first");
        // Six 0.5 tones are 6,144 bytes. With keepStreaming the first five (5,120 bytes) go out as
        // a second append and the sixth stays held; with stopAudio none goes out.
        EXPECT_EQ(appended(connection).size(), stops ? 1 : 2);

        // The next dictation reuses the session: only its own audio goes into its commit.
        if (stops)
            e.appendAudio(tone(0.5f)); // still between dictations
        auto started = run(e.startSession(AudioFormat{24'000, 1}));
        // On a session that is already ready, startSession completes at once, without a new
        // connection.
        ASSERT_TRUE(started->done);
        e.appendAudio(tone(0.75f));
        auto second = run(e.finalizeStreamingTranscription(after));
        // The second finalize's commit is the second one on this connection.
        ASSERT_TRUE(QTest::qWaitFor([&]() { return connection.framesOfType(kCommitType).size() == 2; }));
        const QByteArray last = appended(connection).last();
        EXPECT_EQ(countNear(last, 0.75f), 512);
        // With keepStreaming the held sixth 0.5 tone leads the next chunk, giving 512 samples of
        // 0.5. With stopAudio neither the six tones nor the one between dictations reach it.
        EXPECT_EQ(countNear(last, 0.5f), stops ? 0 : 512);
        e.cancelSession();
        ASSERT_TRUE(finishes(second));
    }
}

TEST_F(RealtimeEngineTest, AReleaseFlushesTheConverterIntoTheLastChunk) {
    auto& e = makeEngine();
    FakeWebSocketConnection& connection = startReady(e);
    for (int i = 0; i < 7; ++i)
        e.appendAudio(tone(0.25f, 1024, 48'000)); // 7,168 frames at 48 kHz: 3,584 at 24 kHz
    // stopAudio must drain what the sample-rate converter still holds into the last chunk before
    // the commit.
    auto finalized = run(e.finalizeStreamingTranscription(AfterCommit::stopAudio));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !connection.framesOfType(kCommitType).isEmpty(); }));
    qsizetype total = 0;
    for (const QByteArray& chunk : appended(connection))
        total += chunk.size();
    // 3,584 frames at 24 kHz are 7,168 bytes of 16-bit PCM; 4 bytes of slack allow two samples of
    // difference at the converter's edges.
    EXPECT_NEAR(double(total), 3584.0 * 2, 4.0);
    e.cancelSession();
}

TEST_F(RealtimeEngineTest, AudioOfADroppedSessionIsNeverSentIntoALaterOne) {
    auto& e = makeEngine();
    FakeWebSocketConnection& dropped = startReady(e);
    e.appendAudio(tone(0.25f));
    // The two tones make 2,048 bytes, below a chunk, so they are still held when the socket drops.
    e.appendAudio(tone(0.25f)); // held: less than a chunk
    dropped.drop();
    // The drop is seen through the event loop, so the test waits until the engine notices it.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !e.isConnectedAndReady(); }));
    e.appendAudio(tone(0.25f));
    auto failed = run(e.finalizeStreamingTranscription(AfterCommit::stopAudio));
    // The finalize after the drop is done as soon as run returns, without opening a session.
    ASSERT_TRUE(failed->done);
    EXPECT_EQ(failed->error, "networkError: WebSocket session ended during recording");

    FakeWebSocketConnection& connection = startReady(e);
    e.appendAudio(tone(0.75f));
    auto finalized = run(e.finalizeStreamingTranscription(AfterCommit::stopAudio));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !connection.framesOfType(kCommitType).isEmpty(); }));
    const QList<QByteArray> chunks = appended(connection);
    ASSERT_EQ(chunks.size(), 1);
    // One append of 1,024 bytes, all 512 samples at 0.75: none of the three 0.25 tones from the
    // dropped session was carried into this one.
    EXPECT_EQ(chunks.at(0).size(), 1024);
    EXPECT_EQ(countNear(chunks.at(0), 0.75f), 512);
    e.cancelSession();
}

TEST_F(RealtimeEngineTest, ATranscriptAnswersOnlyTheWaitOfItsOwnCommit) {
    struct Case {
        const char* name;
        bool serverNamesItems;
        bool firstRefused; // the first commit fails with an error event naming it instead of timing out
        bool sessionKept;  // the second commit goes on the first one's session
    };
    const Case cases[] = {
        {"item ids, first timed out", true, false, true},
        {"item ids, first refused", true, true, true},
        // Whether the first commit's answer still comes is not known: what comes next on that
        // session could be it, so the next commit goes to a fresh session.
        {"no item ids, first timed out", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& e = makeEngine();
        FakeWebSocketConnection& connection = startReady(e);
        // With items, the late and fresh answers name item_1 and item_2. Without items, both carry
        // no id, and only the session they arrive on can tell them apart.
        const auto id = [&](const char* item) {
            return c.serverNamesItems ? QString::fromLatin1(item) : QString();
        };

        auto first = run(e.finalizeStreamingTranscription(AfterCommit::keepStreaming));
        // Two frames: the update and the commit, since no audio was appended.
        ASSERT_TRUE(connection.waitForFrames(2));
        if (c.firstRefused) {
            // The error carries the commit frame's own event_id, so it names this commit and fails
            // it alone.
            connection.sendText(QJsonObject{
                {"type", "error"},
                {"error", QJsonObject{{"code", 400},
                                      {"message", "buffer too small"},
                                      {"event_id", connection.frames().last().json().value("event_id")}}}});
            ASSERT_TRUE(finishes(first));
            EXPECT_EQ(first->error, "apiError(400): buffer too small");
        } else {
            if (c.serverNamesItems)
                connection.sendText(committed("item_1"));
            // The acknowledgement is handled before the clock moves.
            connection.waitUntilClientRead();
            clock.advance(10s);
            ASSERT_TRUE(first->done);
            EXPECT_EQ(first->error, "timeout");
        }

        e.resetForNextUtterance();
        // With item ids, or after a refusal that named its commit, the session is kept; a
        // timed-out commit without ids leaves it closed.
        EXPECT_EQ(e.isConnectedAndReady(), c.sessionKept);
        FakeWebSocketConnection& next = c.sessionKept ? connection : startReady(e);
        const qsizetype frames = next.frames().size();
        auto second = run(e.finalizeStreamingTranscription(AfterCommit::keepStreaming));
        ASSERT_TRUE(next.waitForFrames(frames + 1));
        if (c.serverNamesItems)
            next.sendText(committed("item_2"));
        // A refused commit gets no transcript, so a late answer is sent only for a timed-out one.
        if (!c.firstRefused)
            connection.sendText(completed("late words", id("item_1")));
        next.waitUntilClientRead();
        connection.waitUntilClientRead();
        // Both connections have read what was sent, so a second wait that is still open shows the
        // late words were not taken for it.
        EXPECT_FALSE(second->done) << "a late transcript answered a newer wait";
        next.sendText(completed("fresh words", id("item_2")));
        ASSERT_TRUE(finishes(second));
        EXPECT_EQ(second->error, QString());
        EXPECT_EQ(second->text, "fresh words");
        e.cancelSession();
    }
}

// A dictation started while the last one's commit still waits reuses the session and commits
// too: each wait gets its own transcript, whichever comes first, and an error event refuses one
// commit only, leaving the other waiting.
TEST_F(RealtimeEngineTest, CommitsWaitingAtOnceEachGetTheirOwnTranscript) {
    for (const bool serverNamesItems : {true, false}) {
        SCOPED_TRACE(serverNamesItems ? "item ids, answered newest first" : "no item ids, in order");
        auto& e = makeEngine();
        FakeWebSocketConnection& connection = startReady(e);
        e.appendAudio(tone(0.25f));
        auto first = run(e.finalizeStreamingTranscription(AfterCommit::stopAudio));
        // Three frames: the update, the 0.25 tone's append and the first commit.
        ASSERT_TRUE(connection.waitForFrames(3));
        // startSession while the first commit still waits reuses the ready session and completes
        // at once.
        auto started = run(e.startSession(AudioFormat{24'000, 1}));
        ASSERT_TRUE(started->done);
        e.appendAudio(tone(0.5f));
        auto second = run(e.finalizeStreamingTranscription(AfterCommit::stopAudio));
        ASSERT_TRUE(QTest::qWaitFor([&]() { return connection.framesOfType(kCommitType).size() == 2; }));
        EXPECT_FALSE(first->done) << "the newer commit ended the older wait";
        // With items, the answers come newest first, and each must still reach the commit whose
        // item it names.
        if (serverNamesItems) {
            connection.sendText(committed("item_1"));
            connection.sendText(committed("item_2"));
            connection.sendText(completed("second words", "item_2"));
            ASSERT_TRUE(finishes(second));
            // The short wait lets a wrongly routed answer land before the test checks that the
            // other wait is still open.
            QTest::qWait(20);
            EXPECT_FALSE(first->done);
            connection.sendText(completed("first words", "item_1"));
        } else {
            // Without items, answers can only be matched by order, first in, first out.
            connection.sendText(completed("first words"));
            ASSERT_TRUE(finishes(first));
            QTest::qWait(20);
            EXPECT_FALSE(second->done);
            connection.sendText(completed("second words"));
        }
        ASSERT_TRUE(finishes(first));
        ASSERT_TRUE(finishes(second));
        EXPECT_EQ(first->text, "first words");
        EXPECT_EQ(second->text, "second words");

        auto older = run(e.finalizeStreamingTranscription(AfterCommit::stopAudio));
        // Two more commits with no audio in between; the second is the one the error will refuse.
        auto refused = run(e.finalizeStreamingTranscription(AfterCommit::stopAudio));
        ASSERT_TRUE(QTest::qWaitFor([&]() { return connection.framesOfType(kCommitType).size() == 4; }));
        // Only the older commit is acknowledged, as item_3; the refused one never gets an item.
        if (serverNamesItems)
            connection.sendText(committed("item_3"));
        // The error names the commit it refuses: the newer one.
        connection.sendText(QJsonObject{
            {"type", "error"},
            {"error", QJsonObject{{"code", 400},
                                  {"message", "buffer too small"},
                                  {"event_id",
                                   connection.framesOfType(kCommitType).last().json().value("event_id")}}}});
        ASSERT_TRUE(finishes(refused));
        EXPECT_EQ(refused->error, "apiError(400): buffer too small");
        connection.waitUntilClientRead();
        // The error has been read and the older wait is still open: the refusal named only the
        // newer commit.
        EXPECT_FALSE(older->done);
        // In the no-items run the unnamed answer goes to older, the only commit left waiting.
        connection.sendText(completed("kept words", serverNamesItems ? QStringLiteral("item_3") : QString()));
        ASSERT_TRUE(finishes(older));
        EXPECT_EQ(older->text, "kept words");
        e.cancelSession();
    }
}

// Which commit an acknowledgement, a transcript or an error belongs to, with a service that names
// items and with one that names none: each commit gets its own words or fails, never another's.
// An error names its commit by the commit's "event_id"; one that names nothing is taken for the
// refusal of a lone waiting commit, and fails every commit it could belong to. A failed
// transcription names its commit's item, and fails that commit at once. When what comes
// later on the session could land on the wrong commit, the session is closed and later commits
// go to a fresh one.
TEST_F(RealtimeEngineTest, AnswersAndErrorsReachOnlyTheirOwnCommit) {
    // Each step is one thing the test or the service does, and k is the commit it concerns.
    enum class Do {
        commit,       // commit k: a dictation's finalize, on a fresh session when none is ready
        ack,          // "input_audio_buffer.committed" for commit k, naming item_k
        answer,       // "words k", with item_k where the service names items
        answerNoItem, // "words k" without an item id
        errorNaming,  // an error naming commit k's event_id
        // An error with no event_id at all.
        errorNamingNone,
        errorNamingOther, // an error about some other client event
        failed,           // commit k's transcription failed ("...transcription.failed" naming item_k)
        failedOther,      // a failed transcription of an item no commit holds
        settled,          // waits until commit k's finalize has ended
        timePasses,       // the 10 s of a wait
    };
    struct Step {
        Do what;
        int k = 0;
    };
    // Steps run in order; expected holds one entry per commit, starting at commit 1.
    struct Case {
        const char* name;
        bool namesItems;
        QList<Step> steps;
        QStringList expected; // per commit: its words, or the start of its error
        // Whether the engine is still connected and ready after the last step.
        bool sessionOpen;
    };
    // Every refusal in this table is sent with code 400 and message "refused", so this is what a
    // refused commit reports.
    const QString api = QStringLiteral("apiError(400): refused");
    // The service gives the code of a failed transcription as a text: it reads as 0.
    const QString failedApi = QStringLiteral("apiError(0): unintelligible");
    // Take "no items: error naming none, two waiting": the error could belong to either commit, so
    // both fail with api and the session closes. The same error with one commit waiting fails only
    // that one and keeps the session.
    const Case cases[] = {
        {"no items: error naming the newer of two",
         false,
         {{Do::commit, 1}, {Do::commit, 2}, {Do::errorNaming, 2}, {Do::answer, 1}},
         {"words 1", api},
         true},
        {"items: error naming the newer of two",
         true,
         {{Do::commit, 1},
          {Do::commit, 2},
          {Do::ack, 1},
          {Do::ack, 2},
          {Do::errorNaming, 2},
          {Do::answer, 1}},
         {"words 1", api},
         true},
        {"no items: error about another event",
         false,
         {{Do::commit, 1}, {Do::errorNamingOther}, {Do::answer, 1}},
         {"words 1"},
         true},
        {"items: error naming none, one acknowledged commit waiting",
         true,
         {{Do::commit, 1},
          {Do::ack, 1},
          {Do::errorNamingNone},
          {Do::settled, 1},
          {Do::commit, 2},
          {Do::ack, 2},
          {Do::answer, 1},
          {Do::answer, 2}},
         {api, "words 2"},
         true},
        {"no items: error naming none, one waiting, its answer comes after all",
         false,
         {{Do::commit, 1},
          {Do::errorNamingNone},
          {Do::settled, 1},
          {Do::commit, 2},
          {Do::answer, 1},
          {Do::answer, 2}},
         {api, "words 2"},
         true},
        {"items: error naming none between commit 1 and its acknowledgement, commit 2 sent",
         true,
         {{Do::commit, 1},
          {Do::commit, 2},
          {Do::errorNamingNone},
          {Do::ack, 1},
          {Do::ack, 2},
          {Do::answer, 1},
          {Do::answer, 2}},
         {api, api},
         false},
        {"no items: error naming none, two waiting",
         false,
         {{Do::commit, 1}, {Do::commit, 2}, {Do::errorNamingNone}, {Do::answer, 1}, {Do::answer, 2}},
         {api, api},
         false},
        {"items: error naming none, two acknowledged commits waiting",
         true,
         {{Do::commit, 1},
          {Do::commit, 2},
          {Do::ack, 1},
          {Do::ack, 2},
          {Do::errorNamingNone},
          {Do::answer, 2}},
         {api, api},
         true},
        {"items: an answer without an item id",
         true,
         {{Do::commit, 1},
          {Do::commit, 2},
          {Do::ack, 1},
          {Do::ack, 2},
          {Do::answerNoItem, 2},
          {Do::answer, 1},
          {Do::timePasses}},
         {"words 1", "timeout"},
         true},
        {"no items: a commit never answered, then later commits",
         false,
         {{Do::commit, 1},
          {Do::timePasses},
          {Do::commit, 2},
          {Do::answer, 2},
          {Do::settled, 2},
          {Do::commit, 3},
          {Do::answer, 3}},
         {"timeout", "words 2", "words 3"},
         true},
        {"items: a commit never acknowledged nor answered, then a later commit",
         true,
         {{Do::commit, 1}, {Do::timePasses}, {Do::commit, 2}, {Do::ack, 2}, {Do::answer, 2}},
         {"timeout", "words 2"},
         true},
        {"items: an acknowledged commit never answered, then a later commit",
         true,
         {{Do::commit, 1}, {Do::ack, 1}, {Do::timePasses}, {Do::commit, 2}, {Do::ack, 2}, {Do::answer, 2}},
         {"timeout", "words 2"},
         true},
        {"items: the transcription of the newer of two failed",
         true,
         {{Do::commit, 1}, {Do::commit, 2}, {Do::ack, 1}, {Do::ack, 2}, {Do::failed, 2}, {Do::answer, 1}},
         {"words 1", failedApi},
         true},
        {"items: the transcription of an item no commit holds failed",
         true,
         {{Do::commit, 1}, {Do::ack, 1}, {Do::failedOther}, {Do::answer, 1}},
         {"words 1"},
         true},
        {"no items: a commit answered late, after the next one was sent",
         false,
         {{Do::commit, 1}, {Do::timePasses}, {Do::commit, 2}, {Do::answer, 1}, {Do::answer, 2}},
         {"timeout", "words 2"},
         true},
    };
    // A transcription.failed event for the given item; its code is text, so the expected message
    // is failedApi with code 0.
    const auto failed = [](const QString& itemId) {
        return QJsonObject{{"type", "conversation.item.input_audio_transcription.failed"},
                           {"item_id", itemId},
                           {"content_index", 0},
                           {"error", QJsonObject{{"type", "transcription_error"},
                                                 {"code", "audio_unintelligible"},
                                                 {"message", "unintelligible"}}}};
    };
    const auto error = [](const std::optional<QString>& eventId) {
        QJsonObject detail{{"code", 400}, {"message", "refused"}};
        if (eventId)
            detail.insert("event_id", *eventId);
        // The outer event_id is the server's own; only error.event_id names the refused client
        // event, and it is left out when eventId holds no value.
        return QJsonObject{{"type", "error"}, {"event_id", "event_from_server"}, {"error", detail}};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& e = makeEngine();
        // Keyed by commit number k, filled as the commit steps run.
        std::map<int, std::shared_ptr<Outcome>> outcomes;
        std::map<int, FakeWebSocketConnection*> carriedBy; // the connection of each commit
        std::map<int, qsizetype> commitIndex;              // its place among that connection's commits
        for (const Step& step : c.steps) {
            // Before any commit there is no connection. A step with a k uses that commit's
            // connection; a step with k 0 uses the connection of the highest-numbered commit, the
            // map's last key.
            FakeWebSocketConnection* connection = carriedBy.empty() ? nullptr
                                                  : step.k          ? carriedBy[step.k]
                                                                    : carriedBy.rbegin()->second;
            // item_k is the id that ack, answer and failed use for commit k.
            const QString item = QStringLiteral("item_%1").arg(step.k);
            switch (step.what) {
            case Do::commit: {
                FakeWebSocketConnection& on =
                    e.isConnectedAndReady() ? realtime.lastConnection() : startReady(e);
                // The count of commits already on this connection is also this commit's index
                // among them, stored in commitIndex.
                const qsizetype before = on.framesOfType(kCommitType).size();
                outcomes[step.k] = run(e.finalizeStreamingTranscription(AfterCommit::keepStreaming));
                ASSERT_TRUE(
                    QTest::qWaitFor([&]() { return on.framesOfType(kCommitType).size() == before + 1; }));
                carriedBy[step.k] = &on;
                commitIndex[step.k] = before;
                break;
            }
            case Do::ack:
                connection->sendText(committed(item));
                break;
            case Do::answer:
                connection->sendText(
                    completed(QStringLiteral("words %1").arg(step.k), c.namesItems ? item : QString()));
                break;
            case Do::answerNoItem:
                connection->sendText(completed(QStringLiteral("words %1").arg(step.k)));
                break;
            case Do::errorNaming: {
                const QJsonValue id = connection->framesOfType(kCommitType)
                                          .at(commitIndex[step.k])
                                          .json()
                                          .value(QStringLiteral("event_id"));
                // If the commit frame carries no string event_id, the error names nothing, just as
                // with errorNamingNone.
                connection->sendText(error(id.isString() ? std::optional(id.toString()) : std::nullopt));
                break;
            }
            case Do::errorNamingNone:
                connection->sendText(error(std::nullopt));
                break;
            case Do::errorNamingOther:
                connection->sendText(error(QStringLiteral("event_of_an_append")));
                break;
            case Do::failed:
                connection->sendText(failed(item));
                break;
            case Do::failedOther:
                connection->sendText(failed(QStringLiteral("item_of_another_session")));
                break;
            case Do::settled:
                // Waits until commit k's finalize has ended, so a later commit is not sent while k
                // still waits.
                EXPECT_TRUE(finishes(outcomes[step.k]));
                break;
            case Do::timePasses:
                // Any wait still open times out, since the clock moves only in these steps.
                clock.advance(10s);
                break;
            }
            // What the service sent is handled before the next step.
            if (connection && step.what != Do::commit && step.what != Do::settled)
                connection->waitUntilClientRead();
        }
        // Each commit's outcome is checked in turn; a wait still open is reported as a failure,
        // and the rest are still checked.
        for (int k = 1; k <= c.expected.size(); ++k) {
            SCOPED_TRACE(k);
            const std::shared_ptr<Outcome>& outcome = outcomes[k];
            if (!finishes(outcome)) {
                ADD_FAILURE() << "still waiting";
                continue;
            }
            const QString& expected = c.expected.at(k - 1);
            // An expectation starting with "words" is a transcript; anything else is an error
            // prefix, and the text must then be empty.
            if (expected.startsWith(u"words")) {
                EXPECT_EQ(outcome->error, QString());
                EXPECT_EQ(outcome->text, expected);
            } else {
                EXPECT_TRUE(outcome->error.startsWith(expected)) << outcome->error.toStdString();
                EXPECT_EQ(outcome->text, QString());
            }
        }
        // sessionOpen is false where the engine closed the session because later events could land
        // on the wrong commit.
        EXPECT_EQ(e.isConnectedAndReady(), c.sessionOpen);
        e.cancelSession();
    }
}

// Feeds audio from a second thread while this thread runs the event loop, then checks that nothing
// was lost, duplicated or reordered.
TEST_F(RealtimeEngineTest, AudioFromTheCaptureThreadArrivesWholeAndInOrder) {
    auto& e = makeEngine();
    FakeWebSocketConnection& connection = startReady(e);
    // Buffer i holds the level i / 1000, so the stream must rise step by step.
    constexpr int buffers = 300;
    // fed tells this thread the feeder is done without blocking it, so posted sends can run while
    // it waits.
    std::atomic<bool> fed = false;
    std::thread capture([&]() {
        for (int i = 0; i < buffers; ++i)
            e.appendAudio(tone(float(i) / 1000.0f, 160));
        fed = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&]() { return fed.load(); }));
    capture.join();
    // Finalize runs only after the thread has joined, so every buffer is appended before the
    // commit.
    auto finalized = run(e.finalizeStreamingTranscription(AfterCommit::stopAudio));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !connection.framesOfType(kCommitType).isEmpty(); }));
    QByteArray all;
    for (const QByteArray& chunk : appended(connection)) {
        if (&chunk != &appended(connection).last()) {
            EXPECT_GE(chunk.size(), 4800);
        }
        all += chunk;
    }
    // 300 buffers × 160 samples × 2 bytes = 96,000 bytes.
    ASSERT_EQ(all.size(), buffers * 160 * 2);
    const QList<qint16> samples = samplesOf(all);
    for (qsizetype i = 1; i < samples.size(); ++i)
        ASSERT_GE(samples.at(i), samples.at(i - 1)) << "at sample " << i;
    EXPECT_EQ(connection.frames().last().type(), kCommitType);
    e.cancelSession();
}

// A stereo buffer of 100 frames, left 8,000 and right 4,000 in 16-bit units, must arrive as 100
// mono samples near their average of 6,000.
TEST_F(RealtimeEngineTest, MixesStereoBuffersToOneChannel) {
    auto& e = makeEngine();
    FakeWebSocketConnection& connection = startReady(e);
    std::vector<float> interleaved;
    for (int frame = 0; frame < 100; ++frame) {
        interleaved.push_back(8000.0f / 32768.0f);
        interleaved.push_back(4000.0f / 32768.0f); // mixed to one channel: 6000
    }
    e.appendAudio(AudioBuffer(AudioFormat{24'000, 2}, std::span<const float>(interleaved)));
    auto finalized = run(e.finalizeStreamingTranscription(AfterCommit::stopAudio));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !connection.framesOfType(kCommitType).isEmpty(); }));
    // 200 bytes is below a chunk, so all of it goes out as one append at finalize.
    ASSERT_EQ(appended(connection).size(), 1);
    const QList<qint16> samples = samplesOf(appended(connection).at(0));
    ASSERT_EQ(samples.size(), 100);
    for (qint16 sample : samples)
        EXPECT_NEAR(sample, 6000, 2);
    e.cancelSession();
}
