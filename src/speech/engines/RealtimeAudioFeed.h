#pragma once

#include "platform/audio/AudioBuffer.h"
#include "speech/audio/PCMResampler.h"

#include <QByteArray>
#include <QList>

#include <mutex>

namespace quorvel {

/// The audio side of a realtime session: converts captured buffers to 24 kHz mono 16-bit PCM on
/// the capture thread, holds what is not sent yet, and cuts it into chunks in capture order.
///
///     // capture thread, every buffer:
///     if (feed.append(buffer)) post(drain);                 // a chunk is due
///     // socket thread:
///     for (const QByteArray& chunk : feed.takeDueChunks()) send(chunk);
///
/// - The gate: audio is taken in only while it is open (a dictation is attached). Closing it
///   ends the converter's stream (for the end of a dictation its last milliseconds are held too);
///   from then on audio is dropped until the gate opens again.
/// - While the session is not ready, audio only gathers; `markReady` hands out the whole
///   `chunkBytes` pieces of it and keeps the rest, atomically with setting the flag, so a chunk
///   cut on the capture thread can never overtake them.
/// - While ready, once at least `chunkBytes` are held, all of it becomes one due chunk.
///
/// Bytes that are dropped (wipe, closing without a flush) are overwritten with zeros first.
/// Thread: `append` on the capture thread, everything else on the socket thread; one mutex.
class RealtimeAudioFeed {
public:
    static constexpr qsizetype chunkBytes = 4800; // 2,400 samples: 100 ms at 24 kHz

    /// Converts and takes in `buffer` when the gate is open. True when the caller must post a
    /// drain: a chunk became due and no drain is pending yet.
    bool append(const AudioBuffer& buffer);

    /// Chunks that became due, in order; clears the pending drain.
    QList<QByteArray> takeDueChunks();
    /// Sets the ready flag and returns the whole `chunkBytes` pieces of the audio held; the
    /// remainder stays held.
    QList<QByteArray> markReady();
    void markNotReady();
    bool isReady() const;

    void openGate();
    bool isGateOpen() const;
    /// Stops taking in audio and ends the converter's stream, so nothing of this audio can come
    /// out with a later buffer. `keepTail`: the converter's last milliseconds are held with the
    /// rest (for a last chunk); otherwise they are wiped.
    void closeGate(bool keepTail);

    /// Audio taken out for sending: the chunks already cut, then the rest held.
    struct Unsent {
        QList<QByteArray> due;
        QByteArray rest;
        /// Zero-fills every byte.
        void wipe();
    };
    /// Everything not sent yet, in capture order. Clears the pending drain.
    Unsent takeAll();
    /// Drops everything not sent yet, zero-filled first.
    void wipe();

private:
    static void zero(QByteArray& bytes);

    mutable std::mutex m_mutex;
    PCMResampler m_resampler;
    QByteArray m_held;
    QList<QByteArray> m_due;
    bool m_ready = false;
    bool m_gateOpen = false;
    bool m_drainPosted = false;
};

} // namespace quorvel
