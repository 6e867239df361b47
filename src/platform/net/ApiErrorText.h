#pragma once

#include <QByteArrayView>
#include <QString>

namespace quorvel {

/// What a person can read of an HTTP error answer's body, for messages such as
/// "API error (401): Incorrect API key provided". Never markup or JSON:
/// - an OpenAI-style error body ({"error": {"message": ...}}, or "error" or "message" as a text):
///   that message;
/// - a short plain text (one reason, as many servers send): that text, its white space collapsed;
/// - anything else (HTML, other JSON, empty, not UTF-8, too long to be a reason): the status's
///   name ("Bad Gateway"), or "Unknown error" for a status without one.
class ApiErrorText {
public:
    static QString of(int statusCode, QByteArrayView body);
    /// The standard name of an HTTP status ("Not Found"); empty for one it does not know.
    static QString statusName(int statusCode);

    /// The longest plain-text body taken as the reason.
    static constexpr int maxPlainLength = 200;
};

} // namespace quorvel
