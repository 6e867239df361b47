/*
 * Splits a recorded request target at its first "?" into path and query, and looks up headers
 * case-insensitively, returning the first match.
 */
#include "support/RecordedRequest.h"

#include <QJsonDocument>

namespace quorvel::test {

QByteArray headerValue(const HeaderList& headers, QByteArrayView name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QByteArray RecordedRequest::path() const {
    // Only the first "?" splits: "/v1/x?a=1?b" gives path "/v1/x" and query "a=1?b".
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

QByteArray RecordedRequest::query() const {
    const qsizetype mark = target.indexOf('?');
    // "/v1/x?" gives an empty query, the same as a target with no "?".
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

QByteArray RecordedRequest::header(QByteArrayView name) const {
    return headerValue(headers, name);
}

bool RecordedRequest::hasHeader(QByteArrayView name) const {
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QByteArray> RecordedRequest::headerNames() const {
    QList<QByteArray> names;
    for (const auto& entry : headers)
        names.append(entry.first.toLower());
    return names;
}

QJsonObject RecordedRequest::json() const {
    // An invalid body or a JSON array yields an empty object.
    return QJsonDocument::fromJson(body).object();
}

} // namespace quorvel::test
