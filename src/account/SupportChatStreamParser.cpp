/*
 * Classifies one server-sent-event line and pulls the answer's text piece out of a data payload.
 * read strips the "data: " prefix and passes anything but the end marker to parseStreamChunk.
 * parseStreamChunk walks the expected JSON shape one step at a time and gives nothing at the first
 * mismatch.
 */
#include "account/SupportChatStreamParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorvel {

SupportChatStreamParser::Line SupportChatStreamParser::read(QByteArrayView line) {
    static constexpr QByteArrayView dataField("data: ");
    if (!line.startsWith(dataField))
        return {};
    const QByteArrayView payload = line.sliced(dataField.size());
    // The end marker must match exactly: "[DONE] " with a trailing space is not valid JSON, so it
    // comes back as a payload with no text.
    if (payload == QByteArrayView("[DONE]"))
        return {Line::Kind::done, std::nullopt};
    return {Line::Kind::payload, parseStreamChunk(payload)};
}

std::optional<QString> SupportChatStreamParser::parseStreamChunk(QByteArrayView payload) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue choices = document.object().value(QStringLiteral("choices"));
    if (!choices.isArray())
        return std::nullopt;
    // A list of objects, every element: one element of another type spoils the whole list.
    const QJsonArray list = choices.toArray();
    if (list.isEmpty())
        return std::nullopt;
    for (const QJsonValue& element : list) {
        if (!element.isObject())
            return std::nullopt;
    }
    // Only the first choice supplies text; the later elements are checked for type above but never
    // read.
    const QJsonValue delta = list.first().toObject().value(QStringLiteral("delta"));
    if (!delta.isObject())
        return std::nullopt;
    const QJsonValue content = delta.toObject().value(QStringLiteral("content"));
    if (!content.isString())
        return std::nullopt;
    return content.toString();
}

} // namespace quorvel
