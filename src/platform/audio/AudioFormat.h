#pragma once

#include <QString>

namespace quorvel {

/// The shape of captured audio: 32-bit float samples, interleaved, at `sampleRate` frames a
/// second with `channelCount` channels. A format with 0 channels means "no input".
struct AudioFormat {
    int sampleRate = 0;
    int channelCount = 0;

    bool isValid() const { return sampleRate > 0 && channelCount > 0; }
    /// "48000 Hz, 1 ch", for log lines.
    QString description() const { return QStringLiteral("%1 Hz, %2 ch").arg(sampleRate).arg(channelCount); }
    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

} // namespace quorvel
