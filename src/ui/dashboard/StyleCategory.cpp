#include "ui/dashboard/StyleCategory.h"

namespace quorvel {

QString styleCategoryTitle(StyleCategory category) {
    switch (category) {
    case StyleCategory::personalMessages:
        return QStringLiteral("Personal messages");
    case StyleCategory::workMessages:
        return QStringLiteral("Work messages");
    case StyleCategory::email:
        return QStringLiteral("Email");
    case StyleCategory::other:
        return QStringLiteral("Other");
    }
    return {};
}

std::optional<StyleCategory> styleCategoryFromTitle(QStringView title) {
    for (StyleCategory category : allStyleCategories) {
        if (title == styleCategoryTitle(category))
            return category;
    }
    return std::nullopt;
}

AppCategory styleCategoryAppCategory(StyleCategory category) {
    switch (category) {
    case StyleCategory::personalMessages:
        return AppCategory::personalMessaging;
    case StyleCategory::workMessages:
        return AppCategory::workMessaging;
    case StyleCategory::email:
        return AppCategory::email;
    case StyleCategory::other:
        return AppCategory::other;
    }
    return AppCategory::other;
}

QString styleCategoryStoredValue(StyleCategory category) {
    return toRawValue(styleCategoryAppCategory(category));
}

QString styleCategoryApplications(StyleCategory category) {
    // Applications of the clean-up's identifier table that people on this desktop use. The Other
    // row keeps its wording although editors, browsers and notes have categories of their own
    // there, which get no style from this page.
    switch (category) {
    case StyleCategory::personalMessages:
        return QStringLiteral("WhatsApp, Telegram, Signal, Messenger");
    case StyleCategory::workMessages:
        return QStringLiteral("Slack, Microsoft Teams, Discord");
    case StyleCategory::email:
        return QStringLiteral("Thunderbird, Evolution, Geary, KMail");
    case StyleCategory::other:
        return QStringLiteral("All other apps \u2014 browsers, notes, code editors, and more");
    }
    return {};
}

} // namespace quorvel
