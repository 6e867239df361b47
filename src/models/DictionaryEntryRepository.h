#pragma once

#include "models/DictionaryEntry.h"
#include "models/ModelRepository.h"

#include <QList>

namespace quorvel {

/// The custom dictionary in the store. Writes save at once and emit `changed()`.
class DictionaryEntryRepository : public ModelRepository {
    Q_OBJECT
public:
    using ModelRepository::ModelRepository;

    bool insert(const DictionaryEntry& entry);
    /// Every entry, oldest first. An entry with an unknown category is skipped (logged).
    QList<DictionaryEntry> fetchAll() const;
};

} // namespace quorvel
