/*
 * Shared base of the repositories, each holding only a connection name and looking the connection
 * up for every query. run prepares a statement, binds values by position and executes it, and
 * write adds the row count and the changed signal. The static helpers fix how ids, dates and text
 * are stored and read back.
 */
#include "models/ModelRepository.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QTimeZone>

namespace quorvel {

ModelRepository::ModelRepository(QString connectionName, QObject* parent)
    : QObject(parent)
    , m_connectionName(std::move(connectionName)) {}

const ComponentLog& ModelRepository::log() {
    static const ComponentLog instance("SwiftData", "SwiftData: ");
    return instance;
}

std::optional<QSqlQuery> ModelRepository::run(const QString& sql, const QVariantList& values,
                                              const char* what) const {
    // Passing false looks up the named connection without opening it, so it must already be open.
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    bool ok = query.prepare(sql);
    if (ok) {
        // Values bind in order to the ? placeholders, so the list must match their count and
        // order.
        for (const QVariant& value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    // Prepare and exec failures share one log line naming the action; callers see only nothing.
    if (!ok) {
        log().error(QStringLiteral("could not %1: %2").arg(QLatin1String(what), query.lastError().text()));
        return std::nullopt;
    }
    return query;
}

std::optional<int> ModelRepository::write(const QString& sql, const QVariantList& values, const char* what) {
    auto query = run(sql, values, what);
    if (!query)
        return std::nullopt;
    const int rows = query->numRowsAffected();
    // changed() fires only when a row was affected, so a statement that matches nothing stays
    // silent.
    if (rows > 0)
        Q_EMIT changed();
    return rows;
}

// The id is stored as text without braces. idFrom parses it back and gives a null QUuid for text
// that does not parse.
QVariant ModelRepository::storedId(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces);
}

// Stores milliseconds since the epoch, which drops the time zone, and dateFrom reads them back as
// UTC.
QVariant ModelRepository::storedDate(const QDateTime& date) {
    return date.toMSecsSinceEpoch();
}

QVariant ModelRepository::storedText(const QString& text) {
    // A null QString would bind as SQL NULL.
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

QVariant ModelRepository::storedOptionalText(const std::optional<QString>& text) {
    if (!text)
        return QVariant(QMetaType::fromType<QString>());
    return storedText(*text);
}

QUuid ModelRepository::idFrom(const QVariant& value) {
    return QUuid::fromString(value.toString());
}

QDateTime ModelRepository::dateFrom(const QVariant& value) {
    return QDateTime::fromMSecsSinceEpoch(value.toLongLong(), QTimeZone::utc());
}

std::optional<QString> ModelRepository::optionalTextFrom(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

} // namespace quorvel
