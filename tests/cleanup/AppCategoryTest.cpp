/*
 * Checks the mapping from application identifiers to cleanup categories, and each category's
 * raw-value and prompt-phrase forms. Identifier lookup is an exact, case-sensitive match against a
 * fixed table that holds both bundle-style and Linux desktop names. Anything unmatched, empty or
 * absent falls to other. Raw values round-trip through appCategoryFromRawValue, which accepts only
 * the exact raw spelling.
 */
#include "cleanup/AppCategory.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(AppCategory, IdentifiersMapExactly) {
    // Matching is literal: a case difference or a .desktop suffix falls to other, as does an empty
    // or missing identifier.
    const struct {
        // Optional so that a missing identifier can be tested alongside an empty one.
        std::optional<QString> identifier;
        AppCategory category;
    } cases[] = {
        {QStringLiteral("com.apple.mail"), AppCategory::email},
        {QStringLiteral("com.apple.Mail"), AppCategory::other}, // case matters
        {QStringLiteral("net.whatsapp.WhatsApp"), AppCategory::personalMessaging},
        {QStringLiteral("com.tinyspeck.slackmacgap"), AppCategory::workMessaging},
        {QStringLiteral("com.jetbrains.intellij"), AppCategory::code},
        {QStringLiteral("company.thebrowser.Browser"), AppCategory::browser},
        {QStringLiteral("net.shinyfrog.bear"), AppCategory::notes},
        // Linux names of the same applications and of the desktop's own counterparts
        {QStringLiteral("thunderbird"), AppCategory::email},
        {QStringLiteral("org.gnome.Evolution"), AppCategory::email},
        {QStringLiteral("org.gnome.evolution"), AppCategory::other},
        {QStringLiteral("gnome-terminal"), AppCategory::code},
        {QStringLiteral("org.kde.konsole"), AppCategory::code},
        {QStringLiteral("code"), AppCategory::code},
        {QStringLiteral("firefox-esr"), AppCategory::browser},
        {QStringLiteral("org.gnome.Epiphany"), AppCategory::browser},
        {QStringLiteral("telegramdesktop"), AppCategory::personalMessaging},
        {QStringLiteral("signal"), AppCategory::personalMessaging},
        {QStringLiteral("slack"), AppCategory::workMessaging},
        {QStringLiteral("obsidian"), AppCategory::notes},
        {QStringLiteral("org.gnome.Notes"), AppCategory::notes},
        // Not in the table, or nothing at all
        {QStringLiteral("org.gnome.Calculator"), AppCategory::other},
        {QStringLiteral("thunderbird.desktop"), AppCategory::other},
        {QString(), AppCategory::other},
        {std::nullopt, AppCategory::other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(appCategoryForBundleID(c.identifier), c.category)
            << c.identifier.value_or(QStringLiteral("(none)")).toStdString();
}

TEST(AppCategory, RawValuesAndPhrases) {
    const char* const raw[] = {"personalMessaging", "workMessaging", "email", "code",
                               "browser",           "notes",         "other"};
    const char* const phrases[] = {
        "personal messaging", "work messaging", "email", "code", "browser", "notes", "other"};
    // The raw and phrase arrays are read by the same index as allAppCategories, so their order
    // must follow it; each raw value must also map back to its category.
    for (size_t i = 0; i < allAppCategories.size(); ++i) {
        EXPECT_EQ(toRawValue(allAppCategories[i]), QLatin1String(raw[i]));
        EXPECT_EQ(promptPhrase(allAppCategories[i]), QLatin1String(phrases[i]));
        EXPECT_EQ(appCategoryFromRawValue(QString::fromLatin1(raw[i])), allAppCategories[i]);
    }
    // Raw-value lookup is exact: a different case or the spaced prompt phrase gives no category.
    EXPECT_EQ(appCategoryFromRawValue(u"Email"), std::nullopt);
    EXPECT_EQ(appCategoryFromRawValue(u"personal messaging"), std::nullopt);
}
