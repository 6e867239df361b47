#pragma once

#include <QString>

namespace quorvel {

/// The operating-system account the program runs as.
class UserAccount {
public:
    /// The user's full name: the first comma-separated field of the password entry's GECOS
    /// field ("Jordan Avery,,," gives "Jordan Avery"); empty when there is none.
    static QString fullName();
    /// The full name in a GECOS text, as `fullName` reads it.
    static QString fullNameFromGecos(const QString& gecos);
};

} // namespace quorvel
