#pragma once

#include "cleanup/AppCategory.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace quorvel {

/// The categories the writing-style page offers, in the order of its tabs. The text form
/// (`styleCategoryTitle`) is the display title; each category keeps its style under the raw value
/// of an application category, which is what the clean-up looks up.
enum class StyleCategory {
    personalMessages,
    workMessages,
    email,
    other,
};

inline constexpr std::array<StyleCategory, 4> allStyleCategories{
    StyleCategory::personalMessages, StyleCategory::workMessages, StyleCategory::email, StyleCategory::other};

/// The display title, also the category's text form: "Personal messages", "Work messages", "Email",
/// "Other".
QString styleCategoryTitle(StyleCategory category);
/// The category whose title is `title` exactly (case-sensitive); nothing for any other text.
std::optional<StyleCategory> styleCategoryFromTitle(QStringView title);
/// The application category whose style this is.
AppCategory styleCategoryAppCategory(StyleCategory category);
/// What `WritingStyle.category` holds for it: the application category's raw value.
QString styleCategoryStoredValue(StyleCategory category);
/// The applications named on the page for the category.
QString styleCategoryApplications(StyleCategory category);

} // namespace quorvel
