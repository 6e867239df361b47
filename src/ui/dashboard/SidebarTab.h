#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace quorvel {

/// The dashboard's pages. The raw value of each is its display title, and other parts of the
/// program name pages by it.
enum class SidebarTab { home, snippets, style, scratchpad, settings, help };

/// Every tab in declaration order.
inline constexpr std::array<SidebarTab, 6> allSidebarTabs{SidebarTab::home,     SidebarTab::snippets,
                                                          SidebarTab::style,    SidebarTab::scratchpad,
                                                          SidebarTab::settings, SidebarTab::help};

/// Which part of the sidebar shows a tab.
enum class SidebarGroup { main, bottom };

/// Plain functions of the tab table.
struct SidebarTabs {
    /// The title, which is also the raw value: "Home", "Snippets", "Style", "Scratchpad",
    /// "Settings", "Help".
    static QString rawValue(SidebarTab tab);
    /// The tab whose title is exactly `rawValue` (case-sensitive); nothing for any other text.
    static std::optional<SidebarTab> fromRaw(QStringView rawValue);
    /// The symbol drawn beside the title ("house", "scissors", ...).
    static QString symbol(SidebarTab tab);
    static SidebarGroup group(SidebarTab tab);
};

} // namespace quorvel
