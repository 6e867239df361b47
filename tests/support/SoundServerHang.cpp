/*
 * Chooses one of two hangs by Kind: stoppedServer freezes and thaws the session's own server, and
 * the other kind starts a HangingSoundServer held in m_hung until recover destroys it.
 */
#include "support/SoundServerHang.h"

namespace quorvel::test {

const char* SoundServerHang::nameOf(Kind kind) {
    return kind == Kind::stoppedServer ? "StoppedServer" : "AfterTheHandshake";
}

SoundServerHang::SoundServerHang(SessionSoundServer& server, Kind kind)
    : m_server(server)
    , m_kind(kind) {}

bool SoundServerHang::hang() {
    if (m_kind == Kind::stoppedServer)
        return m_server.freeze();
    m_hung.emplace(HangingSoundServer::Hang::afterHandshake);
    return m_hung->isListening();
}

bool SoundServerHang::recover() {
    if (m_kind == Kind::stoppedServer)
        return m_server.thaw();
    m_hung.reset();
    return true;
}

} // namespace quorvel::test
