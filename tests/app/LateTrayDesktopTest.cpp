// The tray icon on a desktop whose panel starts after the program (a login whose autostart entry
// wins the race with the panel) and restarts while it runs: the icon docks each time.
#include "DesktopFixtures.h"

#include "app/TrayController.h"
#include "platform/UserDefaults.h"

#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

// Docked: the tray has embedded the icon, which then has a place on the screen.
bool docked(const TrayController& tray) {
    return !tray.icon()->geometry().isEmpty();
}

TEST(LateTrayDesktopTest, TheIconDocksInAPanelThatStartsAfterTheProgramAndAfterItRestarts) {
    if (qEnvironmentVariable("QUORVEL_SESSION_TRAY") != QLatin1String("later") ||
        qEnvironmentVariableIsEmpty("QUORVEL_SESSION_CONTROL"))
        GTEST_SKIP() << "needs a desktop session without a tray (QUORVEL_SESSION_TRAY=later)";
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("Quorvel.conf")));
    TrayController tray(defaults, TrayController::Actions{});

    EXPECT_FALSE(tray.show()) << "no tray yet: the launch opens the dashboard";
    QTest::qWait(300);
    EXPECT_FALSE(docked(tray));

    ASSERT_TRUE(sessionControl({QStringLiteral("panel"), QStringLiteral("start")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return docked(tray); }, 15000))
        << "the late panel never shows the icon";
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());

    ASSERT_TRUE(sessionControl({QStringLiteral("panel"), QStringLiteral("stop")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !docked(tray); }, 10000));
    ASSERT_TRUE(sessionControl({QStringLiteral("panel"), QStringLiteral("start")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return docked(tray); }, 15000)) << "the restarted panel lost the icon";
}

} // namespace
} // namespace quorvel::test
