#pragma once

#include "base/CancelToken.h"
#include "base/Clock.h"
#include "platform/net/HttpRequest.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace quorvel {

/// An HTTP answer being received, opened by `HttpClient::open` once its status and headers have
/// arrived; the body is read as it streams in (server-sent events, long answers).
///
///     auto stream = co_await client.open(std::move(request), token);
///     if (!stream->isSuccess()) ...                        // the body need not be read
///     while (auto line = co_await stream->readLine()) { ... *line ... }
///
/// Reads throw `NetworkError` when the transfer fails or its idle time-out runs out (lines that
/// were complete before the failure are still handed out first), and `Cancelled` once the token
/// given to `open` is cancelled, which aborts the transfer at once. Destroying the stream, or
/// `abort()`, stops the transfer and closes its connection.
///
/// Thread: the thread that opened it, which must run an event loop. The stream must outlive
/// every read it has started; one read at a time.
class HttpStream {
public:
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;
    ~HttpStream();

    int statusCode() const;
    bool isSuccess() const { return statusCode() >= 200 && statusCode() <= 299; }
    const HttpHeaders& headers() const;
    /// The first header of that name, compared case-insensitively; empty when absent.
    QByteArray header(QByteArrayView name) const;

    /// The next line of the body without its line break (LF, CRLF or a lone CR); a last line
    /// without a break counts too. Nothing at the end of the body.
    QCoro::Task<std::optional<QByteArray>> readLine();
    /// The bytes that have arrived since the last read, at least one; nothing at the end.
    QCoro::Task<std::optional<QByteArray>> readChunk();
    /// The rest of the body, once it has arrived completely.
    QCoro::Task<QByteArray> readAll();

    /// Stops the transfer; later reads see the end of the body.
    void abort();

private:
    friend class HttpClient;
    struct State;

    static std::unique_ptr<HttpStream> start(Clock* clock, HttpRequest request, CancelToken token);
    explicit HttpStream(std::shared_ptr<State> state);
    QCoro::Task<> waitForHead();
    QCoro::Task<> waitForChange();

    std::shared_ptr<State> m_state;
};

} // namespace quorvel
