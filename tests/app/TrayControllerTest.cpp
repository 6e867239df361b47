// The tray's plain menu (the right button's) offscreen: it carries the panel's status lines, each
// readable whole over greyed items, since a status-notifier host shows no tooltips.
#include "app/TrayController.h"
#include "core/AppState.h"
#include "platform/UserDefaults.h"
#include "ui/shell/MenuBarView.h"
#include "ui/shell/MenuBarViewModel.h"
#include "ui/support/WidgetTest.h"

#include <QFontMetrics>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

namespace quorvel::test {
namespace {

class TrayControllerTest : public WidgetTest {
protected:
    // The greyed items at the top of the menu as it opens, before its first separator.
    QStringList statusItems() {
        QMenu* menu = tray.icon()->contextMenu();
        Q_EMIT menu->aboutToShow();
        QStringList items;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                break;
            if (action->isEnabled())
                return items;
            // A menu shows "&&" as one ampersand.
            const QString shown = QString(action->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
            EXPECT_LE(QFontMetrics(menu->font()).horizontalAdvance(shown), MenuBarView::panelWidth)
                << shown.toStdString();
            items << shown;
        }
        return items;
    }

    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("Quorvel.conf"))};
    TrayController tray{defaults, {}};
};

TEST_F(TrayControllerTest, TheMenuShowsThePanelsStatusLinesWhole) {
    EXPECT_TRUE(statusItems().isEmpty()) << "nothing to say: the menu starts with its entries";

    MenuBarViewModel& model = tray.model();
    model.setNeedsCloudCredentials(true);
    EXPECT_EQ(statusItems().join(u' ').simplified(), AppState::cloudCredentialsNeededMessage);

    const QString failure =
        QStringLiteral("Transcription failed: Incorrect API key provided: sk-abc***xyz. You "
                       "can find your API key at the account page & try again.");
    model.setErrorMessage(failure);
    const QString taken = QStringLiteral("Ctrl + Space is held by another program.");
    model.setTakenShortcutLines({taken});
    const QStringList items = statusItems();
    ASSERT_GE(items.size(), 3) << "a long failure takes several lines";
    EXPECT_EQ(items.join(u' ').simplified(), (failure + u' ' + taken).simplified());
}

} // namespace
} // namespace quorvel::test
