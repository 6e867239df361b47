/*
 * Reports reachability and transport medium from QNetworkInformation. The constructor loads a
 * backend and, when one loads, re-emits statusChanged on every reachability or medium change and
 * once more shortly after construction. status() reads the current values live instead of keeping
 * a copy.
 */
#include "platform/desktop/QtNetworkPath.h"

#include "base/ComponentLog.h"

#include <QNetworkInformation>

namespace quorvel {

namespace {
const ComponentLog& log() {
    static const ComponentLog instance("connectivity", "NetworkPath: ");
    return instance;
}

// Reuses a backend already loaded in the process, then tries the platform default, then GLib's.
// Returns null only when all three fail.
QNetworkInformation* loadBackend() {
    if (QNetworkInformation::instance())
        return QNetworkInformation::instance();
    if (QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance())
        return QNetworkInformation::instance();
    if (QNetworkInformation::loadBackendByName(u"glib") && QNetworkInformation::instance())
        return QNetworkInformation::instance();
    log().info(QStringLiteral("No network information backend; the network counts as reachable"));
    return nullptr;
}
} // namespace

QtNetworkPath::QtNetworkPath(QObject* parent)
    : NetworkPath(parent) {
    QNetworkInformation* info = loadBackend();
    // Without a backend nothing is connected, and status() keeps returning the satisfied default.
    if (!info)
        return;
    connect(info, &QNetworkInformation::reachabilityChanged, this, &QtNetworkPath::report);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &QtNetworkPath::report);
    // Queued, so a receiver connected right after construction still gets the first report.
    QMetaObject::invokeMethod(this, &QtNetworkPath::report, Qt::QueuedConnection);
}

QString QtNetworkPath::backendName() const {
    QNetworkInformation* info = QNetworkInformation::instance();
    return info ? info->backendName() : QString();
}

NetworkPath::Status QtNetworkPath::status() const {
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info)
        return {};
    Status status;
    // Only Disconnected counts as unsatisfied; Unknown, Local, Site and Online all let traffic
    // through.
    status.satisfied = info->reachability() != QNetworkInformation::Reachability::Disconnected;
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi:
        status.medium = Medium::wifi;
        break;
    case QNetworkInformation::TransportMedium::Cellular:
        status.medium = Medium::cellular;
        break;
    case QNetworkInformation::TransportMedium::Ethernet:
        status.medium = Medium::wired;
        break;
    // Every other medium, Bluetooth and Unknown included, maps to other.
    default:
        status.medium = Medium::other;
        break;
    }
    return status;
}

// Emits even when nothing changed; observers do the filtering.
void QtNetworkPath::report() {
    Q_EMIT statusChanged(status());
}

} // namespace quorvel
