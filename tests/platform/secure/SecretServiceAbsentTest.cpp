// The Secret Service store on a session bus where no Secret Service runs.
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

TEST(SecretServiceAbsent, EveryOperationIsUnavailableAndNothingIsWrittenInClear) {
    // With Provider::none only the private bus starts, so the store reaches D-Bus but finds no
    // Secret Service on it.
    PrivateSecretService bus(PrivateSecretService::Provider::none);
    ASSERT_TRUE(bus.startError().isEmpty()) << bus.startError().toStdString();
    SecretServiceSecureStore store(QStringLiteral("com.quorvel.test"), &Clock::system(), 10s);
    const QString secret = QStringLiteral("plain-text-would-be-a-leak");

    // The braced list runs write, read and remove one after another before the loop starts; each
    // must fail alike, with the same reason text.
    for (const SecureStoreResult& result : {QCoro::waitFor(store.write(QStringLiteral("k"), secret)),
                                            QCoro::waitFor(store.read(QStringLiteral("k"))),
                                            QCoro::waitFor(store.remove(QStringLiteral("k")))}) {
        EXPECT_EQ(result.status, SecureStoreResult::Status::unavailable);
        EXPECT_EQ(result.reason,
                  QStringLiteral("The secure credential store is unavailable, because no Secret "
                                 "Service (such as GNOME Keyring or KWallet) is running."));
    }

    // Every file in the writable config and data folders, hidden ones included, is searched for
    // the secret's UTF-8 bytes, so a fallback to a plain file would show; a file that cannot be
    // opened stops the test.
    for (const auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation}) {
        QDirIterator it(QStandardPaths::writableLocation(location), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_FALSE(file.readAll().contains(secret.toUtf8())) << file.fileName().toStdString();
        }
    }
}
