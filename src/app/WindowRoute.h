#pragma once

#include <QString>

namespace quorvel {

/// Which page the dashboard window shows.
enum class WindowPage {
    waiting, ///< the stored session is still loading: nothing yet, so no page flashes
    login,
    onboarding,
    dashboard,
};

/// The routing rules of the dashboard window and of the first dashboard at launch, as plain
/// functions of what the program knows.
class WindowRoute {
public:
    struct Facts {
        /// A developer key is configured.
        bool hasKey = false;
        bool signedIn = false;
        bool onboardingComplete = false;
        /// The stored session has not finished loading (signedIn is not final yet).
        bool sessionLoading = false;
        /// Local-only mode is on: nothing leaves the computer, so no account is needed.
        bool localOnly = false;
    };

    /// Login while nobody is signed in, no key is set and local-only mode is off, else onboarding
    /// until it is complete, else the dashboard. Without a key or local-only mode the answer waits
    /// for the stored session.
    static WindowPage page(const Facts& facts);
    /// Whether launch opens the dashboard: always without a tray (no other way in), otherwise
    /// unless onboarding is complete and a key, a signed-in user or local-only mode lets the user
    /// dictate. Decided on final facts.
    static bool opensDashboardAtLaunch(const Facts& facts, bool trayAvailable);
    /// "login", "onboarding", "dashboard" or "waiting": the name the log and tests use.
    static QString name(WindowPage page);

private:
    /// A key, an account or local-only mode: what dictation needs besides the onboarding.
    static bool canDictate(const Facts& facts);
};

} // namespace quorvel
