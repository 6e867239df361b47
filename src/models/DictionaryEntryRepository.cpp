/*
 * Saves dictionary entries to the DictionaryEntry table and reads them back. It uses the base
 * class helpers to turn ids, dates and optional text into column values and back.
 */
#include "models/DictionaryEntryRepository.h"

namespace quorvel {

bool DictionaryEntryRepository::insert(const DictionaryEntry& entry) {
    // An absent expansion is stored as SQL NULL while an empty one stays an empty string, so
    // optionalTextFrom can tell the two apart on reading.
    return write(QStringLiteral(
                     "INSERT INTO \"DictionaryEntry\" (\"id\", \"word\", \"expansion\", \"category\", "
                     "\"createdAt\") VALUES (?, ?, ?, ?, ?)"),
                 {storedId(entry.id), storedText(entry.word), storedOptionalText(entry.expansion),
                  toRawValue(entry.category), storedDate(entry.createdAt)},
                 "save a dictionary entry")
        .has_value();
}

QList<DictionaryEntry> DictionaryEntryRepository::fetchAll() const {
    QList<DictionaryEntry> entries;
    // Sorts by creation time, and rowid breaks ties between entries stored with the same
    // millisecond.
    auto query =
        run(QStringLiteral("SELECT \"id\", \"word\", \"expansion\", \"category\", \"createdAt\" FROM "
                           "\"DictionaryEntry\" ORDER BY \"createdAt\", rowid"),
            {}, "read dictionary entries");
    if (!query)
        return entries;
    while (query->next()) {
        const auto category = entryCategoryFromRawValue(query->value(3).toString());
        // A single unreadable row is skipped rather than failing the whole read.
        if (!category) {
            log().warning(QStringLiteral("skipping a dictionary entry of unknown category"));
            continue;
        }
        // The fields are taken by their position in the SELECT above.
        entries.append(DictionaryEntry{idFrom(query->value(0)), query->value(1).toString(),
                                       optionalTextFrom(query->value(2)), *category,
                                       dateFrom(query->value(4))});
    }
    return entries;
}

} // namespace quorvel
