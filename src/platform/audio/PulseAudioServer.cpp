#include "platform/audio/PulseAudioServer.h"

#include "platform/audio/AudioInput.h"
#include "platform/audio/PulseAudioConnection.h"

namespace quorvel {

namespace {

constexpr const char* threadName = "quorvel-pulse";

} // namespace

std::optional<QString> PulseAudioServer::defaultSourceName(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    try {
        PulseAudioConnection connection(threadName, timeout);
        PulseAudioConnection::Locker locked(connection);
        return connection.defaultSourceName(deadline);
    } catch (const AudioInputError&) {
        return std::nullopt;
    }
}

bool PulseAudioServer::hasInputSource(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    try {
        PulseAudioConnection connection(threadName, timeout);
        PulseAudioConnection::Locker locked(connection);
        return connection.firstMicrophone(deadline).has_value();
    } catch (const AudioInputError&) {
        return false;
    }
}

} // namespace quorvel
