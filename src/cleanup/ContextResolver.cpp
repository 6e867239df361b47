/*
 * Maps the target application's identifier to a category's raw value and returns the first stored
 * writing style with exactly that category, otherwise the default style.
 */
#include "cleanup/ContextResolver.h"

#include "cleanup/AppCategory.h"
#include "models/WritingStyleRepository.h"

namespace quorvel {

ContextResolver::ContextResolver(WritingStyleRepository& styles)
    : m_styles(styles) {}

ContextResolver::Style ContextResolver::resolveStyle(const std::optional<QString>& bundleID) const {
    const QString category = toRawValue(appCategoryForBundleID(bundleID));
    for (const WritingStyle& style : m_styles.fetchAll()) {
        if (style.category == category)
            return Style{style.formality, style.customInstructions};
    }
    return Style{};
}

} // namespace quorvel
