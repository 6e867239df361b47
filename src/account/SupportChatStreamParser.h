#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quorvel {

/// Reads the lines of the support chat's answer, a stream of server-sent events in the shape of
/// the chat-completions stream:
///
///     data: {"choices":[{"delta":{"content":"Hel"}}]}
///     data: [DONE]
///
/// Only a line that begins with exactly "data: " carries data; the payload is the rest of the
/// line, unchanged. "[DONE]", exactly, ends the answer. Any other payload is JSON whose
/// "choices"[0]."delta"."content" string is the next piece of the answer. Pure functions of their
/// input: any bytes are safe to give.
class SupportChatStreamParser {
public:
    struct Line {
        enum class Kind {
            ignored, ///< not a data line (blank, comment, another field, "data:" without the space)
            payload, ///< a data line other than the end marker; `text` is its piece, if any
            done,    ///< the end marker
        };
        Kind kind = Kind::ignored;
        std::optional<QString> text;
    };

    /// What one line of the body (without its line break) says.
    static Line read(QByteArrayView line);
    /// The text piece a payload carries: "choices"[0]."delta"."content" when "choices" is a
    /// non-empty list of objects and that member is a string (also an empty one); nothing for
    /// invalid JSON or any other shape.
    static std::optional<QString> parseStreamChunk(QByteArrayView payload);
};

} // namespace quorvel
