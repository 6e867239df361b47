#include "app/WindowRoute.h"

namespace quorvel {

WindowPage WindowRoute::page(const Facts& facts) {
    if (!facts.hasKey && !facts.signedIn) {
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
    if (!trayAvailable)
        return true;
    return !(facts.onboardingComplete && (facts.hasKey || facts.signedIn));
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
    return QString();
}

} // namespace quorvel
