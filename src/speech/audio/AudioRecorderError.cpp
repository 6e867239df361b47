/*
 * Maps each error kind to its fixed message once, at construction, so what() and message() only
 * return that stored text.
 */
#include "speech/audio/AudioRecorderError.h"

namespace quorvel {

namespace {

std::string messageFor(AudioRecorderError::Kind kind) {
    switch (kind) {
    case AudioRecorderError::Kind::noInputAvailable:
        return "No audio input device is available. Please connect a microphone and try again.";
    }
    return {};
}

} // namespace

AudioRecorderError::AudioRecorderError(Kind kind)
    : m_kind(kind)
    , m_message(messageFor(kind)) {}

} // namespace quorvel
