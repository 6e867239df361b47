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
    /// What summaries of the whole history need of one record, without its texts.
    struct Tally {
        QDateTime timestamp;
        qint64 wordCount = 0;
        double durationSeconds = 0;
    };

    /// Every record, newest first. Rows that cannot be read are skipped (logged).
    QList<Transcription> fetchAll() const;
    /// Up to `limit` records, newest first, from the `offset`-th on (the order of fetchAll), so a
    /// long history can be read a screenful at a time.
    QList<Transcription> fetchRange(qint64 offset, qint64 limit) const;
    /// The time stamp, word count and duration of every record, in the order of fetchAll; far
    /// cheaper than fetchAll for a long history.
    QList<Tally> fetchTallies() const;
    std::optional<Transcription> fetch(const QUuid& id) const;
    qint64 count() const;

    /// Removes the records with a time stamp before `cutoff`; the number removed, nothing on failure.
    std::optional<int> removeOlderThan(const QDateTime& cutoff);
    /// Removes the records whose dismissed flag is set; the number removed, nothing on failure.
    std::optional<int> removeDismissed();
    /// Removes one record; false when it failed or no such record existed.
    bool remove(const QUuid& id);

private:
    QList<Transcription> select(const QString& where, const QVariantList& values,
                                const QString& limit = {}) const;
};

} // namespace quorvel
