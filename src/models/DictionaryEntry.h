#pragma once

#include "base/Clock.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace quorvel {

/// A term of the custom dictionary, which the clean-up is told to write as given.
struct DictionaryEntry {
    /// The kind of term; stored as its raw text, equal to the case name.
    enum class EntryCategory { personal, name, technical, abbreviation, other };
    static constexpr std::array<EntryCategory, 5> allCategories{
        EntryCategory::personal, EntryCategory::name, EntryCategory::technical, EntryCategory::abbreviation,
        EntryCategory::other};

    QUuid id;
    /// The term, written exactly as the clean-up is to write it.
    QString word;
    std::optional<QString> expansion;
    EntryCategory category = EntryCategory::other;
    QDateTime createdAt;

    /// A new entry: new id, created now.
    static DictionaryEntry create(const QString& word, std::optional<QString> expansion,
                                  EntryCategory category, const Clock& clock = Clock::system());

    friend bool operator==(const DictionaryEntry&, const DictionaryEntry&) = default;
};

/// The raw text of a category: its case name ("personal", "name", ...).
QString toRawValue(DictionaryEntry::EntryCategory category);
/// The category whose raw text is exactly `raw` (case-sensitive); nothing otherwise.
std::optional<DictionaryEntry::EntryCategory> entryCategoryFromRawValue(const QString& raw);

} // namespace quorvel
