#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>

#include <utility>

namespace quorvel::test {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

/// One HTTP request as FakeCloud received it: the request line, the headers in arrival order
/// and the body bytes (a chunked body is stored de-chunked).
struct RecordedRequest {
    QByteArray method;
    /// The request target as sent: path and query ("/v1/x?a=1").
    QByteArray target;
    HeaderList headers;
    QByteArray body;
    /// The client closed the connection before the whole answer was written (an aborted or
    /// timed-out request, or one that was never answered).
    bool abandoned = false;

    /// The target without its query.
    QByteArray path() const;
    /// The query without "?" (empty when there is none).
    QByteArray query() const;
    /// The first header of that name, compared case-insensitively; empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    /// Every header name, lower-cased, in arrival order.
    QList<QByteArray> headerNames() const;
    /// The body parsed as a JSON object; empty when it is not one.
    QJsonObject json() const;
};

/// Case-insensitive lookup in a header list; empty when absent.
QByteArray headerValue(const HeaderList& headers, QByteArrayView name);

} // namespace quorvel::test
