#pragma once

#include "base/CancelToken.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace quorvel {

/// A speech engine that turns one recorded audio file into text.
///
///     if (engine->isAvailable()) {
///         const QString text = co_await engine->transcribe(path, QStringLiteral("en"), token);
///     }
///
/// Engines fail with `TranscriptionError` (its messages are shown to the user) and end with
/// `Cancelled` when `cancel` fires; callers handle `Cancelled` silently. Main thread only, unless
/// an engine says otherwise.
class TranscriptionEngine {
public:
    virtual ~TranscriptionEngine() = default;

    /// Whether the engine can be used now (authorized, loaded, configured). Cheap; never blocks.
    virtual bool isAvailable() const = 0;
    /// Why the engine is not available, when it can say more than "Transcription engine is not
    /// available."; empty otherwise.
    virtual QString unavailableMessage() const { return QString(); }

    /// Transcribes the audio file at `audioFilePath` (a local path the caller keeps until the task
    /// ends). `language` is a language code such as "en", or nothing to let the engine decide.
    /// Returns the transcript, empty when no words were heard (that is no failure: nothing was
    /// said); throws `TranscriptionError` on failure, `Cancelled` on cancel.
    virtual QCoro::Task<QString> transcribe(QString audioFilePath, std::optional<QString> language,
                                            CancelToken cancel) = 0;
};

} // namespace quorvel
