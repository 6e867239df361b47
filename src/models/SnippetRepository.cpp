/*
 * Maps Snippet values to the "Snippet" table through `run` and `write` of ModelRepository. One
 * column list fixes both the INSERT binding order and the SELECT order, and the positional reads
 * in `select` depend on it. `insert` reports only whether the statement ran. `update`,
 * `incrementUsageCount` and `remove` also count zero touched rows as failure.
 */
#include "models/SnippetRepository.h"

namespace quorvel {

namespace {
// This order is shared by the values bound in `insert` and the indexes 0 to 5 read in `select`;
// changing it means changing both.
const QString columns =
    QStringLiteral("\"id\", \"trigger\", \"content\", \"category\", \"createdAt\", \"usageCount\"");
}

// `has_value` is true whenever the statement succeeded, whatever row count `write` reports.
bool SnippetRepository::insert(const Snippet& snippet) {
    return write(QStringLiteral("INSERT INTO \"Snippet\" (%1) VALUES (?, ?, ?, ?, ?, ?)").arg(columns),
                 {storedId(snippet.id), storedText(snippet.trigger), storedText(snippet.content),
                  storedText(snippet.category), storedDate(snippet.createdAt), snippet.usageCount},
                 "save a snippet")
        .has_value();
}

QList<Snippet> SnippetRepository::select(const QString& where, const QVariantList& values) const {
    QList<Snippet> snippets;
    auto query =
        run(QStringLiteral("SELECT %1 FROM \"Snippet\" %2 ORDER BY \"createdAt\", rowid").arg(columns, where),
            values, "read snippets");
    // A failed read, already logged by `run`, gives an empty list, which looks the same as an
    // empty table.
    if (!query)
        return snippets;
    while (query->next()) {
        snippets.append(Snippet{idFrom(query->value(0)), query->value(1).toString(),
                                query->value(2).toString(), query->value(3).toString(),
                                dateFrom(query->value(4)), query->value(5).toLongLong()});
    }
    return snippets;
}

QList<Snippet> SnippetRepository::fetchAll() const {
    return select(QString(), {});
}

std::optional<Snippet> SnippetRepository::fetch(const QUuid& id) const {
    // If several rows carried the same id, the one created first would be returned.
    const auto snippets = select(QStringLiteral("WHERE \"id\" = ?"), {storedId(id)});
    if (snippets.isEmpty())
        return std::nullopt;
    return snippets.first();
}

// Leaves `createdAt` and `usageCount` as stored; an unknown id touches no row and gives false.
bool SnippetRepository::update(const Snippet& snippet) {
    return write(QStringLiteral("UPDATE \"Snippet\" SET \"trigger\" = ?, \"content\" = ?, \"category\" = ? "
                                "WHERE \"id\" = ?"),
                 {storedText(snippet.trigger), storedText(snippet.content), storedText(snippet.category),
                  storedId(snippet.id)},
                 "update a snippet")
               .value_or(0) > 0;
}

// The count is raised inside the statement, so the caller needs no read-then-write and sees false
// for an unknown id.
bool SnippetRepository::incrementUsageCount(const QUuid& id) {
    return write(
               QStringLiteral("UPDATE \"Snippet\" SET \"usageCount\" = \"usageCount\" + 1 WHERE \"id\" = ?"),
               {storedId(id)}, "count a snippet use")
               .value_or(0) > 0;
}

bool SnippetRepository::remove(const QUuid& id) {
    return write(QStringLiteral("DELETE FROM \"Snippet\" WHERE \"id\" = ?"), {storedId(id)},
                 "remove a snippet")
               .value_or(0) > 0;
}

} // namespace quorvel
