/*
 * Writes an audit record as one compact JSON line by hand, so the key order and escaping are fixed
 * byte for byte, and reads such a line back through Qt's JSON parser. toJson emits the members in
 * sorted key order with the metadata object inline. fromJson accepts any object whose five members
 * and metadata values are all strings, and ignores extra members. formatTimestamp produces the
 * timestamp text that the record carries.
 */
#include "privacy/AuditLogEntry.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quorvel {

namespace {

void appendJsonString(QByteArray& out, const QString& text) {
    static const char hexDigits[] = "0123456789abcdef";
    out.append('"');
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '/':
            out.append("\\/");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (byte < 0x20) {
                out.append("\\u00");
                out.append(hexDigits[byte >> 4]);
                out.append(hexDigits[byte & 0xF]);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

void appendMember(QByteArray& out, const char* key, const QString& value) {
    appendJsonString(out, QString::fromLatin1(key));
    out.append(':');
    appendJsonString(out, value);
}

} // namespace

QByteArray AuditLogEntry::toJson() const {
    QByteArray out;
    out.reserve(160);
    out.append('{');
    appendMember(out, "actor", actor);
    out.append(',');
    appendMember(out, "eventType", eventType);
    // The metadata object is written in place. std::map already iterates its keys in sorted order,
    // which keeps the whole line sorted. An empty map gives "metadata":{}.
    out.append(",\"metadata\":{");
    bool first = true;
    for (const auto& [key, value] : metadata) {
        if (!first)
            out.append(',');
        first = false;
        appendJsonString(out, key);
        out.append(':');
        appendJsonString(out, value);
    }
    out.append("},");
    appendMember(out, "outcome", outcome);
    out.append(',');
    appendMember(out, "resource", resource);
    out.append(',');
    appendMember(out, "timestamp", timestamp);
    out.append('}');
    return out;
}

std::optional<AuditLogEntry> AuditLogEntry::fromJson(const QByteArray& json) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    AuditLogEntry entry;
    const std::pair<const char*, QString*> members[] = {
        {"timestamp", &entry.timestamp}, {"eventType", &entry.eventType}, {"actor", &entry.actor},
        {"resource", &entry.resource},   {"outcome", &entry.outcome},
    };
    // All five members are required. A missing member reads as an undefined value, fails isString,
    // and rejects the whole line.
    for (const auto& [key, field] : members) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString())
            return std::nullopt;
        *field = value.toString();
    }
    const QJsonValue metadata = object.value(QLatin1String("metadata"));
    if (!metadata.isObject())
        return std::nullopt;
    const QJsonObject details = metadata.toObject();
    // One non-string value, such as a number or null, rejects the entire entry rather than
    // dropping only that key.
    for (auto it = details.begin(); it != details.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        entry.metadata.emplace(it.key(), it.value().toString());
    }
    return entry;
}

QString AuditLogEntry::formatTimestamp(const QDateTime& moment) {
    // Converted to UTC before formatting. A local 10:15:30.7 at +02:00 becomes "…T08:15:30Z",
    // because the format has no fraction field.
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

} // namespace quorvel
