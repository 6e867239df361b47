/*
 * Streams dictation audio over a WebSocket to a realtime transcription service and turns each
 * commit into an awaited transcript. startSession reuses a pre-warmed socket when its session
 * settings still match; these are the session.update payload plus a SHA-256 digest of the
 * credential. Otherwise joinOrConnect shares one connect attempt among every caller that arrives
 * while it runs. m_connectionId is bumped whenever a socket is retired, and socket callbacks and
 * resumed coroutines compare the id they captured, so events from a replaced socket are ignored.
 * finalizeStreamingTranscription sends the audio and a commit, then parks a Wait that a server
 * frame, the commit ledger, a timer or a failure later resumes.
 */
#include "speech/engines/RealtimeTranscriptionEngine.h"

#include "base/PerfTimer.h"
#include "base/Spawn.h"
#include "base/Text.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/net/CloudEndpoint.h"
#include "platform/net/NetworkError.h"
#include "platform/net/SessionRenewalError.h"
#include "speech/engines/RealtimeLog.h"
#include "speech/engines/RealtimeProtocol.h"
#include "speech/engines/RealtimeTokenClient.h"
#include "speech/engines/TranscriptionError.h"

#include <QCryptographicHash>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <vector>

namespace quorvel {

namespace {

// Rethrows the stored exception to recover readable text. The engine's own errors and network
// errors use their own accessors, other std::exceptions give what(), and anything else gives a
// fixed phrase. Used only for log lines.
QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TranscriptionError& e) {
        return e.message();
    } catch (const NetworkError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// True only for Cancelled. This lets a pre-warm end quietly when its attempt was cancelled,
// instead of logging a failure.
bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::exception_ptr cancellation() {
    return std::make_exception_ptr(Cancelled());
}

// Spaces and tabs only: a line break the service put at either end stays.
QString trimSpacesAndTabs(const QString& text) {
    // Example: for " \thello\n " the first loop stops at 'h' and the second at the newline, giving
    // "hello\n".
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// An absent or empty credential yields an empty digest. Sessions are compared by this hash, so the
// credential itself is never stored in the settings.
QByteArray credentialDigest(const std::optional<QString>& credential) {
    if (!credential || credential->isEmpty())
        return {};
    return QCryptographicHash::hash(credential->toUtf8(), QCryptographicHash::Sha256);
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

RealtimeTranscriptionEngine::RealtimeTranscriptionEngine(TokenProvider tokenProvider, bool useProxy,
                                                         UserDefaults* defaults, QUrl openAIBaseURL,
                                                         QUrl backendBaseURL, Clock* clock, Options options,
                                                         QObject* parent)
    : QObject(parent)
    , m_tokenProvider(std::move(tokenProvider))
    , m_useProxy(useProxy)
    , m_defaults(defaults)
    , m_openAIBaseURL(std::move(openAIBaseURL))
    , m_backendBaseURL(std::move(backendBaseURL))
    , m_clock(clock)
    , m_options(options) {
    // Queued, so appendAudio only emits the signal. The sending in drainDueChunks runs later from
    // the event loop of the engine's thread, not inside appendAudio's call.
    connect(this, &RealtimeTranscriptionEngine::audioDue, this, &RealtimeTranscriptionEngine::drainDueChunks,
            Qt::QueuedConnection);
}

RealtimeTranscriptionEngine::~RealtimeTranscriptionEngine() {
    // First, so that the waiters resumed below (and every later resumption) find the engine gone.
    m_lifetime.reset();
    // After the lifetime is gone: cancel the refresh timer and any connect in flight, then abort
    // and delete the socket with its signals cut, so none of its callbacks reach the engine while
    // it is being destroyed.
    cancelRefresh();
    if (m_connectCancel)
        m_connectCancel->cancel();
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
        delete m_socket.data();
    }
    m_feed.wipe();
    // The handshake waiter is taken out of the member before any waiter is resumed, so code
    // resumed by failWaits cannot find it still set. It is failed last, after the transcript
    // waiters.
    std::optional<ResumeOnce<bool>> opening = std::exchange(m_opening, std::nullopt);
    failWaits(cancellation());
    if (opening)
        opening->fail(cancellation());
}

// Single-shot transcription of a stored recording is not offered here: the call always fails with
// engineUnavailable.
QCoro::Task<QString> RealtimeTranscriptionEngine::transcribe(QString, std::optional<QString>, CancelToken) {
    throw TranscriptionError::engineUnavailable();
    co_return QString();
}

bool RealtimeTranscriptionEngine::isConnectedAndReady() const {
    return m_feed.isReady();
}

// ---- Session start ------------------------------------------------------------------------------

QCoro::Task<> RealtimeTranscriptionEngine::startSession(AudioFormat inputFormat, CancelToken cancel) {
    // The gate is opened before the first suspension. A cancel or a dropped connection closes it
    // meanwhile, and the check after settingsNow relies on that to end this start.
    m_feed.openGate();
    if (isConnectedAndReady()) {
        const Lifetime life = lifetime();
        // Captured before the suspension. Only if m_connectionId is still this value afterwards is
        // the session reused or closed here; a session replaced meanwhile is left to whoever
        // replaced it.
        const quint64 connection = m_connectionId;
        // The dictation's first audio gathers until it is known which session it goes to: sent
        // into a session that is then replaced, it would be lost.
        m_feed.markNotReady();
        const std::optional<SessionSettings> wanted = co_await settingsNow(cancel);
        // A cancel or a dropped connection meanwhile closed the gate: this start is over.
        if (life.expired() || !m_feed.isGateOpen())
            throw Cancelled();
        if (!wanted) {
            // Given up (the release) before the credential came, which may be a renewal taking its
            // request's whole time-out. Whether the session serves the current credential is not
            // known, so it carries none of this dictation's audio: it is closed, and the next
            // start or pre-warm connects with the credential of its time.
            if (connection == m_connectionId) {
                realtimeLog().info(QStringLiteral("Session start cancelled while checking its settings — "
                                                  "closing the pre-warmed session"));
                cancelRefresh();
                logLifecycle(QStringLiteral("Session lifecycle"));
                dropConnection(cancellation());
            }
            throw Cancelled();
        }
        if (connection == m_connectionId) {
            // Reuse only when both the language update and the credential digest match what the
            // session opened with. The audio gathered while not ready comes back from markReady
            // and is sent in capture order before returning.
            if (*wanted == m_sessionSettings) {
                cancelRefresh();
                m_cachedInputFormat.reset();
                m_claimedByDictation = true;
                for (const QByteArray& piece : m_feed.markReady())
                    sendAudioChunk(piece);
                realtimeLog().info(QStringLiteral("Reusing pre-warmed session"));
                PerfTimer::line(QStringLiteral("WebSocket session start: 0ms (reused: true)"));
                co_return;
            }
            realtimeLog().info(
                QStringLiteral("Settings changed since the session opened — connecting afresh"));
            logLifecycle(QStringLiteral("Session lifecycle"));
            dropConnection(cancellation());
        }
    }
    // Reached with no ready session, after closing one whose settings changed, or when the session
    // was replaced during the check.
    co_await joinOrConnect(inputFormat, true, std::move(cancel));
}

QCoro::Task<std::optional<RealtimeTranscriptionEngine::SessionSettings>>
RealtimeTranscriptionEngine::settingsNow(CancelToken cancel) {
    if (cancel.isCancelled())
        co_return std::nullopt;
    const QJsonObject update = RealtimeProtocol::sessionUpdate(languageSetting());
    // A cancel ends the wait at once; a renewal behind the provider goes on and serves whoever
    // asks next. Nothing of the engine is touched after this.
    std::optional<QString> token;
    try {
        token = co_await CloudEndpoint::credentialUnlessCancelled(m_tokenProvider, std::move(cancel));
    } catch (const Cancelled&) {
        co_return std::nullopt;
    } catch (const SessionRenewalError&) {
        // No credential serves now: no pre-warmed session matches, and the start says why.
    }
    co_return SessionSettings{update, credentialDigest(token)};
}

bool RealtimeTranscriptionEngine::isInUse() const {
    // The engine counts as busy while a dictation holds the gate open or any commit still awaits
    // its transcript. preWarm uses this to leave such sessions alone.
    return m_feed.isGateOpen() || !m_waits.empty();
}

QCoro::Task<> RealtimeTranscriptionEngine::joinOrConnect(AudioFormat inputFormat, bool forDictation,
                                                         CancelToken cancel) {
    if (forDictation) {
        // Whoever started the attempt, the session is this dictation's now: a pre-warm's refresh
        // would close it under the dictation.
        m_claimedByDictation = true;
        cancelRefresh();
        m_cachedInputFormat.reset();
    }
    // Taken before the attempt starts: an attempt may also end before its first suspension.
    ResumeOnce<bool> shared;
    // A caller arriving while an attempt runs shares its ResumeOnce instead of opening a second
    // socket. m_claimedByDictation is overwritten only by the caller that starts the attempt.
    // Example: a pre-warm starts with false, then a dictation joins and sets it true at the top,
    // and it stays true.
    if (m_connecting) {
        shared = *m_connecting;
    } else {
        m_claimedByDictation = forDictation;
        m_connecting = shared;
        // The id tells runConnectAttempt, when it ends, whether it is still the current attempt.
        // cancelSession bumps it, so a stale attempt finishing later does not clear the state of a
        // newer one.
        const quint64 attemptId = ++m_attemptId;
        spawnNow([this, inputFormat, attemptId,
                  shared]() { return runConnectAttempt(inputFormat, attemptId, shared); },
                 QStringLiteral("realtime connection attempt"));
    }
    // This caller's own view of the shared attempt, so that its cancel ends only its wait.
    ResumeOnce<bool> mine;
    // A cancel fails only this caller's ResumeOnce; the shared attempt goes on for the other
    // joiners. The relay spawned below copies the shared outcome into it. The registration lives
    // until this coroutine returns, so the cancel callback is active only while the caller waits.
    auto registration = cancel.onCancel([mine]() mutable { mine.fail(cancellation()); });
    spawnNow(
        [shared, mine]() -> QCoro::Task<> {
            ResumeOnce<bool> to = mine;
            try {
                const ResumeOnce<bool> from = shared;
                to.resolve(co_await from);
            } catch (...) {
                to.fail(std::current_exception());
            }
        },
        QStringLiteral("realtime connection wait"));
    co_await mine;
}

QCoro::Task<> RealtimeTranscriptionEngine::runConnectAttempt(AudioFormat inputFormat, quint64 attemptId,
                                                             ResumeOnce<bool> done) {
    // Every error is caught so it can reach all joiners through done. The shared state is cleared
    // only if the engine still exists and no newer attempt has begun.
    const Lifetime life = lifetime();
    std::exception_ptr error;
    try {
        co_await connectSession(inputFormat);
    } catch (...) {
        error = std::current_exception();
    }
    if (!life.expired() && m_attemptId == attemptId) {
        m_connecting.reset();
        m_connectCancel.reset();
    }
    if (error)
        done.fail(error);
    else
        done.resolve(true);
}

QCoro::Task<> RealtimeTranscriptionEngine::connectSession(AudioFormat inputFormat) {
    const Lifetime life = lifetime();
    const PerfTimer timer(m_clock);
    // Not ready for the whole attempt, so the feed keeps appended audio instead of sending it to a
    // socket that is not open.
    m_feed.markNotReady();
    // A fresh cancel source for each attempt. cancelSession and the destructor cancel it, which
    // ends the wait for the proxy's ephemeral token and makes the checks after each suspension
    // throw Cancelled.
    m_connectCancel.emplace();
    const CancelToken connectToken = m_connectCancel->token();

    std::optional<QString> token;
    try {
        token = co_await m_tokenProvider();
    } catch (const SessionRenewalError&) {
        // A renewal failure that comes after a cancel, or after the engine was destroyed, is
        // reported as Cancelled rather than as an expired session.
        if (life.expired() || connectToken.isCancelled())
            throw Cancelled();
        realtimeLog().error(QStringLiteral("Cannot start session — the sign-in could not be renewed"));
        throw TranscriptionError::sessionExpired();
    }
    if (life.expired() || connectToken.isCancelled())
        throw Cancelled();
    if (!token || token->isEmpty()) {
        realtimeLog().error(QStringLiteral("Cannot start session — auth token is missing"));
        throw TranscriptionError::apiKeyMissing();
    }

    // The old socket is retired only once a usable credential is in hand. Retiring bumps
    // m_connectionId, and the value captured next identifies this attempt's socket in every later
    // check.
    dropConnection(cancellation());
    m_feed.markNotReady();
    const quint64 connection = m_connectionId;

    QString bearer = *token;
    // Through the proxy, the socket authenticates with the backend's short-lived token instead of
    // the user's credential. The digest stored below still hashes the provider's credential, so
    // reuse is decided by the credential the provider gives.
    if (m_useProxy) {
        const RealtimeTokenClient tokenClient(m_backendBaseURL, m_clock, m_options.tokenRequestTimeout);
        bearer = co_await tokenClient.fetchEphemeralToken(*token, connectToken);
        if (life.expired() || connectToken.isCancelled() || connection != m_connectionId)
            throw Cancelled();
    }

    const std::optional<QUrl> url = RealtimeProtocol::realtimeURL(m_openAIBaseURL);
    if (!url) {
        realtimeLog().error(QStringLiteral("OpenAI API root is not a usable service URL"));
        throw TranscriptionError::engineUnavailable();
    }

    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    wireSocket(socket, connection);
    QNetworkRequest request(*url);
    request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    realtimeLog().info(QString::asprintf("WebSocket connecting (input: %f Hz, %u ch)",
                                         double(inputFormat.sampleRate), unsigned(inputFormat.channelCount)));

    ResumeOnce<bool> opened;
    m_opening = opened;
    // The timer fails opened with TimedOut after connectTimeout. The connected handler resolves
    // it, and connectionLost fails it on a socket error during the handshake.
    const Clock::CallId handshakeTimer = m_clock->callAfter(m_options.connectTimeout, [opened]() mutable {
        opened.fail(std::make_exception_ptr(
            NetworkError(NetworkError::Kind::TimedOut, QStringLiteral("The WebSocket handshake timed out"))));
    });
    socket->open(request);
    std::exception_ptr openError;
    try {
        co_await opened;
    } catch (...) {
        openError = std::current_exception();
    }
    // A destroyed engine is left untouched, including its clock, so this check comes before the
    // timer is cancelled.
    if (life.expired())
        throw Cancelled();
    m_clock->cancelCall(handshakeTimer);
    // A drop during the handshake, by cancelSession or a newer attempt, has already failed opened
    // and now owns the state. This attempt only reports Cancelled.
    if (connection != m_connectionId)
        throw Cancelled();
    m_opening.reset();
    if (openError) {
        // A socket that never opened is of no use to anyone: release it.
        dropConnection(cancellation());
        std::rethrow_exception(openError);
    }

    // The settings are recorded only once the session.update has been sent. sendMessage throws if
    // it fails, and then nothing is recorded.
    m_sessionSettings = SessionSettings{sendSessionUpdate(), credentialDigest(token)};

    // State of the previous session is cleared so its segments, commits or drop flag cannot leak
    // into this one.
    m_transcriptSegments.clear();
    m_deltaAccumulator.clear();
    m_currentSessionID.reset();
    m_commits.clear();
    m_sessionDroppedUnexpectedly = false;
    m_sessionOpenedAt = m_clock->now();
    m_audioWasSentInSession = false;

    // Audio gathered during the handshake goes out now, ahead of anything appended later, which
    // keeps capture order.
    const QList<QByteArray> pieces = m_feed.markReady();
    if (!pieces.isEmpty()) {
        realtimeLog().info(QStringLiteral("Flushing %1 pre-handshake bytes (%2 chunk(s))")
                               .arg(pieces.size() * targetChunkBytes)
                               .arg(pieces.size()));
        for (const QByteArray& piece : pieces)
            sendAudioChunk(piece);
    }
    timer.step(QStringLiteral("WebSocket session start"), QStringLiteral("reused: false"));
    realtimeLog().info(QStringLiteral("Session started"));
}

void RealtimeTranscriptionEngine::wireSocket(QWebSocket* socket, quint64 connectionId) {
    connect(socket, &QWebSocket::connected, this, [this, connectionId]() {
        if (connectionId == m_connectionId && m_opening)
            std::exchange(m_opening, std::nullopt)->resolve(true);
    });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, connectionId](const QString& text) { handleFrame(connectionId, text.toUtf8()); });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, connectionId](const QByteArray& bytes) { handleFrame(connectionId, bytes); });
    // A close without a socket error has an empty or unknown error string, so the description
    // falls back to the close code.
    connect(socket, &QWebSocket::disconnected, this, [this, connectionId, socket]() {
        QString description = socket->errorString();
        if (socket->error() == QAbstractSocket::UnknownSocketError || description.isEmpty()) {
            description =
                QStringLiteral("The server closed the WebSocket (code %1)").arg(int(socket->closeCode()));
        }
        connectionLost(connectionId, description);
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, connectionId, socket](QAbstractSocket::SocketError) {
                connectionLost(connectionId, socket->errorString());
            });
}

// Retires the current socket without marking the session as dropped. The id bump silences its
// callbacks, and cleared settings stop it from being reused. Waiters and the handshake are failed
// only after all member state is updated.
void RealtimeTranscriptionEngine::dropConnection(std::exception_ptr waitError) {
    ++m_connectionId;
    m_sessionSettings.reset();
    m_feed.markNotReady();
    m_commits.clear();
    std::vector<Wait> waits = std::exchange(m_waits, {});
    std::optional<ResumeOnce<bool>> opening = std::exchange(m_opening, std::nullopt);
    if (QWebSocket* socket = m_socket.data()) {
        m_socket.clear();
        disconnect(socket, nullptr, this, nullptr);
        // Let the close frame go out before the socket goes; a peer that never answers the close
        // does not keep it for long.
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        // Whichever comes first, the close handshake or five seconds, deletes the socket. The
        // timer is tied to the socket, so it goes away with it.
        QTimer::singleShot(std::chrono::seconds(5), socket, &QObject::deleteLater);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        realtimeLog().info(QStringLiteral("Receive loop exited"));
    }
    // Waiters resume last: their callers may come straight back into the engine.
    for (Wait& wait : waits) {
        m_clock->cancelCall(wait.timer);
        wait.result.fail(waitError);
    }
    if (opening)
        opening->fail(cancellation());
}

// During the handshake, the failure goes to the connect attempt as ConnectionFailed. After it, the
// session is marked dropped so the next finalize fails at once. Buffered audio and commits are
// discarded, the socket is deleted without a close handshake, and every waiting commit fails with
// a network error.
void RealtimeTranscriptionEngine::connectionLost(quint64 connectionId, QString description) {
    if (connectionId != m_connectionId)
        return;
    if (m_opening) {
        // The handshake failed (refused upgrade, no connection): the attempt reports it.
        std::exchange(m_opening, std::nullopt)
            ->fail(std::make_exception_ptr(NetworkError(NetworkError::Kind::ConnectionFailed, description)));
        return;
    }
    realtimeLog().error(QStringLiteral("WebSocket receive error — %1").arg(description));
    m_sessionDroppedUnexpectedly = true;
    ++m_connectionId;
    m_sessionSettings.reset();
    // Audio of a dropped session can never be sent; keeping it would put it into a later session.
    m_feed.markNotReady();
    m_feed.closeGate(false);
    m_feed.wipe();
    m_commits.clear();
    logLifecycle(QStringLiteral("Session lifecycle (receive loop exit)"));
    realtimeLog().info(QStringLiteral("Receive loop exited"));
    if (QWebSocket* socket = m_socket.data()) {
        m_socket.clear();
        disconnect(socket, nullptr, this, nullptr);
        socket->deleteLater();
    }
    failWaits(std::make_exception_ptr(TranscriptionError::networkError(description)));
}

// ---- Sending ------------------------------------------------------------------------------------

void RealtimeTranscriptionEngine::sendMessage(const QJsonObject& event) {
    // Three failures: no socket gives engineUnavailable, a socket not connected gives
    // ConnectionLost, and a send reporting zero or fewer bytes gives a network error carrying the
    // socket's error text.
    if (!m_socket) {
        realtimeLog().error(
            QStringLiteral("sendMessage called with no active WebSocket — session likely failed to connect"));
        throw TranscriptionError::engineUnavailable();
    }
    const QString text = QString::fromUtf8(RealtimeProtocol::serialize(event));
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        throw NetworkError(NetworkError::Kind::ConnectionLost,
                           QStringLiteral("The WebSocket is not connected"));
    if (m_socket->sendTextMessage(text) <= 0) {
        const QString reason = m_socket->errorString();
        throw NetworkError(NetworkError::Kind::Other,
                           reason.isEmpty() ? QStringLiteral("The WebSocket frame was not sent") : reason);
    }
}

std::optional<QString> RealtimeTranscriptionEngine::languageSetting() const {
    if (!m_defaults)
        return std::nullopt;
    return m_defaults->stringValue(SettingsKeys::language);
}

QJsonObject RealtimeTranscriptionEngine::sendSessionUpdate() {
    QJsonObject update = RealtimeProtocol::sessionUpdate(languageSetting());
    sendMessage(update);
    return update;
}

void RealtimeTranscriptionEngine::sendAudioChunk(const QByteArray& chunk) {
    m_audioWasSentInSession = true;
    if (!m_socket)
        return;
    // Send failures are logged and swallowed, so one lost chunk does not stop the stream. The
    // audio and commit sent in finalize go through sendMessage directly and do throw.
    try {
        sendMessage(RealtimeProtocol::appendAudio(chunk));
    } catch (...) {
        realtimeLog().error(
            QStringLiteral("Failed to send audio chunk — %1").arg(describe(std::current_exception())));
    }
}

void RealtimeTranscriptionEngine::drainDueChunks() {
    for (const QByteArray& chunk : m_feed.takeDueChunks())
        sendAudioChunk(chunk);
}

void RealtimeTranscriptionEngine::appendAudio(const AudioBuffer& buffer) {
    // The signal is emitted only when append reports chunks due. The queued connection then sends
    // them from the event loop.
    if (m_feed.append(buffer))
        Q_EMIT audioDue(QPrivateSignal());
}

// ---- Receiving ----------------------------------------------------------------------------------

void RealtimeTranscriptionEngine::handleFrame(quint64 connectionId, const QByteArray& bytes) {
    // Frames from a socket already retired are dropped here, so they cannot resolve commits of the
    // current session.
    if (connectionId != m_connectionId)
        return;
    const std::optional<RealtimeServerEvent> event = RealtimeProtocol::decode(bytes);
    if (!event) {
        realtimeLog().error(QStringLiteral("Failed to parse incoming JSON frame"));
        return;
    }
    using Kind = RealtimeServerEvent::Kind;
    switch (event->kind) {
    case Kind::transcriptionCompleted:
        handleTranscriptCompleted(*event);
        break;
    case Kind::transcriptionDelta:
        if (event->text) {
            m_deltaAccumulator += *event->text;
            realtimeLog().debug(
                QStringLiteral("Delta chunk received (%1 chars)").arg(Text::characterCount(*event->text)));
        }
        break;
    case Kind::sessionCreated:
        m_currentSessionID = event->sessionId;
        realtimeLog().debug(
            QStringLiteral("Session created (id present: %1)").arg(boolText(event->sessionId.has_value())));
        break;
    case Kind::sessionUpdated:
        realtimeLog().debug(QStringLiteral("Received 'session.updated'"));
        break;
    case Kind::responseDone:
        handleResponseDone();
        break;
    case Kind::error:
        handleServerError(*event);
        break;
    case Kind::transcriptionFailed:
        handleTranscriptionFailed(*event);
        break;
    case Kind::bufferCommitted:
        m_commits.bufferCommitted(event->itemId);
        realtimeLog().debug(QStringLiteral("Received '%1'").arg(event->type));
        break;
    case Kind::acknowledged:
        realtimeLog().debug(QStringLiteral("Received '%1'").arg(event->type));
        break;
    case Kind::unhandled:
        realtimeLog().debug(QStringLiteral("Ignoring unhandled event type '%1'").arg(event->type));
        break;
    }
}

void RealtimeTranscriptionEngine::handleTranscriptCompleted(const RealtimeServerEvent& event) {
    // The ledger names the commit this transcript belongs to, if any. The text is assembled and
    // logged either way, and only handed on if that commit's wait is still pending.
    const std::optional<RealtimeCommitLedger::WaitId> owner = m_commits.transcriptArrived(event.itemId);
    const auto wait =
        std::find_if(m_waits.begin(), m_waits.end(), [&](const Wait& w) { return owner && w.id == *owner; });
    const bool answersPendingWait = wait != m_waits.end();

    QString result;
    // A missing transcript still resumes the owning wait, with an empty string, so its caller does
    // not sit until the timeout.
    if (!event.text) {
        realtimeLog().error(QStringLiteral(
            "Transcription completed event missing 'transcript' field — resolving with empty string"));
    } else {
        m_transcriptSegments.append(*event.text);
        const QStringList segments = std::exchange(m_transcriptSegments, {});
        m_deltaAccumulator.clear();
        result = trimSpacesAndTabs(segments.join(u' '));
        const qsizetype length = Text::characterCount(result);
        realtimeLog().info(QStringLiteral("Transcript completed (%1 chars, %2 segment(s))")
                               .arg(length)
                               .arg(segments.size()));
        if (answersPendingWait)
            PerfTimer::line(QStringLiteral("Transcript wait: %1ms (%2 chars)")
                                .arg(m_clock->millisecondsSince(wait->committedAt))
                                .arg(length));
    }
    if (!answersPendingWait) {
        realtimeLog().info(QStringLiteral("Dropping a transcript that no pending commit is waiting for"));
        return;
    }
    resumeWait(*owner, result);
}

void RealtimeTranscriptionEngine::handleResponseDone() {
    // Fallback for segments that no completed event took. An empty list means there is nothing
    // left to deliver.
    const QStringList segments = std::exchange(m_transcriptSegments, {});
    m_deltaAccumulator.clear();
    if (segments.isEmpty()) {
        realtimeLog().debug(QStringLiteral(
            "response.done received (no unresolved segments — continuation already resolved)"));
        return;
    }
    const QString result = trimSpacesAndTabs(segments.join(u' '));
    const qsizetype length = Text::characterCount(result);
    realtimeLog().info(
        QStringLiteral("response.done fallback — assembling transcript (%1 chars)").arg(length));
    // Placed as a transcript without an item id would be.
    const std::optional<RealtimeCommitLedger::WaitId> owner = m_commits.transcriptArrived(std::nullopt);
    const auto wait =
        std::find_if(m_waits.begin(), m_waits.end(), [&](const Wait& w) { return owner && w.id == *owner; });
    if (wait == m_waits.end())
        return;
    PerfTimer::line(QStringLiteral("Transcript wait: %1ms (%2 chars) [response.done fallback]")
                        .arg(m_clock->millisecondsSince(wait->committedAt))
                        .arg(length));
    resumeWait(*owner, result);
}

void RealtimeTranscriptionEngine::handleServerError(const RealtimeServerEvent& event) {
    // The message may quote what was sent; it stays out of the log.
    realtimeLog().error(QStringLiteral("API error %1 — <private>").arg(event.errorCode));
    // The ledger decides which commits the error fails. If the error cannot be tied to one commit,
    // the verdict is in doubt and settle retires the whole session.
    settle(m_commits.errorArrived(event.errorEventId, event.itemId),
           std::make_exception_ptr(TranscriptionError::apiError(event.errorCode, event.errorMessage)));
}

void RealtimeTranscriptionEngine::handleTranscriptionFailed(const RealtimeServerEvent& event) {
    realtimeLog().error(
        QStringLiteral("Transcription failed for a committed item — %1 — <private>").arg(event.errorCode));
    // The item's transcript will never come: its commit fails now rather than when its time is
    // up, so its audio can be transcribed by other means at once. Placed as an error naming the
    // item is, so a failure of an item no commit holds refuses nothing (and one naming no item
    // as an error naming nothing).
    settle(m_commits.errorArrived(std::nullopt, event.itemId),
           std::make_exception_ptr(TranscriptionError::apiError(event.errorCode, event.errorMessage)));
}

// In doubt, later answers could go to the wrong commit, so the session is retired. Otherwise only
// the named waits fail, each with the given error.
void RealtimeTranscriptionEngine::settle(const RealtimeCommitLedger::Verdict& verdict,
                                         std::exception_ptr error) {
    if (verdict.inDoubt) {
        retireSession(verdict.failed, error);
        return;
    }
    for (const RealtimeCommitLedger::WaitId id : verdict.failed)
        resumeWait(id, error);
}

// The failed waits are pulled out before dropConnection. They then receive the server's own error,
// while every other pending wait receives invalidResponse.
void RealtimeTranscriptionEngine::retireSession(const std::vector<RealtimeCommitLedger::WaitId>& failed,
                                                std::exception_ptr error) {
    realtimeLog().error(
        QStringLiteral("The session's answers can no longer be matched to their commits — closing it"));
    std::vector<Wait> own;
    for (const RealtimeCommitLedger::WaitId id : failed) {
        const auto found =
            std::find_if(m_waits.begin(), m_waits.end(), [id](const Wait& w) { return w.id == id; });
        if (found != m_waits.end()) {
            own.push_back(std::move(*found));
            m_waits.erase(found);
        }
    }
    // Like a dropped session: audio streamed into it can never be committed, and a finalize of it
    // fails at once.
    m_sessionDroppedUnexpectedly = true;
    m_feed.closeGate(false);
    m_feed.wipe();
    logLifecycle(QStringLiteral("Session lifecycle (answers in doubt)"));
    // Every other waiting commit could be handed an answer that is not its own.
    dropConnection(std::make_exception_ptr(TranscriptionError::invalidResponse()));
    for (Wait& wait : own) {
        m_clock->cancelCall(wait.timer);
        wait.result.fail(error);
    }
}

// ---- Waiting for a transcript -------------------------------------------------------------------

bool RealtimeTranscriptionEngine::resumeWait(RealtimeCommitLedger::WaitId id,
                                             std::variant<QString, std::exception_ptr> outcome) {
    const auto found =
        std::find_if(m_waits.begin(), m_waits.end(), [id](const Wait& w) { return w.id == id; });
    if (found == m_waits.end())
        return false;
    Wait wait = std::move(*found);
    m_waits.erase(found);
    m_clock->cancelCall(wait.timer);
    if (auto* text = std::get_if<QString>(&outcome))
        wait.result.resolve(*text);
    else
        wait.result.fail(std::get<std::exception_ptr>(outcome));
    return true;
}

void RealtimeTranscriptionEngine::failWaits(std::exception_ptr error) {
    // Moved out first, so a resumed caller that comes back into the engine sees an empty list and
    // cannot be failed twice.
    std::vector<Wait> waits = std::exchange(m_waits, {});
    for (Wait& wait : waits) {
        m_clock->cancelCall(wait.timer);
        wait.result.fail(error);
    }
}

void RealtimeTranscriptionEngine::answerOverdue(RealtimeCommitLedger::WaitId id) {
    // The ledger decides whether a late answer only fails this commit or puts the whole session in
    // doubt. settle applies that verdict with a timeout error.
    const RealtimeCommitLedger::Verdict verdict = m_commits.answerOverdue(id);
    if (!verdict.failed.empty())
        realtimeLog().error(QStringLiteral("Transcript timed out after 10 s"));
    settle(verdict, std::make_exception_ptr(TranscriptionError::timeout()));
}

QCoro::Task<QString> RealtimeTranscriptionEngine::finalizeStreamingTranscription(CancelToken cancel) {
    return finalizeStreamingTranscription(AfterCommit::stopAudio, std::move(cancel));
}

QCoro::Task<QString> RealtimeTranscriptionEngine::finalizeStreamingTranscription(AfterCommit after,
                                                                                 CancelToken cancel) {
    const Lifetime life = lifetime();
    if (after == AfterCommit::stopAudio)
        m_feed.closeGate(true);

    if (m_sessionDroppedUnexpectedly) {
        realtimeLog().error(QStringLiteral("Session dropped during recording — cannot finalize"));
        m_feed.wipe();
        throw TranscriptionError::networkError(QStringLiteral("WebSocket session ended during recording"));
    }

    // Everything not sent yet, in capture order: the chunks already cut, then the rest, which
    // goes out as the last chunk and must reach the socket before the commit.
    RealtimeAudioFeed::Unsent unsent = m_feed.takeAll();
    // The wait id also becomes the commit's event id, so a server error quoting that id can be
    // matched back to this commit by the ledger.
    const RealtimeCommitLedger::WaitId id = ++m_lastWaitId;
    try {
        for (const QByteArray& chunk : unsent.due)
            sendAudioChunk(chunk);
        if (!unsent.rest.isEmpty())
            sendMessage(RealtimeProtocol::appendAudio(unsent.rest));
        sendMessage(RealtimeProtocol::commit(RealtimeCommitLedger::eventIdFor(id)));
    } catch (...) {
        // The utterance is lost; none of its audio may reach a later commit.
        unsent.wipe();
        m_feed.wipe();
        throw;
    }
    realtimeLog().info(QStringLiteral("Buffer committed — awaiting transcript"));

    ResumeOnce<QString> result;
    // The commit's time, kept also when its caller stops waiting: an answer owed past it puts the
    // session's order in doubt.
    const Clock::CallId timer = m_clock->callAfter(m_options.transcriptTimeout, [this, life, id]() {
        if (!life.expired())
            answerOverdue(id);
    });
    if (!m_waits.empty())
        realtimeLog().info(
            QStringLiteral("%1 earlier commit(s) still awaiting their transcripts").arg(m_waits.size()));
    // committedAt feeds the wait time logged when the transcript arrives.
    m_waits.push_back(Wait{id, result, timer, m_clock->now()});
    m_commits.commitSent(id);
    // A cancel tells the ledger first, then removes and fails only this wait with Cancelled. The
    // engine's other waits and the session are untouched.
    auto registration = cancel.onCancel([this, life, id]() {
        if (life.expired())
            return;
        m_commits.waitAbandoned(id);
        const auto found =
            std::find_if(m_waits.begin(), m_waits.end(), [id](const Wait& w) { return w.id == id; });
        if (found == m_waits.end())
            return;
        // Its timer stays: the commit's answer is still owed.
        Wait wait = std::move(*found);
        m_waits.erase(found);
        wait.result.fail(cancellation());
    });
    co_return co_await result;
}

// ---- Between utterances, cancel, pre-warm -------------------------------------------------------

void RealtimeTranscriptionEngine::resetForNextUtterance() {
    // Leaves the socket and any pending commits alone. Only the partial transcript text and the
    // uncut rest of the audio are discarded, and the drop flag is cleared for the next utterance.
    m_transcriptSegments.clear();
    m_deltaAccumulator.clear();
    // Chunks already cut go out as they would have; only the rest not yet cut is dropped.
    drainDueChunks();
    m_feed.wipe();
    m_sessionDroppedUnexpectedly = false;
    realtimeLog().info(QStringLiteral("Reset for next utterance (session still active)"));
}

void RealtimeTranscriptionEngine::logLifecycle(const QString& label) {
    // Logs at most once per opened session, because it clears m_sessionOpenedAt. Example: a
    // session opened 12 340 ms ago logs "duration: 12.3s".
    if (!m_sessionOpenedAt)
        return;
    const double seconds = double(m_clock->millisecondsSince(*m_sessionOpenedAt)) / 1000.0;
    realtimeLog().info(
        QStringLiteral("%1 — duration: %2s, audio_sent: %3")
            .arg(label, QString::asprintf("%.1f", seconds), boolText(m_audioWasSentInSession)));
    m_sessionOpenedAt.reset();
    m_audioWasSentInSession = false;
}

// Ends everything for the current session: the refresh timer, the feed, the transcript state, the
// claim and the socket. The attempt id is bumped so an attempt that finishes later leaves newer
// state alone, and joiners of that attempt fail with Cancelled.
void RealtimeTranscriptionEngine::cancelSession() {
    logLifecycle(QStringLiteral("Session lifecycle"));
    realtimeLog().info(QStringLiteral("Cancelling session"));
    cancelRefresh();
    m_feed.closeGate(false);
    m_feed.wipe();
    m_transcriptSegments.clear();
    m_deltaAccumulator.clear();
    m_currentSessionID.reset();
    m_sessionDroppedUnexpectedly = false;
    m_claimedByDictation = false;
    // An attempt in flight ends for everyone who joined it; the next start connects afresh.
    std::optional<ResumeOnce<bool>> attempt = std::exchange(m_connecting, std::nullopt);
    ++m_attemptId;
    if (m_connectCancel)
        std::exchange(m_connectCancel, std::nullopt)->cancel();
    dropConnection(cancellation());
    if (attempt)
        attempt->fail(cancellation());
}

QCoro::Task<> RealtimeTranscriptionEngine::preWarm(AudioFormat inputFormat) {
    // A dictation that holds the engine connects or reuses by itself; a start deciding whether to
    // reuse its session shows the feed not ready, and a connection begun here would close it.
    if (isInUse())
        co_return;
    const Lifetime life = lifetime();
    // Nothing cancels a pre-warm's waits but a cancel of the session. Named, not a temporary of
    // the co_await expressions: g++ 12 may destroy those twice.
    const CancelToken never;
    if (isConnectedAndReady()) {
        const quint64 connection = m_connectionId;
        const std::optional<SessionSettings> wanted = co_await settingsNow(never);
        // Another start or a cancel took the session meanwhile: it is theirs to decide.
        if (life.expired() || !wanted || connection != m_connectionId || !isConnectedAndReady())
            co_return;
        if (*wanted == m_sessionSettings) {
            realtimeLog().info(QStringLiteral("Pre-warm skipped — session already active"));
            co_return;
        }
        if (isInUse()) {
            // The dictation keeps its session; the next start connects with the new settings.
            realtimeLog().info(QStringLiteral("Pre-warm skipped — the session in use has older settings"));
            co_return;
        }
        realtimeLog().info(QStringLiteral("Settings changed since the session opened — replacing it"));
        cancelSession();
    }
    // Remembered so a refresh can pre-warm again with the same format. A dictation claim clears
    // it.
    m_cachedInputFormat = inputFormat;
    const PerfTimer timer(m_clock);
    std::exception_ptr error;
    try {
        // The named never token means only cancelSession or the destructor can end this wait.
        co_await joinOrConnect(inputFormat, false, never);
    } catch (...) {
        error = std::current_exception();
    }
    if (life.expired())
        co_return;
    if (error) {
        if (isCancellation(error))
            co_return;
        const QString description = describe(error);
        timer.step(QStringLiteral("Pre-warm session"), QStringLiteral("failed: ") + description);
        realtimeLog().error(QStringLiteral("Pre-warm failed — %1").arg(description));
        co_return;
    }
    timer.step(QStringLiteral("Pre-warm session"), QStringLiteral("success"));
    realtimeLog().info(QStringLiteral("Pre-warm session established"));
    // If a dictation joined or claimed the session during the connect, that dictation keeps it.
    // Only an unclaimed pre-warm is refreshed later.
    if (!m_claimedByDictation)
        schedulePreWarmRefresh();
}

// After preWarmRefreshInterval the idle session is cancelled and a new pre-warm is spawned with
// the cached format. If the format was cleared in the meantime, nothing is respawned.
void RealtimeTranscriptionEngine::schedulePreWarmRefresh() {
    cancelRefresh();
    const Lifetime life = lifetime();
    m_refreshCall = m_clock->callAfter(m_options.preWarmRefreshInterval, [this, life]() {
        if (life.expired())
            return;
        m_refreshCall.reset();
        realtimeLog().info(QStringLiteral("Pre-warm token expiring — refreshing session"));
        cancelSession();
        if (const std::optional<AudioFormat> format = m_cachedInputFormat)
            spawnNow([this, format]() { return preWarm(*format); },
                     QStringLiteral("realtime pre-warm refresh"));
    });
}

void RealtimeTranscriptionEngine::cancelRefresh() {
    if (m_refreshCall)
        m_clock->cancelCall(*std::exchange(m_refreshCall, std::nullopt));
}

// Claims the engine as a dictation's and opens the gate. No refresh can then replace the session,
// and isInUse turns true, so later pre-warms return at once.
void RealtimeTranscriptionEngine::cancelPreWarm() {
    cancelRefresh();
    m_cachedInputFormat.reset();
    m_claimedByDictation = true;
    m_feed.openGate();
}

} // namespace quorvel
