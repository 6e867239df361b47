/*
 * Holds converted capture audio under one mutex and decides when it passes to the socket thread.
 * append converts each buffer while the gate is open. Once the session is ready and a chunk's
 * worth is held, append moves everything held into the due list, which takeDueChunks empties.
 * markReady releases the whole chunks gathered before readiness, and closeGate flushes the
 * converter's tail. takeAll and wipe empty both stores, and wipe zero-fills them first.
 */
#include "speech/engines/RealtimeAudioFeed.h"

#include <cstring>

namespace quorvel {

bool RealtimeAudioFeed::append(const AudioBuffer& buffer) {
    std::lock_guard lock(m_mutex);
    // Buffers arriving while the gate is closed are dropped before conversion, so the converter
    // never sees them.
    if (!m_gateOpen)
        return false;
    // The converter runs under the lock so that a flush from the socket thread can never slip
    // between a buffer's conversion and its bytes joining the held audio.
    std::optional<QByteArray> bytes = m_resampler.resample(buffer);
    if (!bytes)
        return false;
    m_held.append(*bytes);
    // Before readiness audio only piles up. Once ready, 3,000 held bytes stay held; when a buffer
    // brings them to 5,200, all 5,200 leave as one due chunk, not cut to 4,800.
    if (!m_ready || m_held.size() < chunkBytes)
        return false;
    m_due.append(std::exchange(m_held, QByteArray()));
    // Only the first due chunk since the last takeDueChunks or takeAll asks for a drain; later
    // ones join the drain already posted.
    if (m_drainPosted)
        return false;
    m_drainPosted = true;
    return true;
}

QList<QByteArray> RealtimeAudioFeed::takeDueChunks() {
    std::lock_guard lock(m_mutex);
    m_drainPosted = false;
    return std::exchange(m_due, {});
}

QList<QByteArray> RealtimeAudioFeed::markReady() {
    std::lock_guard lock(m_mutex);
    m_ready = true;
    QList<QByteArray> pieces;
    // Rounds down to whole chunks: 10,000 held bytes give two 4,800-byte pieces and keep 400.
    const qsizetype whole = (m_held.size() / chunkBytes) * chunkBytes;
    if (whole == 0)
        return pieces;
    for (qsizetype offset = 0; offset < whole; offset += chunkBytes)
        pieces.append(m_held.mid(offset, chunkBytes));
    QByteArray rest = m_held.mid(whole);
    // The old held bytes are zero-filled before m_held is replaced by the remainder.
    zero(m_held);
    m_held = rest;
    return pieces;
}

void RealtimeAudioFeed::markNotReady() {
    std::lock_guard lock(m_mutex);
    m_ready = false;
}

bool RealtimeAudioFeed::isReady() const {
    std::lock_guard lock(m_mutex);
    return m_ready;
}

void RealtimeAudioFeed::openGate() {
    std::lock_guard lock(m_mutex);
    m_gateOpen = true;
}

bool RealtimeAudioFeed::isGateOpen() const {
    std::lock_guard lock(m_mutex);
    return m_gateOpen;
}

void RealtimeAudioFeed::closeGate(bool keepTail) {
    std::lock_guard lock(m_mutex);
    m_gateOpen = false;
    // The flush runs whether or not the tail is kept, so converter state from this dictation
    // cannot reach audio taken after the gate reopens.
    std::optional<QByteArray> tail = m_resampler.flush();
    if (!tail)
        return;
    if (keepTail)
        m_held.append(*tail);
    // The local tail is zero-filled whether or not its bytes joined m_held.
    zero(*tail);
}

RealtimeAudioFeed::Unsent RealtimeAudioFeed::takeAll() {
    std::lock_guard lock(m_mutex);
    m_drainPosted = false;
    // Due chunks come before the rest in capture order; the caller then owns both and can zero
    // them with Unsent::wipe.
    return Unsent{std::exchange(m_due, {}), std::exchange(m_held, QByteArray())};
}

void RealtimeAudioFeed::Unsent::wipe() {
    for (QByteArray& chunk : due)
        zero(chunk);
    zero(rest);
}

void RealtimeAudioFeed::wipe() {
    std::lock_guard lock(m_mutex);
    zero(m_held);
    m_held.clear();
    for (QByteArray& chunk : m_due)
        zero(chunk);
    m_due.clear();
    m_drainPosted = false;
}

void RealtimeAudioFeed::zero(QByteArray& bytes) {
    if (!bytes.isEmpty())
        std::memset(bytes.data(), 0, size_t(bytes.size()));
}

} // namespace quorvel
