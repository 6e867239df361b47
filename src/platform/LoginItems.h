#pragma once

#include <QString>

#include <optional>

namespace quorvel {

/// Whether the application starts when the user logs in, and the switch for it.
///
///     if (const auto problem = loginItems.setEnabled(true))
///         showOneLine(*problem);
///
/// Main thread; each call reads or writes the registration at once.
class LoginItems {
public:
    virtual ~LoginItems() = default;

    /// The application starts at login now.
    virtual bool isEnabled() const = 0;
    /// Registers (true) or unregisters (false) the application. Nothing when it worked (or was
    /// already so), else one line for the user saying what could not be changed.
    virtual std::optional<QString> setEnabled(bool enabled) = 0;
};

} // namespace quorvel
