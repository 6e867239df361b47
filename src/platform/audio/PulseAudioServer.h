#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace quorvel {

/// Questions for the sound server (PulseAudio, or PipeWire's PulseAudio service), each on a
/// connection of its own, so an answer never depends on what happened to the server before.
/// Each blocks the calling thread while it waits, at most `timeout` for the connection and as long
/// again for the answer, so the main thread asks through a worker; any thread.
class PulseAudioServer {
public:
    /// The name of the server's default source, or nothing when no server answers in time.
    static std::optional<QString>
    defaultSourceName(std::chrono::milliseconds timeout = std::chrono::seconds(2));
    /// A server answers and lists at least one source that is not a monitor of an output.
    static bool hasInputSource(std::chrono::milliseconds timeout = std::chrono::seconds(2));

    struct InputSourceAnswer {
        bool found = false;
        /// Why the server could not be asked (not running, or it took the connection and never
        /// answered), in the words a failed recording start uses; empty when it answered.
        QString serverProblem;
    };
    /// `hasInputSource`, telling a server that failed apart from one that has no microphone.
    static InputSourceAnswer findInputSource(std::chrono::milliseconds timeout = std::chrono::seconds(2));
};

} // namespace quorvel
