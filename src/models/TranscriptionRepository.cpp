/*
 * Maps Transcription values to the "Transcription" table. `select` builds the shared SELECT from
 * optional WHERE and LIMIT texts and reads the columns by their position in `columns`. `fetchAll`,
 * `fetchRange` and `fetch` go through it, while `fetchTallies` and `count` run narrower queries of
 * their own. Every read is newest first, by time stamp and then by rowid, both descending, so
 * `fetchRange` pages and tallies line up with `fetchAll`.
 */
#include "models/TranscriptionRepository.h"

namespace quorvel {

namespace {
// This order is shared by the values bound in `insert` and the indexes 0 to 8 read in `select`.
const QString columns =
    QStringLiteral("\"id\", \"rawText\", \"processedText\", \"timestamp\", \"appBundleID\", "
                   "\"appName\", \"wordCount\", \"durationSeconds\", \"isDismissed\"");
}

bool TranscriptionRepository::insert(const Transcription& record) {
    // The flag is stored as 1 or 0 in an INTEGER column, and absent optional texts are stored as
    // NULL.
    const auto rows = write(
        QStringLiteral("INSERT INTO \"Transcription\" (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(columns),
        {storedId(record.id), storedText(record.rawText), storedText(record.processedText),
         storedDate(record.timestamp), storedOptionalText(record.appBundleID),
         storedOptionalText(record.appName), record.wordCount, record.durationSeconds,
         record.isDismissed ? 1 : 0},
        "save a transcription");
    return rows.has_value();
}

QList<Transcription> TranscriptionRepository::select(const QString& where, const QVariantList& values,
                                                     const QString& limit) const {
    QList<Transcription> records;
    auto query =
        run(QStringLiteral("SELECT %1 FROM \"Transcription\" %2 ORDER BY \"timestamp\" DESC, rowid DESC %3")
                .arg(columns, where, limit),
            values, "read transcriptions");
    if (!query)
        return records;
    while (query->next()) {
        Transcription record;
        record.id = idFrom(query->value(0));
        record.rawText = query->value(1).toString();
        record.processedText = query->value(2).toString();
        record.timestamp = dateFrom(query->value(3));
        record.appBundleID = optionalTextFrom(query->value(4));
        record.appName = optionalTextFrom(query->value(5));
        record.wordCount = query->value(6).toLongLong();
        record.durationSeconds = query->value(7).toDouble();
        // Any nonzero stored integer reads as dismissed.
        record.isDismissed = query->value(8).toLongLong() != 0;
        records.append(std::move(record));
    }
    return records;
}

QList<Transcription> TranscriptionRepository::fetchAll() const {
    return select(QString(), {});
}

QList<Transcription> TranscriptionRepository::fetchRange(qint64 offset, qint64 limit) const {
    // A zero or negative limit returns an empty list without a query; passed through, a negative
    // LIMIT would mean no limit in SQLite.
    if (limit <= 0)
        return {};
    // `limit` is bound before `offset` to match "LIMIT ? OFFSET ?", and a negative offset is
    // raised to 0. For example, offset 20 and limit 10 give the 21st to 30th records in `fetchAll`
    // order.
    return select(QString(), {std::max<qint64>(0, limit), std::max<qint64>(0, offset)},
                  QStringLiteral("LIMIT ? OFFSET ?"));
}

// Uses the same ORDER BY as `select`, so the n-th tally belongs to the n-th record of `fetchAll`.
QList<TranscriptionRepository::Tally> TranscriptionRepository::fetchTallies() const {
    QList<Tally> tallies;
    auto query =
        run(QStringLiteral("SELECT \"timestamp\", \"wordCount\", \"durationSeconds\" FROM \"Transcription\" "
                           "ORDER BY \"timestamp\" DESC, rowid DESC"),
            {}, "read transcription tallies");
    if (!query)
        return tallies;
    while (query->next())
        tallies.append({dateFrom(query->value(0)), query->value(1).toLongLong(), query->value(2).toDouble()});
    return tallies;
}

std::optional<Transcription> TranscriptionRepository::fetch(const QUuid& id) const {
    const auto records = select(QStringLiteral("WHERE \"id\" = ?"), {storedId(id)});
    if (records.isEmpty())
        return std::nullopt;
    return records.first();
}

qint64 TranscriptionRepository::count() const {
    auto query = run(QStringLiteral("SELECT COUNT(*) FROM \"Transcription\""), {}, "count transcriptions");
    // A failed query or a missing result row reads as 0, the same as an empty history.
    if (!query || !query->next())
        return 0;
    return query->value(0).toLongLong();
}

// The comparison is strict, so a record stamped exactly at `cutoff` is kept.
std::optional<int> TranscriptionRepository::removeOlderThan(const QDateTime& cutoff) {
    return write(QStringLiteral("DELETE FROM \"Transcription\" WHERE \"timestamp\" < ?"),
                 {storedDate(cutoff)}, "remove expired transcriptions");
}

std::optional<int> TranscriptionRepository::removeDismissed() {
    // Gives 0 when no record is flagged and nothing only when the statement fails.
    return write(QStringLiteral("DELETE FROM \"Transcription\" WHERE \"isDismissed\" != 0"), {},
                 "remove dismissed transcriptions");
}

bool TranscriptionRepository::remove(const QUuid& id) {
    const auto rows = write(QStringLiteral("DELETE FROM \"Transcription\" WHERE \"id\" = ?"), {storedId(id)},
                            "remove a transcription");
    return rows.value_or(0) > 0;
}

} // namespace quorvel
