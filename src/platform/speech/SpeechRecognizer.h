#pragma once

#include "base/CancelToken.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace quorvel {

/// Recognises the speech in a recorded audio file on this machine; no audio leaves it.
///
///     if (recognizer->isAvailable() && recognizer->supportsLocale(QStringLiteral("en-US"))) {
///         const QString text = co_await recognizer->recognizeFile(path, QStringLiteral("en-US"), token);
///     }
///
/// Implementations do the work off the main thread and resume the caller on the main thread,
/// exactly once: with the text, with `SpeechRecognizerError`, or with `Cancelled` as soon as
/// `cancel` fires. Main thread only.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;

    /// Whether an installed model can serve `localeIdentifier` (a BCP 47 tag such as "en-US";
    /// "en_US" is read alike). Cheap; never blocks.
    virtual bool supportsLocale(const QString& localeIdentifier) const = 0;

    /// Whether a model is installed and has not failed to load. Cheap; never blocks.
    virtual bool isAvailable() const = 0;

    /// Recognises the speech in the audio file at `path` (any format the platform decodes, such
    /// as the recorder's ".m4a"), spoken in `localeIdentifier`. Returns the recognised words,
    /// never an empty text. Throws `SpeechRecognizerError` (unsupportedLocale, modelUnavailable,
    /// unreadableAudio, noSpeech) or `Cancelled`. The caller keeps the file until the task ends.
    virtual QCoro::Task<QString> recognizeFile(QString path, QString localeIdentifier,
                                               CancelToken cancel) = 0;
};

} // namespace quorvel
