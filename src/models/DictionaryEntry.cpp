/*
 * Creates new dictionary entries and converts each category to and from the raw text kept in the
 * store's category column.
 */
#include "models/DictionaryEntry.h"

namespace quorvel {

DictionaryEntry DictionaryEntry::create(const QString& word, std::optional<QString> expansion,
                                        EntryCategory category, const Clock& clock) {
    // The id is random and the time comes from the given clock, so a fixed clock gives a known
    // createdAt.
    return DictionaryEntry{QUuid::createUuid(), word, std::move(expansion), category,
                           clock.currentDateTimeUtc()};
}

QString toRawValue(DictionaryEntry::EntryCategory category) {
    using Category = DictionaryEntry::EntryCategory;
    switch (category) {
    case Category::personal:
        return QStringLiteral("personal");
    case Category::name:
        return QStringLiteral("name");
    case Category::technical:
        return QStringLiteral("technical");
    case Category::abbreviation:
        return QStringLiteral("abbreviation");
    case Category::other:
        return QStringLiteral("other");
    }
    // Reached only for a value outside the five enumerators.
    return QString();
}

// Searches allCategories through toRawValue, so a category missing from that array can never be
// read back. The comparison is exact, so "Name" finds nothing.
std::optional<DictionaryEntry::EntryCategory> entryCategoryFromRawValue(const QString& raw) {
    for (const auto category : DictionaryEntry::allCategories) {
        if (toRawValue(category) == raw)
            return category;
    }
    return std::nullopt;
}

} // namespace quorvel
