#pragma once

#include <QObject>

namespace quorvel {

class NetworkPath;

/// Follows the machine's network path: whether it is usable and over which kind of interface.
/// Only tracks state; nothing is held back by it. Main thread. `path` must outlive the monitor
/// (or be null: the optimistic initial values then stay).
class ConnectivityMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(ConnectionType connectionType READ connectionType NOTIFY connectionTypeChanged)
public:
    enum class ConnectionType { wifi, cellular, wired, unknown };
    Q_ENUM(ConnectionType)

    explicit ConnectivityMonitor(NetworkPath* path, QObject* parent = nullptr);

    bool isConnected() const { return m_isConnected; }
    ConnectionType connectionType() const { return m_connectionType; }

Q_SIGNALS:
    void isConnectedChanged(bool isConnected);
    void connectionTypeChanged(quorvel::ConnectivityMonitor::ConnectionType connectionType);

private:
    void setConnected(bool connected);
    void setConnectionType(ConnectionType type);

    bool m_isConnected = true;
    ConnectionType m_connectionType = ConnectionType::unknown;
};

} // namespace quorvel
