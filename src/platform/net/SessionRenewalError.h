#pragma once

#include <QString>

#include <stdexcept>

namespace quorvel {

/// Thrown by a cloud client's token provider when a user is signed in but the session's access
/// token, due for renewal, could not be renewed (the backend refused it, failed or never answered
/// within the request's time-out). Each client turns it into its own case with `message()`, so
/// the user is told to sign in again rather than that no key is configured.
class SessionRenewalError : public std::runtime_error {
public:
    SessionRenewalError();

    /// "Your session has expired. Please sign in again."
    static QString message();
};

} // namespace quorvel
