#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace quorvel {

/// Whether the machine offers an audio input the application can record.
///
/// The answer may take a while (a sound server that is slow, or hangs after taking the
/// connection), so it is awaited and never holds the main thread. Called and resumed on the main
/// thread; the tasks never throw.
class MicrophoneCheck {
public:
    struct Answer {
        bool available = false;
        /// A sentence naming the sound server when it is what failed (not running, or it took the
        /// connection and never answered); empty when it answered, with or without a microphone.
        QString serverProblem;
    };

    virtual ~MicrophoneCheck() = default;
    virtual QCoro::Task<bool> inputDeviceAvailable() = 0;
    /// The same question, saying whether the sound server is to blame. A check that cannot tell
    /// keeps this default: no input is then simply no input.
    virtual QCoro::Task<Answer> inputDevice() {
        const bool available = co_await inputDeviceAvailable();
        co_return Answer{available, {}};
    }
};

} // namespace quorvel
