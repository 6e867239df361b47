#pragma once

#include "base/ComponentLog.h"

#include <QDateTime>
#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace quorvel {

/// The common part of the model repositories: running bound queries on the container's
/// connection, the stored forms of ids, dates and optional texts, and the `changed()` signal
/// that views and services observe in place of live queries.
///
/// A repository never throws: a failed statement is logged on the "SwiftData" channel and the
/// method reports it through its result (false or nothing). Main thread only (the connection
/// belongs to the thread that opened the container). Owned by its `ModelContainer`.
class ModelRepository : public QObject {
    Q_OBJECT
public:
    explicit ModelRepository(QString connectionName, QObject* parent = nullptr);

    /// The store's log channel: category com.quorvel.SwiftData, prefix "SwiftData: ".
    static const ComponentLog& log();

Q_SIGNALS:
    /// Records of this model were inserted, changed or removed.
    void changed();

protected:
    /// Prepares `sql`, binds `values` in order and runs it; the finished query, or nothing (logged).
    std::optional<QSqlQuery> run(const QString& sql, const QVariantList& values, const char* what) const;
    /// `run` for a statement that changes records: emits `changed()` when a row was touched.
    /// Returns the number of rows touched, nothing on failure.
    std::optional<int> write(const QString& sql, const QVariantList& values, const char* what);

    static QVariant storedId(const QUuid& id);
    static QVariant storedDate(const QDateTime& date);
    /// A text for a NOT NULL column (a null QString is stored as the empty text).
    static QVariant storedText(const QString& text);
    /// An optional text: NULL when absent.
    static QVariant storedOptionalText(const std::optional<QString>& text);
    static QUuid idFrom(const QVariant& value);
    static QDateTime dateFrom(const QVariant& value);
    static std::optional<QString> optionalTextFrom(const QVariant& value);

private:
    QString m_connectionName;
};

} // namespace quorvel
