#include "app/WindowRoute.h"

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

TEST(WindowRouteTest, PageForEachCombination) {
    const struct {
        bool key, signedIn, onboarded, loading, localOnly;
        WindowPage page;
    } cases[] = {
        {false, false, false, false, false, WindowPage::login},
        {false, false, true, false, false, WindowPage::login},
        {false, false, true, true, false, WindowPage::waiting}, // no login flash while the keyring answers
        {false, false, false, true, false, WindowPage::waiting},
        {false, true, false, false, false, WindowPage::onboarding},
        {false, true, true, false, false, WindowPage::dashboard},
        {true, false, false, false, false, WindowPage::onboarding},
        {true, false, false, true, false, WindowPage::onboarding}, // a key does not wait for the session
        {true, false, true, true, false, WindowPage::dashboard},
        {true, true, true, false, false, WindowPage::dashboard},
        // Local-only mode needs no account: signed out, the onboarding and then the dashboard,
        // without waiting for the stored session.
        {false, false, false, false, true, WindowPage::onboarding},
        {false, false, true, false, true, WindowPage::dashboard},
        {false, false, true, true, true, WindowPage::dashboard},
        {false, true, true, false, true, WindowPage::dashboard},
        {true, false, false, false, true, WindowPage::onboarding},
    };
    for (const auto& c : cases) {
        const WindowRoute::Facts facts{c.key, c.signedIn, c.onboarded, c.loading, c.localOnly};
        EXPECT_EQ(WindowRoute::page(facts), c.page)
            << "key=" << c.key << " signedIn=" << c.signedIn << " onboarded=" << c.onboarded
            << " loading=" << c.loading << " localOnly=" << c.localOnly;
    }
}

TEST(WindowRouteTest, LaunchOpensTheDashboardUnlessReadyOrWithoutTray) {
    const struct {
        bool key, signedIn, onboarded, localOnly, tray, opens;
    } cases[] = {
        {false, false, false, false, true, true},
        {true, false, false, false, true, true},
        {false, true, false, false, true, true},
        {false, false, true, false, true, true},
        {true, false, true, false, true, false},
        {false, true, true, false, true, false},
        {true, true, true, false, true, false},
        {true, false, true, false, false, true}, // no tray: always a way in
        {false, false, true, true, true, false}, // local-only and onboarded: the tray is enough
        {false, false, false, true, true, true}, // local-only, onboarding still to do
        {false, false, true, true, false, true},
    };
    for (const auto& c : cases) {
        const WindowRoute::Facts facts{c.key, c.signedIn, c.onboarded, false, c.localOnly};
        EXPECT_EQ(WindowRoute::opensDashboardAtLaunch(facts, c.tray), c.opens)
            << "key=" << c.key << " signedIn=" << c.signedIn << " onboarded=" << c.onboarded
            << " localOnly=" << c.localOnly << " tray=" << c.tray;
    }
}

} // namespace
} // namespace quorvel::test
