#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <utility>

namespace quorvel {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

/// One HTTP request for `HttpClient`.
///
/// `timeout` is an idle time-out: the request fails with `NetworkError::Kind::TimedOut` when
/// nothing has been sent or received for that long (like the platform's request time-out). Each
/// caller sets its own documented value; 30 s is only the fallback.
///
/// `wipeBody`: once the transfer has ended (success, failure or cancellation) the bytes of
/// `body` are overwritten with zeros in place, in the one buffer that every implicitly shared
/// copy of it points at, the caller's own QByteArray included. So a caller that must not leave a
/// sensitive body (a recording) in memory keeps one QByteArray, assigns it to `body` (sharing,
/// not copying) and finds zeros in it afterwards:
///
///     QByteArray body = buildMultipart(...);
///     HttpRequest request("POST", url, body);
///     request.wipeBody = true;
///     auto response = co_await client.send(std::move(request), token);
///     // body now holds only zeros, however send() ended
///
/// Do not detach the buffer before the request ends (no non-const access such as `body[0] = x`
/// or `body.data()` on a shared copy): a detached copy is a second buffer that the wipe does not
/// reach. Transient chunks that the network stack copies while sending are freed, not wiped.
/// Bytes that do not own their storage (`QByteArray::fromRawData`, literals) are left alone.
struct HttpRequest {
    static constexpr std::chrono::milliseconds kDefaultTimeout{std::chrono::seconds(30)};

    HttpRequest() = default;
    HttpRequest(QByteArray method, QUrl url, QByteArray body = {})
        : method(std::move(method))
        , url(std::move(url))
        , body(std::move(body)) {}

    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    std::chrono::milliseconds timeout = kDefaultTimeout;
    bool wipeBody = false;

    /// Sets a header, replacing any earlier one of that name (compared case-insensitively).
    void setHeader(const QByteArray& name, const QByteArray& value);
};

/// Overwrites the bytes of `bytes` with zeros in its shared storage, without detaching, so every
/// implicitly shared copy reads zeros. Does nothing to bytes that do not own their storage.
void wipeSharedBytes(const QByteArray& bytes);

} // namespace quorvel
