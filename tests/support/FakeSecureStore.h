#pragma once

#include "base/ResumeOnce.h"
#include "platform/secure/SecureStore.h"

#include <QMap>
#include <QStringList>

#include <optional>

namespace quorvel::test {

/// An in-memory `SecureStore` for tests. Answers on a later turn of the event loop, like the
/// D-Bus store does, and can be told to be unavailable (no service, locked), to refuse writes
/// after a number of them, or to hold every answer until `release()`.
class FakeSecureStore final : public SecureStore {
public:
    QCoro::Task<SecureStoreResult> read(QString key) override;
    QCoro::Task<SecureStoreResult> write(QString key, QString value) override;
    QCoro::Task<SecureStoreResult> remove(QString key) override;

    /// What the store holds, set directly (no operation is recorded).
    QMap<QString, QString> items;
    /// Operations as "read key", "write key", "remove key", in the order they began.
    QStringList operations;

    /// Every operation answers `unavailable` with this reason; nothing to serve again.
    void setUnavailable(std::optional<QString> reason) { m_unavailable = std::move(reason); }
    /// Writes after the next `count` answer `failed` (nothing written); nothing: never.
    void failWritesAfter(std::optional<int> count) { m_writesLeft = count; }
    /// Operations wait until `release()`; later operations answer at once again.
    void hold();
    void release();
    bool isHolding() const { return m_gate.has_value(); }

private:
    QCoro::Task<std::optional<SecureStoreResult>> begin(QString operation);

    std::optional<QString> m_unavailable;
    std::optional<int> m_writesLeft;
    std::optional<ResumeOnce<bool>> m_gate;
};

} // namespace quorvel::test
