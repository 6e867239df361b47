#pragma once

#include <exception>
#include <string>

#include <QString>

namespace quorvel {

/// Failures of the audio recorder, each with its fixed English message.
class AudioRecorderError final : public std::exception {
public:
    enum class Kind {
        noInputAvailable, ///< no input device, or one without channels
    };

    explicit AudioRecorderError(Kind kind);

    Kind kind() const { return m_kind; }
    /// "No audio input device is available. Please connect a microphone and try again."
    QString message() const { return QString::fromStdString(m_message); }
    const char* what() const noexcept override { return m_message.c_str(); }

    friend bool operator==(const AudioRecorderError& a, const AudioRecorderError& b) {
        return a.m_kind == b.m_kind;
    }

private:
    Kind m_kind;
    std::string m_message;
};

} // namespace quorvel
