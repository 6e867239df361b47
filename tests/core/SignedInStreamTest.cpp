// A signed-in user's dictations over the realtime stream while the account's access token is due
// for renewal. A press over a pre-warmed session asks for the credential to learn whether that
// session still serves it, and the renewal behind the answer can take its request's whole
// time-out: the release must not wait for it.
#include "account/AuthService.h"
#include "core/DictationFixture.h"
#include "platform/SettingsKeys.h"
#include "support/FakeSecureStore.h"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

/// How long the backend takes to renew the access token.
constexpr auto renewalTime = 5s;

/// A JSON Web Token expiring at `exp` (seconds since 1970); `tag` tells tokens apart.
QString accessToken(qint64 exp, const char* tag) {
    const QByteArray payload = QJsonDocument(QJsonObject{{"exp", double(exp)}, {"sub", tag}})
                                   .toJson(QJsonDocument::Compact)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(payload) +
           QStringLiteral(".c2lnbmF0dXJl");
}

/// The audio bytes (24 kHz mono 16-bit PCM) a connection was sent.
qsizetype appendedAudioBytes(const FakeWebSocketConnection& connection) {
    qsizetype bytes = 0;
    for (const WebSocketFrame& frame : connection.framesOfType(QStringLiteral("input_audio_buffer.append")))
        bytes += QByteArray::fromBase64(frame.json()[QStringLiteral("audio")].toString().toLatin1()).size();
    return bytes;
}

/// The account mode of the program: no developer key, the user's access token behind every cloud
/// client, the realtime socket authorized through the backend's ephemeral token.
class SignedInStreamTest : public DictationFixture {
public:
    void SetUp() override {
        DictationFixture::SetUp();
        apiKey.reset();
        const qint64 now = clock.currentDateTimeUtc().toSecsSinceEpoch();
        // Good for the pre-warm; within the 60 s renewal margin once 40 s have passed.
        store->items.insert(SettingsKeys::legacyAccessToken, accessToken(now + 90, "first"));
        store->items.insert(SettingsKeys::legacyRefreshToken, QStringLiteral("refresh-1"));
        renewedToken = accessToken(now + 3600, "renewed");
        cloud.route("POST", QStringLiteral("/backend/auth/refresh"))
            .answer(FakeAnswer::json(
                        200, QJsonObject{{"access_token", renewedToken}, {"refresh_token", "refresh-2"}})
                        .after(renewalTime));
        cloud.route("POST", QStringLiteral("/backend/api/realtime/session"))
            .answer(FakeAnswer::json(200, QJsonObject{{"value", "ek_test_ephemeral"}}));
        account = std::make_unique<AuthService>(store, defaults.get(), cloud.url(QStringLiteral("/backend/")),
                                                &clock);
        QCoro::waitFor(account->waitUntilLoaded());
        ASSERT_TRUE(account->isAuthenticated());
        authService = account.get();

        const auto tokens = makeTokenProvider([] { return std::optional<QString>(); }, account.get());
        speech.reset();
        engines.reset();
        realtime.reset();
        manager.reset();
        buildEngines(tokens, true, cloud.url(QStringLiteral("/")), cloud.url(QStringLiteral("/backend/")),
                     cloud.url(QStringLiteral("/")));
        postProcessor =
            std::make_unique<PostProcessor>(std::make_unique<OpenAIChatClient>(tokens, false, chatOptions()));
        commands = std::make_unique<CommandProcessor>(
            std::make_unique<OpenAIChatClient>(tokens, false, chatOptions()), audit.get());
        speech->setPreferredEngine(TranscriptionEnginePreference::streaming);
        makeState();
    }

    qsizetype refreshRequests() const {
        return cloud.requestsTo("POST", QStringLiteral("/backend/auth/refresh")).size();
    }

    std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
    std::unique_ptr<AuthService> account;
    QString renewedToken;
};

} // namespace

// The release ends the recording at once; what was said before it is uploaded once the token is
// renewed, and the pre-warmed session, which may no longer serve the account, carries none of it.
// The next dictation streams over a session the renewed token opened.
TEST_F(SignedInStreamTest, AReleaseDuringATokenRenewalClosesTheMicrophoneAtOnce) {
    ASSERT_TRUE(openPreWarmedSession());
    ASSERT_EQ(realtimeEndpoint->connectionCount(), 1);
    clock.advance(40s);

    press();
    ASSERT_TRUE(driveUntil([this] { return microphone->running && refreshRequests() == 1; }, 1s));
    constexpr int buffersBeforeRelease = 20;
    speak(buffersBeforeRelease);
    release();

    EXPECT_TRUE(driveUntil([this] { return !microphone->running; }, 100ms))
        << "the microphone stayed open after the release";
    // Words after the release reach nothing: the microphone is closed.
    speak(50);
    ASSERT_TRUE(driveUntil([this] { return isIdle() && !keys.pasted.isEmpty(); }, renewalTime + 5s));
    EXPECT_EQ(keys.pasted, QStringList{QStringLiteral("Uploaded words here.")});
    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(state->errorMessage(), std::nullopt);
    // 48 kHz buffers of 1,024 samples, as 24 kHz 16-bit samples.
    EXPECT_LE(appendedAudioBytes(realtimeEndpoint->connection(0)), buffersBeforeRelease * 1024);
    EXPECT_EQ(refreshRequests(), 1);

    ASSERT_TRUE(driveUntil([this] { return realtime->isConnectedAndReady(); }, 5s));
    ASSERT_TRUE(dictate());
    ASSERT_TRUE(driveUntil([this] { return keys.pasted.size() == 2; }, 5s));
    EXPECT_EQ(keys.pasted.at(1), QStringLiteral("Streamed words here."));
    const QList<RecordedRequest> sessions =
        cloud.requestsTo("POST", QStringLiteral("/backend/api/realtime/session"));
    ASSERT_FALSE(sessions.isEmpty());
    EXPECT_EQ(sessions.last().header("Authorization"), "Bearer " + renewedToken.toUtf8());
    const FakeWebSocketConnection& current =
        realtimeEndpoint->connection(realtimeEndpoint->connectionCount() - 1);
    EXPECT_EQ(current.framesOfType(QStringLiteral("input_audio_buffer.commit")).size(), 1);
}

} // namespace quorvel::test
