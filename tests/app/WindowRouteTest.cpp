#include "app/WindowRoute.h"

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

TEST(WindowRouteTest, PageForEachCombination) {
    const struct {
        bool key, signedIn, onboarded, loading;
        WindowPage page;
    } cases[] = {
        {false, false, false, false, WindowPage::login},
        {false, false, true, false, WindowPage::login},
        {false, false, true, true, WindowPage::waiting}, // no login flash while the keyring answers
        {false, false, false, true, WindowPage::waiting},
        {false, true, false, false, WindowPage::onboarding},
        {false, true, true, false, WindowPage::dashboard},
        {true, false, false, false, WindowPage::onboarding},
        {true, false, false, true, WindowPage::onboarding}, // a key does not wait for the session
        {true, false, true, true, WindowPage::dashboard},
        {true, true, true, false, WindowPage::dashboard},
    };
    for (const auto& c : cases) {
        const WindowRoute::Facts facts{c.key, c.signedIn, c.onboarded, c.loading};
        EXPECT_EQ(WindowRoute::page(facts), c.page)
            << "key=" << c.key << " signedIn=" << c.signedIn << " onboarded=" << c.onboarded
            << " loading=" << c.loading;
    }
}

TEST(WindowRouteTest, LaunchOpensTheDashboardUnlessReadyOrWithoutTray) {
    const struct {
        bool key, signedIn, onboarded, tray, opens;
    } cases[] = {
        {false, false, false, true, true}, {true, false, false, true, true}, {false, true, false, true, true},
        {false, false, true, true, true},  {true, false, true, true, false}, {false, true, true, true, false},
        {true, true, true, true, false},   {true, false, true, false, true}, // no tray: always a way in
    };
    for (const auto& c : cases) {
        const WindowRoute::Facts facts{c.key, c.signedIn, c.onboarded, false};
        EXPECT_EQ(WindowRoute::opensDashboardAtLaunch(facts, c.tray), c.opens)
            << "key=" << c.key << " signedIn=" << c.signedIn << " onboarded=" << c.onboarded
            << " tray=" << c.tray;
    }
}

} // namespace
} // namespace quorvel::test
