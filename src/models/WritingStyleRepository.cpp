/*
 * Maps WritingStyle values to the "WritingStyle" table through ModelRepository. Every read goes
 * through `select`, ordered by rowid, with the fields read by their position in `columns`. The
 * schema has no uniqueness rule on category, so `fetchByCategory` takes the first match. `update`
 * rewrites only the formality and the two texts.
 */
#include "models/WritingStyleRepository.h"

namespace quorvel {

namespace {
const QString columns =
    QStringLiteral("\"id\", \"category\", \"formality\", \"customInstructions\", \"exampleText\"");
}

bool WritingStyleRepository::insert(const WritingStyle& style) {
    return write(QStringLiteral("INSERT INTO \"WritingStyle\" (%1) VALUES (?, ?, ?, ?, ?)").arg(columns),
                 {storedId(style.id), storedText(style.category), style.formality,
                  storedText(style.customInstructions), storedText(style.exampleText)},
                 "save a writing style")
        .has_value();
}

QList<WritingStyle> WritingStyleRepository::select(const QString& where, const QVariantList& values) const {
    QList<WritingStyle> styles;
    // Ordering by rowid gives the records in the order they were inserted.
    auto query = run(QStringLiteral("SELECT %1 FROM \"WritingStyle\" %2 ORDER BY rowid").arg(columns, where),
                     values, "read writing styles");
    if (!query)
        return styles;
    while (query->next()) {
        styles.append(WritingStyle{idFrom(query->value(0)), query->value(1).toString(),
                                   query->value(2).toInt(), query->value(3).toString(),
                                   query->value(4).toString()});
    }
    return styles;
}

QList<WritingStyle> WritingStyleRepository::fetchAll() const {
    return select(QString(), {});
}

std::optional<WritingStyle> WritingStyleRepository::fetchByCategory(const QString& category) const {
    // The category is bound with `storedText`, the same form `insert` used, so a null category
    // matches one stored as empty.
    const auto styles = select(QStringLiteral("WHERE \"category\" = ?"), {storedText(category)});
    if (styles.isEmpty())
        return std::nullopt;
    return styles.first();
}

// The id and category are left as stored; an unknown id touches no row and gives false.
bool WritingStyleRepository::update(const WritingStyle& style) {
    return write(QStringLiteral("UPDATE \"WritingStyle\" SET \"formality\" = ?, \"customInstructions\" = ?, "
                                "\"exampleText\" = ? WHERE \"id\" = ?"),
                 {style.formality, storedText(style.customInstructions), storedText(style.exampleText),
                  storedId(style.id)},
                 "update a writing style")
               .value_or(0) > 0;
}

} // namespace quorvel
