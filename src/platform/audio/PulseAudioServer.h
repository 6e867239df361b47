#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace quorvel {

/// Questions for the PulseAudio server (also PipeWire's PulseAudio service) that Qt Multimedia
/// does not answer: Qt lists the sources but does not say which one the server uses by default.
class PulseAudioServer {
public:
    /// The name of the server's default source (the id Qt gives the device), or nothing when no
    /// server answers within `timeout`. Blocks the calling thread; any thread.
    static std::optional<QString>
    defaultSourceName(std::chrono::milliseconds timeout = std::chrono::seconds(2));
};

} // namespace quorvel
