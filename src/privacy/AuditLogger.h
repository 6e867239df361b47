#pragma once

#include "base/Clock.h"
#include "privacy/AuditEventType.h"
#include "privacy/AuditLogEntry.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvel {

/// The append-only audit log: one JSON line per privacy-relevant event (launch, recordings,
/// transcription and language-model requests, purges, failures) in
/// `$XDG_DATA_HOME/com.quorvel.app/audit.log`.
///
///     AuditLogger::shared().logRecordingStarted();
///     AuditLogger::shared().logError("transcription", "transcription-failed");
///
/// Every call is safe from any thread, takes its time stamp from the clock when it is called,
/// queues the entry and returns at once. One worker thread does all file work in call order:
/// it appends the line, first moving the live file aside as "audit-<UTC time>.log" once it holds
/// `maxFileSizeBytes` or more, and removes rotated files whose modification time is more than
/// 365 days old (at construction and on `cleanupOldLogs()`). File errors never reach the caller:
/// the entry at hand is dropped and one error line goes to the "com.quorvel.audit" log until
/// writing works again. Pass fixed codes and counts only, never secrets or dictated text.
class AuditLogger final {
public:
    static constexpr const char* bundleID = "com.quorvel.app";
    static constexpr const char* logFileName = "audit.log";
    static constexpr std::uint64_t defaultMaxFileSizeBytes = 10'485'760;
    static constexpr int retentionDays = 365;

    /// The process-wide logger on `defaultLogDirectory()` and the system clock. Created on first
    /// use (thread-safe); flushed when the application quits and again at process exit.
    static AuditLogger& shared();
    /// `QStandardPaths::GenericDataLocation` + "/com.quorvel.app"; empty when no data location
    /// is known.
    static QString defaultLogDirectory();

    /// A logger writing into `logDirectory` (created on first need). `clock` gives the time
    /// stamps; it is read on the calling thread only. Starts the worker thread and queues the
    /// expiry of old rotated files.
    explicit AuditLogger(QString logDirectory, Clock* clock = &Clock::system(),
                         std::uint64_t maxFileSizeBytes = defaultMaxFileSizeBytes);
    /// Writes everything queued, then stops the worker thread.
    ~AuditLogger();
    AuditLogger(const AuditLogger&) = delete;
    AuditLogger& operator=(const AuditLogger&) = delete;

    QString logDirectory() const { return m_logDirectory; }
    QString logFilePath() const;
    std::uint64_t maxFileSizeBytes() const { return m_maxFileSizeBytes; }

    /// The general call: one entry with these fields, stamped now.
    void log(AuditEventType eventType, const QString& actor, const QString& resource, const QString& outcome,
             const AuditMetadata& metadata = {});

    /// appLaunch, "system", "app", "success".
    void logAppLaunch();
    /// recordingStarted, "user", "recording", "success".
    void logRecordingStarted();
    /// recordingStopped, "user", "recording", "success", "durationSeconds" = "%.2f" of `durationSeconds`.
    void logRecordingStopped(double durationSeconds);
    /// transcriptionRequested, "system", "transcription", "success", "audioSizeBytes", "engine".
    void logTranscriptionRequested(qint64 audioSizeBytes, const QString& engine);
    /// transcriptionReceived, "system", "transcription", "success", "wordCount", "latencyMs".
    void logTranscriptionReceived(qint64 wordCount, qint64 latencyMs);
    /// aiProcessingRequested, "system", "aiProcessing", "success", "engine" = the model name.
    void logAIProcessingRequested(const QString& engine);
    /// aiProcessingReceived, "system", "aiProcessing", "success", "inputTokens", "outputTokens", "latencyMs".
    void logAIProcessingReceived(qint64 inputTokens, qint64 outputTokens, qint64 latencyMs);
    /// error, "system", `resource`, "failure", "errorDetails" = `details` (a fixed code, never a message).
    void logError(const QString& resource, const QString& details);

    /// Queues one expiry run of rotated files (cut-off: now minus 365 days) and returns.
    void cleanupOldLogs();

    /// Waits until everything queued before this call has been written, at most `timeout`.
    /// Returns false on time-out. Safe from any thread except the worker itself.
    bool flush(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    void enqueue(std::function<void()> work);
    void run();

    // Worker thread only.
    void write(const AuditLogEntry& entry, const QDateTime& moment);
    bool ensureLogDirectory();
    void rotateIfNeeded(const QDateTime& moment);
    void deleteExpiredLogFiles(const QDateTime& now);
    void reportFailure(const QString& what);
    void clearFailure();

    const QString m_logDirectory;
    Clock* const m_clock;
    const std::uint64_t m_maxFileSizeBytes;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<std::function<void()>> m_queue;
    std::uint64_t m_enqueued = 0;
    std::uint64_t m_finished = 0;
    bool m_stopping = false;

    bool m_failureReported = false;
    bool m_rotationFailureReported = false;
    std::thread m_worker;
};

} // namespace quorvel
