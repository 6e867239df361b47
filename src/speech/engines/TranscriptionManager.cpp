#include "speech/engines/TranscriptionManager.h"

#include "speech/engines/TranscriptionError.h"
#include "speech/engines/WhisperCloudEngine.h"

namespace quorvel {

TranscriptionManager::TranscriptionManager(std::shared_ptr<WhisperCloudEngine> cloudEngine, QObject* parent)
    : QObject(parent)
    , m_cloudEngine(std::move(cloudEngine)) {}

TranscriptionManager::~TranscriptionManager() = default;

void TranscriptionManager::setLocalEngine(std::shared_ptr<TranscriptionEngine> engine) {
    m_localEngine = std::move(engine);
    Q_EMIT localEngineChanged();
}

void TranscriptionManager::setPreferredEngine(TranscriptionEnginePreference preference) {
    if (m_preferredEngine == preference)
        return;
    m_preferredEngine = preference;
    Q_EMIT preferredEngineChanged();
}

QCoro::Task<QString> TranscriptionManager::transcribe(QString audioFilePath, std::optional<QString> language,
                                                      CancelToken cancel) {
    const TranscriptionEnginePreference preference = m_preferredEngine;
    const std::shared_ptr<WhisperCloudEngine> cloud = m_cloudEngine;
    const std::shared_ptr<TranscriptionEngine> local = m_localEngine;

    if (preference == TranscriptionEnginePreference::local) {
        if (!local)
            throw TranscriptionError::engineUnavailable();
        if (!local->isAvailable())
            throw TranscriptionError::engineUnavailable(local->unavailableMessage());
        QString text = co_await local->transcribe(audioFilePath, language, cancel);
        co_return text;
    }

    if (preference != TranscriptionEnginePreference::hybrid) {
        QString text = co_await cloud->transcribe(audioFilePath, language, cancel);
        co_return text;
    }

    std::exception_ptr cloudFailure;
    QString text;
    try {
        text = co_await cloud->transcribe(audioFilePath, language, cancel);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        cloudFailure = std::current_exception();
    }
    if (!cloudFailure)
        co_return text;
    // A cancellation that arrived while the upload was failing ends the call too: the user
    // stopped waiting, so no recognition is started for them.
    cancel.throwIfCancelled();
    if (!local || !local->isAvailable())
        std::rethrow_exception(cloudFailure);
    text = co_await local->transcribe(audioFilePath, language, cancel);
    // The fallback hearing no words does not show that nothing was said: it hears less than the
    // service does. The user learns why the service gave no text.
    if (text.trimmed().isEmpty())
        std::rethrow_exception(cloudFailure);
    co_return text;
}

} // namespace quorvel
