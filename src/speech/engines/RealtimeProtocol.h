#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace quorvel {

/// One server event of the realtime transcription socket, reduced to the members the engine reads.
struct RealtimeServerEvent {
    enum class Kind {
        transcriptionCompleted, ///< "conversation.item.input_audio_transcription.completed"
        transcriptionDelta,     ///< "conversation.item.input_audio_transcription.delta"
        transcriptionFailed,    ///< "conversation.item.input_audio_transcription.failed"
        sessionCreated,         ///< "session.created"
        sessionUpdated,         ///< "session.updated"
        responseDone,           ///< "response.done"
        error,                  ///< "error"
        bufferCommitted,        ///< "input_audio_buffer.committed"
        acknowledged,           ///< other known events that are only logged
        unhandled,              ///< any other "type"
    };

    Kind kind = Kind::unhandled;
    QString type;
    /// "transcript" of a completed event, "delta" of a delta event; nothing when absent or not a text.
    std::optional<QString> text;
    /// "item_id" of committed, delta, completed and failed events; nothing when absent or not a text.
    std::optional<QString> itemId;
    /// "session"."id" of "session.created".
    std::optional<QString> sessionId;
    /// "error"."code" of an error or failed event when it is an integer, else 0.
    int errorCode = 0;
    /// "error"."message" of an error or failed event when it is a text, else "Unknown API error".
    QString errorMessage;
    /// "error"."event_id": the client event the error is about; nothing when absent or not a text.
    std::optional<QString> errorEventId;
};

/// What crosses the wire of the realtime transcription service: the client events the engine
/// sends, the server events it reads, the ephemeral token answer of the backend and the socket URL.
/// Pure functions; any thread.
class RealtimeProtocol {
public:
    static inline const QString realtimePath = QStringLiteral("/v1/realtime");
    static inline const QString ephemeralTokenPath = QStringLiteral("api/realtime/session");
    static inline const QString transcriptionModel = QStringLiteral("gpt-4o-mini-transcribe");
    static constexpr int sampleRate = 24'000;

    /// "session.update" for transcription of 24 kHz PCM without turn detection. `language` is the
    /// stored "language" setting: sent when present and not "auto" (an empty text is sent as is).
    static QJsonObject sessionUpdate(const std::optional<QString>& language);
    /// "input_audio_buffer.append" carrying `pcm` in standard Base64.
    static QJsonObject appendAudio(const QByteArray& pcm);
    /// "input_audio_buffer.commit" carrying `eventId`, which an error about this commit names.
    static QJsonObject commit(const QString& eventId);
    /// Compact JSON, UTF-8.
    static QByteArray serialize(const QJsonObject& event);

    /// Decodes one received frame (text frames as their UTF-8 bytes). Nothing when the bytes are
    /// not a JSON object with a text member "type".
    static std::optional<RealtimeServerEvent> decode(QByteArrayView bytes);

    /// The token of an ephemeral-token answer: the first non-empty text of "value" and
    /// "client_secret"."value". `isJsonObject` tells whether the body was a JSON object at all.
    static std::optional<QString> ephemeralToken(const QByteArray& body, bool* isJsonObject = nullptr);

    /// The socket URL under the OpenAI API root `openAIBaseURL`: https becomes wss, and http (which
    /// the configuration allows only for loopback hosts) becomes ws; anything else gives nothing.
    static std::optional<QUrl> realtimeURL(const QUrl& openAIBaseURL);
    /// `backendBaseURL` with "api/realtime/session" appended to its path.
    static QUrl ephemeralTokenURL(const QUrl& backendBaseURL);
};

} // namespace quorvel
