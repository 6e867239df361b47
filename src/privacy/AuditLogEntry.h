#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>

namespace quorvel {

/// Details of an audit record: text to text, kept in key order. Numbers go in as decimal text.
using AuditMetadata = std::map<QString, QString>;

/// One audit record, as one line of the audit log.
///
/// The line form is compact JSON with the keys in sorted order ("actor", "eventType", "metadata",
/// "outcome", "resource", "timestamp"), every value a string except "metadata", an object of
/// strings with sorted keys ({} when empty). Strings use standard JSON escaping and also escape
/// "/" as "\/"; characters outside ASCII are written as UTF-8. Never put a secret or dictated
/// text in a record.
struct AuditLogEntry {
    QString timestamp; ///< UTC, whole seconds: 2026-03-02T08:15:00Z (see `formatTimestamp`)
    QString eventType; ///< raw value of an AuditEventType
    QString actor;     ///< "system" or "user"
    QString resource;  ///< what the event concerns: "recording", "transcription", ...
    QString outcome;   ///< "success" or "failure"
    AuditMetadata metadata;

    /// The compact JSON object, without a line break.
    QByteArray toJson() const;
    /// Reads an object written by `toJson` (or any JSON object with these string members and a
    /// metadata object of strings). Nothing when a member is missing or of another type.
    static std::optional<AuditLogEntry> fromJson(const QByteArray& json);

    /// "yyyy-MM-ddTHH:mm:ssZ" of `moment` in UTC, fractions of a second dropped.
    static QString formatTimestamp(const QDateTime& moment);

    friend bool operator==(const AuditLogEntry&, const AuditLogEntry&) = default;
};

} // namespace quorvel
