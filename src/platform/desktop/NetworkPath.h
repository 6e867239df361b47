#pragma once

#include <QObject>

namespace quorvel {

/// The machine's network path: whether traffic can leave it and over which kind of interface.
/// Main thread: `statusChanged` is emitted there.
class NetworkPath : public QObject {
    Q_OBJECT
public:
    enum class Medium { wifi, cellular, wired, other };

    struct Status {
        bool satisfied = true;
        Medium medium = Medium::other;
        bool operator==(const Status&) const = default;
    };

    using QObject::QObject;
    ~NetworkPath() override = default;

    /// The last known status; satisfied when nothing is known.
    virtual Status status() const = 0;

Q_SIGNALS:
    /// Each report of the platform, also when nothing changed (observers filter).
    void statusChanged(quorvel::NetworkPath::Status status);
};

} // namespace quorvel
