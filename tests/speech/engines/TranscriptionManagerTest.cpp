/*
 * Drives TranscriptionManager through each engine preference, using a real spoken recording, a
 * FakeCloud upload route and an on-device engine wrapped to count its calls. The suite writes the
 * spoken sample once, and each test builds a manager through makeManager, which sets the local
 * engine and the preference before any transcribe call. Each test then checks upload hits, local
 * calls and the result's text or error code against the expected order. Cloud and streaming only
 * upload, local stays on the device, and hybrid uploads first and falls back to the device on some
 * failures.
 */
#include "speech/engines/TranscriptionManager.h"
#include "SpeechSamples.h"
#include "UploadFixture.h"
#include "platform/speech/PocketsphinxRecognizer.h"
#include "speech/engines/AppleSpeechEngine.h"

#include <QSignalSpy>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;
using Code = TranscriptionError::Code;
using Preference = TranscriptionEnginePreference;

namespace {

// Device results are judged by keyWordHits against keyWords, needing at least 2 hits, since
// recognition of this sentence need not be exact.
const QString sentence = QStringLiteral("I would like to order a large pizza with cheese.");
const QStringList keyWords = {QStringLiteral("would"), QStringLiteral("like"), QStringLiteral("order"),
                              QStringLiteral("large"), QStringLiteral("pizza")};

/// Passes every call on to a real engine and counts them, to show whether the manager asked it.
class CountingEngine final : public TranscriptionEngine {
public:
    // isAvailable passes straight through, so an engine without its model looks unavailable to the
    // manager and is skipped without a counted call, as the "without model" cases expect.
    explicit CountingEngine(std::shared_ptr<TranscriptionEngine> engine)
        : m_engine(std::move(engine)) {}
    bool isAvailable() const override { return m_engine->isAvailable(); }
    QCoro::Task<QString> transcribe(QString path, std::optional<QString> language,
                                    CancelToken cancel) override {
        // Counted before delegating, so a call that later fails or is cancelled still counts.
        ++calls;
        return m_engine->transcribe(std::move(path), std::move(language), std::move(cancel));
    }
    int calls = 0;

private:
    std::shared_ptr<TranscriptionEngine> m_engine;
};

std::shared_ptr<CountingEngine>
onDeviceEngine(const QString& modelFolder = PocketsphinxRecognizer::defaultModelFolder()) {
    return std::make_shared<CountingEngine>(
        std::make_shared<AppleSpeechEngine>(std::make_shared<PocketsphinxRecognizer>(modelFolder),
                                            [] { return QLocale(QStringLiteral("en_US")); }));
}

} // namespace

class TranscriptionManagerTest : public UploadFixture {
protected:
    // The sample is written once for the whole suite and lives until TearDownTestSuite; an empty
    // path means writing failed, and the writer's message goes into the failure.
    static void SetUpTestSuite() {
        samples = std::make_unique<QTemporaryDir>();
        QString error;
        speech =
            writeSpokenRecording(samples->path(), QStringLiteral("quorvel_speech"), sentence, 130, &error);
        ASSERT_FALSE(speech.isEmpty()) << error.toStdString();
    }
    static void TearDownTestSuite() { samples.reset(); }

    /// A manager whose upload goes to FakeCloud's "/v1/audio/transcriptions".
    std::unique_ptr<TranscriptionManager>
    makeManager(Preference preference, std::shared_ptr<TranscriptionEngine> local,
                std::optional<QString> credential = QStringLiteral("sk-test-key")) {
        // The credential reaches the cloud engine built by makeEngine; std::nullopt gives a cloud
        // engine with no token, which the hybrid cases use to skip the upload.
        auto manager = std::make_unique<TranscriptionManager>(makeEngine(false, credential));
        manager->setLocalEngine(std::move(local));
        manager->setPreferredEngine(preference);
        return manager;
    }

    FakeRoute& upload() { return m_cloud.route("POST", "/v1/audio/transcriptions"); }

    static inline std::unique_ptr<QTemporaryDir> samples;
    static inline QString speech;
};

TEST_F(TranscriptionManagerTest, TheLocalPreferenceTranscribesOnTheDeviceAndUploadsNothing) {
    auto local = onDeviceEngine();
    auto manager = makeManager(Preference::local, local);
    const TranscribeOutcome outcome = finish(manager->transcribe(speech, std::nullopt), 30000);

    ASSERT_TRUE(outcome.text.has_value());
    EXPECT_GE(keyWordHits(*outcome.text, keyWords), 2) << outcome.text->toStdString();
    EXPECT_EQ(local->calls, 1);
    EXPECT_EQ(upload().hits(), 0);
}

TEST_F(TranscriptionManagerTest, HybridFallsBackToTheDeviceWhenTheUploadFails) {
    // A 503 makes the upload fail, so hybrid sends the same file to the device; each side must be
    // asked exactly once.
    upload().answer(FakeAnswer::status(503, "overloaded"));
    auto local = onDeviceEngine();
    auto manager = makeManager(Preference::hybrid, local);
    const TranscribeOutcome outcome = finish(manager->transcribe(speech, std::nullopt), 30000);

    ASSERT_TRUE(outcome.text.has_value()) << (outcome.error ? outcome.error->message().toStdString() : "");
    EXPECT_GE(keyWordHits(*outcome.text, keyWords), 2) << outcome.text->toStdString();
    EXPECT_EQ(upload().hits(), 1);
    EXPECT_EQ(local->calls, 1);
}

TEST_F(TranscriptionManagerTest, EachPreferenceTriesItsEnginesInOrder) {
    // 2,048 copies of one byte: the fake accepts the upload, but the device fails on the file,
    // which gives the "both fail" case its device error.
    const QString corrupt = writeRecording(QByteArray(2048, '\x13'), QStringLiteral("corrupt.m4a"));
    QString sampleError;
    const QString silent = writeSilentRecording(m_folder.path(), QStringLiteral("silent"), 1.0, &sampleError);
    ASSERT_FALSE(silent.isEmpty()) << sampleError.toStdString();
    const QString noModel = m_folder.filePath(QStringLiteral("no-model"));
    const FakeAnswer uploaded = FakeAnswer::status(200, "from the cloud");
    const FakeAnswer serverError = FakeAnswer::status(500, "down");
    const FakeAnswer upgrade = FakeAnswer::status(426);
    // A 200 whose body is only a newline; the case list expects an empty text, not a failure and
    // not a device call.
    const FakeAnswer nothingHeard = FakeAnswer::status(200, "\n");

    // Rows fill fields in declaration order, and silentFile comes after cloudText, so the one row
    // that sets silentFile must also spell out deviceText and cloudText (there as {}).
    struct Case {
        const char* name;
        Preference preference;
        FakeAnswer answer;
        bool withLocal = true;
        bool localModel = true;
        bool withToken = true;
        bool corruptFile = false;
        // Expected:
        int uploads = 1;
        int localCalls = 0;
        std::optional<Code> error;
        bool deviceText = false;
        QString cloudText = QStringLiteral("from the cloud");
        bool silentFile = false;
    };
    // Example: hybrid with 426 expects 1 upload, 1 device call and device text. Without a token,
    // hybrid makes 0 uploads and goes to the device if its model exists, else apiKeyMissing. When
    // the upload fails and the device hears nothing, the upload's apiError is what comes back.
    const Case cases[] = {
        {"cloud succeeds", Preference::cloud, uploaded, true, true, true, false, 1, 0, std::nullopt},
        {"cloud fails", Preference::cloud, serverError, true, true, true, false, 1, 0, Code::apiError},
        {"streaming fails, no fallback", Preference::streaming, serverError, true, true, true, false, 1, 0,
         Code::apiError},
        {"hybrid succeeds in the cloud", Preference::hybrid, uploaded, true, true, true, false, 1, 0,
         std::nullopt},
        {"hybrid falls back after 426", Preference::hybrid, upgrade, true, true, true, false, 1, 1,
         std::nullopt, true},
        {"hybrid: no words heard is no failure", Preference::hybrid, nothingHeard, true, true, true, false, 1,
         0, std::nullopt, false, QString()},
        {"hybrid without token, no model", Preference::hybrid, uploaded, true, false, false, false, 0, 0,
         Code::apiKeyMissing},
        {"hybrid without token falls back", Preference::hybrid, uploaded, true, true, false, false, 0, 1,
         std::nullopt, true},
        {"hybrid: the upload fails, the device hears nothing: the upload's error",
         Preference::hybrid,
         serverError,
         true,
         true,
         true,
         false,
         1,
         1,
         Code::apiError,
         false,
         {},
         true},
        {"hybrid without local engine", Preference::hybrid, serverError, false, true, true, false, 1, 0,
         Code::apiError},
        {"hybrid, both fail: device error", Preference::hybrid, serverError, true, true, true, true, 1, 1,
         Code::networkError},
        {"local without engine", Preference::local, uploaded, false, true, true, false, 0, 0,
         Code::engineUnavailable},
        {"local without model", Preference::local, uploaded, true, false, true, false, 0, 0,
         Code::engineUnavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is reset for each case but hits add up across cases, so uploads are checked
        // as the difference from uploadsBefore.
        upload().answer(c.answer);
        const int uploadsBefore = upload().hits();
        // A fresh counting engine for each case keeps localCalls starting at zero; when withLocal
        // is false, the manager never gets it, so the expected count is 0.
        auto local = onDeviceEngine(c.localModel ? PocketsphinxRecognizer::defaultModelFolder() : noModel);
        auto manager =
            makeManager(c.preference, c.withLocal ? local : nullptr,
                        c.withToken ? std::optional<QString>(QStringLiteral("sk-test-key")) : std::nullopt);
        // corruptFile wins over silentFile; otherwise the spoken sample is used.
        const TranscribeOutcome outcome = finish(manager->transcribe(c.corruptFile  ? corrupt
                                                                     : c.silentFile ? silent
                                                                                    : speech,
                                                                     std::nullopt),
                                                 30000);

        EXPECT_EQ(upload().hits() - uploadsBefore, c.uploads);
        EXPECT_EQ(local->calls, c.localCalls);
        if (c.error) {
            ASSERT_TRUE(outcome.error.has_value()) << outcome.text.value_or(QString()).toStdString();
            EXPECT_EQ(outcome.error->code(), *c.error) << outcome.error->message().toStdString();
        } else if (c.deviceText) {
            ASSERT_TRUE(outcome.text.has_value());
            EXPECT_GE(keyWordHits(*outcome.text, keyWords), 2) << outcome.text->toStdString();
        } else {
            // Comparing the optional with cloudText passes only when a value is present, so "no
            // words heard" must come back as an empty text, not as a missing one.
            EXPECT_EQ(outcome.text, c.cloudText);
        }
    }
}

TEST_F(TranscriptionManagerTest, ACancelledUploadEndsTheCallWithoutTheDeviceFallback) {
    // The fake never answers, so the call stays in the upload until it is cancelled.
    upload().answer(FakeAnswer::silence());
    auto local = onDeviceEngine();
    auto manager = makeManager(Preference::hybrid, local);
    CancelSource source;
    auto outcome = start(manager->transcribe(speech, std::nullopt, source.token()));
    ASSERT_TRUE(m_cloud.waitForRequests(1));

    source.cancel();
    VirtualClock::settle();
    EXPECT_TRUE(outcome->done);
    // A cancelled upload must end the call as cancelled, without hybrid trying the device.
    EXPECT_TRUE(outcome->cancelled);
    EXPECT_EQ(local->calls, 0);
}

TEST_F(TranscriptionManagerTest, ACallKeepsThePreferenceItStartedWith) {
    // The 500 arrives only after 100 ms of virtual time, which leaves room to change the
    // preference while the upload is in flight.
    upload().answer(FakeAnswer::status(500, "down").after(100ms));
    auto local = onDeviceEngine();
    auto manager = makeManager(Preference::cloud, local);
    auto outcome = start(manager->transcribe(speech, std::nullopt));
    ASSERT_TRUE(m_cloud.waitForRequests(1));
    // Switching to hybrid mid-call must not add a fallback: the call keeps cloud and ends with the
    // upload's apiError.
    manager->setPreferredEngine(Preference::hybrid);
    m_clock.advance(100ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 5000));
    ASSERT_TRUE(outcome->error.has_value());
    EXPECT_EQ(outcome->error->code(), Code::apiError);
    EXPECT_EQ(local->calls, 0);
}

TEST_F(TranscriptionManagerTest, PreferenceNotifiesOnChangeAndTheLocalEngineAlways) {
    TranscriptionManager manager(makeEngine(false));
    EXPECT_EQ(manager.preferredEngine(), Preference::hybrid);
    EXPECT_EQ(manager.localEngine(), nullptr);
    QSignalSpy preference(&manager, &TranscriptionManager::preferredEngineChanged);
    QSignalSpy local(&manager, &TranscriptionManager::localEngineChanged);

    // Setting the preference it already has emits nothing; a different one emits once.
    manager.setPreferredEngine(Preference::hybrid);
    EXPECT_EQ(preference.count(), 0);
    manager.setPreferredEngine(Preference::local);
    EXPECT_EQ(preference.count(), 1);

    // setLocalEngine emits on every call, even when the engine stays null, so two null sets give
    // two signals.
    manager.setLocalEngine(nullptr);
    manager.setLocalEngine(nullptr);
    EXPECT_EQ(local.count(), 2);
}
