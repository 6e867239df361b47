#pragma once

#include "platform/net/HttpRequest.h"

namespace quorvel {

/// An answer that arrived with an HTTP status, whatever the status: callers judge 2xx, 426 and
/// the rest themselves. Failures without a complete answer are `NetworkError`s instead.
struct HttpResponse {
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray body;

    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
    /// The first header of that name, compared case-insensitively; empty when absent.
    QByteArray header(QByteArrayView name) const;
};

} // namespace quorvel
