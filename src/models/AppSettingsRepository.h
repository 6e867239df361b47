#pragma once

#include "models/AppSettings.h"
#include "models/ModelRepository.h"

#include <QList>

namespace quorvel {

/// The settings records of the earlier design. The application only reads them; `insert` exists
/// for tools and tests. Writes save at once and emit `changed()`.
class AppSettingsRepository : public ModelRepository {
    Q_OBJECT
public:
    using ModelRepository::ModelRepository;

    bool insert(const AppSettings& settings);
    /// Every record, in the order saved. A record whose engine text is none of the preferences
    /// cannot be decoded and is skipped (logged).
    QList<AppSettings> fetchAll() const;
    /// The first record that can be read, if any.
    std::optional<AppSettings> fetchFirst() const;
};

} // namespace quorvel
