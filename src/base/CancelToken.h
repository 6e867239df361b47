#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <stop_token>

namespace quorvel {

/// Thrown by an await that ended because its work was cancelled. Callers handle it silently:
/// a cancellation is never a failure.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

/// Keeps a cancellation callback registered while it lives.
class CancelRegistration {
public:
    virtual ~CancelRegistration() = default;
};

/// The read side of a cancellation: work checks it, or registers a callback to abort at once.
/// A default-constructed token is never cancelled. Main thread only.
class CancelToken {
public:
    CancelToken() = default;
    explicit CancelToken(std::stop_token token) : m_token(std::move(token)) {}

    bool isCancelled() const { return m_token.stop_requested(); }
    /// Throws `Cancelled` when the token is cancelled.
    void throwIfCancelled() const;
    /// Runs `fn` once on cancellation (at once when already cancelled). The callback stays
    /// registered while the returned object lives.
    [[nodiscard]] std::unique_ptr<CancelRegistration> onCancel(std::function<void()> fn) const;

    std::stop_token stopToken() const { return m_token; }

private:
    std::stop_token m_token;
};

/// The write side of a cancellation. Copies share one state.
class CancelSource {
public:
    CancelSource() = default;

    /// A source that is cancelled too when `parent` is.
    static CancelSource linkedTo(const CancelToken& parent);

    CancelToken token() const { return CancelToken(m_source.get_token()); }
    void cancel() { m_source.request_stop(); }
    bool isCancelled() const { return m_source.stop_requested(); }

private:
    std::stop_source m_source;
    std::shared_ptr<CancelRegistration> m_parentLink;
};

} // namespace quorvel
