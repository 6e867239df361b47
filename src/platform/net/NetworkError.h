#pragma once

#include <QString>

#include <stdexcept>

namespace quorvel {

/// A request that ended without a complete HTTP answer: the transport failed. Callers wrap it
/// in their own `networkError` case, whose message is "Network error: " + `description()`.
class NetworkError : public std::runtime_error {
public:
    enum class Kind {
        ConnectionFailed, ///< no connection: refused, host not found, unreachable, TLS failure
        TimedOut,         ///< nothing sent or received within the request's time-out
        ConnectionLost,   ///< the connection ended before the whole answer arrived
        RefusedUrl,       ///< the URL may not be used (plain http to a non-loopback host, other schemes)
        Other,
    };

    NetworkError(Kind kind, const QString& description);

    Kind kind() const { return m_kind; }
    /// The platform's description of the failure, or our own for time-outs and refused URLs.
    QString description() const { return m_description; }

private:
    Kind m_kind;
    QString m_description;
};

} // namespace quorvel
