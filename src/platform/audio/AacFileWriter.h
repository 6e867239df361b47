#pragma once

#include "platform/audio/AudioBuffer.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quorvel {

/// A file could not be opened for writing or reading audio; `what()` gives the reason.
class AudioFileError : public std::runtime_error {
public:
    explicit AudioFileError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

/// Writes captured audio to an AAC file in an MPEG-4 container (".m4a"), through FFmpeg's native
/// "aac" encoder and its "ipod" muxer.
///
///     AacFileWriter writer;
///     writer.open(path, format);   // throws AudioFileError
///     writer.write(buffer);        // from the capture thread: queues and returns
///     const bool complete = writer.close();
///
/// Encoding runs on a thread of the writer's own, so `write` never waits for the encoder or the
/// disk. `close` encodes everything queued, writes the container's index and closes the file
/// before it returns: a file that `close` reported complete is decodable and holds every queued
/// sample. A write error (a full disk) is logged once; later buffers are dropped and `close`
/// returns false with the reason in `errorString()`.
///
/// `open` and `close` on one thread (the owner's); `write` from any one thread at a time.
class AacFileWriter {
public:
    AacFileWriter();
    /// Closes the file when it is still open.
    ~AacFileWriter();
    AacFileWriter(const AacFileWriter&) = delete;
    AacFileWriter& operator=(const AacFileWriter&) = delete;

    /// Creates or truncates `path` (keeping an existing file's permissions) and prepares an
    /// encoder for buffers in `format`. Throws `AudioFileError` when the format has no channels or
    /// rate, or when the encoder or the file cannot be opened; nothing stays open then.
    void open(const QString& path, AudioFormat format);
    /// Queues a buffer in the opened format for encoding; buffers of another format, empty ones,
    /// and any buffer while the writer is closed or failed are ignored. The writer holds the buffer
    /// until it is encoded.
    void write(AudioBufferPtr buffer);
    /// Encodes what is queued, finishes and closes the file. True when every step succeeded;
    /// false (see `errorString()`) otherwise, or when nothing was open.
    bool close();

    bool isOpen() const;
    QString path() const { return m_path; }
    QString errorString() const;

private:
    struct Encoder;
    void run();

    std::unique_ptr<Encoder> m_encoder;
    QString m_path;
    AudioFormat m_format;
    bool m_open = false;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<AudioBufferPtr> m_queue;
    bool m_closing = false;
    bool m_failed = false;
    QString m_error;
    std::thread m_thread;
};

} // namespace quorvel
