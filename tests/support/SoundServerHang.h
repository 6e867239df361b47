#pragma once

#include "support/HangingSoundServer.h"
#include "support/SessionSoundServer.h"

#include <optional>
#include <ostream>

namespace quorvel::test {

/// The two ways the desktop session's sound server hangs, for tests that run through both: the
/// server stopped (SIGSTOP: it still takes connections but answers nothing), or one that answers
/// the connection's handshake and then nothing more.
///
///     SoundServerHang hang(server, GetParam());
///     ASSERT_TRUE(hang.hang());
///     ...
///     ASSERT_TRUE(hang.recover());
class SoundServerHang {
public:
    enum class Kind { stoppedServer, afterHandshake };

    /// "StoppedServer" or "AfterTheHandshake", for test names.
    static const char* nameOf(Kind kind);

    /// `server` must outlive this object.
    SoundServerHang(SessionSoundServer& server, Kind kind);

    bool hang();
    /// The server answers again.
    bool recover();

private:
    SessionSoundServer& m_server;
    Kind m_kind;
    std::optional<HangingSoundServer> m_hung;
};

inline void PrintTo(SoundServerHang::Kind kind, std::ostream* out) {
    *out << SoundServerHang::nameOf(kind);
}

} // namespace quorvel::test
