#pragma once

#include <QCoro/QCoroTask>

namespace quorvel {

/// Whether the machine offers an audio input the application can record.
///
/// The answer may take a while (a sound server that is slow, or hangs after taking the
/// connection), so it is awaited and never holds the main thread. Called and resumed on the main
/// thread; the task never throws.
class MicrophoneCheck {
public:
    virtual ~MicrophoneCheck() = default;
    virtual QCoro::Task<bool> inputDeviceAvailable() = 0;
};

} // namespace quorvel
