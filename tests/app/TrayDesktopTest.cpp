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
#include <QScreen>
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

} // namespace
} // namespace quorvel::test
