/*
 * Turns what the program knows into the dashboard window's page and into the launch decision,
 * using static functions that keep no state.
 */
#include "app/WindowRoute.h"

namespace quorvel {

bool WindowRoute::canDictate(const Facts& facts) {
    return facts.hasKey || facts.signedIn || facts.localOnly;
}

WindowPage WindowRoute::page(const Facts& facts) {
    // For example, with no key, nobody signed in, local-only mode off and the session still
    // loading, the result is waiting; once loading ends, it becomes login.
    if (!canDictate(facts)) {
        // A signed-in user would see the login page flash while the keyring answers.
        if (facts.sessionLoading)
            return WindowPage::waiting;
        return WindowPage::login;
    }
    if (!facts.onboardingComplete)
        return WindowPage::onboarding;
    return WindowPage::dashboard;
}

bool WindowRoute::opensDashboardAtLaunch(const Facts& facts, bool trayAvailable) {
    // With a tray, launch stays in the tray only when onboarding is done and dictation is
    // possible; sessionLoading is not consulted here.
    if (!trayAvailable)
        return true;
    return !(facts.onboardingComplete && canDictate(facts));
}

QString WindowRoute::name(WindowPage page) {
    switch (page) {
    case WindowPage::waiting:
        return QStringLiteral("waiting");
    case WindowPage::login:
        return QStringLiteral("login");
    case WindowPage::onboarding:
        return QStringLiteral("onboarding");
    case WindowPage::dashboard:
        return QStringLiteral("dashboard");
    }
    // Reached only for a value outside the enum.
    return QString();
}

} // namespace quorvel
