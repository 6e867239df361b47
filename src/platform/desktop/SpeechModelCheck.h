#pragma once

#include <QString>

namespace quorvel {

/// Whether on-device speech recognition can run: its model is installed and loads.
/// Synchronous; may take a moment on its first call. Main thread.
class SpeechModelCheck {
public:
    virtual ~SpeechModelCheck() = default;
    virtual bool modelLoads() = 0;
    /// Ends a check still running on another thread at once (its answer is then "does not load").
    /// Any thread; harmless when none runs.
    virtual void cancel() {}
};

} // namespace quorvel
