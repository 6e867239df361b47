#pragma once

#include "base/Clock.h"
#include "platform/secure/SecureStore.h"

#include <chrono>

namespace quorvel {

/// `SecureStore` over the freedesktop Secret Service (GNOME Keyring, KWallet) through qtkeychain.
///
/// Items belong to the service name given at construction (default "com.quorvel.app"), one
/// item per key. qtkeychain's plain-text fallback is switched off, so with no Secret Service
/// running every operation answers `unavailable` ("unavailable, because no Secret Service …"),
/// and a locked keyring answers `unavailable` ("unavailable, because the keyring is locked").
/// An operation the service does not answer within `answerTimeout` answers `unavailable` too
/// (a keyring waiting for an unlock prompt nobody can see). Main thread only.
class SecretServiceSecureStore final : public SecureStore {
public:
    static inline const QString defaultServiceName = QStringLiteral("com.quorvel.app");
    static constexpr std::chrono::milliseconds defaultAnswerTimeout{std::chrono::seconds(20)};

    explicit SecretServiceSecureStore(QString serviceName = defaultServiceName,
                                      Clock* clock = &Clock::system(),
                                      std::chrono::milliseconds answerTimeout = defaultAnswerTimeout);

    QCoro::Task<SecureStoreResult> read(QString key) override;
    QCoro::Task<SecureStoreResult> write(QString key, QString value) override;
    QCoro::Task<SecureStoreResult> remove(QString key) override;

private:
    QString m_serviceName;
    Clock* m_clock;
    std::chrono::milliseconds m_answerTimeout;
};

} // namespace quorvel
