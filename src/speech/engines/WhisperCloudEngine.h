#pragma once

#include "platform/net/CloudEndpoint.h"
#include "speech/engines/TranscriptionEngine.h"

#include <QByteArray>
#include <QUrl>

#include <functional>

namespace quorvel {

class AuditLogger;

/// Transcribes a finished recording by uploading it as a multipart form to a cloud
/// speech-to-text service, which answers with plain text.
///
///     WhisperCloudEngine engine(tokenProvider, /*useProxy=*/!AppConfiguration::configuredAPIKey());
///     const QString text = co_await engine.transcribe(path, std::nullopt, token);
///
/// Direct mode posts to "/v1/audio/transcriptions" under the OpenAI base URL with the developer
/// key; proxied mode posts to "api/transcribe" under the backend base URL with the signed-in
/// session's token and an "X-App-Version" header. The form asks for "gpt-4o-mini-transcribe",
/// a plain-text answer and that nothing be stored. A good answer writes a transcriptionRequested
/// and a transcriptionReceived audit entry and prints "[PERF] Whisper cloud transcribe: <ms>ms";
/// a failure writes and prints nothing. Nothing is retried.
///
/// The recording is read straight into the request body (one buffer, no other copy), and that
/// buffer is overwritten with zeros as soon as the request has ended, however it ended.
///
/// Always available. Calls may overlap, each with its own request. Main thread (the transfer is
/// asynchronous; nothing blocks but the read of the file).
class WhisperCloudEngine final : public TranscriptionEngine {
public:
    /// Yields the bearer credential for each request (the developer key, or the session's access
    /// token); nothing, or an empty text, when neither is available.
    using TokenProvider = CloudEndpoint::TokenProvider;

    /// The model asked for every upload.
    static inline const QString model = QStringLiteral("gpt-4o-mini-transcribe");
    /// The engine label of the audit entries.
    static inline const QString auditEngineLabel = QStringLiteral("whisper-api");

    /// The time-out, service roots, version text and clock of `CloudEndpoint::Options`, plus:
    struct Options : CloudEndpoint::Options {
        /// Makes the multipart boundary of each request; a fresh upper-case UUID when empty.
        std::function<QString()> boundary;
        /// Receives the audit entries; the process-wide logger when null.
        AuditLogger* audit = nullptr;
        /// Called with the request body after it was wiped, before it is released (tests).
        std::function<void(const QByteArray& wipedBody)> bodyWiped;

        static Options defaults() { return {}; }
    };

    WhisperCloudEngine(TokenProvider tokenProvider, bool useProxy, Options options = Options::defaults());

    bool useProxy() const { return m_endpoint.useProxy(); }
    /// "<backend base>/api/transcribe" with the proxy, else "<OpenAI base>/v1/audio/transcriptions".
    QUrl endpoint() const { return m_endpoint.url(); }

    bool isAvailable() const override { return true; }

    /// Uploads the recording at `audioFilePath` and returns the answer without the white space
    /// and line breaks at its ends: empty when the service heard no words (an empty or blank 2xx
    /// body). `language` adds a "language" field unless it is empty or "auto". Throws:
    /// - `TranscriptionError::apiKeyMissing` when the token provider yields nothing or an empty
    ///   text (the file is not read, nothing is sent); `sessionExpired` when the signed-in
    ///   session could not be renewed;
    /// - `std::system_error` (the system's file error, unwrapped) when the recording cannot be
    ///   read;
    /// - `upgradeRequired` for status 426, `apiError` for another status outside 200 to 299 (what
    ///   a person can read of the body: see `ApiErrorText`), `invalidResponse` for a 2xx body that
    ///   is not UTF-8 (every status is judged, also when the transport flags an error with it);
    /// - `networkError` when no complete answer arrived (no connection, the time-out, a lost
    ///   connection);
    /// - `Cancelled` when `cancel` fires: the transfer is aborted at once.
    QCoro::Task<QString> transcribe(QString audioFilePath, std::optional<QString> language,
                                    CancelToken cancel) override;

private:
    TokenProvider m_tokenProvider;
    CloudEndpoint m_endpoint;
    Options m_options;
};

} // namespace quorvel
