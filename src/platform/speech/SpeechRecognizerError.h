#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace quorvel {

/// Why an on-device recognition produced no text. `message()` (also `what()` in UTF-8) is a fixed
/// English text, followed for `unreadableAudio` by the reason the file could not be decoded.
///
///     try { text = co_await recognizer.recognizeFile(path, "en-US", token); }
///     catch (const SpeechRecognizerError& e) { if (e.code() == SpeechRecognizerError::Code::noSpeech) ... }
class SpeechRecognizerError : public std::exception {
public:
    enum class Code {
        modelUnavailable,  ///< the acoustic model, language model or dictionary is missing or does not load
        unsupportedLocale, ///< the model cannot serve the requested language
        unreadableAudio,   ///< the file is missing, unreadable or not decodable audio
        noSpeech,          ///< the audio decoded, but no word was recognised in it
    };

    explicit SpeechRecognizerError(Code code, QString detail = {});

    Code code() const { return m_code; }
    /// The decoder's reason for `unreadableAudio`; empty otherwise.
    const QString& detail() const { return m_detail; }
    QString message() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    Code m_code;
    QString m_detail;
    QByteArray m_what;
};

} // namespace quorvel
