/*
 * Tests WhisperCloudEngine uploads against FakeCloud through UploadFixture, covering both the
 * direct and the proxied route. The tests check the exact multipart body and headers, the audit
 * events, the "[PERF]" diagnostic line, and that every sent body is handed back zero-filled
 * through `bodyWiped`. Error answers, a dead server, a 30-second timeout, cancellation, a missing
 * token and unreadable recordings are each mapped to the error the caller sees. Answers delayed on
 * the virtual clock are driven with `start` plus `m_clock.advance`, while answers that never wait
 * on the clock use `finish`.
 */
#include "UploadFixture.h"

#include <QRegularExpression>

#include <cerrno>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;
using Code = TranscriptionError::Code;

namespace {

// Bytes that a careless text conversion would change: CR LF, NUL, a byte that is not UTF-8.
const QByteArray audio = QByteArray("ftypM4A \r\n\0\xff\xfe--BOUNDARY", 24) + QByteArray(3000, '\x42');
// Same name as the fixture's `writeRecording` default, so the filename in `expectedBody` matches
// the file the engine reads.
const QString recordingName = QStringLiteral("quorvel_5E1C0D2A-9B7F-4C3E-8A61-2D4F6B8E0C1A.m4a");

// One text part with the fixed boundary, ending in CRLF so the next delimiter can follow directly;
// field("store", "false") gives "--BOUNDARY-7F3A\r\nContent-Disposition: form-data;
// name=\"store\"\r\n\r\nfalse\r\n".
QByteArray field(const char* name, const char* value) {
    return QByteArray("--BOUNDARY-7F3A\r\nContent-Disposition: form-data; name=\"") + name + "\"\r\n\r\n" +
           value + "\r\n";
}

// Parts come in a fixed order: model, the language only when one is given, response_format, store,
// then the file part and the closing delimiter with its trailing "--".
QByteArray expectedBody(const char* language = nullptr) {
    QByteArray body = field("model", "gpt-4o-mini-transcribe");
    if (language)
        body += field("language", language);
    body += field("response_format", "text") + field("store", "false");
    // The audio bytes are spliced in unchanged, so any conversion the engine applies to them makes
    // the body comparison fail.
    body += "--BOUNDARY-7F3A\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
            recordingName.toUtf8() + "\"\r\nContent-Type: audio/m4a\r\n\r\n" + audio +
            "\r\n--BOUNDARY-7F3A--\r\n";
    return body;
}

} // namespace

class WhisperCloudEngineTest : public UploadFixture {};

// The answer is held back 250ms on the virtual clock, and that advance is what the audit's
// latencyMs and the PERF line must report.
TEST_F(WhisperCloudEngineTest, DirectUploadSendsTheExactFormAndAuditsTheAnswer) {
    m_cloud.route("POST", "/v1/audio/transcriptions")
        .answer(FakeAnswer::status(200, "\n two  words \r\n").after(250ms));
    auto engine = makeEngine(false);
    // `start` rather than `finish`, since this answer waits on the virtual clock and would never
    // arrive without an advance.
    auto outcome = start(engine->transcribe(writeRecording(audio), std::nullopt, {}));
    // The test waits for the request first, so the 250ms advance happens while FakeCloud is
    // already holding its delayed answer.
    ASSERT_TRUE(m_cloud.waitForRequests(1));
    m_clock.advance(250ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 5000));

    // Leading and trailing whitespace is trimmed, but the double space between the words is kept.
    ASSERT_EQ(outcome->text, QStringLiteral("two  words"));
    const RecordedRequest& request = m_cloud.request(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path(), "/v1/audio/transcriptions");
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-test-key");
    EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=BOUNDARY-7F3A");
    // Only the proxied route sends the app version.
    EXPECT_FALSE(request.hasHeader("X-App-Version"));
    EXPECT_EQ(request.body, expectedBody());

    const QList<AuditLogEntry> entries = auditEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].eventType, QStringLiteral("transcriptionRequested"));
    // The audio is 24 + 3000 = 3024 bytes, and the audit records that size rather than the size of
    // the multipart body.
    EXPECT_EQ(entries[0].metadata.at(QStringLiteral("audioSizeBytes")), QString::number(audio.size()));
    EXPECT_EQ(entries[0].metadata.at(QStringLiteral("engine")), QStringLiteral("whisper-api"));
    EXPECT_EQ(entries[1].eventType, QStringLiteral("transcriptionReceived"));
    // "two  words" counts as 2 words, so a run of spaces is one separator.
    EXPECT_EQ(entries[1].metadata.at(QStringLiteral("wordCount")), QStringLiteral("2"));
    EXPECT_EQ(entries[1].metadata.at(QStringLiteral("latencyMs")), QStringLiteral("250"));
    EXPECT_EQ(perfLines(), QStringList{QStringLiteral("[PERF] Whisper cloud transcribe: 250ms")});

    // One wipe for the one request; it has the full body's length and is zero-filled.
    ASSERT_EQ(m_wipedBodies.size(), 1);
    EXPECT_EQ(m_wipedBodies[0].size(), expectedBody().size());
    EXPECT_TRUE(allZero(m_wipedBodies[0]));
}

TEST_F(WhisperCloudEngineTest, ProxiedUploadGoesToTheBackendWithTheAppVersion) {
    m_cloud.route("POST", "/backend/api/transcribe").answer(FakeAnswer::status(200, "hello"));
    // In proxy mode the credential is sent as the bearer token to the backend route.
    auto engine = makeEngine(true, QStringLiteral("session-token"));
    const TranscribeOutcome outcome = finish(engine->transcribe(writeRecording(audio), std::nullopt, {}));

    EXPECT_EQ(outcome.text, QStringLiteral("hello"));
    ASSERT_EQ(m_cloud.requestCount(), 1);
    const RecordedRequest& request = m_cloud.request(0);
    EXPECT_EQ(request.path(), "/backend/api/transcribe");
    EXPECT_EQ(request.header("Authorization"), "Bearer session-token");
    EXPECT_EQ(request.header("X-App-Version"), "2.5.1");
    EXPECT_EQ(request.header("Content-Type"), "multipart/form-data; boundary=BOUNDARY-7F3A");
    EXPECT_EQ(request.body, expectedBody());
}

// A null language, an empty language and "auto" all leave the language part out; only "fr" adds
// it.
TEST_F(WhisperCloudEngineTest, TheLanguageFieldIsSentOnlyForARealLanguageCode) {
    m_cloud.route("POST", "/v1/audio/transcriptions").answer(FakeAnswer::status(200, "ok"));
    struct Case {
        std::optional<QString> language;
        const char* expectedField;
    };
    const Case cases[] = {
        {std::nullopt, nullptr},
        {QString(), nullptr},
        {QStringLiteral("auto"), nullptr},
        {QStringLiteral("fr"), "fr"},
    };
    auto engine = makeEngine(false);
    const QString path = writeRecording(audio);
    for (const Case& c : cases) {
        const TranscribeOutcome outcome = finish(engine->transcribe(path, c.language, {}));
        EXPECT_EQ(outcome.text, QStringLiteral("ok"));
        EXPECT_EQ(m_cloud.lastRequest().body, expectedBody(c.expectedField))
            << c.language.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST_F(WhisperCloudEngineTest, EachRequestHasAFreshUpperCaseUuidBoundary) {
    m_cloud.route("POST", "/v1/audio/transcriptions").answer(FakeAnswer::status(200, "ok"));
    // With the boundary not fixed, the engine makes its own for each request.
    auto engine = makeEngine(false, QStringLiteral("sk-test-key"), /*fixedBoundary=*/false);
    const QString path = writeRecording(audio);
    finish(engine->transcribe(path, std::nullopt, {}));
    finish(engine->transcribe(path, std::nullopt, {}));
    ASSERT_EQ(m_cloud.requestCount(), 2);

    static const QRegularExpression uuid(QStringLiteral(
        "^multipart/form-data; boundary=([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"));
    const auto first = uuid.match(QString::fromLatin1(m_cloud.request(0).header("Content-Type")));
    const auto second = uuid.match(QString::fromLatin1(m_cloud.request(1).header("Content-Type")));
    ASSERT_TRUE(first.hasMatch() && second.hasMatch());
    EXPECT_NE(first.captured(1), second.captured(1));
    // The body opens with the header's boundary and closes with it plus "--", so header and body
    // agree.
    EXPECT_TRUE(m_cloud.request(0).body.startsWith("--" + first.captured(1).toLatin1() + "\r\n"));
    EXPECT_TRUE(m_cloud.request(0).body.endsWith("--" + first.captured(1).toLatin1() + "--\r\n"));
}

TEST_F(WhisperCloudEngineTest, AnswersThatAreNotATranscriptFailWithTheirErrorAndAreNotAudited) {
    struct Case {
        const char* name;
        FakeAnswer answer;
        Code code;
        QString message;
    };
    const QString invalid = QStringLiteral("Invalid response from transcription service.");
    const Case cases[] = {
        {"426 upgrade", FakeAnswer::status(426, "Upgrade Required"), Code::upgradeRequired,
         QStringLiteral("Please update Quorvel to the latest version.")},
        // What a person can read of an error body: the error's message, else the status's name.
        {"500 empty", FakeAnswer::status(500, {}), Code::apiError,
         QStringLiteral("API error (500): Internal Server Error")},
        {"401 OpenAI error", FakeAnswer::rawJson(401, R"({"error": {"message": "Incorrect API key provided",
                                                     "type": "invalid_request_error"}})"),
         Code::apiError, QStringLiteral("API error (401): Incorrect API key provided")},
        {"400 error as a text", FakeAnswer::status(400, "{\"error\":\"bad file\"}"), Code::apiError,
         QStringLiteral("API error (400): bad file")},
        {"502 HTML", FakeAnswer::status(502, "<html><body>Bad Gateway</body></html>"), Code::apiError,
         QStringLiteral("API error (502): Bad Gateway")},
        {"401 not UTF-8", FakeAnswer::status(401, "\xff\xfe\xfd"), Code::apiError,
         QStringLiteral("API error (401): Unauthorized")},
        {"200 not UTF-8", FakeAnswer::status(200, "caf\xe9"), Code::invalidResponse, invalid},
        {"closed without answer", FakeAnswer::closeWithoutAnswer(), Code::networkError, {}},
        {"cut mid-body", FakeAnswer::cutMidBody(200, "hello world", 4), Code::networkError, {}},
    };
    auto engine = makeEngine(false);
    const QString path = writeRecording(audio);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each iteration routes the same path again with this case's answer and reuses one engine.
        m_cloud.route("POST", "/v1/audio/transcriptions").answer(c.answer);
        // Cleared so each case must produce exactly one wipe of its own.
        m_wipedBodies.clear();
        const TranscribeOutcome outcome = finish(engine->transcribe(path, std::nullopt, {}));
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->code(), c.code);
        // Network error text after the prefix is not fixed, so only the prefix is checked.
        if (c.code == Code::networkError)
            EXPECT_TRUE(outcome.error->message().startsWith(QStringLiteral("Network error: ")));
        else
            EXPECT_EQ(outcome.error->message(), c.message);
        ASSERT_EQ(m_wipedBodies.size(), 1);
        EXPECT_TRUE(allZero(m_wipedBodies[0]));
    }
    // One "transcriptionRequested" per case and no "transcriptionReceived", and no PERF line: a
    // failed answer is audited only as requested.
    EXPECT_EQ(auditEvents(), QStringList(std::size(cases), QStringLiteral("transcriptionRequested")));
    EXPECT_TRUE(perfLines().isEmpty());
}

TEST_F(WhisperCloudEngineTest, AnEmptyOrBlankAnswerIsAnEmptyTranscript) {
    // The service answers so for a recording of silence or room noise: no words, no failure.
    const FakeAnswer answers[] = {FakeAnswer::status(200, {}), FakeAnswer::status(200, " \n\t\r\n ")};
    auto engine = makeEngine(false);
    const QString path = writeRecording(audio);
    for (const FakeAnswer& answer : answers) {
        m_cloud.route("POST", "/v1/audio/transcriptions").answer(answer);
        const TranscribeOutcome outcome = finish(engine->transcribe(path, std::nullopt, {}));
        // The message is streamed only when the assertion fails, that is, when `error` holds a
        // value.
        ASSERT_FALSE(outcome.error.has_value()) << outcome.error->message().toStdString();
        EXPECT_EQ(outcome.text, QString());
    }
    // Both the empty and the blank answer count as received transcripts.
    EXPECT_EQ(auditEvents(), (QStringList{"transcriptionRequested", "transcriptionReceived",
                                          "transcriptionRequested", "transcriptionReceived"}));
}

TEST_F(WhisperCloudEngineTest, NoServerIsANetworkError) {
    // A FakeCloud is made only to get its URL and is then destroyed, leaving a base URL that no
    // server answers.
    auto closed = std::make_unique<FakeCloud>();
    const QUrl deadBase = closed->url(QStringLiteral("/"));
    closed.reset();
    WhisperCloudEngine::Options o = options();
    o.openAIBaseURL = deadBase;
    // Built from `options()`, so `bodyWiped` still reports into `m_wipedBodies`.
    WhisperCloudEngine engine([]() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("k"); },
                              false, o);
    const TranscribeOutcome outcome = finish(engine.transcribe(writeRecording(audio), std::nullopt, {}));
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->code(), Code::networkError);
    ASSERT_EQ(m_wipedBodies.size(), 1);
    EXPECT_TRUE(allZero(m_wipedBodies[0]));
}

TEST_F(WhisperCloudEngineTest, AHungServerTimesOutAfterThirtySecondsAndTheBodyIsWiped) {
    // The default timeout is checked here, and the clock advances below add up to it: 29s + 1s =
    // 30s.
    EXPECT_EQ(WhisperCloudEngine::Options::defaults().requestTimeout, 30s);
    m_cloud.route("POST", "/v1/audio/transcriptions").answer(FakeAnswer::silence());
    auto engine = makeEngine(false);
    auto outcome = start(engine->transcribe(writeRecording(audio), std::nullopt, {}));
    ASSERT_TRUE(m_cloud.waitForRequests(1));
    EXPECT_EQ(m_cloud.request(0).body, expectedBody());

    // One second short of the timeout, the call must still be pending and the body not yet wiped.
    m_clock.advance(29s);
    EXPECT_FALSE(outcome->done);
    EXPECT_TRUE(m_wipedBodies.isEmpty());
    m_clock.advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 5000));
    ASSERT_TRUE(outcome->error.has_value());
    EXPECT_EQ(outcome->error->code(), Code::networkError);
    ASSERT_EQ(m_wipedBodies.size(), 1);
    EXPECT_TRUE(allZero(m_wipedBodies[0]));
}

TEST_F(WhisperCloudEngineTest, CancellingAbortsTheUploadAtOnceAndWipesTheBody) {
    m_cloud.route("POST", "/v1/audio/transcriptions").answer(FakeAnswer::silence());
    auto engine = makeEngine(false);
    CancelSource source;
    auto outcome = start(engine->transcribe(writeRecording(audio), std::nullopt, source.token()));
    ASSERT_TRUE(m_cloud.waitForRequests(1));

    // The clock is never advanced, so the outcome has to come from the cancel and not from a
    // timeout.
    source.cancel();
    VirtualClock::settle();
    EXPECT_TRUE(outcome->done);
    EXPECT_TRUE(outcome->cancelled);
    // FakeCloud must see the connection dropped, showing the upload was aborted and not merely
    // ignored.
    EXPECT_TRUE(m_cloud.waitForAbandoned(1));
    ASSERT_EQ(m_wipedBodies.size(), 1);
    EXPECT_TRUE(allZero(m_wipedBodies[0]));
    // Only the request is audited, with no received event for a cancelled call.
    EXPECT_EQ(auditEvents(), QStringList{QStringLiteral("transcriptionRequested")});
}

TEST_F(WhisperCloudEngineTest, WithoutATokenNothingIsReadOrSent) {
    // Both a null token and an empty one count as missing.
    for (const std::optional<QString>& credential :
         {std::optional<QString>(), std::optional<QString>(QString())}) {
        auto engine = makeEngine(false, credential);
        // The recording does not exist: a missing token is reported before the file is touched.
        const TranscribeOutcome outcome =
            finish(engine->transcribe(m_folder.filePath(QStringLiteral("missing.m4a")), std::nullopt, {}));
        ASSERT_TRUE(outcome.error.has_value());
        // An apiKeyMissing error rather than a file error shows the token is checked before the
        // recording is opened.
        EXPECT_EQ(outcome.error->code(), Code::apiKeyMissing);
        EXPECT_EQ(outcome.error->message(), QStringLiteral("API key is not configured."));
    }
    EXPECT_EQ(m_cloud.requestCount(), 0);
    EXPECT_TRUE(auditEvents().isEmpty());
}

TEST_F(WhisperCloudEngineTest, ARecordingThatCannotBeReadFailsWithTheFileErrorAndSendsNothing) {
    const QString unreadable = writeRecording(audio, QStringLiteral("unreadable.m4a"));
    // Clears every permission bit on the file.
    ASSERT_TRUE(QFile::setPermissions(unreadable, QFileDevice::Permissions{}));
    // If the process can still open the file, for example when run as root, the no-permission case
    // is left out below.
    const bool rootReadsAnything = QFile(unreadable).open(QIODevice::ReadOnly);

    struct Case {
        const char* name;
        QString path;
        int error;
    };
    // The expected errno for each case is ENOENT for a missing file and EISDIR for a folder.
    std::vector<Case> cases = {
        {"missing", m_folder.filePath(QStringLiteral("missing.m4a")), ENOENT},
        {"a folder", m_folder.path(), EISDIR},
    };
    if (!rootReadsAnything)
        cases.push_back({"no permission", unreadable, EACCES});
    auto engine = makeEngine(false);
    for (const Case& c : cases) {
        const TranscribeOutcome outcome = finish(engine->transcribe(c.path, std::nullopt, {}));
        ASSERT_TRUE(outcome.fileError.has_value()) << c.name;
        // The `std::system_error` code is compared with the raw errno value.
        EXPECT_EQ(outcome.fileError->value(), c.error) << c.name;
    }
    // No request and no audit event for any file failure.
    EXPECT_EQ(m_cloud.requestCount(), 0);
    EXPECT_TRUE(auditEvents().isEmpty());
}
