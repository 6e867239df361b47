// The account service over the real Secret Service store on a session bus where none runs.
#include "account/AuthService.h"
#include "account/AuthTestSupport.h"
#include "platform/secure/PrivateSecretService.h"
#include "platform/secure/SecretServiceSecureStore.h"
#include "support/FakeCloud.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDirIterator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

// With no Secret Service on the bus, a sign-in works for the life of one service object, the
// warning is shown from the first load on, and no token reaches any file.
TEST(AuthServiceWithoutSecretService, KeepsTheSessionInMemoryForThisRunAndSaysSo) {
    // Provider none starts a private session bus with no Secret Service on it, so the store has
    // nothing to talk to.
    PrivateSecretService bus(PrivateSecretService::Provider::none);
    ASSERT_TRUE(bus.startError().isEmpty()) << bus.startError().toStdString();
    FakeCloud cloud;
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("Quorvel.conf")));
    const QString access = tokenExpiringAt(double(QDateTime::currentSecsSinceEpoch() + 3600));
    cloud.route("POST", "/auth/login")
        .answer(FakeAnswer::json(200, {{"access_token", access}, {"refresh_token", "refresh-1"}}));
    const QString warning = QStringLiteral(
        "Your session is kept in memory only and ends when Quorvel quits. The secure credential store "
        "is unavailable, because no Secret Service (such as GNOME Keyring or KWallet) is running.");
    const auto start = [&]() {
        auto auth = std::make_unique<AuthService>(std::make_shared<SecretServiceSecureStore>(), &defaults,
                                                  cloud.url(QStringLiteral("/")));
        QCoro::waitFor(auth->waitUntilLoaded());
        return auth;
    };

    {
        auto auth = start();
        EXPECT_FALSE(auth->isAuthenticated());
        // The warning is present straight after loading, before there is any session to keep.
        EXPECT_EQ(auth->sessionStorageWarning(), warning);
        QCoro::waitFor(auth->signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw")));
        EXPECT_TRUE(auth->isAuthenticated());
        EXPECT_EQ(QCoro::waitFor(auth->validAccessToken()), access);
        EXPECT_EQ(auth->sessionStorageWarning(), warning);
    }
    // A second service over the same defaults file comes up signed out, since nothing was written
    // anywhere it could read.
    auto restarted = start();
    EXPECT_FALSE(restarted->isAuthenticated()) << "nothing outlives the run";

    // Nor is the session anywhere in clear.
    for (const QString& root :
         {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
          QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), folder.path()}) {
        // Walks every file, hidden ones included, under the user config and data folders and the
        // test's own folder, looking for either token in plain bytes.
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // A file that cannot be opened fails the test, since its content could not be checked.
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            EXPECT_FALSE(content.contains(access.toUtf8()) || content.contains("refresh-1"))
                << file.fileName().toStdString();
        }
    }
}
