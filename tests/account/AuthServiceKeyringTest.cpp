// The account service over the real Secret Service store: GNOME Keyring on a private session bus.
#include "account/AuthService.h"
#include "account/AuthTestSupport.h"
#include "platform/secure/PrivateSecretService.h"
#include "platform/secure/SecretServiceSecureStore.h"
#include "support/FakeCloud.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

TEST(AuthServiceKeyring, SessionSurvivesARestartAndSignOutRemovesIt) {
    // Starts a private session bus with GNOME Keyring running on it; if that fails, the test stops
    // and prints the reason instead of running against no store at all.
    PrivateSecretService keyring(PrivateSecretService::Provider::gnomeKeyring);
    ASSERT_TRUE(keyring.startError().isEmpty()) << keyring.startError().toStdString();
    FakeCloud cloud;
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("Quorvel.conf")));
    // The token expires an hour from now, well past the sixty-second expiry margin, so the
    // restarted service can hand it out without renewing it.
    const QString access = tokenExpiringAt(double(QDateTime::currentSecsSinceEpoch() + 3600));
    cloud.route("POST", "/auth/login")
        .answer(FakeAnswer::json(200, {{"access_token", access},
                                       {"refresh_token", "refresh-1"},
                                       {"user", QJsonObject{{"email", "ann@example.com"}}}}));
    // Each call builds a new service with a new store object over the same keyring and defaults
    // file, so whatever a later instance finds came from the keyring, not from memory.
    const auto start = [&]() {
        auto auth = std::make_unique<AuthService>(std::make_shared<SecretServiceSecureStore>(), &defaults,
                                                  cloud.url(QStringLiteral("/")));
        QCoro::waitFor(auth->waitUntilLoaded());
        return auth;
    };

    {
        auto first = start();
        EXPECT_FALSE(first->isAuthenticated());
        EXPECT_EQ(first->sessionStorageWarning(), std::nullopt);
        QCoro::waitFor(first->signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw")));
        // Signing in returns before the keyring write finishes; waiting here makes sure the
        // session is stored before this service is destroyed.
        QCoro::waitFor(first->waitForStoredSession());
        EXPECT_EQ(first->sessionStorageWarning(), std::nullopt);
    }
    {
        auto restarted = start();
        EXPECT_TRUE(restarted->isAuthenticated());
        EXPECT_EQ(restarted->currentUserEmail(), QStringLiteral("ann@example.com"));
        EXPECT_EQ(QCoro::waitFor(restarted->validAccessToken()), access);
        // Only the sign-in request reached the fake cloud, so the restored token was used as read
        // and never sent for renewal.
        EXPECT_EQ(cloud.requestCount(), 1) << "the stored token is used as it is";
        restarted->signOut();
        QCoro::waitFor(restarted->waitForStoredSession());
        EXPECT_EQ(restarted->sessionStorageWarning(), std::nullopt);
    }
    {
        auto afterSignOut = start();
        EXPECT_FALSE(afterSignOut->isAuthenticated());
        EXPECT_EQ(afterSignOut->currentUserEmail(), std::nullopt);
        EXPECT_EQ(QCoro::waitFor(afterSignOut->validAccessToken()), std::nullopt);
    }
    // A bare store reads the keyring directly and checks that sign-out deleted each of the three
    // entries, not just the service's copy.
    SecretServiceSecureStore raw;
    for (const QString& key :
         {SessionStore::accessTokenKey, SessionStore::refreshTokenKey, SessionStore::userEmailKey})
        EXPECT_EQ(QCoro::waitFor(raw.read(key)).status, SecureStoreResult::Status::notFound)
            << key.toStdString();
}
