#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace quorvel {

/// The kind of application that receives a dictation; the clean-up adapts its tone to it and
/// the writing-style page stores one style per kind. The text form (`toRawValue`) is the case
/// name and is what `WritingStyle.category` stores.
enum class AppCategory {
    personalMessaging,
    workMessaging,
    email,
    code,
    browser,
    notes,
    other,
};

/// Every category, in declaration order.
inline constexpr std::array<AppCategory, 7> allAppCategories{
    AppCategory::personalMessaging, AppCategory::workMessaging, AppCategory::email, AppCategory::code,
    AppCategory::browser,           AppCategory::notes,         AppCategory::other,
};

/// The stored text of `category`: its case name ("personalMessaging", "other", ...).
QString toRawValue(AppCategory category);
/// The category whose case name is `raw` exactly; nothing for any other text.
std::optional<AppCategory> appCategoryFromRawValue(QStringView raw);
/// How the clean-up prompt names the category: "personal messaging", "work messaging", "email",
/// "code", "browser", "notes", "other".
QString promptPhrase(AppCategory category);

/// The category of the application with identifier `bundleID` (a desktop-entry id such as
/// "org.gnome.Evolution", a lower-cased WM_CLASS such as "thunderbird", or a macOS bundle
/// identifier). The comparison is exact and case-sensitive; no identifier, or one not in
/// `appCategoryTable()`, gives `other`. Any thread.
AppCategory appCategoryForBundleID(const std::optional<QString>& bundleID);

/// The fixed identifier table behind `appCategoryForBundleID`, built once on first use
/// (thread-safe) and never changed.
const QHash<QString, AppCategory>& appCategoryTable();

} // namespace quorvel
