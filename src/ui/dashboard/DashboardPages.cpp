/*
 * Builds the dashboard's default page list. Each tab gets a factory lambda that holds a copy of
 * DashboardServices and constructs its page when called. replace either swaps in a factory for one
 * tab or appends a new entry. storeProblem turns the reason the model store runs in memory into
 * the problem the Home page is given.
 */
#include "ui/dashboard/DashboardPages.h"

#include "models/ModelContainer.h"
#include "ui/dashboard/EmptyPage.h"
#include "ui/dashboard/HelpView.h"
#include "ui/dashboard/HomeView.h"
#include "ui/dashboard/ScratchpadView.h"
#include "ui/dashboard/SnippetsView.h"
#include "ui/dashboard/StyleView.h"

namespace quorvel {

namespace {
// Each in-memory reason maps to one problem category. The return after the switch covers a value
// outside the listed enumerators.
HistoryStoreProblem storeProblem(const ModelContainer& store) {
    switch (store.inMemoryReason()) {
    case ModelContainer::InMemoryReason::none:
        return HistoryStoreProblem::none;
    case ModelContainer::InMemoryReason::locked:
        return HistoryStoreProblem::heldByAnotherCopy;
    case ModelContainer::InMemoryReason::newerSchema:
        return HistoryStoreProblem::newerVersion;
    case ModelContainer::InMemoryReason::unusable:
        return HistoryStoreProblem::cannotOpen;
    case ModelContainer::InMemoryReason::requested:
        // Kept in memory on purpose (tests, pictures): nothing failed, so nothing to tell.
        return HistoryStoreProblem::none;
    }
    return HistoryStoreProblem::none;
}
} // namespace

DashboardPageItem::Factory DashboardPages::emptyPage() {
    return [](const DashboardPageContext&) { return std::make_unique<EmptyPage>(); };
}

QList<DashboardPageItem> DashboardPages::standardItems(const DashboardServices& services) {
    // Copied so each lambda holds its own struct. Its reference members still refer to the
    // program's objects, so those must outlive every factory call.
    const DashboardServices s = services;
    auto home = [s](const DashboardPageContext& context) -> std::unique_ptr<QWidget> {
        auto page = std::make_unique<HomeView>(HomeView::Services{
            s.store.transcriptions(), storeProblem(s.store), s.defaults, s.clock, s.userFullName});
        // "Start Now" selects the Style tab. selectTab is captured by value because the context is
        // only a reference for the duration of the factory call.
        QObject::connect(page.get(), &HomeView::startNowClicked, page.get(),
                         [select = context.selectTab] { select(SidebarTab::style); });
        return page;
    };
    auto scratchpad = [s](const DashboardPageContext&) -> std::unique_ptr<QWidget> {
        return std::make_unique<ScratchpadView>(s.defaults);
    };
    auto snippets = [s](const DashboardPageContext&) -> std::unique_ptr<QWidget> {
        return std::make_unique<SnippetsView>(s.store.snippets(), s.clock);
    };
    auto style = [s](const DashboardPageContext&) -> std::unique_ptr<QWidget> {
        return std::make_unique<StyleView>(s.store.writingStyles());
    };
    auto help = [s](const DashboardPageContext&) -> std::unique_ptr<QWidget> {
        // Without an account service, the Help tab shows an empty page instead of the chat.
        if (!s.authService)
            return std::make_unique<EmptyPage>();
        // s.clock is a reference, so &s.clock is the address of the program's Clock rather than of
        // a copy.
        return std::make_unique<HelpView>(s.authService, &s.clock);
    };
    return {
        DashboardPageItem::make(SidebarTab::home, home),
        DashboardPageItem::make(SidebarTab::snippets, snippets),
        DashboardPageItem::make(SidebarTab::style, style),
        DashboardPageItem::make(SidebarTab::scratchpad, scratchpad),
        DashboardPageItem::make(SidebarTab::settings, emptyPage()),
        DashboardPageItem::make(SidebarTab::help, help),
    };
}

void DashboardPages::replace(QList<DashboardPageItem>& items, SidebarTab tab,
                             DashboardPageItem::Factory factory) {
    // Only the first entry with the tab is replaced; a later duplicate keeps its factory.
    for (DashboardPageItem& item : items) {
        if (item.tab == tab) {
            item.factory = std::move(factory);
            return;
        }
    }
    // A missing tab is appended at the end with its own title, symbol and group.
    items.append(DashboardPageItem::make(tab, std::move(factory)));
}

} // namespace quorvel
