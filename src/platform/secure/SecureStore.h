#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace quorvel {

/// Outcome of one secure-store operation.
struct SecureStoreResult {
    enum class Status {
        ok,          ///< done; for a read, `value` holds the text
        notFound,    ///< a read found no item under the key
        unavailable, ///< the store cannot serve now (none running, locked, not answering)
        failed,      ///< the store answered with an error for this item
    };

    Status status = Status::ok;
    /// The text read (reads with status `ok` only).
    QString value;
    /// For `unavailable` and `failed`: a sentence for the user, "unavailable, because …". Never
    /// holds a stored value.
    QString reason;

    bool isOk() const { return status == Status::ok; }

    static SecureStoreResult success(QString value = {}) { return {Status::ok, std::move(value), {}}; }
    static SecureStoreResult notFound() { return {Status::notFound, {}, {}}; }
    static SecureStoreResult unavailable(QString reason) {
        return {Status::unavailable, {}, std::move(reason)};
    }
    static SecureStoreResult failed(QString reason) { return {Status::failed, {}, std::move(reason)}; }
};

/// The platform's store for secrets (tokens), one text per key, kept encrypted by the desktop's
/// credential service. Never falls back to a plain file.
///
///     const SecureStoreResult read = co_await store->read(QStringLiteral("com.quorvel.accessToken"));
///     if (read.status == SecureStoreResult::Status::unavailable) showWarning(read.reason);
///
/// Every operation answers asynchronously and never throws: failures come back as a result with a
/// reason. Values are never logged. Main thread only. The store may be destroyed while an
/// operation runs; that operation still finishes with its result.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    /// The text under `key`: `ok` with the value, `notFound`, or `unavailable`/`failed`.
    virtual QCoro::Task<SecureStoreResult> read(QString key) = 0;
    /// Stores `value` under `key`, replacing what is there: `ok`, or `unavailable`/`failed`.
    virtual QCoro::Task<SecureStoreResult> write(QString key, QString value) = 0;
    /// Deletes the item under `key`; a missing item counts as `ok`.
    virtual QCoro::Task<SecureStoreResult> remove(QString key) = 0;
};

} // namespace quorvel
