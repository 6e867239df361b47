#pragma once

#include "platform/audio/AudioFormat.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct SwrContext;

namespace quorvel {

/// One stream of captured float audio turned into 16-bit signed little-endian mono PCM at a fixed
/// rate (the realtime speech stream's 24 kHz), through libswresample. Channels are mixed to one
/// by averaging them.
///
///     auto converter = MonoPcmConverter::create(format, 24000, &error);
///     out += converter->convert(samples, frames, maxFrames);   // for each buffer
///     out += converter->flush();                               // at the end of the stream
///
/// The filter keeps its state from one buffer to the next, so a stream split into buffers converts
/// exactly like the whole stream (no clicks at the joins); its delay means the first buffers give a
/// few frames fewer and `flush()` gives them at the end. Not thread-safe: one thread at a time.
class MonoPcmConverter {
public:
    /// Nothing, with the reason in `error`, when the input format is invalid or libswresample
    /// refuses it.
    static std::unique_ptr<MonoPcmConverter> create(AudioFormat input, int outputRate,
                                                    QString* error = nullptr);
    ~MonoPcmConverter();
    MonoPcmConverter(const MonoPcmConverter&) = delete;
    MonoPcmConverter& operator=(const MonoPcmConverter&) = delete;

    AudioFormat inputFormat() const { return m_input; }
    int outputRate() const { return m_outputRate; }

    /// Converts `frames` interleaved frames and returns at most `maxOutputFrames` frames (2 bytes
    /// each); anything beyond stays inside for the next call. Negative `maxOutputFrames`: no limit.
    /// Empty on failure, with the reason in `errorString()`.
    QByteArray convert(const float* interleaved, int frames, int maxOutputFrames = -1);
    /// Everything still inside the converter; afterwards it starts a new stream.
    QByteArray flush();
    /// Drops what is inside and starts a new stream.
    void reset();

    /// The reason of the last failure; empty after a success.
    QString errorString() const { return m_error; }

private:
    MonoPcmConverter(AudioFormat input, int outputRate);
    bool initialise();
    QByteArray run(const float* interleaved, int frames, int maxOutputFrames);

    AudioFormat m_input;
    int m_outputRate;
    SwrContext* m_context = nullptr;
    QString m_error;
};

} // namespace quorvel
