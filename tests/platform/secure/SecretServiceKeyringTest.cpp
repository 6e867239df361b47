// The Secret Service store against a real GNOME Keyring on a private session bus.
#include "platform/secure/PrivateSecretService.h"
#include "platform/secure/SecretServiceSecureStore.h"

#include <QCoro/QCoroTask>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;
using quorvel::test::PrivateSecretService;
using Status = SecureStoreResult::Status;

namespace {

// Whether any file under `folder` holds `needle` in clear.
bool anyFileHolds(const QString& folder, const QByteArray& needle) {
    // Walks the folder recursively, hidden files included; a file that cannot be opened is skipped
    // rather than failing, and the first match ends the walk.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            return true;
    }
    return false;
}

class SecretServiceKeyring : public ::testing::Test {
protected:
    // One keyring serves the whole suite: the bus address has to be set before the process first
    // talks to D-Bus, and the keychain library keeps that first connection.
    static void SetUpTestSuite() {
        s_service = new PrivateSecretService(PrivateSecretService::Provider::gnomeKeyring);
    }
    static void TearDownTestSuite() {
        delete s_service;
        s_service = nullptr;
    }
    // Each test stops here with the start error when the service did not come up.
    void SetUp() override {
        ASSERT_TRUE(s_service->startError().isEmpty()) << s_service->startError().toStdString();
    }

    static PrivateSecretService* s_service;
    // Each test gets a fresh store, and every one uses the same service name on the shared
    // keyring.
    SecretServiceSecureStore store{QStringLiteral("com.quorvel.test"), &Clock::system(), 5s};
};

PrivateSecretService* SecretServiceKeyring::s_service = nullptr;

} // namespace

TEST_F(SecretServiceKeyring, StoresReplacesAndDeletesItemsEncrypted) {
    const QString key = QStringLiteral("com.quorvel.accessToken");
    // The non-ASCII letters check that the value comes back unchanged through the keyring.
    const QString secret = QStringLiteral("secret-ÄÖ-one.two.three");

    // The key must start absent, and the second write must replace the first, so the read below
    // sees only `secret`.
    EXPECT_EQ(QCoro::waitFor(store.read(key)).status, Status::notFound);
    EXPECT_EQ(QCoro::waitFor(store.write(key, QStringLiteral("first"))).status, Status::ok);
    EXPECT_EQ(QCoro::waitFor(store.write(key, secret)).status, Status::ok);

    const SecureStoreResult read = QCoro::waitFor(store.read(key));
    EXPECT_EQ(read.status, Status::ok);
    EXPECT_EQ(read.value, secret);

    // Items of another service name are apart from ours.
    SecretServiceSecureStore other(QStringLiteral("com.quorvel.other"));
    EXPECT_EQ(QCoro::waitFor(other.read(key)).status, Status::notFound);

    // Neither the keyring's own files nor any settings file hold the secret in clear.
    EXPECT_FALSE(anyFileHolds(s_service->folder(), secret.toUtf8()));
    // The settings folder is checked too, so a copy kept outside the keyring would show.
    EXPECT_FALSE(anyFileHolds(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                              secret.toUtf8()));

    // After removal the item reads as absent, and removing it a second time still reports ok.
    EXPECT_EQ(QCoro::waitFor(store.remove(key)).status, Status::ok);
    EXPECT_EQ(QCoro::waitFor(store.read(key)).status, Status::notFound);
    EXPECT_EQ(QCoro::waitFor(store.remove(key)).status, Status::ok)
        << "deleting a missing item is no failure";
}

TEST_F(SecretServiceKeyring, LockedKeyringIsReportedUnavailable) {
    const QString key = QStringLiteral("com.quorvel.refreshToken");
    // The item is written while the keyring is unlocked, so a later failure comes from the lock
    // and not from a missing item.
    ASSERT_EQ(QCoro::waitFor(store.write(key, QStringLiteral("kept"))).status, Status::ok);
    ASSERT_TRUE(s_service->lockDefaultCollection());

    // Both a read and a write on the locked collection must end unavailable, with the lock's
    // reason and no value.
    for (const SecureStoreResult& result :
         {QCoro::waitFor(store.read(key)), QCoro::waitFor(store.write(key, QStringLiteral("new")))}) {
        EXPECT_EQ(result.status, Status::unavailable);
        EXPECT_EQ(result.reason.toStdString(),
                  "The secure credential store is unavailable, because the keyring is locked.");
        EXPECT_TRUE(result.value.isEmpty());
    }
}
