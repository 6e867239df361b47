// The account service against FakeCloud's auth routes, with an in-memory secure store.
#include "account/AuthService.h"
#include "account/AuthTestSupport.h"
#include "platform/SettingsKeys.h"
#include "support/FakeCloud.h"
#include "support/FakeSecureStore.h"
#include "support/VirtualClock.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

const QString& accessKey = SettingsKeys::legacyAccessToken;
const QString& refreshKey = SettingsKeys::legacyRefreshToken;
const QString& emailKey = SettingsKeys::legacyUserEmail;

class AuthServiceTest : public ::testing::Test {
protected:
    double now() const { return double(clock.currentDateTimeUtc().toSecsSinceEpoch()); }
    QString freshToken(const QString& tag = QStringLiteral("fresh")) {
        return tokenExpiringAt(now() + 3600, tag);
    }
    QString expiredToken() { return tokenExpiringAt(now() - 10, QStringLiteral("old")); }

    std::unique_ptr<AuthService> makeService() {
        return std::make_unique<AuthService>(store, &defaults, cloud.url(QStringLiteral("/")), &clock);
    }
    std::unique_ptr<AuthService> loadedService() {
        auto auth = makeService();
        QCoro::waitFor(auth->waitUntilLoaded());
        return auth;
    }
    void storeSession(std::optional<QString> access, std::optional<QString> refresh,
                      std::optional<QString> email = std::nullopt) {
        if (access)
            store->items.insert(accessKey, *access);
        if (refresh)
            store->items.insert(refreshKey, *refresh);
        if (email)
            store->items.insert(emailKey, *email);
    }
    static QJsonObject tokenBody(const QString& access, const QString& refresh,
                                 std::optional<QString> email = std::nullopt) {
        QJsonObject body{{"access_token", access}, {"refresh_token", refresh}};
        if (email)
            body.insert("user", QJsonObject{{"email", *email}});
        return body;
    }
    QStringList writes() const { return store->operations.filter(QStringLiteral("write ")); }

    VirtualClock clock;
    FakeCloud cloud{&clock};
    std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("Quorvel.conf"))};
};

} // namespace

TEST_F(AuthServiceTest, SignInPostsCredentialsStoresTheSessionAndSignOutForgetsIt) {
    const QString access = freshToken();
    cloud.route("POST", "/auth/login")
        .answer(FakeAnswer::json(200, tokenBody(access, "refresh-1", "ann@example.com")));
    auto auth = loadedService();
    QList<bool> loading;
    QObject::connect(auth.get(), &AuthService::isLoadingChanged,
                     [&]() { loading.append(auth->isLoading()); });

    QCoro::waitFor(auth->signIn(QStringLiteral("ann@example.com"), QStringLiteral("pa\"ss wörd")));

    ASSERT_EQ(cloud.requestCount(), 1);
    const RecordedRequest& request = cloud.request(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path(), "/auth/login");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_FALSE(request.hasHeader("X-App-Version"));
    EXPECT_EQ(request.json(), (QJsonObject{{"email", "ann@example.com"}, {"password", "pa\"ss wörd"}}));
    EXPECT_FALSE(request.body.contains('\n')) << "compact JSON";

    EXPECT_EQ(loading, (QList<bool>{true, false}));
    EXPECT_TRUE(auth->isAuthenticated());
    EXPECT_EQ(auth->currentUserEmail(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(auth->errorMessage(), std::nullopt);
    EXPECT_EQ(auth->sessionStorageWarning(), std::nullopt);
    EXPECT_EQ(store->items,
              (QMap<QString, QString>{
                  {accessKey, access}, {refreshKey, "refresh-1"}, {emailKey, "ann@example.com"}}));
    EXPECT_EQ(QCoro::waitFor(auth->validAccessToken()), access);
    EXPECT_EQ(cloud.requestCount(), 1) << "a fresh token is handed out without a request";

    defaults.setValue(accessKey, QStringLiteral("left over"));
    auth->signOut();
    EXPECT_FALSE(auth->isAuthenticated());
    EXPECT_EQ(auth->currentUserEmail(), std::nullopt);
    EXPECT_EQ(QCoro::waitFor(auth->validAccessToken()), std::nullopt);
    QCoro::waitFor(auth->waitForStoredSession());
    EXPECT_TRUE(store->items.isEmpty());
    EXPECT_FALSE(defaults.hasStoredValue(accessKey));
}

TEST_F(AuthServiceTest, BodiesHoldingAPasswordOrRefreshTokenAreWipedAfterTheirRequest) {
    QList<QByteArray> wiped;
    AuthService::Options options;
    options.requestBodyWiped = [&](const QByteArray& body) {
        wiped << QByteArray(body.constData(), body.size());
    };
    storeSession(expiredToken(), QStringLiteral("refresh-secret"));
    AuthService auth(store, &defaults, cloud.url(QStringLiteral("/")), &clock, options);
    cloud.route("POST", "/auth/refresh").answer(FakeAnswer::json(200, tokenBody(freshToken(), "r2")));
    cloud.route("POST", "/auth/login").answer(FakeAnswer::json(400, {{"msg", "Invalid login credentials"}}));
    cloud.route("POST", "/auth/signup").answer(FakeAnswer::json(200, tokenBody(freshToken(), "r3")));

    EXPECT_TRUE(QCoro::waitFor(auth.validAccessToken()).has_value());
    const auto refused =
        startSignIn(auth.signIn(QStringLiteral("ann@example.com"), QStringLiteral("hunter2")));
    ASSERT_TRUE(finishes(refused));
    EXPECT_EQ(refused->error, QStringLiteral("Invalid login credentials"));
    QCoro::waitFor(auth.signUp(QStringLiteral("ann@example.com"), QStringLiteral("hunter3")));

    ASSERT_EQ(cloud.requestCount(), 3);
    ASSERT_EQ(wiped.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cloud.request(i).path().toStdString());
        EXPECT_EQ(wiped[i].size(), cloud.request(i).body.size()); // the very body that was sent
        EXPECT_EQ(wiped[i].count('\0'), wiped[i].size());
    }
    EXPECT_TRUE(cloud.request(0).body.contains("refresh-secret"));
    EXPECT_TRUE(cloud.request(1).body.contains("hunter2"));
}

TEST_F(AuthServiceTest, SignUpWithoutUserKeepsTheKnownAddress) {
    storeSession(expiredToken(), QStringLiteral("r0"), QStringLiteral("old@example.com"));
    const QString access = freshToken();
    cloud.route("POST", "/auth/signup").answer(FakeAnswer::json(200, tokenBody(access, "r1")));
    auto auth = loadedService();

    QCoro::waitFor(auth->signUp(QStringLiteral("new@example.com"), QStringLiteral("secret")));

    EXPECT_EQ(cloud.lastRequest().path(), "/auth/signup");
    EXPECT_EQ(cloud.lastRequest().json(),
              (QJsonObject{{"email", "new@example.com"}, {"password", "secret"}}));
    EXPECT_TRUE(auth->isAuthenticated());
    EXPECT_EQ(auth->currentUserEmail(), QStringLiteral("old@example.com"));
    EXPECT_EQ(store->items.value(emailKey), QStringLiteral("old@example.com"));
    EXPECT_EQ(store->items.value(accessKey), access);
    EXPECT_FALSE(writes().contains(QStringLiteral("write ") + emailKey));
}

// Every failed sign-in throws the message below and changes nothing held or stored.
TEST_F(AuthServiceTest, FailedSignInsGiveTheirMessageAndChangeNothing) {
    const QString held = freshToken(QStringLiteral("held"));
    const QString echoed = tokenExpiringAt(now() + 100, QStringLiteral("echo"));
    struct Case {
        const char* name;
        FakeAnswer answer;
        QString message;
    };
    const QList<Case> cases{
        {"unconfirmed", FakeAnswer::json(400, {{"error_code", "email_not_confirmed"}, {"msg", "x"}}),
         "Please confirm your account using the link sent to your email."},
        {"msg first", FakeAnswer::json(401, {{"message", "B"}, {"msg", "A"}}), "A"},
        {"non-string msg", FakeAnswer::json(401, {{"msg", 5}, {"error", "E"}}), "E"},
        {"message", FakeAnswer::json(422, {{"message", "Weak password"}}), "Weak password"},
        {"empty body", FakeAnswer::status(401), "Server error (401)."},
        {"not JSON", FakeAnswer::status(401, "<html>no</html>", "text/html"), "Server error (401)."},
        {"JSON array", FakeAnswer::rawJson(500, "[\"msg\"]"), "Server error (500)."},
        {"upgrade required", FakeAnswer::json(426, {}), "Server error (426)."},
        {"server error", FakeAnswer::status(500, "oops"), "Server error (500)."},
        {"secrets echoed", FakeAnswer::json(400, {{"msg", "bad " + held + " / " + echoed + " / pw-1234"}}),
         "bad [hidden] / [hidden] / [hidden]"},
        {"success not JSON", FakeAnswer::status(200, "ok"),
         "Unexpected response from the server. Please try again."},
        {"refresh missing", FakeAnswer::json(200, {{"access_token", "a"}}),
         "Unexpected response from the server. Please try again."},
        {"token not a string", FakeAnswer::json(200, {{"access_token", 1}, {"refresh_token", "r"}}),
         "Unexpected response from the server. Please try again."},
        {"user not an object",
         FakeAnswer::json(200, {{"access_token", "a"}, {"refresh_token", "r"}, {"user", "u"}}),
         "Unexpected response from the server. Please try again."},
        {"email not a string",
         FakeAnswer::json(
             200, {{"access_token", "a"}, {"refresh_token", "r"}, {"user", QJsonObject{{"email", 3}}}}),
         "Unexpected response from the server. Please try again."},
    };
    storeSession(held, QStringLiteral("r-held"), QStringLiteral("held@example.com"));
    const auto before = store->items;
    auto auth = loadedService();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cloud.route("POST", "/auth/login").answer(c.answer);
        const auto call =
            startSignIn(auth->signIn(QStringLiteral("a@example.com"), QStringLiteral("pw-1234")));
        ASSERT_TRUE(finishes(call));
        EXPECT_EQ(call->error, c.message);
        EXPECT_FALSE(auth->isLoading());
        EXPECT_EQ(auth->errorMessage(), std::nullopt);
        EXPECT_TRUE(auth->isAuthenticated());
        EXPECT_EQ(auth->currentUserEmail(), QStringLiteral("held@example.com"));
        EXPECT_EQ(QCoro::waitFor(auth->validAccessToken()), held);
    }
    QCoro::waitFor(auth->waitForStoredSession());
    EXPECT_EQ(store->items, before);
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(AuthServiceTest, UnreachableAndHangingBackendsAreNetworkErrors) {
    auto auth = loadedService();
    cloud.route("POST", "/auth/login").answer(FakeAnswer::closeWithoutAnswer());
    auto call = startSignIn(auth->signIn(QStringLiteral("a@example.com"), QStringLiteral("pw")));
    ASSERT_TRUE(finishes(call));
    ASSERT_TRUE(call->error);
    EXPECT_TRUE(call->error->startsWith(QStringLiteral("Network error: "))) << call->error->toStdString();

    // A backend that never answers fails after the 30 s request time-out, not before.
    cloud.route("POST", "/auth/login").answer(FakeAnswer::silence());
    const qsizetype before = cloud.requestCount();
    call = startSignIn(auth->signIn(QStringLiteral("a@example.com"), QStringLiteral("pw")));
    ASSERT_TRUE(cloud.waitForRequests(before + 1));
    clock.advance(29s);
    EXPECT_FALSE(call->done);
    EXPECT_TRUE(auth->isLoading());
    clock.advance(1s);
    ASSERT_TRUE(finishes(call));
    EXPECT_EQ(call->error, QStringLiteral("Network error: The request timed out."));
    EXPECT_FALSE(auth->isLoading());
    EXPECT_FALSE(auth->isAuthenticated());
    EXPECT_TRUE(cloud.waitForAbandoned(1)) << "the timed-out request is aborted";
    EXPECT_EQ(AuthService::Options::defaults().requestTimeout, 30s);
    EXPECT_EQ(AuthService::Options::defaults().expiryMargin, 60s);
}

TEST(AuthServiceTokenExpiry, ReadsTheExpiryOfTheTokenPayload) {
    const double now = 1'800'000'000;
    const auto payloadToken = [](const QByteArray& json) {
        return QStringLiteral("h.") +
               QString::fromLatin1(
                   json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
               QStringLiteral(".s");
    };
    // Payloads of 16, 17 and 18 bytes encode to 22, 23 and 24 characters: two, one and no "=" added.
    const QByteArray pad2 = R"({"exp":4e9,"":0})", pad1 = R"({"exp":4e9,"a":0})",
                     pad0 = R"({"exp":4e9,"ab":0})";
    ASSERT_EQ(payloadToken(pad2).size(), 2 + 22 + 2);
    ASSERT_EQ(payloadToken(pad1).size(), 2 + 23 + 2);
    ASSERT_EQ(payloadToken(pad0).size(), 2 + 24 + 2);
    // "???>>>" encodes with "_" and "-" in the URL alphabet.
    const QString urlAlphabet = payloadToken(R"({"exp":4e9,"x":"???>>>"})");
    ASSERT_TRUE(urlAlphabet.contains(u'_') || urlAlphabet.contains(u'-'));

    struct Case {
        const char* name;
        QString token;
        bool expired;
    };
    const QList<Case> cases{
        {"61 s left", tokenExpiringAt(now + 61), false},
        {"exactly 60 s left", tokenExpiringAt(now + 60), true},
        {"in the past", tokenExpiringAt(now - 3600), true},
        {"absurdly far ahead", tokenExpiringAt(1e300), false},
        {"absurdly far behind", tokenExpiringAt(-1e300), true},
        {"two padding characters", payloadToken(pad2), false},
        {"one padding character", payloadToken(pad1), false},
        {"no padding", payloadToken(pad0), false},
        {"URL alphabet", urlAlphabet, false},
        {"two parts", QStringLiteral("h.") + payloadToken(pad0).section(u'.', 1, 1), true},
        {"four parts", payloadToken(pad0) + QStringLiteral(".x"), true},
        {"empty", QString(), true},
        {"payload not Base64", QStringLiteral("h.*not base64*.s"), true},
        {"payload length 4n+1", QStringLiteral("h.") + payloadToken(pad2).section(u'.', 1, 1).left(21) + ".s",
         true},
        {"payload not JSON", payloadToken("exp=4000000000"), true},
        {"payload a JSON array", payloadToken("[4000000000]"), true},
        {"no exp", payloadToken(R"({"sub":"x"})"), true},
        {"exp a string", payloadToken(R"({"exp":"4000000000"})"), true},
        {"exp null", payloadToken(R"({"exp":null})"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AuthService::isTokenExpired(c.token, now), c.expired) << c.name;
}

// What a signed-in session found at start gives, and what the first token request does.
TEST_F(AuthServiceTest, StoredSessionsDecideSignInAndTheFirstTokenRequest) {
    struct Case {
        const char* name;
        std::optional<QString> access;
        std::optional<QString> refresh;
        bool authenticated;
        bool renews;   // the first validAccessToken() posts a renewal
        bool signsOut; // ... or signs out and clears the store
    };
    const QString fresh = freshToken();
    const QList<Case> cases{
        {"fresh access token", fresh, QStringLiteral("r"), true, false, false},
        {"expired access and refresh token", expiredToken(), QStringLiteral("r"), true, true, false},
        {"unreadable access and refresh token", QStringLiteral("garbage"), QStringLiteral("r"), true, true,
         false},
        {"refresh token only", std::nullopt, QStringLiteral("r"), true, false, false},
        {"empty access, refresh token", QString(), QStringLiteral("r"), true, false, false},
        {"expired access only", expiredToken(), std::nullopt, false, false, true},
        {"expired access, empty refresh", expiredToken(), QString(), false, false, true},
        {"nothing", std::nullopt, std::nullopt, false, false, false},
    };
    const QString renewed = freshToken(QStringLiteral("renewed"));
    cloud.route("POST", "/auth/refresh")
        .answer(FakeAnswer::json(200, tokenBody(renewed, "r2", "new@example.com")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->items.clear();
        storeSession(c.access, c.refresh, QStringLiteral("me@example.com"));
        const qsizetype requestsBefore = cloud.requestCount();
        auto auth = loadedService();
        EXPECT_TRUE(auth->hasLoadedStoredSession());
        EXPECT_EQ(auth->isAuthenticated(), c.authenticated);
        EXPECT_EQ(auth->currentUserEmail(), QStringLiteral("me@example.com"));

        const std::optional<QString> token = QCoro::waitFor(auth->validAccessToken());
        QCoro::waitFor(auth->waitForStoredSession());
        if (c.renews) {
            ASSERT_EQ(cloud.requestCount(), requestsBefore + 1);
            EXPECT_EQ(cloud.lastRequest().path(), "/auth/refresh");
            EXPECT_EQ(cloud.lastRequest().json(), (QJsonObject{{"refresh_token", "r"}}));
            EXPECT_EQ(cloud.lastRequest().header("Content-Type"), "application/json");
            EXPECT_FALSE(cloud.lastRequest().hasHeader("Authorization"));
            EXPECT_EQ(token, renewed);
            EXPECT_EQ(auth->currentUserEmail(), QStringLiteral("new@example.com"));
            EXPECT_EQ(store->items,
                      (QMap<QString, QString>{
                          {accessKey, renewed}, {refreshKey, "r2"}, {emailKey, "new@example.com"}}));
        } else {
            EXPECT_EQ(cloud.requestCount(), requestsBefore);
            EXPECT_EQ(token, c.access == fresh ? std::optional<QString>(fresh) : std::nullopt);
        }
        EXPECT_EQ(auth->isAuthenticated(), c.signsOut ? false : c.authenticated || c.renews);
        if (c.signsOut) {
            EXPECT_TRUE(store->items.isEmpty());
            EXPECT_EQ(auth->currentUserEmail(), std::nullopt);
        }
    }
}

TEST_F(AuthServiceTest, ConcurrentCallersShareOneRenewal) {
    storeSession(expiredToken(), QStringLiteral("r"));
    const QString renewed = freshToken(QStringLiteral("renewed"));
    cloud.route("POST", "/auth/refresh").answer(FakeAnswer::json(200, tokenBody(renewed, "r2")).after(500ms));
    auto auth = loadedService();

    const auto first = startTokenCall(*auth);
    const auto second = startTokenCall(*auth);
    const auto third = startTokenCall(*auth);
    ASSERT_TRUE(cloud.waitForRequests(1));
    VirtualClock::settle();
    EXPECT_FALSE(first->done || second->done || third->done);
    clock.advance(500ms);
    for (const auto& call : {first, second, third}) {
        ASSERT_TRUE(finishes(call));
        EXPECT_EQ(call->token, renewed);
    }
    EXPECT_EQ(cloud.requestsTo("POST", "/auth/refresh").size(), 1);

    // Once finished, a later expiry starts a new renewal.
    clock.advance(2h);
    const auto later = startTokenCall(*auth);
    ASSERT_TRUE(cloud.waitForRequests(2));
    clock.advance(500ms);
    ASSERT_TRUE(finishes(later));
    EXPECT_EQ(later->token, renewed) << "the answer's token expired as well";
    EXPECT_EQ(cloud.requestsTo("POST", "/auth/refresh").size(), 2);
}

TEST_F(AuthServiceTest, CallsBeforeTheStoredSessionLoadedWaitForIt) {
    const QString access = freshToken();
    storeSession(access, QStringLiteral("r"), QStringLiteral("me@example.com"));
    store->hold();
    auto auth = makeService();
    int loadedSignals = 0;
    bool authenticatedWhenLoaded = false;
    bool loadedWhenSignalled = false;
    QObject::connect(auth.get(), &AuthService::storedSessionLoaded, [&]() {
        ++loadedSignals;
        authenticatedWhenLoaded = auth->isAuthenticated();
        loadedWhenSignalled = auth->hasLoadedStoredSession();
    });

    const auto token = startTokenCall(*auth);
    const auto signIn = startSignIn(auth->signIn(QStringLiteral("x@example.com"), QStringLiteral("pw")));
    VirtualClock::settle();
    EXPECT_FALSE(auth->hasLoadedStoredSession());
    EXPECT_FALSE(auth->isAuthenticated());
    EXPECT_FALSE(token->done);
    EXPECT_FALSE(signIn->done);
    EXPECT_FALSE(auth->isLoading());
    EXPECT_EQ(cloud.requestCount(), 0);

    cloud.route("POST", "/auth/login").answer(FakeAnswer::status(401));
    store->release();
    ASSERT_TRUE(finishes(token));
    EXPECT_EQ(token->token, access);
    EXPECT_TRUE(auth->hasLoadedStoredSession());
    EXPECT_EQ(loadedSignals, 1);
    EXPECT_TRUE(authenticatedWhenLoaded);
    EXPECT_TRUE(loadedWhenSignalled) << "a reader of the signal must see the load finished";
    ASSERT_TRUE(finishes(signIn));
    EXPECT_EQ(signIn->error, QStringLiteral("Server error (401)."));
}

// A renewal that fails for any reason but a rejection yields nothing to every caller, keeps the
// session, and the next call tries again.
TEST_F(AuthServiceTest, FailedRenewalsKeepTheSessionAndRetry) {
    const QString expired = expiredToken();
    struct Case {
        const char* name;
        FakeAnswer answer;
    };
    const QList<Case> cases{
        {"server error", FakeAnswer::status(500)},
        {"upgrade required", FakeAnswer::json(426, {{"msg", "update"}})},
        {"not JSON", FakeAnswer::status(200, "fine")},
        {"token missing", FakeAnswer::json(200, {{"access_token", "a"}})},
        {"connection closed", FakeAnswer::closeWithoutAnswer()},
        {"no answer", FakeAnswer::silence()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->items.clear();
        storeSession(expired, QStringLiteral("r"), QStringLiteral("me@example.com"));
        const auto before = store->items;
        auto auth = loadedService();
        cloud.route("POST", "/auth/refresh").answer(c.answer);
        const qsizetype requestsBefore = cloud.requestCount();
        const auto first = startTokenCall(*auth);
        const auto second = startTokenCall(*auth);
        ASSERT_TRUE(cloud.waitForRequests(requestsBefore + 1));
        if (c.answer.kind == FakeAnswer::Kind::Silent)
            clock.advance(30s);
        ASSERT_TRUE(finishes(first));
        ASSERT_TRUE(finishes(second));
        EXPECT_EQ(first->token, std::nullopt);
        EXPECT_EQ(second->token, std::nullopt);
        EXPECT_TRUE(auth->isAuthenticated());
        EXPECT_EQ(auth->currentUserEmail(), QStringLiteral("me@example.com"));
        QCoro::waitFor(auth->waitForStoredSession());
        EXPECT_EQ(store->items, before);

        const QString renewed = freshToken(QStringLiteral("retry"));
        cloud.route("POST", "/auth/refresh").answer(FakeAnswer::json(200, tokenBody(renewed, "r2")));
        const qsizetype requestsBeforeRetry = cloud.requestCount();
        EXPECT_EQ(QCoro::waitFor(auth->validAccessToken()), renewed);
        EXPECT_EQ(cloud.requestCount(), requestsBeforeRetry + 1);
        QCoro::waitFor(auth->waitForStoredSession());
        EXPECT_EQ(store->items.value(accessKey), renewed);
    }
}

TEST_F(AuthServiceTest, RejectedRenewalSignsOut) {
    for (const int status : {401, 403}) {
        SCOPED_TRACE(status);
        storeSession(expiredToken(), QStringLiteral("r"), QStringLiteral("me@example.com"));
        auto auth = loadedService();
        cloud.route("POST", "/auth/refresh").answer(FakeAnswer::json(status, {{"msg", "revoked"}}));
        EXPECT_EQ(QCoro::waitFor(auth->validAccessToken()), std::nullopt);
        EXPECT_FALSE(auth->isAuthenticated());
        EXPECT_EQ(auth->currentUserEmail(), std::nullopt);
        QCoro::waitFor(auth->waitForStoredSession());
        EXPECT_TRUE(store->items.isEmpty());
    }
}

TEST_F(AuthServiceTest, RenewalAnsweredAfterSignOutIsDiscarded) {
    storeSession(expiredToken(), QStringLiteral("r"), QStringLiteral("me@example.com"));
    cloud.route("POST", "/auth/refresh")
        .answer(FakeAnswer::json(200, tokenBody(freshToken(QStringLiteral("late")), "r2", "me@example.com"))
                    .after(1s));
    auto auth = loadedService();
    const auto call = startTokenCall(*auth);
    ASSERT_TRUE(cloud.waitForRequests(1));

    auth->signOut();
    QCoro::waitFor(auth->waitForStoredSession());
    const qsizetype operationsAfterSignOut = store->operations.size();
    clock.advance(1s);
    ASSERT_TRUE(finishes(call));
    QCoro::waitFor(auth->waitForStoredSession());

    EXPECT_EQ(call->token, std::nullopt);
    EXPECT_FALSE(auth->isAuthenticated());
    EXPECT_EQ(auth->currentUserEmail(), std::nullopt);
    EXPECT_TRUE(store->items.isEmpty());
    EXPECT_EQ(store->operations.size(), operationsAfterSignOut) << "nothing is written after the sign-out";
    EXPECT_EQ(QCoro::waitFor(auth->validAccessToken()), std::nullopt);
}

TEST_F(AuthServiceTest, RenewalAnsweredAfterANewSignInIsDiscarded) {
    storeSession(expiredToken(), QStringLiteral("r-old"), QStringLiteral("old@example.com"));
    cloud.route("POST", "/auth/refresh")
        .answer(
            FakeAnswer::json(200, tokenBody(freshToken(QStringLiteral("late")), "r-late", "old@example.com"))
                .after(1s));
    const QString signedIn = freshToken(QStringLiteral("new"));
    cloud.route("POST", "/auth/login")
        .answer(FakeAnswer::json(200, tokenBody(signedIn, "r-new", "new@example.com")));
    auto auth = loadedService();
    const auto call = startTokenCall(*auth);
    ASSERT_TRUE(cloud.waitForRequests(1));

    QCoro::waitFor(auth->signIn(QStringLiteral("new@example.com"), QStringLiteral("pw")));
    clock.advance(1s);
    ASSERT_TRUE(finishes(call));
    QCoro::waitFor(auth->waitForStoredSession());

    EXPECT_EQ(call->token, signedIn) << "the waiting caller gets the session that holds now";
    EXPECT_EQ(auth->currentUserEmail(), QStringLiteral("new@example.com"));
    EXPECT_EQ(store->items,
              (QMap<QString, QString>{
                  {accessKey, signedIn}, {refreshKey, "r-new"}, {emailKey, "new@example.com"}}));
}

TEST_F(AuthServiceTest, OldUserDefaultsSessionMovesIntoTheSecureStore) {
    const QString access = freshToken();
    defaults.setValue(accessKey, access);
    defaults.setValue(refreshKey, QStringLiteral("r"));
    defaults.setValue(emailKey, QStringLiteral("me@example.com"));

    auto auth = loadedService();
    EXPECT_TRUE(auth->isAuthenticated());
    EXPECT_EQ(auth->currentUserEmail(), QStringLiteral("me@example.com"));
    EXPECT_EQ(QCoro::waitFor(auth->validAccessToken()), access);
    EXPECT_EQ(store->items,
              (QMap<QString, QString>{{accessKey, access}, {refreshKey, "r"}, {emailKey, "me@example.com"}}));
    for (const QString& key : {accessKey, refreshKey, emailKey})
        EXPECT_FALSE(defaults.hasStoredValue(key)) << key.toStdString();
    QFile file(folder.filePath(QStringLiteral("Quorvel.conf")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(access.toUtf8()));
}

// With no usable secure store the session lives in memory for this run, and the user is told.
TEST_F(AuthServiceTest, UnavailableStoreKeepsTheSessionInMemoryAndSaysSo) {
    const QString reason =
        QStringLiteral("The secure credential store is unavailable, because no Secret Service "
                       "(such as GNOME Keyring or KWallet) is running.");
    const QString warning =
        QStringLiteral("Your session is kept in memory only and ends when Quorvel quits. ") + reason;
    store->setUnavailable(reason);
    const QString moved = freshToken(QStringLiteral("moved"));
    defaults.setValue(accessKey, moved);
    defaults.setValue(refreshKey, QStringLiteral("r"));

    auto auth = loadedService();
    EXPECT_TRUE(auth->isAuthenticated()) << "the old session is used for this run";
    EXPECT_EQ(QCoro::waitFor(auth->validAccessToken()), moved);
    EXPECT_EQ(auth->sessionStorageWarning(), warning);
    EXPECT_FALSE(defaults.hasStoredValue(accessKey)) << "never left in clear";
    EXPECT_FALSE(defaults.hasStoredValue(refreshKey));

    const QString access = freshToken(QStringLiteral("signed-in"));
    cloud.route("POST", "/auth/login")
        .answer(FakeAnswer::json(200, tokenBody(access, "r2", "me@example.com")));
    QCoro::waitFor(auth->signIn(QStringLiteral("me@example.com"), QStringLiteral("pw")));
    EXPECT_TRUE(auth->isAuthenticated());
    EXPECT_EQ(QCoro::waitFor(auth->validAccessToken()), access);
    ASSERT_TRUE(auth->sessionStorageWarning());
    EXPECT_EQ(*auth->sessionStorageWarning(), warning);
    EXPECT_FALSE(auth->sessionStorageWarning()->contains(access));
    EXPECT_TRUE(store->items.isEmpty());

    // Signing out of a memory-only session has nothing to report.
    auth->signOut();
    QCoro::waitFor(auth->waitForStoredSession());
    EXPECT_EQ(auth->sessionStorageWarning(), std::nullopt);

    // Once the store works again, the next save keeps the session and the warning goes.
    store->setUnavailable(std::nullopt);
    QCoro::waitFor(auth->signIn(QStringLiteral("me@example.com"), QStringLiteral("pw")));
    EXPECT_EQ(auth->sessionStorageWarning(), std::nullopt);
    EXPECT_EQ(store->items.value(accessKey), access);

    // A store that locks while holding the session can't forget it: the user is told.
    const QString locked =
        QStringLiteral("The secure credential store is unavailable, because the keyring is locked.");
    store->setUnavailable(locked);
    auth->signOut();
    QCoro::waitFor(auth->waitForStoredSession());
    EXPECT_FALSE(auth->isAuthenticated());
    EXPECT_EQ(auth->sessionStorageWarning(),
              QStringLiteral("Your saved session could not be deleted. ") + locked);
}

TEST_F(AuthServiceTest, StoredSessionIsNeverHalfWritten) {
    storeSession(QStringLiteral("old-access"), QStringLiteral("old-refresh"),
                 QStringLiteral("old@example.com"));
    store->failWritesAfter(1);
    const QString access = freshToken();
    cloud.route("POST", "/auth/login")
        .answer(FakeAnswer::json(200, tokenBody(access, "r-new", "new@example.com")));
    auto auth = loadedService();

    QCoro::waitFor(auth->signIn(QStringLiteral("new@example.com"), QStringLiteral("pw")));

    EXPECT_TRUE(store->items.isEmpty()) << "neither a mix of old and new nor half a session";
    EXPECT_TRUE(auth->isAuthenticated());
    EXPECT_EQ(QCoro::waitFor(auth->validAccessToken()), access);
    ASSERT_TRUE(auth->sessionStorageWarning());
    EXPECT_TRUE(
        auth->sessionStorageWarning()->startsWith(QStringLiteral("Your session is kept in memory only")));
}

// Nothing the user typed or the backend issued reaches the log.
TEST_F(AuthServiceTest, SecretsAreNeverLogged) {
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { logged.append(message); });
    QLoggingCategory::setFilterRules(QStringLiteral("com.quorvel.*=true"));

    const QString email = QStringLiteral("private.person@example.com");
    const QString password = QStringLiteral("correct horse battery");
    const QString access = freshToken(QStringLiteral("logged?"));
    const QString renewed = freshToken(QStringLiteral("renewed"));
    cloud.route("POST", "/auth/signup").answer(FakeAnswer::json(400, {{"msg", "taken"}}));
    cloud.route("POST", "/auth/login")
        .answer(FakeAnswer::json(200, tokenBody(access, "refresh-secret", email)));
    cloud.route("POST", "/auth/refresh")
        .answers({FakeAnswer::status(500), FakeAnswer::json(200, tokenBody(renewed, "r2", email)),
                  FakeAnswer::status(401)});
    store->failWritesAfter(0);
    auto auth = loadedService();
    startSignIn(auth->signUp(email, password));
    QCoro::waitFor(auth->signIn(email, password));
    clock.advance(2h);
    QCoro::waitFor(auth->validAccessToken());
    QCoro::waitFor(auth->validAccessToken());
    clock.advance(2h);
    QCoro::waitFor(auth->validAccessToken());
    QCoro::waitFor(auth->waitForStoredSession());

    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    ASSERT_FALSE(logged.isEmpty());
    for (const QString& line : logged) {
        for (const QString& secret : {email, password, access, renewed, QStringLiteral("refresh-secret")})
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

// A sign-out while the store is still writing the session it replaces: the clearing comes last.
TEST_F(AuthServiceTest, SignOutDuringAStoreWriteLeavesTheStoreEmpty) {
    cloud.route("POST", "/auth/login")
        .answer(FakeAnswer::json(200, tokenBody(freshToken(), "r1", QStringLiteral("me@example.com"))));
    auto auth = loadedService();
    store->hold();
    const auto signIn = startSignIn(auth->signIn(QStringLiteral("me@example.com"), QStringLiteral("pw")));
    ASSERT_TRUE(QTest::qWaitFor([&]() { return store->operations.contains("write " + accessKey); }, 5000));
    EXPECT_TRUE(auth->isAuthenticated());

    auth->signOut();
    store->release();
    ASSERT_TRUE(finishes(signIn));
    EXPECT_EQ(signIn->error, std::nullopt);
    QCoro::waitFor(auth->waitForStoredSession());
    EXPECT_FALSE(auth->isAuthenticated());
    EXPECT_TRUE(store->items.isEmpty());
    EXPECT_EQ(store->operations.last(), "remove " + emailKey);
}
