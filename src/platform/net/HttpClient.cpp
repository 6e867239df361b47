/*
 * Sends HTTP requests through the streaming `HttpStream`. `open` starts a stream and waits for its
 * status and headers, and `send` builds on `open` and then reads the whole body. `isPermittedUrl`
 * is the URL gate `HttpStream::start` checks before sending. `sharedManager` hands each thread its
 * own network manager, created on first use.
 */
#include "platform/net/HttpClient.h"

#include "platform/net/TcpNoDelay.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>

namespace quorvel {

QCoro::Task<std::unique_ptr<HttpStream>> HttpClient::open(HttpRequest request, CancelToken token) const {
    std::unique_ptr<HttpStream> stream = HttpStream::start(m_clock, std::move(request), std::move(token));
    co_await stream->waitForHead();
    co_return stream;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request, CancelToken token) const {
    // The task is made in a statement of its own: g++ 12 destroys by-value arguments built inside a
    // co_await expression twice.
    auto opening = open(std::move(request), std::move(token));
    // The stream is owned here until the body has been read. A failure or cancel thrown by `open`
    // never reaches `readAll`.
    std::unique_ptr<HttpStream> stream = co_await std::move(opening);
    QByteArray body = co_await stream->readAll();
    // Status and headers are read after `readAll`, from the head the stream recorded.
    co_return HttpResponse{stream->statusCode(), stream->headers(), std::move(body)};
}

bool HttpClient::isPermittedUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QNetworkAccessManager* HttpClient::sharedManager() {
    // The QPointer turns null if the manager is deleted, so the next call on that thread makes a
    // new one.
    thread_local QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        linkTcpNoDelay();
        manager = new QNetworkAccessManager();
        // The same-origin redirect policy is the manager's default; `HttpStream::start` also sets
        // it on every request.
        manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        QThread* thread = QThread::currentThread();
        QCoreApplication* application = QCoreApplication::instance();
        // On the main thread the application owns the manager. On any other thread it is deleted
        // when that thread finishes.
        if (application && thread == application->thread())
            manager->setParent(application);
        else
            QObject::connect(thread, &QThread::finished, manager.data(), &QObject::deleteLater);
    }
    return manager;
}

} // namespace quorvel
