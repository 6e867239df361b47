#pragma once

#include "platform/desktop/NetworkPath.h"

namespace quorvel {

/// NetworkPath over QNetworkInformation: NetworkManager's backend when it runs, else GLib's
/// (online whenever a default route exists). Without any backend the path counts as satisfied,
/// so nothing is held back on a machine whose network cannot be watched.
class QtNetworkPath final : public NetworkPath {
    Q_OBJECT
public:
    explicit QtNetworkPath(QObject* parent = nullptr);

    Status status() const override;
    /// The backend in use; empty when none could be loaded.
    QString backendName() const;

private:
    void report();
};

} // namespace quorvel
