#pragma once

#include "models/ModelRepository.h"
#include "models/Snippet.h"

#include <QList>

namespace quorvel {

/// The voice snippets in the store. Writes save at once and emit `changed()`.
class SnippetRepository : public ModelRepository {
    Q_OBJECT
public:
    using ModelRepository::ModelRepository;

    /// Saves a new snippet. False when the store refused it (logged).
    bool insert(const Snippet& snippet);
    /// Every snippet, oldest first.
    QList<Snippet> fetchAll() const;
    std::optional<Snippet> fetch(const QUuid& id) const;

    /// Stores the trigger, content and category of `snippet` on the record with its id.
    /// False when it failed or no such record existed.
    bool update(const Snippet& snippet);
    /// Raises the use count of the snippet by one.
    bool incrementUsageCount(const QUuid& id);
    bool remove(const QUuid& id);

private:
    QList<Snippet> select(const QString& where, const QVariantList& values) const;
};

} // namespace quorvel
