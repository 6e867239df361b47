/*
 * Answers the secure-store calls from the public map. When unavailableReason is set, each
 * operation returns unavailable without touching the map. Otherwise read reports notFound for an
 * absent key, write replaces any earlier value, and remove succeeds even for a key never stored.
 */
#include "MemorySecureStore.h"

namespace quorvel::snapshots {

QCoro::Task<SecureStoreResult> MemorySecureStore::read(QString key) {
    if (unavailableReason)
        co_return SecureStoreResult::unavailable(*unavailableReason);
    if (!items.contains(key))
        co_return SecureStoreResult::notFound();
    co_return SecureStoreResult::success(items.value(key));
}

QCoro::Task<SecureStoreResult> MemorySecureStore::write(QString key, QString value) {
    if (unavailableReason)
        co_return SecureStoreResult::unavailable(*unavailableReason);
    items.insert(key, value);
    co_return SecureStoreResult::success();
}

QCoro::Task<SecureStoreResult> MemorySecureStore::remove(QString key) {
    if (unavailableReason)
        co_return SecureStoreResult::unavailable(*unavailableReason);
    items.remove(key);
    co_return SecureStoreResult::success();
}

} // namespace quorvel::snapshots
