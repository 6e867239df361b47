// A signed-in user whose access token is due for renewal when a dictation needs it, and whose
// renewal goes wrong: the backend never answers (the request's whole time-out), refuses the
// refresh token, or fails. The user must read that the sign-in has to be renewed, never that no
// key is configured: the latter sends them looking for a developer key they never needed.
#include "account/AuthService.h"
#include "cleanup/TextProcessingError.h"
#include "core/DictationFixture.h"
#include "platform/SettingsKeys.h"
#include "support/AwaitTask.h"
#include "support/FakeSecureStore.h"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

const QString sessionExpired = QStringLiteral("Your session has expired. Please sign in again.");

/// A JSON Web Token expiring at `exp` (seconds since 1970).
QString accessToken(qint64 exp) {
    const QByteArray payload = QJsonDocument(QJsonObject{{"exp", double(exp)}, {"sub", "user"}})
                                   .toJson(QJsonDocument::Compact)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(payload) +
           QStringLiteral(".c2lnbmF0dXJl");
}

struct Renewal {
    const char* name;
    FakeAnswer answer;
    bool staysSignedIn;
};

void PrintTo(const Renewal& renewal, std::ostream* out) {
    *out << renewal.name;
}

/// The account mode: no developer key; every cloud client asks the signed-in session, whose
/// access token is within a minute of expiry.
class SessionRenewalTest : public DictationFixture {
public:
    void SetUp() override {
        DictationFixture::SetUp();
        apiKey.reset();
        const qint64 now = clock.currentDateTimeUtc().toSecsSinceEpoch();
        store->items.insert(SettingsKeys::legacyAccessToken, accessToken(now + 30));
        store->items.insert(SettingsKeys::legacyRefreshToken, QStringLiteral("refresh-1"));
        account = std::make_unique<AuthService>(store, defaults.get(), cloud.url(QStringLiteral("/backend/")),
                                                &clock);
        QCoro::waitFor(account->waitUntilLoaded());
        ASSERT_TRUE(account->isAuthenticated());
        authService = account.get();

        tokens = makeTokenProvider([] { return std::optional<QString>(); }, account.get());
        speech.reset();
        engines.reset();
        realtime.reset();
        manager.reset();
        buildEngines(tokens, false, cloud.url(QStringLiteral("/")), cloud.url(QStringLiteral("/backend/")),
                     cloud.url(QStringLiteral("/")));
        defaults->setValue(SettingsKeys::aiProcessingEnabled, false);
        speech->setPreferredEngine(TranscriptionEnginePreference::cloud);
        makeState();
    }

    void renewalAnswers(FakeAnswer answer) {
        cloud.route("POST", QStringLiteral("/backend/auth/refresh")).answer(std::move(answer));
    }
    qsizetype renewals() const {
        return cloud.requestsTo("POST", QStringLiteral("/backend/auth/refresh")).size();
    }

    std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
    std::unique_ptr<AuthService> account;
    OpenAIChatClient::TokenProvider tokens;
};

class SessionRenewalOutcomeTest : public SessionRenewalTest, public ::testing::WithParamInterface<Renewal> {};

} // namespace

// The upload asks for the credential after the release; however the renewal ends, the dictation
// fails saying that the session must be renewed, and nothing is uploaded without a token.
TEST_P(SessionRenewalOutcomeTest, ADictationWhoseRenewalFailsSaysToSignInAgain) {
    renewalAnswers(GetParam().answer);
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }, 1s));
    speak();
    release();
    // The renewal request's own time-out is 30 s.
    ASSERT_TRUE(driveUntil([this] { return isIdle(); }, 40s));

    EXPECT_EQ(state->errorMessage(), QStringLiteral("Transcription failed: ") + sessionExpired);
    EXPECT_EQ(renewals(), 1);
    EXPECT_EQ(uploads(), 0);
    EXPECT_TRUE(keys.pasted.isEmpty());
    EXPECT_EQ(account->isAuthenticated(), GetParam().staysSignedIn);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SessionRenewalOutcomeTest,
    ::testing::Values(Renewal{"Hung", FakeAnswer::silence(), true},
                      Renewal{"Refused",
                              FakeAnswer::json(401, QJsonObject{{"error", "invalid refresh token"}}), false},
                      Renewal{"Failing", FakeAnswer::status(500, "down"), true}),
    [](const ::testing::TestParamInfo<Renewal>& info) { return std::string(info.param.name); });

// The language-model clients and the stream's start wait on the same credential and say the
// same. A refused renewal signs the user out; from then on nobody is signed in, and that is the
// missing key of the account mode.
TEST_F(SessionRenewalTest, TheChatClientAndTheStreamSayTheSameUntilTheUserIsSignedOut) {
    cloud.route("POST", QStringLiteral("/backend/auth/refresh"))
        .answers({FakeAnswer::status(500, "down"), FakeAnswer::json(403, QJsonObject{{"error", "revoked"}})});
    // What each client's start threw; both give up before sending anything.
    auto chatFailure = [this]() -> QString {
        OpenAIChatClient chat(tokens, false, chatOptions());
        try {
            awaitTask([](QCoro::Task<QString> reply) -> QCoro::Task<> {
                co_await std::move(reply);
            }(chat.complete(QStringLiteral("system"), QStringLiteral("user"), 10, 0.3)));
        } catch (const TextProcessingError& error) {
            return error.message();
        }
        return {};
    };
    auto streamFailure = [this]() -> QString {
        try {
            awaitTask(realtime->startSession(microphone->format));
        } catch (const TranscriptionError& error) {
            return error.message();
        }
        return {};
    };

    EXPECT_EQ(chatFailure(), sessionExpired);
    EXPECT_TRUE(account->isAuthenticated());
    EXPECT_EQ(streamFailure(), sessionExpired);
    EXPECT_FALSE(account->isAuthenticated());
    EXPECT_EQ(renewals(), 2);
    EXPECT_EQ(realtimeEndpoint->connectionCount(), 0);

    EXPECT_EQ(chatFailure(), QStringLiteral("API key is not configured."));
    EXPECT_EQ(streamFailure(), QStringLiteral("API key is not configured."));
    EXPECT_EQ(renewals(), 2);
    EXPECT_EQ(chatRequests(), 0);
}

} // namespace quorvel::test
