/*
 * Builds the client events of the realtime transcription socket as JSON objects, decodes its
 * server events and derives the socket URL and the token URL. decode parses a frame, sorts its
 * "type" into a Kind through kindOf, and reads only the members that kind uses. textMember and
 * isWholeNumber reject values of the wrong JSON type along the way. ephemeralToken reads the
 * backend's token answer in either of two shapes. Nothing is kept between calls.
 */
#include "speech/engines/RealtimeProtocol.h"

#include "platform/AppConfiguration.h"
#include "platform/net/UrlPath.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <limits>

namespace quorvel {

namespace {

// A member that is absent, null, numeric or of any other non-string type gives nothing, so a
// missing text can be told from an empty one.
std::optional<QString> textMember(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Accepts only numbers with no fractional part inside int's range: 400 passes, 400.5 and 3e10
// fail, and a code sent as a JSON string fails because it is no double.
bool isWholeNumber(const QJsonValue& value) {
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return number == double(qint64(number)) && number >= double(std::numeric_limits<int>::min()) &&
           number <= double(std::numeric_limits<int>::max());
}

// Compared as exact strings; any type not listed, or written in another case, gives unhandled.
RealtimeServerEvent::Kind kindOf(const QString& type) {
    using Kind = RealtimeServerEvent::Kind;
    if (type == u"conversation.item.input_audio_transcription.completed")
        return Kind::transcriptionCompleted;
    if (type == u"conversation.item.input_audio_transcription.delta")
        return Kind::transcriptionDelta;
    if (type == u"conversation.item.input_audio_transcription.failed")
        return Kind::transcriptionFailed;
    if (type == u"session.created")
        return Kind::sessionCreated;
    if (type == u"session.updated")
        return Kind::sessionUpdated;
    if (type == u"response.done")
        return Kind::responseDone;
    if (type == u"error")
        return Kind::error;
    if (type == u"input_audio_buffer.committed")
        return Kind::bufferCommitted;
    // Known types that need no action share one kind, so they are not counted as unhandled.
    static const QString acknowledged[] = {
        QStringLiteral("response.created"),
        QStringLiteral("response.output_item.added"),
        QStringLiteral("conversation.item.created"),
        QStringLiteral("response.output_item.done"),
        QStringLiteral("response.content_part.added"),
        QStringLiteral("response.content_part.done"),
    };
    for (const QString& known : acknowledged) {
        if (type == known)
            return Kind::acknowledged;
    }
    return Kind::unhandled;
}

} // namespace

QJsonObject RealtimeProtocol::sessionUpdate(const std::optional<QString>& language) {
    QJsonObject transcription{{QStringLiteral("model"), transcriptionModel}};
    // An empty language text is still inserted; only an absent language or "auto" leaves the
    // member out.
    if (language && *language != u"auto")
        transcription.insert(QStringLiteral("language"), *language);
    // The rate member carries sampleRate, the same 24 kHz that the audio feed produces.
    const QJsonObject input{
        {QStringLiteral("format"), QJsonObject{{QStringLiteral("type"), QStringLiteral("audio/pcm")},
                                               {QStringLiteral("rate"), sampleRate}}},
        {QStringLiteral("noise_reduction"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("near_field")}}},
        {QStringLiteral("transcription"), transcription},
        {QStringLiteral("turn_detection"), QJsonValue(QJsonValue::Null)},
    };
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("session.update")},
        {QStringLiteral("session"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("transcription")},
                     {QStringLiteral("audio"), QJsonObject{{QStringLiteral("input"), input}}}}},
    };
}

QJsonObject RealtimeProtocol::appendAudio(const QByteArray& pcm) {
    // Base64 output is plain ASCII, so Latin-1 keeps it unchanged; 4,800 PCM bytes become 6,400
    // characters.
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("input_audio_buffer.append")},
                       {QStringLiteral("audio"), QString::fromLatin1(pcm.toBase64())}};
}

QJsonObject RealtimeProtocol::commit(const QString& eventId) {
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("input_audio_buffer.commit")},
                       {QStringLiteral("event_id"), eventId}};
}

QByteArray RealtimeProtocol::serialize(const QJsonObject& event) {
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

std::optional<RealtimeServerEvent> RealtimeProtocol::decode(QByteArrayView bytes) {
    QJsonParseError parseError{};
    // The view is copied into a QByteArray because fromJson takes one.
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &parseError);
    // Malformed JSON, an array or a bare value all give nothing rather than an event.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const std::optional<QString> type = textMember(object, QStringLiteral("type"));
    if (!type)
        return std::nullopt;

    RealtimeServerEvent event;
    event.type = *type;
    event.kind = kindOf(*type);
    // Read for every kind; an event without "item_id" leaves it empty.
    event.itemId = textMember(object, QStringLiteral("item_id"));
    switch (event.kind) {
    case RealtimeServerEvent::Kind::transcriptionCompleted:
        event.text = textMember(object, QStringLiteral("transcript"));
        break;
    case RealtimeServerEvent::Kind::transcriptionDelta:
        event.text = textMember(object, QStringLiteral("delta"));
        break;
    case RealtimeServerEvent::Kind::sessionCreated:
        // A missing or non-object "session" reads as an empty object, so the id is then simply
        // absent.
        event.sessionId =
            textMember(object.value(QStringLiteral("session")).toObject(), QStringLiteral("id"));
        break;
    case RealtimeServerEvent::Kind::error:
    case RealtimeServerEvent::Kind::transcriptionFailed: {
        const QJsonObject error = object.value(QStringLiteral("error")).toObject();
        const QJsonValue code = error.value(QStringLiteral("code"));
        // A textual or fractional code becomes 0, and a message that is absent or not a string
        // becomes "Unknown API error".
        event.errorCode = isWholeNumber(code) ? int(code.toDouble()) : 0;
        event.errorMessage =
            textMember(error, QStringLiteral("message")).value_or(QStringLiteral("Unknown API error"));
        // A failed transcription is known by its item only.
        if (event.kind == RealtimeServerEvent::Kind::error)
            event.errorEventId = textMember(error, QStringLiteral("event_id"));
        break;
    }
    default:
        break;
    }
    return event;
}

std::optional<QString> RealtimeProtocol::ephemeralToken(const QByteArray& body, bool* isJsonObject) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // isJsonObject is written before the early return, so the caller learns the body's shape even
    // when no token is found.
    const bool isObject = parseError.error == QJsonParseError::NoError && document.isObject();
    if (isJsonObject)
        *isJsonObject = isObject;
    if (!isObject)
        return std::nullopt;
    const QJsonObject object = document.object();
    // The top-level "value" wins. An empty or missing one falls through to
    // "client_secret"."value", and if both are empty or missing the result is nothing.
    if (auto value = textMember(object, QStringLiteral("value")); value && !value->isEmpty())
        return value;
    const QJsonValue secret = object.value(QStringLiteral("client_secret"));
    if (secret.isObject()) {
        if (auto value = textMember(secret.toObject(), QStringLiteral("value")); value && !value->isEmpty())
            return value;
    }
    return std::nullopt;
}

std::optional<QUrl> RealtimeProtocol::realtimeURL(const QUrl& openAIBaseURL) {
    // Only what the configuration accepts as a service URL is mapped, so a plain socket can only
    // ever go to a loopback host.
    const auto base = AppConfiguration::serviceURL(openAIBaseURL.toString());
    if (!base)
        return std::nullopt;
    // The realtime path is joined onto the accepted base before the scheme is swapped.
    QUrl url = AppConfiguration::openAIURL(*base, realtimePath);
    // An https base gives wss and an http one ws.
    url.setScheme(url.scheme() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
    // Query and fragment are cleared so nothing from the configured base URL carries over onto the
    // socket URL.
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QUrl RealtimeProtocol::ephemeralTokenURL(const QUrl& backendBaseURL) {
    return withPathBelow(backendBaseURL, ephemeralTokenPath);
}

} // namespace quorvel
