#pragma once

#include "account/ChatMessage.h"
#include "base/CancelToken.h"
#include "base/Clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <optional>

namespace quorvel {

class AuthService;

/// The support chat of the help page: the conversation in memory, sent whole to the backend's
/// "api/support-chat" with the session's bearer token, and the answer written into an assistant
/// message piece by piece as the backend streams it back as server-sent events.
///
///     SupportChatViewModel chat(&authService);
///     chat.setInputText(QStringLiteral("The shortcut does nothing"));
///     chat.sendMessage();            // isStreaming() and isWaitingForFirstChunk() turn true
///     ... messagesChanged() as the answer arrives; errorMessage() after a failure ...
///     chat.clearChat();              // stops a running exchange, back to the greeting
///
/// Each exchange has a generation: once `clearChat()` (or the model's destruction) has replaced
/// it, nothing of it (text piece, error, placeholder, flags) lands any more. The answer's body is
/// read as it arrives and split into lines here; the exchange has its own idle time-out, so a
/// stalled stream ends with the connection message and is never taken for a Clear. Nothing of
/// the conversation is stored or logged.
///
/// Main thread only. The auth service must outlive the model or be destroyed after it; an
/// exchange still running when the model is destroyed is stopped.
class SupportChatViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY isStreamingChanged)
    Q_PROPERTY(bool isWaitingForFirstChunk READ isWaitingForFirstChunk NOTIFY isWaitingForFirstChunkChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
public:
    struct Options {
        /// An exchange fails when nothing arrives for this long: before the answer's head, and
        /// between two reads of its body.
        std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};

        static Options defaults() { return {}; }
    };

    static inline const QString signedOutMessage =
        QStringLiteral("You must be signed in to use support chat.");
    static inline const QString emptyAnswerMessage =
        QStringLiteral("Sorry, I didn't receive a response. Please try again.");
    static inline const QString invalidResponseMessage =
        QStringLiteral("Received an unexpected response from the server. Please try again.");
    static inline const QString connectionMessage =
        QStringLiteral("Something went wrong. Please check your connection and try again.");
    /// "Server returned an error (HTTP <status>). Please try again."
    static QString serverErrorMessage(int status);

    /// `authService` gives the bearer token; the endpoint is "api/support-chat" below its base URL.
    explicit SupportChatViewModel(AuthService* authService, Clock* clock = &Clock::system(),
                                  Options options = Options::defaults(), QObject* parent = nullptr);
    ~SupportChatViewModel() override;

    /// The assistant's first message. One value for the whole process (same id every time), so
    /// every new or cleared conversation starts with the same message.
    static const ChatMessage& greeting();
    /// "api/support-chat" below the auth service's base URL.
    QUrl endpoint() const { return m_endpoint; }

    /// The conversation, oldest first; starts with the greeting.
    const QList<ChatMessage>& messages() const { return m_messages; }
    QString inputText() const { return m_inputText; }
    void setInputText(const QString& text);
    /// An exchange runs, from the send until its end, whatever the end.
    bool isStreaming() const { return m_isStreaming; }
    /// An exchange runs and no payload of its answer has arrived yet.
    bool isWaitingForFirstChunk() const { return m_isWaitingForFirstChunk; }
    /// Text of the last failure, shown as a banner.
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    /// The input, trimmed of white space and line breaks at both ends, is not empty, and no
    /// exchange runs.
    bool canSend() const;

    /// Sends the trimmed input as the user's next message and starts an exchange; does nothing
    /// at all (the input keeps its text) when the trimmed input is empty or an exchange runs.
    void sendMessage();
    /// Stops a running exchange and resets the conversation to the greeting, with no banner and
    /// an empty input.
    void clearChat();

Q_SIGNALS:
    /// Any change of `messages()`, including a text piece added to the answer.
    void messagesChanged();
    void inputTextChanged();
    void isStreamingChanged();
    void isWaitingForFirstChunkChanged();
    void errorMessageChanged();
    void canSendChanged();

private:
    static QCoro::Task<> runExchange(QPointer<SupportChatViewModel> self, quint64 generation,
                                     CancelToken token);
    QByteArray requestBody() const;
    bool isCurrent(quint64 generation) const { return m_generation == generation; }
    qsizetype indexOf(const QUuid& id) const;
    void appendMessage(ChatMessage message);
    void appendToMessage(const QUuid& id, const QString& piece);
    void removeMessage(const QUuid& id);
    void finishStreaming();

    void setIsStreaming(bool value);
    void setIsWaitingForFirstChunk(bool value);
    void setErrorMessage(std::optional<QString> value);
    void updateCanSend();

    QPointer<AuthService> m_authService;
    Clock* m_clock;
    Options m_options;
    QUrl m_endpoint;

    QList<ChatMessage> m_messages;
    QString m_inputText;
    bool m_isStreaming = false;
    bool m_isWaitingForFirstChunk = false;
    std::optional<QString> m_errorMessage;
    bool m_canSend = false;

    /// Changes with every send and every clear: an exchange of an older generation lands nothing.
    quint64 m_generation = 0;
    CancelSource m_exchangeCancel;
};

} // namespace quorvel
