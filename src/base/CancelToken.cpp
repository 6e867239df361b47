/*
 * Bridges CancelToken to std::stop_token. onCancel wraps a std::stop_callback in a heap object
 * whose lifetime is the registration, and linkedTo chains a child source to a parent token.
 */
#include "base/CancelToken.h"

namespace quorvel {

namespace {
class StopCallbackRegistration : public CancelRegistration {
public:
    StopCallbackRegistration(std::stop_token token, std::function<void()> fn)
        : m_callback(std::move(token), std::move(fn)) {}

private:
    std::stop_callback<std::function<void()>> m_callback;
};
} // namespace

void CancelToken::throwIfCancelled() const {
    if (isCancelled())
        throw Cancelled();
}

std::unique_ptr<CancelRegistration> CancelToken::onCancel(std::function<void()> fn) const {
    return std::make_unique<StopCallbackRegistration>(m_token, std::move(fn));
}

CancelSource CancelSource::linkedTo(const CancelToken& parent) {
    CancelSource child;
    // The copied stop_source shares the child's stop state, so the callback stops the returned
    // source even after child is moved out.
    std::stop_source target = child.m_source;
    child.m_parentLink = parent.onCancel([target]() mutable { target.request_stop(); });
    return child;
}

} // namespace quorvel
