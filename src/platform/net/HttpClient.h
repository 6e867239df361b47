#pragma once

#include "base/CancelToken.h"
#include "base/Clock.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/HttpStream.h"
#include "platform/net/NetworkError.h"

#include <QCoro/QCoroTask>

#include <memory>

class QNetworkAccessManager;

namespace quorvel {

/// The one way JSON and HTTP clients talk to the cloud and the backend.
///
///     HttpClient http(clock);                                  // cheap; keep one per client
///     HttpRequest request("POST", url, json);
///     request.timeout = 30s;
///     request.setHeader("Authorization", "Bearer " + token);
///     request.setHeader("Content-Type", "application/json");
///     HttpResponse response = co_await http.send(std::move(request), token);
///     if (response.statusCode == 426) ...                     // every status is an answer
///
/// `send` returns every answer that arrived with an HTTP status, 4xx and 5xx included, and
/// throws `NetworkError` only when no complete answer arrived (no connection, the idle time-out,
/// a connection lost mid-answer, a refused URL). Cancelling `token` aborts the transfer at once
/// and throws `Cancelled`.
///
/// Safety rules applied to every request: only `https:` URLs, and `http:` for loopback hosts,
/// are used (others fail with `RefusedUrl` before anything is sent); redirects are followed only
/// within the same origin (scheme, host and port), so a bearer token never travels to another
/// host; another redirect is returned as its 3xx answer. Nothing is cached on disk.
///
/// Requests go through one shared QNetworkAccessManager per thread. Thread: any thread with an
/// event loop; a request and its stream stay on the thread that started them.
class HttpClient {
public:
    explicit HttpClient(Clock* clock = &Clock::system())
        : m_clock(clock) {}

    /// Sends `request` and waits for the whole answer.
    QCoro::Task<HttpResponse> send(HttpRequest request, CancelToken token = {}) const;
    /// Sends `request` and returns once the answer's status and headers have arrived; the body
    /// is then read from the stream as it arrives. Failures and cancellation as for `send`.
    QCoro::Task<std::unique_ptr<HttpStream>> open(HttpRequest request, CancelToken token = {}) const;

    /// Whether requests may go to `url`: https, or http to a loopback host.
    static bool isPermittedUrl(const QUrl& url);
    /// The calling thread's shared manager, made on first use and deleted with the thread (with
    /// the application, on the main thread).
    static QNetworkAccessManager* sharedManager();

private:
    Clock* m_clock;
};

} // namespace quorvel
