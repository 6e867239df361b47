// The dashboard on each tab, the home page empty and with three days of history, short and long
// history rows, and the scratchpad empty and filled.
#include "SnapshotContext.h"
#include "SnapshotRegistry.h"

#include "models/ModelContainer.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "ui/dashboard/DashboardPages.h"
#include "ui/dashboard/DashboardWindow.h"
#include "ui/dashboard/HomeView.h"
#include "ui/dashboard/ScratchpadView.h"
#include "ui/dashboard/TranscriptionRowView.h"
#include "ui/design/DesignSystem.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QSplitter>
#include <QVBoxLayout>

using namespace quorvel;
using quorvel::snapshots::SnapshotContext;

namespace {

DashboardServices services(SnapshotContext& context) {
    // The four members are filled in order from the snapshot context.
    return {context.defaults(), context.store(), context.clock(), context.userFullName()};
}

void addThreeDaysOfHistory(SnapshotContext& context) {
    // This adds five entries, whose second argument grows from 12 to 60 * 24 * 3 + 40 = 4360. One
    // entry has no app name (std::nullopt), and the shortest, "Buy milk", ends with 1.
    context.addTranscription(
        QStringLiteral("Can we move the design review to Thursday afternoon? I need another day "
                       "to finish the prototype."),
        12, QStringLiteral("Slack"), 9);
    context.addTranscription(QStringLiteral("Remember to pick up the dry cleaning and call the dentist."), 95,
                             std::nullopt, 5);
    context.addTranscription(
        QStringLiteral("Thanks for the quick turnaround on the contract. I've signed it and "
                       "sent it back, so we're all set for January."),
        60 * 20, QStringLiteral("Mail"), 11);
    context.addTranscription(
        QStringLiteral("Dear team, the quarterly numbers are in and they look great. A full "
                       "write-up follows tomorrow, but the short version is that every region "
                       "grew, support tickets fell by a third, and the new onboarding flow "
                       "doubled activation. Thank you all for an outstanding quarter."),
        60 * 24 * 3, QStringLiteral("Mail"), 24);
    context.addTranscription(QStringLiteral("Buy milk"), 60 * 24 * 3 + 40, QStringLiteral("Notes"), 1);
}

std::unique_ptr<QWidget> dashboardOn(SnapshotContext& context, SidebarTab tab) {
    // The window is built from the standard page items, and the requested tab is selected before
    // it is returned.
    auto window = std::make_unique<DashboardWindow>(DashboardPages::standardItems(services(context)));
    window->selectTab(tab);
    return window;
}

std::unique_ptr<QWidget> homePage(SnapshotContext& context) {
    // This uses the context's store and settings with no store problem, which is the baseline that
    // the two variants below change.
    return std::make_unique<HomeView>(HomeView::Services{context.store().transcriptions(),
                                                         HistoryStoreProblem::none, context.defaults(),
                                                         context.clock(), context.userFullName()});
}

std::unique_ptr<QWidget> rowOnPage(const QString& text, std::optional<QString> appName,
                                   bool hovered = false) {
    // The page gets the page role and a styled background so it paints like the dashboard behind a
    // lone row.
    auto page = std::make_unique<QWidget>();
    page->setAttribute(Qt::WA_StyledBackground);
    DesignSystem::setRole(page.get(), QVRole::page);
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(24, 12, 24, 12);
    // The item is dated one hour (3600 s) before SnapshotContext::now(), with both trailing fields
    // set to zero.
    HistoryItem item{QUuid::createUuid(), text, SnapshotContext::now().addSecs(-3600),
                     std::move(appName),  0,    0};
    auto* row = new TranscriptionRowView(item);
    column->addWidget(row);
    if (hovered) {
        // The pointer over the row: its copy button shows.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        // sendEvent delivers the enter event synchronously, so the row is already in its hovered
        // state when the page is returned.
        QCoreApplication::sendEvent(row, &enter);
    }
    // The stretch keeps the row at the top instead of spreading it over the page height.
    column->addStretch();
    return page;
}

} // namespace

QUORVEL_SNAPSHOT("dashboard-home", QSize(900, 700)) {
    addThreeDaysOfHistory(context);
    return dashboardOn(context, SidebarTab::home);
}

// The sidebar dragged as far in as it goes: it stops at its minimum width instead of closing.
QUORVEL_SNAPSHOT("dashboard-sidebar-narrowed", QSize(900, 700)) {
    addThreeDaysOfHistory(context);
    auto window = std::make_unique<DashboardWindow>(DashboardPages::standardItems(services(context)));
    // The sidebar is given a width of zero and the content all 900 pixels.
    window->split()->setSizes({0, 900});
    return window;
}

QUORVEL_SNAPSHOT("dashboard-snippets", QSize(900, 700)) {
    return dashboardOn(context, SidebarTab::snippets);
}

QUORVEL_SNAPSHOT("dashboard-style", QSize(900, 700)) {
    return dashboardOn(context, SidebarTab::style);
}

QUORVEL_SNAPSHOT("dashboard-scratchpad", QSize(900, 700)) {
    // The text is stored before the window is built, so the scratchpad page reads it when it is
    // created.
    context.defaults().setValue(SettingsKeys::scratchpadText,
                                QStringLiteral("Ideas for the offsite:\n- a morning hike"));
    return dashboardOn(context, SidebarTab::scratchpad);
}

QUORVEL_SNAPSHOT("dashboard-settings", QSize(900, 700)) {
    return dashboardOn(context, SidebarTab::settings);
}

QUORVEL_SNAPSHOT("dashboard-help", QSize(900, 700)) {
    return dashboardOn(context, SidebarTab::help);
}

QUORVEL_SNAPSHOT("home-empty", QSize(700, 640)) {
    return homePage(context);
}

QUORVEL_SNAPSHOT("home-three-days", QSize(700, 760)) {
    addThreeDaysOfHistory(context);
    return homePage(context);
}

QUORVEL_SNAPSHOT("home-store-in-memory", QSize(700, 640)) {
    // Only the problem differs from homePage: heldByAnotherCopy instead of none.
    return std::make_unique<HomeView>(
        HomeView::Services{context.store().transcriptions(), HistoryStoreProblem::heldByAnotherCopy,
                           context.defaults(), context.clock(), context.userFullName()});
}

QUORVEL_SNAPSHOT("home-settings-not-saved", QSize(700, 640)) {
    // Only the settings differ from homePage: this uses the context's unsaved defaults instead of
    // its regular ones.
    return std::make_unique<HomeView>(HomeView::Services{context.store().transcriptions(),
                                                         HistoryStoreProblem::none, context.unsavedDefaults(),
                                                         context.clock(), context.userFullName()});
}

QUORVEL_SNAPSHOT("history-row-short", QSize(640, 60)) {
    return rowOnPage(QStringLiteral("Buy milk"), std::nullopt);
}

QUORVEL_SNAPSHOT("history-row-long", QSize(640, 110)) {
    // The sentence is repeated four times, and the row is drawn hovered so its copy button shows.
    return rowOnPage(
        QStringLiteral("This dictation runs long enough to need more than three lines of the history "
                       "row, so the row shows its first three lines and ends the last one with an "
                       "ellipsis, while the copy button still copies every word of it. ")
            .repeated(4),
        QStringLiteral("Text Editor"), true);
}

QUORVEL_SNAPSHOT("scratchpad-empty", QSize(700, 600)) {
    return std::make_unique<ScratchpadView>(context.defaults());
}

QUORVEL_SNAPSHOT("scratchpad-filled", QSize(700, 600)) {
    // The text is stored before the view is built, so the new view shows it.
    context.defaults().setValue(SettingsKeys::scratchpadText,
                                QStringLiteral("Meeting notes, 15 December\n\n"
                                               "- Ship the beta to the first twenty customers\n"
                                               "- Collect feedback on the new shortcuts\n"
                                               "- Plan the January release"));
    return std::make_unique<ScratchpadView>(context.defaults());
}
