#pragma once

#include <QString>

namespace quorvel {

/// Checks for a newer version of the application ("Check for Updates").
///
///     statusLine->setText(updater.checkForUpdates());
///
/// Main thread.
class Updater {
public:
    virtual ~Updater() = default;

    /// Starts a check and says in one line, for the user, what it did or where updates come from.
    virtual QString checkForUpdates() = 0;
};

} // namespace quorvel
