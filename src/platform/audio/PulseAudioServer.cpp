/*
 * Answers one-off questions about the sound server, each on a fresh PulseAudioConnection with this
 * file's thread name, asked under the loop's lock with one deadline. Failures to connect or answer
 * are caught, so callers get nothing or false instead of an exception.
 */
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
    return findInputSource(timeout).found;
}

PulseAudioServer::InputSourceAnswer PulseAudioServer::findInputSource(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    try {
        PulseAudioConnection connection(threadName, timeout);
        PulseAudioConnection::Locker locked(connection);
        return {connection.firstMicrophone(deadline).has_value(), {}};
    } catch (const AudioInputError& error) {
        // The exception's text becomes serverProblem, in the words a failed recording start uses,
        // and found stays false.
        return {false, QString::fromUtf8(error.what())};
    }
}

} // namespace quorvel
