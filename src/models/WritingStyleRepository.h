#pragma once

#include "models/ModelRepository.h"
#include "models/WritingStyle.h"

#include <QList>

namespace quorvel {

/// The writing styles in the store, one per application category. Writes save at once and emit
/// `changed()`.
class WritingStyleRepository : public ModelRepository {
    Q_OBJECT
public:
    using ModelRepository::ModelRepository;

    bool insert(const WritingStyle& style);
    /// Every style, in the order they were saved.
    QList<WritingStyle> fetchAll() const;
    /// The first style saved for `category` (an application category's raw value), if any.
    std::optional<WritingStyle> fetchByCategory(const QString& category) const;
    /// Stores the formality, custom instructions and example text of `style` on the record with its
    /// id. False when it failed or no such record existed.
    bool update(const WritingStyle& style);

private:
    QList<WritingStyle> select(const QString& where, const QVariantList& values) const;
};

} // namespace quorvel
