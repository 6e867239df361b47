/*
 * Maps each SidebarTab to its title and symbol name through switches over every enumerator, and
 * maps a title back by searching allSidebarTabs in order. group puts Settings and Help in the
 * bottom group and every other tab in the main group.
 */
#include "ui/dashboard/SidebarTab.h"

namespace quorvel {

QString SidebarTabs::rawValue(SidebarTab tab) {
    switch (tab) {
    case SidebarTab::home:
        return QStringLiteral("Home");
    case SidebarTab::snippets:
        return QStringLiteral("Snippets");
    case SidebarTab::style:
        return QStringLiteral("Style");
    case SidebarTab::scratchpad:
        return QStringLiteral("Scratchpad");
    case SidebarTab::settings:
        return QStringLiteral("Settings");
    case SidebarTab::help:
        return QStringLiteral("Help");
    }
    // Reached only with a value outside the enumerators, which gets an empty string.
    return {};
}

std::optional<SidebarTab> SidebarTabs::fromRaw(QStringView rawValue) {
    for (const SidebarTab tab : allSidebarTabs) {
        // The comparison is exact, so "home" or " Home" gives nothing.
        if (rawValue == SidebarTabs::rawValue(tab))
            return tab;
    }
    return std::nullopt;
}

QString SidebarTabs::symbol(SidebarTab tab) {
    switch (tab) {
    case SidebarTab::home:
        return QStringLiteral("house");
    case SidebarTab::snippets:
        return QStringLiteral("scissors");
    case SidebarTab::style:
        return QStringLiteral("textformat");
    case SidebarTab::scratchpad:
        return QStringLiteral("note.text");
    case SidebarTab::settings:
        return QStringLiteral("gear");
    case SidebarTab::help:
        return QStringLiteral("questionmark.circle");
    }
    // As with the title, a value outside the enumerators gets an empty string.
    return {};
}

SidebarGroup SidebarTabs::group(SidebarTab tab) {
    return tab == SidebarTab::settings || tab == SidebarTab::help ? SidebarGroup::bottom : SidebarGroup::main;
}

} // namespace quorvel
