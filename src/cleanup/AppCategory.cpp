/*
 * Maps application names to categories through one hash built from two row tables: bundle
 * identifiers, and the names Linux desktops report for the front application. It also turns
 * categories into raw names for storage and into phrases, and parses raw names back. Lookups are
 * exact and case-sensitive, and a missing or unlisted name falls back to other.
 */
#include "cleanup/AppCategory.h"

namespace quorvel {

namespace {

// One table entry; the arrays stay constexpr, so identifiers remain string literals until
// buildTable copies them into QStrings.
struct Row {
    // Read with QString::fromLatin1, so each identifier must be Latin-1 text; every row shown is
    // plain ASCII.
    const char* identifier;
    // The category the identifier's application maps to; many identifiers share one category.
    AppCategory category;
};

// The applications' own identifiers, as their makers publish them.
constexpr Row bundleIdentifierRows[] = {
    {"com.apple.MobileSMS", AppCategory::personalMessaging},
    {"net.whatsapp.WhatsApp", AppCategory::personalMessaging},
    {"org.telegram.desktop", AppCategory::personalMessaging},
    {"org.whispersystems.signal-desktop", AppCategory::personalMessaging},
    {"com.facebook.archon", AppCategory::personalMessaging},
    {"com.tinyspeck.slackmacgap", AppCategory::workMessaging},
    {"com.microsoft.teams2", AppCategory::workMessaging},
    {"com.hnc.Discord", AppCategory::workMessaging},
    {"com.linear", AppCategory::workMessaging},
    {"com.apple.mail", AppCategory::email},
    {"com.microsoft.Outlook", AppCategory::email},
    {"com.google.Gmail", AppCategory::email},
    {"com.readdle.smartemail-macos", AppCategory::email},
    {"com.superhuman.mail", AppCategory::email},
    {"com.apple.dt.Xcode", AppCategory::code},
    {"com.microsoft.VSCode", AppCategory::code},
    {"com.todesktop.230313mzl4w4u92", AppCategory::code},
    {"dev.zed.Zed", AppCategory::code},
    {"com.sublimetext.4", AppCategory::code},
    {"com.googlecode.iterm2", AppCategory::code},
    {"com.apple.Terminal", AppCategory::code},
    {"net.kovidgoyal.kitty", AppCategory::code},
    {"com.jetbrains.intellij", AppCategory::code},
    {"com.apple.Safari", AppCategory::browser},
    {"com.google.Chrome", AppCategory::browser},
    {"org.mozilla.firefox", AppCategory::browser},
    {"com.brave.Browser", AppCategory::browser},
    {"company.thebrowser.Browser", AppCategory::browser},
    {"com.apple.Notes", AppCategory::notes},
    {"md.obsidian", AppCategory::notes},
    {"com.notion.id", AppCategory::notes},
    {"com.craftstudio.craft", AppCategory::notes},
    {"net.shinyfrog.bear", AppCategory::notes},
};

// On Linux the front application is named by its desktop-entry id (without ".desktop"; Flatpak
// ids are desktop-entry ids too) or, when none is known, by its lower-cased WM_CLASS class. These
// rows give the same applications, and the desktop's own mail clients, terminals, browsers, notes
// and messaging applications, under those names. Case matters: WM_CLASS names are lower case,
// desktop-entry ids keep their own spelling.
constexpr Row linuxRows[] = {
    // Personal messaging
    {"telegramdesktop", AppCategory::personalMessaging},
    {"signal-desktop", AppCategory::personalMessaging},
    {"org.signal.Signal", AppCategory::personalMessaging},
    {"signal", AppCategory::personalMessaging},
    {"whatsapp-for-linux", AppCategory::personalMessaging},
    {"com.github.eneshecan.WhatsAppForLinux", AppCategory::personalMessaging},
    {"caprine", AppCategory::personalMessaging},
    {"com.sindresorhus.Caprine", AppCategory::personalMessaging},
    {"sm.puri.Chatty", AppCategory::personalMessaging},
    {"chatty", AppCategory::personalMessaging},
    {"org.kde.kdeconnect.sms", AppCategory::personalMessaging},
    {"kdeconnect.sms", AppCategory::personalMessaging},
    {"pidgin", AppCategory::personalMessaging},
    // Work messaging
    {"slack", AppCategory::workMessaging},
    {"com.slack.Slack", AppCategory::workMessaging},
    {"teams-for-linux", AppCategory::workMessaging},
    {"com.github.IsmaelMartinez.teams_for_linux", AppCategory::workMessaging},
    {"discord", AppCategory::workMessaging},
    {"com.discordapp.Discord", AppCategory::workMessaging},
    // Email
    {"thunderbird", AppCategory::email},
    {"org.mozilla.Thunderbird", AppCategory::email},
    {"org.gnome.Evolution", AppCategory::email},
    {"evolution", AppCategory::email},
    {"org.gnome.Geary", AppCategory::email},
    {"geary", AppCategory::email},
    {"org.kde.kmail2", AppCategory::email},
    {"kmail", AppCategory::email},
    {"claws-mail", AppCategory::email},
    {"com.getmailspring.Mailspring", AppCategory::email},
    {"mailspring", AppCategory::email},
    {"prospect-mail", AppCategory::email},
    // Code: editors and development environments
    {"code", AppCategory::code},
    {"com.visualstudio.code", AppCategory::code},
    {"codium", AppCategory::code},
    {"vscodium", AppCategory::code},
    {"com.vscodium.codium", AppCategory::code},
    {"cursor", AppCategory::code},
    {"zed", AppCategory::code},
    {"dev.zed.zed", AppCategory::code},
    {"sublime_text", AppCategory::code},
    {"com.sublimetext.three", AppCategory::code},
    {"jetbrains-idea", AppCategory::code},
    {"jetbrains-idea-ce", AppCategory::code},
    {"com.jetbrains.IntelliJ-IDEA-Community", AppCategory::code},
    {"com.jetbrains.IntelliJ-IDEA-Ultimate", AppCategory::code},
    {"org.gnome.Builder", AppCategory::code},
    {"gnome-builder", AppCategory::code},
    {"org.kde.kdevelop", AppCategory::code},
    {"kdevelop", AppCategory::code},
    // Code: terminal emulators
    {"org.gnome.Terminal", AppCategory::code},
    {"gnome-terminal", AppCategory::code},
    {"gnome-terminal-server", AppCategory::code},
    {"org.gnome.Console", AppCategory::code},
    {"kgx", AppCategory::code},
    {"org.kde.konsole", AppCategory::code},
    {"konsole", AppCategory::code},
    {"xfce4-terminal", AppCategory::code},
    {"mate-terminal", AppCategory::code},
    {"lxterminal", AppCategory::code},
    {"debian-xterm", AppCategory::code},
    {"debian-uxterm", AppCategory::code},
    {"xterm", AppCategory::code},
    {"uxterm", AppCategory::code},
    {"urxvt", AppCategory::code},
    {"com.gexperts.Tilix", AppCategory::code},
    {"tilix", AppCategory::code},
    {"terminator", AppCategory::code},
    {"kitty", AppCategory::code},
    {"Alacritty", AppCategory::code},
    {"alacritty", AppCategory::code},
    {"org.wezfurlong.wezterm", AppCategory::code},
    {"foot", AppCategory::code},
    // Browsers
    {"firefox", AppCategory::browser},
    {"firefox-esr", AppCategory::browser},
    {"google-chrome", AppCategory::browser},
    {"chromium", AppCategory::browser},
    {"chromium-browser", AppCategory::browser},
    {"org.chromium.Chromium", AppCategory::browser},
    {"brave-browser", AppCategory::browser},
    {"org.gnome.Epiphany", AppCategory::browser},
    {"epiphany", AppCategory::browser},
    {"org.kde.konqueror", AppCategory::browser},
    {"konqueror", AppCategory::browser},
    {"org.kde.falkon", AppCategory::browser},
    {"falkon", AppCategory::browser},
    // Notes
    {"obsidian", AppCategory::notes},
    {"md.obsidian.Obsidian", AppCategory::notes},
    {"org.gnome.Notes", AppCategory::notes},
    {"bijiben", AppCategory::notes},
    {"org.gnome.Gnote", AppCategory::notes},
    {"gnote", AppCategory::notes},
    {"org.kde.knotes", AppCategory::notes},
    {"knotes", AppCategory::notes},
    {"xfce4-notes", AppCategory::notes},
};

// Merges both arrays into one hash keyed by the exact identifier text. QHash::insert replaces an
// existing key, and linuxRows go in after bundleIdentifierRows, so a name listed in both would
// take its linuxRows category.
QHash<QString, AppCategory> buildTable() {
    QHash<QString, AppCategory> table;
    // Case is kept as written, so "dev.zed.Zed" here and "dev.zed.zed" in linuxRows become two
    // keys, both mapping to code.
    for (const Row& row : bundleIdentifierRows)
        table.insert(QString::fromLatin1(row.identifier), row.category);
    // No case folding happens here or at lookup, so "Alacritty" and "alacritty" each match only
    // their own row.
    for (const Row& row : linuxRows)
        table.insert(QString::fromLatin1(row.identifier), row.category);
    // Built once, as the initial value of the static in appCategoryTable.
    return table;
}

} // namespace

// Raw names equal the enumerator identifiers. appCategoryFromRawValue parses by calling this
// function, so changing a string here changes which text it accepts.
QString toRawValue(AppCategory category) {
    // Every enumerator has a case that returns at once, so a new enumerator needs a case here and
    // in promptPhrase, or it falls through to the empty string below.
    switch (category) {
    case AppCategory::personalMessaging:
        return QStringLiteral("personalMessaging");
    case AppCategory::workMessaging:
        return QStringLiteral("workMessaging");
    case AppCategory::email:
        return QStringLiteral("email");
    case AppCategory::code:
        return QStringLiteral("code");
    case AppCategory::browser:
        return QStringLiteral("browser");
    case AppCategory::notes:
        return QStringLiteral("notes");
    case AppCategory::other:
        return QStringLiteral("other");
    }
    // Reached only for a value matching no enumerator, such as one cast from an out-of-range
    // integer; it gives an empty string.
    return {};
}

// Does a linear search over allAppCategories, comparing raw with each toRawValue result, exactly
// and case-sensitively: "workMessaging" gives AppCategory::workMessaging, while "WorkMessaging" or
// "work messaging" give nullopt.
std::optional<AppCategory> appCategoryFromRawValue(QStringView raw) {
    for (AppCategory category : allAppCategories) {
        // The first category whose raw name equals raw wins; the switch gives each category a
        // distinct name, so the order does not change the result.
        if (raw == toRawValue(category))
            return category;
    }
    // Text matching no listed category's raw name ends here.
    return std::nullopt;
}

// The wording differs from toRawValue only for the two messaging categories, which become two
// lower-case words, such as "work messaging" for workMessaging.
QString promptPhrase(AppCategory category) {
    switch (category) {
    case AppCategory::personalMessaging:
        return QStringLiteral("personal messaging");
    case AppCategory::workMessaging:
        return QStringLiteral("work messaging");
    case AppCategory::email:
        return QStringLiteral("email");
    case AppCategory::code:
        return QStringLiteral("code");
    case AppCategory::browser:
        return QStringLiteral("browser");
    case AppCategory::notes:
        return QStringLiteral("notes");
    case AppCategory::other:
        return QStringLiteral("other");
    }
    // Same fallback as toRawValue: an empty string for a value outside the enumerators.
    return {};
}

// Every lookup reads this one read-only table; returning a reference avoids copying the hash on
// each call.
const QHash<QString, AppCategory>& appCategoryTable() {
    // A function-local static is initialised once, thread-safely, on first use.
    static const QHash<QString, AppCategory> table = buildTable();
    return table;
}

// Returns other for anything it cannot place, so callers always get some category.
AppCategory appCategoryForBundleID(const std::optional<QString>& bundleID) {
    // Having no name at all maps to other rather than to an empty result.
    if (!bundleID)
        return AppCategory::other;
    // QHash::value with a default gives other for any unlisted key, including an empty string.
    // Matching is exact, so "google-chrome" gives browser but "Google-Chrome" gives other.
    return appCategoryTable().value(*bundleID, AppCategory::other);
}

} // namespace quorvel
