/*
 * Counts a microphone as present when Qt Multimedia lists at least one audio input.
 */
#include "platform/desktop/QtMicrophoneCheck.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace quorvel {

bool QtMicrophoneCheck::inputDeviceAvailable() {
    return !QMediaDevices::audioInputs().isEmpty();
}

} // namespace quorvel
