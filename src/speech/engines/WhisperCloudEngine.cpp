/*
 * Each call makes one multipart upload. `transcribe` copies the engine's token provider, endpoint
 * and options, then fetches a credential. It builds the form fields, the file part header and the
 * closing delimiter, and `buildBody` reads the recording into one preallocated buffer between
 * them. The request shares that buffer, and it is wiped once the send ends, before any send error
 * is rethrown. The reply's status and UTF-8 validity then decide between an error and the trimmed
 * text; the received entry and the timing line are written only for usable text.
 */
#include "speech/engines/WhisperCloudEngine.h"

#include "base/PerfTimer.h"
#include "platform/net/ApiErrorText.h"
#include "platform/net/HttpClient.h"
#include "platform/net/SessionRenewalError.h"
#include "platform/net/Utf8.h"
#include "privacy/AuditLogger.h"
#include "speech/engines/TranscriptionError.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quorvel {

namespace {

const QByteArray crlf = QByteArrayLiteral("\r\n");

QByteArray textPart(const QByteArray& boundary, const QByteArray& name, const QByteArray& value) {
    return "--" + boundary + crlf + "Content-Disposition: form-data; name=\"" + name + "\"" + crlf + crlf +
           value + crlf;
}

QByteArray formFields(const QByteArray& boundary, const std::optional<QString>& language) {
    QByteArray fields = textPart(boundary, "model", WhisperCloudEngine::model.toUtf8());
    if (language && !language->isEmpty() && *language != QLatin1String("auto"))
        fields += textPart(boundary, "language", language->toUtf8());
    fields += textPart(boundary, "response_format", "text");
    fields += textPart(boundary, "store", "false");
    return fields;
}

QByteArray fileHeader(const QByteArray& boundary, const QString& fileName) {
    return "--" + boundary + crlf + "Content-Disposition: form-data; name=\"file\"; filename=\"" +
           fileName.toUtf8() + "\"" + crlf + "Content-Type: audio/m4a" + crlf + crlf;
}

// The delimiter begins with CRLF because the audio bytes end without one: boundary B gives
// "\r\n--B--\r\n".
QByteArray closing(const QByteArray& boundary) {
    return crlf + "--" + boundary + "--" + crlf;
}

[[noreturn]] void throwFileError(int error) {
    throw std::system_error(error, std::generic_category(), "Cannot read the recording");
}

/// Builds the whole body in one buffer that never grows past its first allocation: the
/// recording is read straight into it, so no other copy of the audio is left behind, in this
/// code or in memory freed by a reallocation. Returns the number of audio bytes.
qint64 buildBody(QByteArray& body, const QString& path, const QByteArray& head, const QByteArray& tail) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throwFileError(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throwFileError(errno);
    if (S_ISDIR(status.st_mode))
        throwFileError(EISDIR);
    const qint64 size = status.st_size;

    // Reserving head, audio and tail at once keeps the append and resize below in the first
    // allocation. For example, a 300-byte head, a 48000-byte file and a 40-byte tail reserve 48340
    // bytes.
    body.reserve(head.size() + size + tail.size());
    body.append(head);
    const qsizetype start = body.size();
    // Growing by the stated file size lets read() write the audio in place, right after the head.
    body.resize(start + size);
    char* audio = body.data() + start;
    qint64 done = 0;
    while (done < size) {
        const ssize_t count = ::read(fd, audio + done, std::size_t(size - done));
        // An interrupted read moves nothing forward and is simply retried.
        if (count < 0 && errno == EINTR)
            continue;
        // The partial audio already in the buffer is wiped before the error leaves, since the
        // caller never gets this body.
        if (count < 0) {
            const int error = errno;
            wipeSharedBytes(body);
            throwFileError(error);
        }
        // End of file before the stated size means the file shrank after fstat. For example, stat
        // says 1000 and reads yield 800: the body is trimmed to head plus 800 plus tail, and 800
        // is returned.
        if (count == 0)
            break;
        done += count;
    }
    body.resize(start + done);
    body.append(tail);
    return done;
}

// Only spaces split words and runs of spaces add none, so "a  b" counts 2, while "a\nb" counts 1.
qint64 wordCount(const QString& text) {
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
}

} // namespace

WhisperCloudEngine::WhisperCloudEngine(TokenProvider tokenProvider, bool useProxy, Options options)
    : m_tokenProvider(std::move(tokenProvider))
    , m_endpoint(useProxy, QStringLiteral("/v1/audio/transcriptions"), QStringLiteral("api/transcribe"),
                 options)
    , m_options(std::move(options)) {
    // These fallbacks let `transcribe` call the logger and the boundary maker without checks.
    if (!m_options.audit)
        m_options.audit = &AuditLogger::shared();
    if (!m_options.boundary)
        m_options.boundary = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
}

QCoro::Task<QString> WhisperCloudEngine::transcribe(QString audioFilePath, std::optional<QString> language,
                                                    CancelToken cancel) {
    // Everything the request needs is copied before the first suspension, so the task does not
    // depend on the engine living on.
    const TokenProvider tokenProvider = m_tokenProvider;
    const CloudEndpoint endpoint = m_endpoint;
    const Options options = m_options;

    // Checking cancellation before and after the token fetch means a cancelled call never reads
    // the file or sends anything.
    cancel.throwIfCancelled();
    std::optional<QString> credential;
    try {
        // Only a failed session renewal is translated; any other token error passes through
        // unchanged.
        credential = co_await tokenProvider();
    } catch (const SessionRenewalError&) {
        throw TranscriptionError::sessionExpired();
    }
    cancel.throwIfCancelled();
    if (!credential || credential->isEmpty())
        throw TranscriptionError::apiKeyMissing();

    const QByteArray boundary = options.boundary().toUtf8();
    HttpRequest request = endpoint.post(*credential);
    request.setHeader("Content-Type", "multipart/form-data; boundary=" + boundary);

    QByteArray body;
    const QByteArray head =
        formFields(boundary, language) + fileHeader(boundary, QFileInfo(audioFilePath).fileName());
    const qint64 audioBytes = buildBody(body, audioFilePath, head, closing(boundary));
    request.body = body; // shares the one buffer, which the wipe below reaches
    request.wipeBody = true;

    options.audit->logTranscriptionRequested(audioBytes, auditEngineLabel);
    const PerfTimer timer(options.clock);

    HttpResponse response;
    std::exception_ptr failure;
    try {
        const HttpClient http(options.clock);
        response = co_await http.send(std::move(request), cancel);
    } catch (const NetworkError& error) {
        // Only transport failures become `networkError`. Everything else, `Cancelled` included, is
        // held as it is so the wipe below runs first.
        failure = std::make_exception_ptr(TranscriptionError::networkError(error.description()));
    } catch (...) {
        failure = std::current_exception();
    }
    // This runs on every path out of the send, so no outcome leaves the audio in memory.
    wipeSharedBytes(body);
    if (options.bodyWiped)
        options.bodyWiped(body);
    body = QByteArray();
    if (failure)
        std::rethrow_exception(failure);

    // Status 426 is tested before the success check so it gets its own error rather than a generic
    // `apiError`.
    if (response.statusCode == 426)
        throw TranscriptionError::upgradeRequired();
    if (!response.isSuccess()) {
        throw TranscriptionError::apiError(response.statusCode,
                                           ApiErrorText::of(response.statusCode, response.body));
    }
    // A body that is not strict UTF-8 is rejected rather than decoded with replacement characters.
    const std::optional<QString> decoded = decodeUtf8Strict(response.body);
    if (!decoded)
        throw TranscriptionError::invalidResponse();
    // An empty or blank answer is the service hearing no words (silence, room noise): an empty
    // transcript, not a failure that would send the recording to another engine.
    const QString text = decoded->trimmed();

    // The timer started before the send, so the latency covers the transfer and the decoding.
    const qint64 latencyMs = timer.elapsedMs();
    PerfTimer::line(QStringLiteral("Whisper cloud transcribe: %1ms").arg(latencyMs));
    options.audit->logTranscriptionReceived(wordCount(text), latencyMs);
    co_return text;
}

} // namespace quorvel
