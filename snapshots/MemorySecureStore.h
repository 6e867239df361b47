#pragma once

#include "platform/secure/SecureStore.h"

#include <QMap>

#include <optional>

namespace quorvel::snapshots {

/// A secure store in memory for the pictures: the signed-in session without a keyring.
class MemorySecureStore final : public SecureStore {
public:
    QCoro::Task<SecureStoreResult> read(QString key) override;
    QCoro::Task<SecureStoreResult> write(QString key, QString value) override;
    QCoro::Task<SecureStoreResult> remove(QString key) override;

    QMap<QString, QString> items;
    /// When set, every operation answers `unavailable` with this reason (no keyring).
    std::optional<QString> unavailableReason;
};

} // namespace quorvel::snapshots
