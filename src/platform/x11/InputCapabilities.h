#pragma once

#include <QString>

namespace quorvel {

/// Whether this session lets the application type keys into other applications and watch the
/// keyboard globally, the two grants behind "accessibility" and "input monitoring".
///
/// Each check opens and closes a short-lived display connection: cheap, synchronous, any thread.
class InputCapabilities {
public:
    struct Capability {
        bool available = false;
        QString reason; ///< why not, for the user; empty when available
    };

    virtual ~InputCapabilities() = default;
    virtual Capability keySynthesis() = 0;
    virtual Capability globalKeyEvents() = 0;
};

} // namespace quorvel
