#pragma once

#include <QString>

namespace quorvel {

/// Whether on-device speech recognition can run: its model is installed and loads.
/// Synchronous; may take a moment on its first call. Main thread.
class SpeechModelCheck {
public:
    virtual ~SpeechModelCheck() = default;
    virtual bool modelLoads() = 0;
};

} // namespace quorvel
