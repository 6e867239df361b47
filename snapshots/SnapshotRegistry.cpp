/*
 * Keeps every snapshot in one function-local static registry, so registration objects in other
 * files find it built whatever their start-up order, and appends each in registration order.
 */
#include "SnapshotRegistry.h"

namespace quorvel::snapshots {

SnapshotRegistry& SnapshotRegistry::instance() {
    static SnapshotRegistry registry;
    return registry;
}

void SnapshotRegistry::add(Snapshot snapshot) {
    m_snapshots.push_back(std::move(snapshot));
}

SnapshotRegistration::SnapshotRegistration(const char* name, QSize size, Snapshot::Builder build) {
    SnapshotRegistry::instance().add({QString::fromUtf8(name), size, std::move(build)});
}

} // namespace quorvel::snapshots
