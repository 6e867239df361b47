#include "models/ModelSchema.h"

#include <QSqlQuery>

namespace quorvel {

namespace {
// One column: its name, which is quoted when written, and the SQL type text with its constraints,
// which is written verbatim after the name.
struct Column {
    const char* name;
    const char* type;
};

// The columns are kept in order because `mismatch` compares the names as an ordered list, not as a
// set.
struct Table {
    const char* name;
    std::vector<Column> columns;
};

// Columns carry the models' field names; texts that a model makes optional are the only NULLs.
const std::vector<Table>& tables() {
    // A function-local static, built once on the first call; its `const char*` members point at
    // string literals, which live for the whole program.
    static const std::vector<Table> all = {
        {"Transcription",
         {{"id", "TEXT NOT NULL"},
          {"rawText", "TEXT NOT NULL"},
          {"processedText", "TEXT NOT NULL"},
          {"timestamp", "INTEGER NOT NULL"},
          {"appBundleID", "TEXT"},
          {"appName", "TEXT"},
          {"wordCount", "INTEGER NOT NULL"},
          {"durationSeconds", "REAL NOT NULL"},
          {"isDismissed", "INTEGER NOT NULL"}}},
        {"AppSettings",
         {{"id", "TEXT NOT NULL"},
          {"hotkeyKeyCode", "INTEGER NOT NULL"},
          {"hotkeyModifiers", "INTEGER NOT NULL"},
          {"transcriptionEngine", "TEXT NOT NULL"},
          {"language", "TEXT NOT NULL"},
          {"launchAtLogin", "INTEGER NOT NULL"},
          {"soundEffectsEnabled", "INTEGER NOT NULL"},
          {"aiProcessingEnabled", "INTEGER NOT NULL"},
          {"claudeModel", "TEXT NOT NULL"},
          {"privacyModeEnabled", "INTEGER NOT NULL"},
          {"retentionPeriodDays", "INTEGER NOT NULL"},
          {"localOnlyMode", "INTEGER NOT NULL"},
          {"textProcessingProvider", "TEXT NOT NULL"}}},
        {"Snippet",
         {{"id", "TEXT NOT NULL"},
          {"trigger", "TEXT NOT NULL"},
          {"content", "TEXT NOT NULL"},
          {"category", "TEXT NOT NULL"},
          {"createdAt", "INTEGER NOT NULL"},
          {"usageCount", "INTEGER NOT NULL"}}},
        {"DictionaryEntry",
         {{"id", "TEXT NOT NULL"},
          {"word", "TEXT NOT NULL"},
          {"expansion", "TEXT"},
          {"category", "TEXT NOT NULL"},
          {"createdAt", "INTEGER NOT NULL"}}},
        {"WritingStyle",
         {{"id", "TEXT NOT NULL"},
          {"category", "TEXT NOT NULL"},
          {"formality", "INTEGER NOT NULL"},
          {"customInstructions", "TEXT NOT NULL"},
          {"exampleText", "TEXT NOT NULL"}}},
    };
    return all;
}

// Wraps the identifier in double quotes so column names such as "trigger", a keyword in SQLite,
// can be used. It is only called with the constant names in `tables()`.
QString quoted(const char* identifier) {
    return QLatin1Char('"') + QLatin1String(identifier) + QLatin1Char('"');
}

// Runs `sql` unprepared on `database` and hands back the statement's error, or nothing on success,
// so callers can write `if (auto error = exec(...)) return error;`.
std::optional<QSqlError> exec(QSqlDatabase& database, const QString& sql) {
    QSqlQuery query(database);
    if (!query.exec(sql))
        return query.lastError();
    return std::nullopt;
}
} // namespace

QStringList ModelSchema::tableNames() {
    QStringList names;
    for (const Table& table : tables())
        names << QLatin1String(table.name);
    return names;
}

// Stops at the first failing statement and returns its error; tables made before it stay unless
// the caller's transaction is rolled back. IF NOT EXISTS makes a rerun over a complete store
// change nothing but the version stamp. For example, a store holding only Snippet gains the other
// four tables and all five id indexes.
std::optional<QSqlError> ModelSchema::create(QSqlDatabase& database) {
    for (const Table& table : tables()) {
        QStringList columns;
        for (const Column& column : table.columns)
            columns << quoted(column.name) + QLatin1Char(' ') + QLatin1String(column.type);
        const QString createTable = QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
                                        .arg(quoted(table.name), columns.join(QStringLiteral(", ")));
        if (auto error = exec(database, createTable))
            return error;
        const QString createIndex =
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (\"id\")")
                .arg(quoted((QByteArray(table.name) + "_id").constData()), quoted(table.name));
        if (auto error = exec(database, createIndex))
            return error;
    }
    if (auto error =
            exec(database, QStringLiteral("CREATE INDEX IF NOT EXISTS \"Transcription_timestamp\" ON "
                                          "\"Transcription\" (\"timestamp\")")))
        return error;
    return exec(database, QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// Returns at the first table that differs. A missing table gives no rows from table_info and is
// skipped. Only names and their order are compared, not types. For example, a Snippet table
// holding just id, trigger and content yields "table Snippet has columns (id, trigger, content),
// expected (...)".
std::optional<QString> ModelSchema::mismatch(QSqlDatabase& database, std::optional<QSqlError>& error) {
    for (const Table& table : tables()) {
        QSqlQuery query(database);
        // PRAGMA arguments cannot be bound; the table names are our own constants.
        if (!query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table.name)))) {
            error = query.lastError();
            return QStringLiteral("could not read the layout of %1").arg(QLatin1String(table.name));
        }
        QStringList found;
        while (query.next())
            found << query.value(1).toString();
        QStringList expected;
        for (const Column& column : table.columns)
            expected << QLatin1String(column.name);
        if (!found.isEmpty() && found != expected)
            return QStringLiteral("table %1 has columns (%2), expected (%3)")
                .arg(QLatin1String(table.name), found.join(QStringLiteral(", ")),
                     expected.join(QStringLiteral(", ")));
    }
    return std::nullopt;
}

} // namespace quorvel
