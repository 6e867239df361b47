#pragma once

#include "speech/engines/TranscriptionEngine.h"
#include "speech/engines/TranscriptionEnginePreference.h"

#include <QObject>

#include <memory>

namespace quorvel {

class WhisperCloudEngine;

/// Decides which engine turns a finished recording into text, by the user's engine preference:
///
/// | preference | first attempt | when it fails                                         |
/// |------------|---------------|-------------------------------------------------------|
/// | cloud      | upload        | its error                                             |
/// | local      | on-device     | its error (engineUnavailable when there is none)      |
/// | hybrid     | upload        | the on-device engine when it is set and available,    |
/// |            |               | else (or when it hears no words) the upload's error   |
/// | streaming  | upload        | its error                                             |
///
///     manager.setLocalEngine(std::make_shared<AppleSpeechEngine>(recognizer));
///     manager.setPreferredEngine(TranscriptionEnginePreference::hybrid);
///     const QString text = co_await manager.transcribe(path, std::nullopt, token);
///
/// An empty transcript (the engine heard no words) is a result, not a failure: hybrid does not
/// ask the on-device engine to find words in silence. Errors pass through unchanged; nothing is
/// retried, logged or wrapped here. A cancellation is
/// not a failure: `Cancelled` ends the call at once and never starts the on-device fallback.
/// A call keeps the preference and engines it started with, whatever changes meanwhile, and
/// does not depend on the manager living on. Main thread only.
class TranscriptionManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(TranscriptionEnginePreference preferredEngine READ preferredEngine WRITE setPreferredEngine
                   NOTIFY preferredEngineChanged)

public:
    explicit TranscriptionManager(std::shared_ptr<WhisperCloudEngine> cloudEngine, QObject* parent = nullptr);
    ~TranscriptionManager() override;

    /// The upload engine, fixed at creation.
    const std::shared_ptr<WhisperCloudEngine>& cloudEngine() const { return m_cloudEngine; }

    /// The on-device engine; none until one is assigned.
    const std::shared_ptr<TranscriptionEngine>& localEngine() const { return m_localEngine; }
    /// Assigns the on-device engine (or none); always notifies.
    void setLocalEngine(std::shared_ptr<TranscriptionEngine> engine);

    /// `hybrid` until assigned.
    TranscriptionEnginePreference preferredEngine() const { return m_preferredEngine; }
    /// Notifies only when the value changes.
    void setPreferredEngine(TranscriptionEnginePreference preference);

    /// Transcribes the recording at `audioFilePath` with the preferred engine and its fallback;
    /// `language` is handed to the engines unchanged. Throws the error of the engine that tried
    /// last (see the table), `TranscriptionError::engineUnavailable` for `local` without a usable
    /// on-device engine (nothing is tried then), or `Cancelled`.
    QCoro::Task<QString> transcribe(QString audioFilePath, std::optional<QString> language,
                                    CancelToken cancel = {});

Q_SIGNALS:
    void localEngineChanged();
    void preferredEngineChanged();

private:
    std::shared_ptr<WhisperCloudEngine> m_cloudEngine;
    std::shared_ptr<TranscriptionEngine> m_localEngine;
    TranscriptionEnginePreference m_preferredEngine = TranscriptionEnginePreference::hybrid;
};

} // namespace quorvel
