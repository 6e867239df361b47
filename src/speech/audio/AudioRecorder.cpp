#include "speech/audio/AudioRecorder.h"

#include "base/ComponentLog.h"
#include "platform/audio/AacFileWriter.h"
#include "privacy/AuditLogger.h"
#include "privacy/SecureDeletion.h"
#include "speech/audio/AudioRecorderError.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace quorvel {

namespace {

const ComponentLog& recorderLog() {
    static const ComponentLog log("audio", "AudioRecorder: ");
    return log;
}

void deleteRecordingFile(const QString& path) {
    try {
        secureDelete(path);
    } catch (const std::exception& error) {
        recorderLog().warning(
            QStringLiteral("Could not delete a recording: %1").arg(QString::fromUtf8(error.what())));
    }
}

// The property setters store a value and notify only when it differs from the one held.
template <typename T> bool assignIfChanged(T& member, const T& value) {
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

AudioRecorder::AudioRecorder(AudioInputFactory inputFactory, Clock* clock, AuditLogger* auditLogger,
                             RecordingsFolder::Locations recordingsFolder, QObject* parent)
    : QObject(parent)
    , m_inputFactory(std::move(inputFactory))
    , m_clock(clock)
    , m_auditLogger(auditLogger)
    , m_folderLocations(std::move(recordingsFolder)) {}

AudioRecorder::~AudioRecorder() {
    disarmWatchdog();
    if (m_audioEngine)
        m_audioEngine->stop();
    closeCurrentFile();
    replaceKeptBuffers();
}

void AudioRecorder::setOnBuffer(BufferCallback callback) {
    {
        std::lock_guard lock(m_callbackMutex);
        m_onBuffer = callback ? std::make_shared<const BufferCallback>(std::move(callback)) : nullptr;
    }
    Q_EMIT onBufferChanged();
}

bool AudioRecorder::hasOnBuffer() const {
    std::lock_guard lock(m_callbackMutex);
    return m_onBuffer != nullptr;
}

void AudioRecorder::startRecording() {
    if (m_audioEngine)
        cancelRecording();

    std::unique_ptr<AudioInput> engine = m_inputFactory ? m_inputFactory() : nullptr;
    if (!engine || engine->format().channelCount <= 0)
        throw AudioRecorderError(AudioRecorderError::Kind::noInputAvailable);
    const AudioFormat format = engine->format();

    std::unique_ptr<AacFileWriter> writer = openSegmentFile(format);
    const QString path = writer->path();

    replaceKeptBuffers();
    {
        std::lock_guard lock(m_fileMutex);
        m_writer = std::move(writer);
    }
    ++m_captureEpoch;
    try {
        engine->start([this](AudioBufferPtr buffer) { tap(std::move(buffer)); },
                      [this](QString reason) {
                          recorderLog().warning(QStringLiteral("Audio input stopped: %1").arg(reason));
                          Q_EMIT audioInputInterrupted(reason);
                      });
    } catch (...) {
        // Nothing was captured: the new file goes at once rather than waiting for the next start.
        closeCurrentFile();
        m_filesInUse.removeAll(path);
        QFile::remove(path);
        throw;
    }

    m_audioEngine = std::move(engine);
    Q_EMIT audioEngineChanged();
    setHasAudioFile(true);
    setRecordingURL(path);
    setIsRecording(true);
    m_segmentStart = m_clock->now();
    setRecordingStartTime(m_clock->currentDateTimeUtc());
    armWatchdog();
}

std::optional<QString> AudioRecorder::stopRecording() {
    if (!m_audioEngine)
        return std::nullopt;
    endCapture();
    writeStopAuditEntry();
    setRecordingStartTime({});
    if (m_recordingURL.isEmpty())
        return std::nullopt;
    return m_recordingURL;
}

void AudioRecorder::cancelRecording() {
    if (!m_audioEngine)
        return;
    endCapture();
    m_segmentStart.reset();
    setRecordingStartTime({});
    const QString path = m_recordingURL;
    setRecordingURL({});
    if (!path.isEmpty())
        deleteFile(path);
}

void AudioRecorder::discardRecording() {
    if (m_hasAudioFile) {
        closeCurrentFile();
        setHasAudioFile(false);
        setIsRecording(false);
        m_segmentStart.reset();
        setRecordingStartTime({});
    }
    if (!m_recordingURL.isEmpty())
        deleteFile(m_recordingURL);
    setRecordingURL({});
    {
        std::lock_guard lock(m_buffersMutex);
        for (const AudioBufferPtr& buffer : m_keptBuffers)
            buffer->zeroFill();
        m_keptBuffers.clear();
    }
    ++m_captureEpoch;
    setAudioLevel(0);
    setOnBuffer(nullptr);
}

std::optional<QString> AudioRecorder::finishSegment() {
    if (!m_isRecording)
        return std::nullopt;
    closeCurrentFile();
    setHasAudioFile(false);
    setIsRecording(false);
    writeStopAuditEntry();
    setRecordingStartTime({});
    const QString path = m_recordingURL;
    setRecordingURL({});
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

void AudioRecorder::startNewSegment() {
    if (!m_audioEngine || !m_audioEngine->isRunning())
        throw AudioRecorderError(AudioRecorderError::Kind::noInputAvailable);
    std::unique_ptr<AacFileWriter> writer = openSegmentFile(m_audioEngine->format());
    const QString path = writer->path();
    {
        std::lock_guard lock(m_fileMutex);
        std::swap(writer, m_writer);
    }
    // A segment still open is let go by the new one: finish its file before its samples are wiped.
    // Nobody was handed that file, so it is a leftover for the purge.
    if (writer)
        m_filesInUse.removeAll(writer->path());
    closeWriter(std::move(writer));
    replaceKeptBuffers();
    setHasAudioFile(true);
    setRecordingURL(path);
    setIsRecording(true);
    m_segmentStart = m_clock->now();
    setRecordingStartTime(m_clock->currentDateTimeUtc());
}

float AudioRecorder::rmsLevel(const AudioBuffer& buffer) {
    const int frames = buffer.frameCount();
    if (frames == 0 || buffer.channelCount() == 0)
        return 0;
    float sum = 0;
    for (int i = 0; i < frames; ++i) {
        const float x = buffer.sample(i, 0);
        sum += x * x;
    }
    return std::sqrt(sum / float(frames));
}

std::unique_ptr<AacFileWriter> AudioRecorder::openSegmentFile(AudioFormat format) {
    RecordingsFolder folder(m_folderLocations);
    const std::optional<QString> path = folder.createRecordingFile();
    if (!path)
        throw AudioFileError(folder.errorString());
    auto writer = std::make_unique<AacFileWriter>();
    try {
        writer->open(*path, format);
    } catch (...) {
        QFile::remove(*path);
        throw;
    }
    m_filesInUse.append(*path);
    return writer;
}

// A file the recorder is done with; should its deletion fail, the purge takes it later.
void AudioRecorder::deleteFile(const QString& path) {
    m_filesInUse.removeAll(path);
    deleteRecordingFile(path);
}

QStringList AudioRecorder::activeFilePaths() const {
    // Handed-out files are deleted by their owners (`secureDelete`), which do not say so.
    m_filesInUse.removeIf([](const QString& path) { return !QFileInfo::exists(path); });
    return m_filesInUse;
}

void AudioRecorder::tap(AudioBufferPtr buffer) {
    {
        std::lock_guard lock(m_fileMutex);
        if (m_writer)
            m_writer->write(buffer);
    }
    std::shared_ptr<const BufferCallback> callback;
    {
        std::lock_guard lock(m_callbackMutex);
        callback = m_onBuffer;
    }
    if (callback)
        (*callback)(*buffer);
    const float level = rmsLevel(*buffer);
    {
        std::lock_guard lock(m_buffersMutex);
        m_keptBuffers.push_back(std::move(buffer));
    }
    const std::uint64_t epoch = m_captureEpoch;
    QMetaObject::invokeMethod(
        this,
        [this, level, epoch] {
            if (epoch == m_captureEpoch && m_audioEngine)
                setAudioLevel(level);
        },
        Qt::QueuedConnection);
}

// Steps shared by stop and cancel: capture ends, the segment's file is finished and closed.
void AudioRecorder::endCapture() {
    disarmWatchdog();
    m_audioEngine->stop();
    ++m_captureEpoch;
    closeCurrentFile();
    setHasAudioFile(false);
    m_audioEngine.reset();
    Q_EMIT audioEngineChanged();
    setIsRecording(false);
    setAudioLevel(0);
    setOnBuffer(nullptr);
}

void AudioRecorder::closeCurrentFile() {
    std::unique_ptr<AacFileWriter> writer;
    {
        std::lock_guard lock(m_fileMutex);
        writer = std::move(m_writer);
    }
    closeWriter(std::move(writer));
}

void AudioRecorder::closeWriter(std::unique_ptr<AacFileWriter> writer) {
    if (writer && !writer->close())
        recorderLog().error(
            QStringLiteral("The recording file is incomplete: %1").arg(writer->errorString()));
}

// The kept samples of the previous recording or segment are wiped as they are let go.
void AudioRecorder::replaceKeptBuffers() {
    std::vector<AudioBufferPtr> released;
    {
        std::lock_guard lock(m_buffersMutex);
        released.swap(m_keptBuffers);
    }
    for (const AudioBufferPtr& buffer : released)
        buffer->zeroFill();
}

void AudioRecorder::writeStopAuditEntry() {
    if (!m_segmentStart)
        return;
    const double seconds = std::chrono::duration<double>(m_clock->now() - *m_segmentStart).count();
    m_segmentStart.reset();
    auditLogger().logRecordingStopped(seconds);
}

void AudioRecorder::armWatchdog() {
    disarmWatchdog();
    m_watchdog = m_clock->callAfter(std::chrono::duration_cast<Clock::Duration>(maxRecordingDuration),
                                    [this] { onWatchdog(); });
}

void AudioRecorder::disarmWatchdog() {
    if (m_watchdog)
        m_clock->cancelCall(*m_watchdog);
    m_watchdog.reset();
}

void AudioRecorder::onWatchdog() {
    m_watchdog.reset();
    if (!m_isRecording)
        return;
    recorderLog().info(
        QStringLiteral("Recording reached %1 s and was stopped").arg(maxRecordingDuration.count()));
    const std::optional<QString> file = stopRecording();
    Q_EMIT watchdogStoppedRecording(file.value_or(QString()));
}

AuditLogger& AudioRecorder::auditLogger() const {
    return m_auditLogger ? *m_auditLogger : AuditLogger::shared();
}

void AudioRecorder::setAudioLevel(float level) {
    if (assignIfChanged(m_audioLevel, level))
        Q_EMIT audioLevelChanged(level);
}

void AudioRecorder::setIsRecording(bool recording) {
    if (assignIfChanged(m_isRecording, recording))
        Q_EMIT isRecordingChanged(recording);
}

void AudioRecorder::setRecordingURL(const QString& url) {
    if (assignIfChanged(m_recordingURL, url))
        Q_EMIT recordingURLChanged(url);
}

void AudioRecorder::setRecordingStartTime(const QDateTime& time) {
    if (assignIfChanged(m_recordingStartTime, time))
        Q_EMIT recordingStartTimeChanged(time);
}

void AudioRecorder::setHasAudioFile(bool has) {
    if (assignIfChanged(m_hasAudioFile, has))
        Q_EMIT audioFileChanged();
}

} // namespace quorvel
