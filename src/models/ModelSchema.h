#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

/// The tables of the five models in SQLite, at schema version 1 (PRAGMA user_version), which
/// stands for the models' version 1.0.0. A store without a version (0) is new; a higher version
/// was written by a newer application and is never changed here.
class ModelSchema {
public:
    static constexpr int version = 1;

    /// Table names in schema order.
    static QStringList tableNames();

    /// Creates the missing tables and indexes and stamps the version. Run it inside the caller's
    /// write transaction. Returns the error of the statement that failed, nothing on success.
    static std::optional<QSqlError> create(QSqlDatabase& database);

    /// Why an existing table of the store differs from the schema (other columns), or nothing
    /// when every existing table matches (missing tables are for `create`). `error` receives a
    /// failure to read the layout.
    static std::optional<QString> mismatch(QSqlDatabase& database, std::optional<QSqlError>& error);
};

} // namespace quorvel
