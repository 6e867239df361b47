/*
 * Mirrors each NetworkPath status report into two notifying properties. Connectedness comes from
 * whether the path is satisfied, and the medium maps onto ConnectionType, with other becoming
 * unknown.
 */
#include "system/ConnectivityMonitor.h"

#include "platform/desktop/NetworkPath.h"

namespace quorvel {

ConnectivityMonitor::ConnectivityMonitor(NetworkPath* path, QObject* parent)
    : QObject(parent) {
    // With no path nothing is connected, so the initial values (connected, unknown) hold for the
    // monitor's whole life.
    if (!path)
        return;
    connect(path, &NetworkPath::statusChanged, this, [this](NetworkPath::Status status) {
        setConnected(status.satisfied);
        switch (status.medium) {
        case NetworkPath::Medium::wifi:
            setConnectionType(ConnectionType::wifi);
            break;
        case NetworkPath::Medium::cellular:
            setConnectionType(ConnectionType::cellular);
            break;
        case NetworkPath::Medium::wired:
            setConnectionType(ConnectionType::wired);
            break;
        case NetworkPath::Medium::other:
            setConnectionType(ConnectionType::unknown);
            break;
        }
    });
}

void ConnectivityMonitor::setConnected(bool connected) {
    // Emits only on a real change, so a report that repeats the last state emits nothing.
    if (m_isConnected == connected)
        return;
    m_isConnected = connected;
    Q_EMIT isConnectedChanged(connected);
}

void ConnectivityMonitor::setConnectionType(ConnectionType type) {
    // The same rule holds for the type: wifi reported twice in a row emits connectionTypeChanged
    // once.
    if (m_connectionType == type)
        return;
    m_connectionType = type;
    Q_EMIT connectionTypeChanged(type);
}

} // namespace quorvel
