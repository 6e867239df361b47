// The tray's panel on a real X server: where it opens, and that a paste from it happens only once
// the panel is gone and the keyboard belongs to the program the user came from.
#include "DesktopFixtures.h"

#include "app/TrayController.h"
#include "platform/UserDefaults.h"
#include "ui/design/QVMenuRow.h"
#include "ui/shell/MenuBarView.h"
#include "ui/shell/MenuBarViewModel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

TEST(TrayDesktopTest, PanelStaysOnScreenAndPastesOnlyAfterItClosed) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the desktop session (scripts/desktop-session)";
    FixtureProcess field;
    ASSERT_TRUE(field.start(fixtureProgram(QStringLiteral("quorvel_test_textfield")),
                            {QStringLiteral("--title"), QStringLiteral("Quorvel paste target")}));
    ASSERT_TRUE(field.waitForLine("READY"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inputFocusProcess() == field.pid(); }, 5000));

    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("Quorvel.conf")));
    int pastes = 0;
    bool panelShownAtPaste = true;
    qint64 focusAtPaste = 0;
    TrayController::Actions actions;
    TrayController* trayPointer = nullptr;
    actions.pasteLast = [&] {
        ++pastes;
        panelShownAtPaste = trayPointer->panel() && trayPointer->panel()->isVisible();
        focusAtPaste = inputFocusProcess();
    };
    TrayController tray(defaults, actions);
    trayPointer = &tray;
    tray.model().setLastTranscription(QStringLiteral("Send the report."));

    // A tray in the bottom-right corner: the panel opens upwards and stays on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCursor::setPos(screen.bottomRight());
    QTest::qWait(100);
    tray.showPanel();
    MenuBarView* panel = tray.panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_TRUE(screen.contains(panel->frameGeometry()))
        << panel->frameGeometry().x() << "," << panel->frameGeometry().y();

    QTest::mouseClick(panel->findChild<QVMenuRow*>(QStringLiteral("menuPasteRow")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pastes > 0; }, 5000));
    EXPECT_EQ(pastes, 1);
    EXPECT_FALSE(panelShownAtPaste);
    EXPECT_EQ(focusAtPaste, field.pid());
}

// The test session's tray (trayer) is light grey: the icon is drawn dark there, so it shows.
TEST(TrayDesktopTest, TheIconReadsOnTheLightPanelItDocksIn) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the desktop session (scripts/desktop-session)";
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("Quorvel.conf")));
    TrayController tray(defaults, TrayController::Actions{});
    ASSERT_TRUE(tray.show());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tray.icon()->geometry().isEmpty(); }, 10000))
        << "the icon docks";
    // The icon's transparent corner shows the panel; its bars must stand out from it.
    auto luminance = [](QColor c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); };
    double panel = 0;
    double contrast = 0;
    const bool reads = QTest::qWaitFor(
        [&] {
            const QRect icon = tray.icon()->geometry();
            const QImage shot = QGuiApplication::primaryScreen()
                                    ->grabWindow(0, icon.x(), icon.y(), icon.width(), icon.height())
                                    .toImage();
            panel = luminance(shot.pixelColor(0, 0));
            contrast = 0;
            for (int y = 0; y < shot.height(); ++y) {
                for (int x = 0; x < shot.width(); ++x)
                    contrast = std::max(contrast, std::abs(luminance(shot.pixelColor(x, y)) - panel));
            }
            // A tray still painting under load shows stray dark pixels: the shade must be chosen too.
            return contrast > 0.5 && tray.shade() == AppImages::TrayShade::dark;
        },
        10000);
    EXPECT_TRUE(reads) << "panel luminance " << panel << ", strongest contrast " << contrast;
    EXPECT_GT(panel, 0.5) << "the test session's tray is light";
    EXPECT_EQ(tray.shade(), AppImages::TrayShade::dark);
}

} // namespace
} // namespace quorvel::test
