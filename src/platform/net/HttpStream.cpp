/*
 * Runs one HTTP transfer on the thread's shared network manager and lets coroutines read its head
 * and body as they arrive. `start` builds a shared `State`, checks the cancel token and the URL,
 * sends the request, and connects the reply's signals to handlers. The handlers fill the buffer,
 * record the head and wake the single waiting reader. An idle timer, rearmed on metadata, reads
 * and upload progress, fails the transfer when nothing moves. Cancelling, failing and timing out
 * all go through `fail`, which aborts the reply, wipes the body when asked and wakes the reader.
 * The readers take buffered data, rethrow a recorded failure once ended, or else wait for the next
 * wake.
 */
#include "platform/net/HttpStream.h"

#include "base/ResumeOnce.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace quorvel {

namespace {

// Errors that mean the transfer itself failed, even if a status line had already arrived. All
// other errors Qt derives from the status (404, 500, a refused redirect...), so such an answer
// is judged by its status.
bool isTransportError(QNetworkReply::NetworkError error) {
    // Codes 1 to 9 are QNetworkReply's connection-level errors, `ConnectionRefusedError` through
    // `BackgroundRequestNotAllowedError`, `OperationCanceledError` included. A 404, by contrast,
    // gives `ContentNotFoundError`, which is not listed here.
    const int code = int(error);
    return (code >= 1 && code <= 9) || code == QNetworkReply::UnknownNetworkError ||
           (code >= QNetworkReply::ProxyConnectionRefusedError && code <= QNetworkReply::ProxyTimeoutError) ||
           error == QNetworkReply::UnknownProxyError || error == QNetworkReply::ProtocolUnknownError ||
           error == QNetworkReply::ProtocolFailure;
}

// Errors not named here, the cancelled operation included, become `Other`.
NetworkError::Kind kindOf(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return NetworkError::Kind::ConnectionFailed;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return NetworkError::Kind::ConnectionLost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return NetworkError::Kind::TimedOut;
    default:
        return NetworkError::Kind::Other;
    }
}

bool isRedirect(int status) {
    return status >= 300 && status <= 399;
}

} // namespace

// Owned by the stream. Every signal handler, the timer and the cancel callback hold it only
// weakly, so they do nothing once the stream is gone.
struct HttpStream::State : std::enable_shared_from_this<State> {
    Clock* clock = nullptr;
    HttpRequest request;
    QPointer<QNetworkReply> reply;
    // Receiver of the reply's signals; dropping it with the state cuts them off.
    QPointer<QObject> context;
    std::unique_ptr<CancelRegistration> cancelRegistration;
    std::optional<Clock::CallId> idleTimer;

    // `headReady` and `ended` are set once and never cleared. `cancelled` is set only by
    // `onCancel`, and then `ended` follows through `fail`.
    bool headReady = false;
    bool ended = false;
    bool cancelled = false;
    std::exception_ptr failure;
    int statusCode = 0;
    HttpHeaders headers;
    // Received bytes not yet handed to a reader. `receivedBytes` counts every byte read from the
    // reply, for the Content-Length check in `onFinished`.
    QByteArray buffer;
    qint64 receivedBytes = 0;
    // Set after a line that ended in CR, so that an LF arriving next is not read as an empty line.
    bool skipLineFeed = false;
    // At most one pending reader. `waitForChange` replaces any earlier one.
    std::optional<ResumeOnce<bool>> waiter;

    ~State() {
        stopTimer();
        cancelRegistration.reset();
        if (reply) {
            if (context)
                QObject::disconnect(reply, nullptr, context, nullptr);
            // An answer Qt already failed (an error status) is stopped by its deletion; aborting
            // it again only makes Qt complain.
            if (reply->isRunning() && reply->error() == QNetworkReply::NoError)
                reply->abort();
            // Later, not now: the state may be dropped inside one of the reply's own signals.
            reply->deleteLater();
        }
        if (context)
            context->deleteLater();
        // This also covers a stream dropped before its transfer ended.
        wipe();
    }

    void notify() {
        if (!waiter)
            return;
        // The waiter is cleared before resolving. A reader resumed synchronously may set a new
        // waiter at once, and clearing afterwards would lose it.
        ResumeOnce<bool> woken = *waiter;
        waiter.reset();
        woken.resolve(true); // may resume a reader synchronously: nothing of `this` is used after it
    }

    void wipe() {
        if (request.wipeBody)
            wipeSharedBytes(request.body);
    }

    void stopTimer() {
        if (idleTimer)
            clock->cancelCall(*idleTimer);
        idleTimer.reset();
    }

    // Each call restarts the countdown. With a 30 s time-out and data every 10 s, the request
    // never times out.
    void armTimer() {
        stopTimer();
        if (ended)
            return;
        std::weak_ptr<State> weak = weak_from_this();
        idleTimer = clock->callAfter(request.timeout, [weak]() {
            if (auto self = weak.lock()) {
                self->idleTimer.reset();
                self->fail(std::make_exception_ptr(
                    NetworkError(NetworkError::Kind::TimedOut, QStringLiteral("The request timed out."))));
            }
        });
    }

    // Ends the transfer with `error`, closing the connection at once.
    void fail(std::exception_ptr error) {
        // The first end wins. A later finish, cancel or time-out changes nothing.
        if (ended)
            return;
        ended = true;
        failure = error;
        stopTimer();
        if (reply) {
            // Never with a null receiver: that would cut the manager's own connections too.
            if (context)
                QObject::disconnect(reply, nullptr, context, nullptr);
            reply->abort();
        }
        wipe();
        notify();
    }

    // The head is taken once. A missing status attribute gives 0 through `toInt`.
    void takeHead() {
        if (headReady || !reply)
            return;
        headReady = true;
        statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        headers.clear();
        for (const auto& [name, value] : reply->rawHeaderPairs())
            headers.append({name, value});
    }

    void readAvailable() {
        const QByteArray bytes = reply->readAll();
        receivedBytes += bytes.size();
        buffer += bytes;
    }

    // Any metadata counts as activity, so the idle timer restarts even for a redirect.
    void onMetaData() {
        armTimer();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A same-origin redirect that is being followed has no head of its own to hand out.
        if (status.isValid() && !isRedirect(status.toInt())) {
            takeHead();
            notify();
        }
    }

    // The head is also taken here in case body bytes are the first sign that it has arrived.
    void onReadyRead() {
        armTimer();
        readAvailable();
        takeHead();
        notify();
    }

    void onFinished() {
        if (ended)
            return;
        readAvailable();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        // An answer with a status is kept even when Qt reports an error derived from it, such as
        // `ContentNotFoundError` for 404.
        if (status.isValid() && !isTransportError(error)) {
            takeHead();
            // A body shorter than announced is a lost connection, whatever Qt made of it. A
            // compressed body is decoded by Qt, so its length cannot be compared.
            bool lengthKnown = false;
            const qint64 announced = reply->rawHeader("Content-Length").toLongLong(&lengthKnown);
            // For example, Content-Length 1000 with 600 bytes received and no Content-Encoding
            // fails as `ConnectionLost`, even though a status had arrived.
            if (lengthKnown && reply->rawHeader("Content-Encoding").isEmpty() && receivedBytes < announced) {
                fail(std::make_exception_ptr(NetworkError(
                    NetworkError::Kind::ConnectionLost, QStringLiteral("The network connection was lost."))));
                return;
            }
        } else if (error != QNetworkReply::NoError) {
            fail(std::make_exception_ptr(NetworkError(kindOf(error), reply->errorString())));
            return;
        } else {
            fail(std::make_exception_ptr(NetworkError(NetworkError::Kind::Other,
                                                      QStringLiteral("The answer is not an HTTP answer."))));
            return;
        }
        // Success: the transfer ends with no failure recorded, and readers get the buffer and then
        // the end.
        ended = true;
        stopTimer();
        wipe();
        notify();
    }

    // `cancelled` makes every reader throw `Cancelled` at once, even with data still buffered.
    void onCancel() {
        if (ended)
            return;
        cancelled = true;
        fail(std::make_exception_ptr(Cancelled()));
    }
};

HttpStream::HttpStream(std::shared_ptr<State> state)
    : m_state(std::move(state)) {}

HttpStream::~HttpStream() = default;

// A stream is returned in every case. Early ends (a cancelled token, a refused URL) are recorded
// in the state and surface at the first wait or read.
std::unique_ptr<HttpStream> HttpStream::start(Clock* clock, HttpRequest request, CancelToken token) {
    auto state = std::make_shared<State>();
    state->clock = clock;
    state->request = std::move(request);
    std::unique_ptr<HttpStream> stream(new HttpStream(state));

    if (token.isCancelled()) {
        state->onCancel();
        return stream;
    }
    if (!HttpClient::isPermittedUrl(state->request.url)) {
        state->fail(std::make_exception_ptr(NetworkError(
            NetworkError::Kind::RefusedUrl,
            QStringLiteral("The URL is not allowed: only https, or http to this computer, may be used."))));
        return stream;
    }

    QNetworkRequest networkRequest(state->request.url);
    for (const auto& [name, value] : state->request.headers)
        networkRequest.setRawHeader(name, value);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::SameOriginRedirectPolicy);
    // Nothing from the answer is saved to the disk cache.
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    QNetworkReply* reply = HttpClient::sharedManager()->sendCustomRequest(
        networkRequest, state->request.method, state->request.body);
    state->reply = reply;
    // The context is owned by the state. Dropping it with the state cuts off every connection
    // below without touching the manager's own.
    state->context = new QObject();
    QObject* context = state->context;
    std::weak_ptr<State> weak = state;
    // Each handler keeps the state alive while it runs: a resumed reader may drop the stream.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, context, [weak]() {
        if (auto self = weak.lock())
            self->onMetaData();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, context, [weak]() {
        if (auto self = weak.lock())
            self->onReadyRead();
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, context, [weak]() {
        if (auto self = weak.lock())
            self->armTimer();
    });
    QObject::connect(reply, &QNetworkReply::finished, context, [weak]() {
        if (auto self = weak.lock())
            self->onFinished();
    });
    // The cancel callback also holds the state weakly, and the registration is dropped with the
    // state.
    state->cancelRegistration = token.onCancel([weak]() {
        if (auto self = weak.lock())
            self->onCancel();
    });
    // The first countdown covers connecting and sending, before any signal has arrived.
    state->armTimer();
    return stream;
}

int HttpStream::statusCode() const {
    return m_state->statusCode;
}

const HttpHeaders& HttpStream::headers() const {
    return m_state->headers;
}

QByteArray HttpStream::header(QByteArrayView name) const {
    for (const auto& [key, value] : m_state->headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Suspends until the next `notify`. Only one reader may wait at a time.
QCoro::Task<> HttpStream::waitForChange() {
    ResumeOnce<bool> change;
    m_state->waiter = change;
    co_await change;
}

// After `abort`, `ended` is set with no failure recorded, so a head that never arrived gives "The
// transfer ended without an answer."
QCoro::Task<> HttpStream::waitForHead() {
    while (!m_state->headReady) {
        if (m_state->failure)
            std::rethrow_exception(m_state->failure);
        if (m_state->ended)
            throw NetworkError(NetworkError::Kind::Other,
                               QStringLiteral("The transfer ended without an answer."));
        co_await waitForChange();
    }
}

// Lines end at LF, CR or CRLF. For example, buffer "a\r" gives "a" and sets `skipLineFeed`; a next
// arrival "\nb\n" then drops the LF and gives "b". At the end, leftover bytes without a break form
// the last line, and an empty buffer gives nothing.
QCoro::Task<std::optional<QByteArray>> HttpStream::readLine() {
    for (;;) {
        State& state = *m_state;
        // Cancelling is checked before the buffer, so no buffered data is handed out after a
        // cancel.
        if (state.cancelled)
            throw Cancelled();
        if (state.skipLineFeed && !state.buffer.isEmpty()) {
            state.skipLineFeed = false;
            if (state.buffer.startsWith('\n'))
                state.buffer.remove(0, 1);
        }
        qsizetype breakAt = -1;
        for (qsizetype i = 0; i < state.buffer.size(); ++i) {
            if (state.buffer.at(i) == '\n' || state.buffer.at(i) == '\r') {
                breakAt = i;
                break;
            }
        }
        if (breakAt >= 0) {
            QByteArray line = state.buffer.left(breakAt);
            const bool carriageReturn = state.buffer.at(breakAt) == '\r';
            state.buffer.remove(0, breakAt + 1);
            // A CR may be the first half of a CRLF whose LF has not arrived yet.
            state.skipLineFeed = carriageReturn;
            co_return line;
        }
        if (state.ended) {
            if (state.failure)
                std::rethrow_exception(state.failure);
            if (state.buffer.isEmpty())
                co_return std::nullopt;
            co_return std::exchange(state.buffer, {});
        }
        co_await waitForChange();
    }
}

// Hands out everything buffered as one chunk. `skipLineFeed` is cleared, so an LF pending from a
// CR in `readLine` is passed through in a later chunk.
QCoro::Task<std::optional<QByteArray>> HttpStream::readChunk() {
    for (;;) {
        State& state = *m_state;
        if (state.cancelled)
            throw Cancelled();
        if (!state.buffer.isEmpty()) {
            state.skipLineFeed = false;
            co_return std::exchange(state.buffer, {});
        }
        if (state.ended) {
            if (state.failure)
                std::rethrow_exception(state.failure);
            co_return std::nullopt;
        }
        co_await waitForChange();
    }
}

// Waits for the end before returning anything. After `abort`, no failure is recorded, so this
// returns whatever had arrived.
QCoro::Task<QByteArray> HttpStream::readAll() {
    while (!m_state->ended)
        co_await waitForChange();
    if (m_state->failure)
        std::rethrow_exception(m_state->failure);
    m_state->skipLineFeed = false;
    co_return std::exchange(m_state->buffer, {});
}

// Ends the transfer with no failure. Readers see a normal end, with the data buffered so far.
void HttpStream::abort() {
    if (m_state->ended)
        return;
    m_state->fail(nullptr);
}

} // namespace quorvel
