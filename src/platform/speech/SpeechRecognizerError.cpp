/*
 * Turns the error's code, and for unreadableAudio its detail, into an English message, and keeps a
 * UTF-8 copy in m_what so that what() returns a pointer that lives as long as the exception.
 */
#include "platform/speech/SpeechRecognizerError.h"

namespace quorvel {

SpeechRecognizerError::SpeechRecognizerError(Code code, QString detail)
    : m_code(code)
    , m_detail(std::move(detail)) {
    m_what = message().toUtf8();
}

QString SpeechRecognizerError::message() const {
    switch (m_code) {
    case Code::modelUnavailable:
        return QStringLiteral("The speech model is not available.");
    case Code::unsupportedLocale:
        return QStringLiteral("The speech model does not serve this language.");
    case Code::unreadableAudio:
        return m_detail.isEmpty() ? QStringLiteral("The audio file cannot be read.")
                                  : QStringLiteral("The audio file cannot be read: ") + m_detail;
    case Code::noSpeech:
        return QStringLiteral("No speech was recognised.");
    }
    // Reached only for a Code value outside the enumeration, such as one cast from an integer,
    // which yields an empty message.
    return QString();
}

} // namespace quorvel
