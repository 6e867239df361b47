#pragma once

#include "models/ModelRepository.h"
#include "models/Transcription.h"

#include <QList>

namespace quorvel {

/// The dictation history in the store. Writes save at once and emit `changed()`.
class TranscriptionRepository : public ModelRepository {
    Q_OBJECT
public:
    using ModelRepository::ModelRepository;

    /// Saves a new record. False when the store refused it (logged).
    bool insert(const Transcription& record);
    /// Every record, newest first. Rows that cannot be read are skipped (logged).
    QList<Transcription> fetchAll() const;
    std::optional<Transcription> fetch(const QUuid& id) const;
    qint64 count() const;

    /// Removes the records with a time stamp before `cutoff`; the number removed, nothing on failure.
    std::optional<int> removeOlderThan(const QDateTime& cutoff);
    /// Removes the records whose dismissed flag is set; the number removed, nothing on failure.
    std::optional<int> removeDismissed();
    /// Removes one record; false when it failed or no such record existed.
    bool remove(const QUuid& id);

private:
    QList<Transcription> select(const QString& where, const QVariantList& values) const;
};

} // namespace quorvel
