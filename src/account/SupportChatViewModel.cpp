/*
 * Runs the support chat. sendMessage appends the user's message and spawns runExchange, a
 * coroutine that gets the bearer token, posts the whole conversation, and streams the answer
 * through SseLineSplitter and SupportChatStreamParser into a placeholder assistant message. A
 * generation counter and a cancel source, shared with clearChat and the destructor, let a replaced
 * exchange notice this at every resume so it lands nothing. An IdleWatchdog is re-armed before the
 * open and before each read, and cancels a stalled exchange so its failure reads as a connection
 * problem. Property setters emit only on a real change and keep canSend in step.
 */
#include "account/SupportChatViewModel.h"

#include "account/AuthService.h"
#include "account/SseLineSplitter.h"
#include "account/SupportChatStreamParser.h"
#include "base/ComponentLog.h"
#include "base/Spawn.h"
#include "base/Text.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlPath.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace quorvel {

namespace {

const ComponentLog log("support", "SupportChat: ");

// Fails an exchange when nothing has arrived for its time-out. It cancels the exchange's own
// source and remembers that it did, so the exchange tells a stalled stream (the connection
// message) from the user's Clear (silence).
class IdleWatchdog {
public:
    // The state sits behind a shared_ptr that the timer callback captures, so the callback reaches
    // the source and the flag without pointing into the watchdog object itself.
    IdleWatchdog(Clock* clock, std::chrono::milliseconds timeout, CancelSource source)
        : m_clock(clock)
        , m_timeout(timeout)
        , m_state(std::make_shared<State>(State{std::move(source), false})) {}
    // Not copyable: the watchdog owns its pending timer call, which the destructor cancels.
    IdleWatchdog(const IdleWatchdog&) = delete;
    IdleWatchdog& operator=(const IdleWatchdog&) = delete;
    ~IdleWatchdog() { stop(); }

    // Starts the wait over.
    void arm() {
        // The previous call is cancelled first, so at most one timer is pending and each arm
        // restarts the full time-out instead of adding a second deadline.
        stop();
        m_call = m_clock->callAfter(m_timeout, [state = m_state]() {
            // The flag is set before cancel(), because cancelling may resume the exchange at once,
            // and its catch block then reads fired().
            state->fired = true;
            state->source.cancel();
        });
    }
    void stop() {
        if (m_call)
            m_clock->cancelCall(*m_call);
        // m_call is cleared whether or not a call was pending, so a second stop does nothing; the
        // destructor relies on this after an explicit stop.
        m_call.reset();
    }
    bool fired() const { return m_state->fired; }

private:
    struct State {
        CancelSource source;
        bool fired = false;
    };
    Clock* m_clock;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<State> m_state;
    std::optional<Clock::CallId> m_call;
};

} // namespace

QString SupportChatViewModel::serverErrorMessage(int status) {
    return QStringLiteral("Server returned an error (HTTP %1). Please try again.").arg(status);
}

// Without an auth service the endpoint is an empty QUrl. The conversation starts with the greeting
// alone.
SupportChatViewModel::SupportChatViewModel(AuthService* authService, Clock* clock, Options options,
                                           QObject* parent)
    : QObject(parent)
    , m_authService(authService)
    , m_clock(clock)
    , m_options(options)
    , m_endpoint(authService ? withPathBelow(authService->baseURL(), QStringLiteral("api/support-chat"))
                             : QUrl())
    , m_messages{greeting()} {}

SupportChatViewModel::~SupportChatViewModel() {
    // The generation first: a cancelled read may resume the exchange inside cancel().
    ++m_generation;
    m_exchangeCancel.cancel();
}

const ChatMessage& SupportChatViewModel::greeting() {
    // A function-local static built on first use with the system clock, not the injected one, so
    // its id and timestamp stay fixed for the process.
    static const ChatMessage message = ChatMessage::make(
        ChatMessage::assistantRole,
        QStringLiteral(
            "Hi! I'm here to help with setup, troubleshooting, or account questions. What's going on?"),
        Clock::system());
    return message;
}

bool SupportChatViewModel::canSend() const {
    return !m_isStreaming && !Text::trimmed(m_inputText).isEmpty();
}

void SupportChatViewModel::setInputText(const QString& text) {
    // Setting the same text is a no-op: no signal is emitted and canSend is not recomputed.
    if (m_inputText == text)
        return;
    m_inputText = text;
    Q_EMIT inputTextChanged();
    updateCanSend();
}

void SupportChatViewModel::sendMessage() {
    const QString text = Text::trimmed(m_inputText);
    if (text.isEmpty() || m_isStreaming)
        return;
    setInputText(QString());
    setErrorMessage(std::nullopt);
    appendMessage(ChatMessage::make(ChatMessage::userRole, text, *m_clock));

    // Each send takes a new generation and a fresh cancel source. The old source is replaced
    // without being cancelled; while an exchange streams, sendMessage has already returned above.
    const quint64 generation = ++m_generation;
    m_exchangeCancel = CancelSource();
    const CancelToken token = m_exchangeCancel.token();
    // The coroutine holds a QPointer rather than this, so after destruction it finds null instead
    // of a dangling pointer.
    QPointer<SupportChatViewModel> self(this);
    // Started at once, so the flags are set before the token lookup begins.
    spawnNow([self, generation, token]() { return runExchange(self, generation, token); },
             QStringLiteral("support chat exchange"));
}

void SupportChatViewModel::clearChat() {
    // The generation first: a cancelled read may resume the exchange inside cancel(), and it must
    // then find itself replaced.
    ++m_generation;
    m_exchangeCancel.cancel();
    // The flags are reset here because the cancelled exchange, no longer current, returns without
    // calling its own finishStreaming.
    setIsStreaming(false);
    setIsWaitingForFirstChunk(false);
    setErrorMessage(std::nullopt);
    setInputText(QString());
    // The list is replaced whole, which also drops the stopped exchange's placeholder.
    m_messages = {greeting()};
    Q_EMIT messagesChanged();
}

QCoro::Task<> SupportChatViewModel::runExchange(QPointer<SupportChatViewModel> self, quint64 generation,
                                                CancelToken clearToken) {
    // Both flags are set in the coroutine's first synchronous part, so a send arriving afterwards
    // sees isStreaming and is refused.
    self->setIsStreaming(true);
    self->setIsWaitingForFirstChunk(true);

    std::optional<QString> accessToken;
    // A QPointer copy: if the auth service is gone, the lookup is skipped and the token stays
    // empty, which leads to the signed-out path below.
    if (QPointer<AuthService> auth = self->m_authService) {
        auto lookup = auth->validAccessToken();
        accessToken = co_await std::move(lookup);
    }
    // This check follows every co_await: while suspended, the model may have been destroyed or
    // cleared, and a stale exchange must not touch it.
    if (!self || !self->isCurrent(generation))
        co_return;
    if (!accessToken || accessToken->isEmpty()) {
        log.info(QStringLiteral("Not signed in; nothing sent"));
        self->setErrorMessage(signedOutMessage);
        self->finishStreaming();
        co_return;
    }

    // The body is built here, after the user's message was appended, so it includes that message
    // but not the placeholder added below. With the default 60 s idle time-out, the client's own
    // time-out is 65 s.
    HttpRequest request(QByteArrayLiteral("POST"), self->m_endpoint, self->requestBody());
    // The exchange's own watchdog below ends a stalled stream; the client's idle time-out stays
    // as a backstop just after it.
    request.timeout = self->m_options.idleTimeout + std::chrono::seconds(5);
    request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    request.setHeader(QByteArrayLiteral("Authorization"),
                      QByteArrayLiteral("Bearer ") + accessToken->toUtf8());

    // The answer's placeholder, addressed by its id from here on.
    const ChatMessage placeholder = ChatMessage::make(ChatMessage::assistantRole, QString(), *self->m_clock);
    // Later edits find the answer by this id rather than by an index; when the id is missing, they
    // do nothing.
    const QUuid answerId = placeholder.id;
    self->appendMessage(placeholder);

    Clock* clock = self->m_clock;
    // Linked to the clear token, so either clearChat or the watchdog cancels the open and the
    // reads; the catch below tells the two apart with fired().
    const CancelSource exchange = CancelSource::linkedTo(clearToken);
    IdleWatchdog watchdog(clock, self->m_options.idleTimeout, exchange);
    const HttpClient http(clock);
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        // Armed before the open, so the wait for the response head is timed as well.
        watchdog.arm();
        auto opening = http.open(std::move(request), exchange.token());
        const std::unique_ptr<HttpStream> stream = co_await std::move(opening);
        if (!self || !self->isCurrent(generation))
            co_return;
        // A status of zero or below is reported as an unexpected response rather than as an HTTP
        // error.
        if (stream->statusCode() <= 0) {
            failure = invalidResponseMessage;
        } else if (!stream->isSuccess()) {
            // The body of a refused request is not read.
            failure = serverErrorMessage(stream->statusCode());
        } else {
            SseLineSplitter splitter;
            bool ended = false;
            while (!ended) {
                // Re-armed before every read, so the time-out measures the gap between reads, not
                // the length of the whole answer.
                watchdog.arm();
                auto reading = stream->readChunk();
                const std::optional<QByteArray> chunk = co_await std::move(reading);
                if (!self || !self->isCurrent(generation))
                    co_return;
                QList<QByteArray> lines;
                // A null chunk marks the end of the body; the splitter then yields any last line
                // that had no break.
                if (chunk) {
                    lines = splitter.push(*chunk);
                } else {
                    ended = true;
                    if (std::optional<QByteArray> last = splitter.finish())
                        lines.append(*last);
                }
                for (const QByteArray& line : std::as_const(lines)) {
                    const SupportChatStreamParser::Line read = SupportChatStreamParser::read(line);
                    if (read.kind == SupportChatStreamParser::Line::Kind::done) {
                        ended = true; // nothing after the end marker is read
                        break;
                    }
                    if (read.kind == SupportChatStreamParser::Line::Kind::ignored)
                        continue;
                    // Every payload ends the wait, also one that carries no text.
                    self->setIsWaitingForFirstChunk(false);
                    // Empty pieces are skipped, so they raise no messagesChanged.
                    if (read.text && !read.text->isEmpty())
                        self->appendToMessage(answerId, *read.text);
                }
            }
        }
    } catch (const Cancelled&) {
        // A cancel from clearChat sets cancelled, but that exchange is no longer current and
        // returns below before using it; after the destructor, self is null.
        if (watchdog.fired())
            failure = connectionMessage;
        else
            cancelled = true;
    } catch (const std::exception&) {
        // Transport failures, the connection lost mid-answer, a refused URL.
        failure = connectionMessage;
    }
    // Stopped before any of the returns below, so no timer call is left pending once the coroutine
    // ends.
    watchdog.stop();
    if (!self || !self->isCurrent(generation))
        co_return;
    // A failed or cancelled exchange removes its placeholder, so no empty assistant message
    // remains.
    if (failure || cancelled) {
        self->removeMessage(answerId);
        if (failure) {
            log.info(QStringLiteral("Exchange failed: %1").arg(*failure));
            self->setErrorMessage(failure);
        }
        self->finishStreaming();
        co_return;
    }
    const qsizetype index = self->indexOf(answerId);
    // An answer that finished without text shows the fixed apology instead of an empty message.
    // The index is -1 only if the placeholder is no longer in the list.
    if (index >= 0 && self->m_messages.at(index).content.isEmpty()) {
        self->m_messages[index].content = emptyAnswerMessage;
        Q_EMIT self->messagesChanged();
    }
    self->finishStreaming();
}

QByteArray SupportChatViewModel::requestBody() const {
    // The greeting is left out while it heads the conversation; every other message is sent.
    const QUuid headId = m_messages.isEmpty() ? QUuid() : m_messages.first().id;
    const ChatMessage& hello = greeting();
    QJsonArray list;
    for (const ChatMessage& message : m_messages) {
        if (message.role == ChatMessage::assistantRole && message.content == hello.content &&
            message.id == headId)
            continue;
        // After the first send, the list is the greeting and then the user's message, so
        // "messages" holds just the one user entry.
        list.append(QJsonObject{{QStringLiteral("role"), message.role},
                                {QStringLiteral("content"), message.content}});
    }
    const QJsonObject body{{QStringLiteral("messages"), list},
                           {QStringLiteral("variant"), QStringLiteral("support")}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

qsizetype SupportChatViewModel::indexOf(const QUuid& id) const {
    // Returns -1 when the id is absent, which every caller here treats as nothing to do.
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        if (m_messages.at(i).id == id)
            return i;
    }
    return -1;
}

void SupportChatViewModel::appendMessage(ChatMessage message) {
    m_messages.append(std::move(message));
    Q_EMIT messagesChanged();
}

void SupportChatViewModel::appendToMessage(const QUuid& id, const QString& piece) {
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    m_messages[index].content += piece;
    Q_EMIT messagesChanged();
}

void SupportChatViewModel::removeMessage(const QUuid& id) {
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    m_messages.removeAt(index);
    Q_EMIT messagesChanged();
}

void SupportChatViewModel::finishStreaming() {
    setIsStreaming(false);
    setIsWaitingForFirstChunk(false);
}

void SupportChatViewModel::setIsStreaming(bool value) {
    // Each setter returns early when the value is unchanged, so every signal marks a real change.
    if (m_isStreaming == value)
        return;
    m_isStreaming = value;
    Q_EMIT isStreamingChanged();
    // canSend depends on isStreaming, so it is recomputed here, as setInputText also does.
    updateCanSend();
}

void SupportChatViewModel::setIsWaitingForFirstChunk(bool value) {
    if (m_isWaitingForFirstChunk == value)
        return;
    m_isWaitingForFirstChunk = value;
    Q_EMIT isWaitingForFirstChunkChanged();
}

void SupportChatViewModel::setErrorMessage(std::optional<QString> value) {
    if (m_errorMessage == value)
        return;
    m_errorMessage = std::move(value);
    Q_EMIT errorMessageChanged();
}

void SupportChatViewModel::updateCanSend() {
    const bool value = canSend();
    // The last value is cached, so canSendChanged fires only when the computed result flips.
    if (m_canSend == value)
        return;
    m_canSend = value;
    Q_EMIT canSendChanged();
}

} // namespace quorvel
