/*
 * Appends audit records to a JSON-lines file from a single background thread, so callers only
 * build an entry and queue a closure. log and the logX helpers stamp the time on the caller's
 * thread and enqueue a write. The worker runs queued closures in order, moves the live file aside
 * once it reaches the size limit, and deletes rotated files older than the retention period. flush
 * waits until every closure enqueued before it has finished, by comparing m_finished with
 * m_enqueued. The destructor flushes, then stops and joins the worker. A write failure is logged
 * once and stays silent until a later write succeeds.
 */
#include "privacy/AuditLogger.h"

#include "base/ComponentLog.h"
#include "platform/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quorvel {

namespace {

const ComponentLog& auditLog() {
    static const ComponentLog log("audit", "AuditLogger: ");
    return log;
}

// Colons become dashes so the timestamp can be part of a file name, giving
// "audit-yyyy-MM-ddTHH-mm-ssZ".
QString rotatedFileStem(const QDateTime& moment) {
    return QStringLiteral("audit-") +
           AuditLogEntry::formatTimestamp(moment).replace(QLatin1Char(':'), QLatin1Char('-'));
}

} // namespace

AuditLogger& AuditLogger::shared() {
    static AuditLogger instance(defaultLogDirectory());
    // The static bool makes the aboutToQuit connection happen only on the first call, and only if
    // a QCoreApplication exists at that moment. A first call made before the application object
    // exists never connects it.
    static const bool flushOnQuit = [] {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { AuditLogger::shared().flush(); });
        }
        return true;
    }();
    Q_UNUSED(flushOnQuit);
    return instance;
}

QString AuditLogger::defaultLogDirectory() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty directory is not an error here. ensureLogDirectory reports it later, and nothing is
    // written.
    if (data.isEmpty())
        return {};
    return data + QLatin1Char('/') + QLatin1String(bundleID);
}

AuditLogger::AuditLogger(QString logDirectory, Clock* clock, std::uint64_t maxFileSizeBytes)
    : m_logDirectory(std::move(logDirectory))
    , m_clock(clock)
    , m_maxFileSizeBytes(maxFileSizeBytes) {
    // Constructed before the worker so that it outlives a static logger that logs while stopping.
    auditLog();
    // Started in the body, after every member has been initialized, because run() immediately uses
    // the mutex, queue and counters.
    m_worker = std::thread([this] { run(); });
    pthread_setname_np(m_worker.native_handle(), "quorvel-audit");
    const QDateTime now = m_clock->currentDateTimeUtc();
    // This is the first closure in the queue, so the file permissions are tightened and old files
    // expire before any entry is written. now is read on the calling thread, so expiry is measured
    // from construction time.
    enqueue([this, now] {
        // A log that an older run left readable by others is closed again before it grows.
        if (ensureLogDirectory())
            PrivateFiles::tightenFile(logFilePath());
        deleteExpiredLogFiles(now);
    });
}

AuditLogger::~AuditLogger() {
    const bool drained = flush();
    {
        std::lock_guard lock(m_mutex);
        // When the timed flush fails, the remaining entries are discarded so that join does not
        // wait on a stuck write.
        if (!drained) {
            auditLog().error(
                QStringLiteral("Writing the audit log is stuck; %1 entries are dropped").arg(m_queue.size()));
            m_queue.clear();
        }
        // Once m_stopping is set, enqueue drops new work. run() returns only when the queue is
        // empty, so closures still queued at this point run before the join completes.
        m_stopping = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

QString AuditLogger::logFilePath() const {
    return m_logDirectory + QLatin1Char('/') + QLatin1String(logFileName);
}

void AuditLogger::log(AuditEventType eventType, const QString& actor, const QString& resource,
                      const QString& outcome, const AuditMetadata& metadata) {
    // The time is taken at the call rather than at write time. Entries therefore carry the event's
    // time even when the worker lags, and the same moment names any file rotated by this write.
    const QDateTime moment = m_clock->currentDateTimeUtc();
    AuditLogEntry entry{
        AuditLogEntry::formatTimestamp(moment), toRawValue(eventType), actor, resource, outcome, metadata};
    enqueue([this, entry = std::move(entry), moment] { write(entry, moment); });
}

void AuditLogger::logAppLaunch() {
    log(AuditEventType::appLaunch, QStringLiteral("system"), QStringLiteral("app"),
        QStringLiteral("success"));
}

void AuditLogger::logRecordingStarted() {
    log(AuditEventType::recordingStarted, QStringLiteral("user"), QStringLiteral("recording"),
        QStringLiteral("success"));
}

void AuditLogger::logRecordingStopped(double durationSeconds) {
    log(AuditEventType::recordingStopped, QStringLiteral("user"), QStringLiteral("recording"),
        QStringLiteral("success"),
        {{QStringLiteral("durationSeconds"), QString::asprintf("%.2f", durationSeconds)}});
}

void AuditLogger::logTranscriptionRequested(qint64 audioSizeBytes, const QString& engine) {
    log(AuditEventType::transcriptionRequested, QStringLiteral("system"), QStringLiteral("transcription"),
        QStringLiteral("success"),
        {{QStringLiteral("audioSizeBytes"), QString::number(audioSizeBytes)},
         {QStringLiteral("engine"), engine}});
}

void AuditLogger::logTranscriptionReceived(qint64 wordCount, qint64 latencyMs) {
    log(AuditEventType::transcriptionReceived, QStringLiteral("system"), QStringLiteral("transcription"),
        QStringLiteral("success"),
        {{QStringLiteral("wordCount"), QString::number(wordCount)},
         {QStringLiteral("latencyMs"), QString::number(latencyMs)}});
}

void AuditLogger::logAIProcessingRequested(const QString& engine) {
    log(AuditEventType::aiProcessingRequested, QStringLiteral("system"), QStringLiteral("aiProcessing"),
        QStringLiteral("success"), {{QStringLiteral("engine"), engine}});
}

void AuditLogger::logAIProcessingReceived(qint64 inputTokens, qint64 outputTokens, qint64 latencyMs) {
    log(AuditEventType::aiProcessingReceived, QStringLiteral("system"), QStringLiteral("aiProcessing"),
        QStringLiteral("success"),
        {{QStringLiteral("inputTokens"), QString::number(inputTokens)},
         {QStringLiteral("outputTokens"), QString::number(outputTokens)},
         {QStringLiteral("latencyMs"), QString::number(latencyMs)}});
}

void AuditLogger::logError(const QString& resource, const QString& details) {
    log(AuditEventType::error, QStringLiteral("system"), resource, QStringLiteral("failure"),
        {{QStringLiteral("errorDetails"), details}});
}

void AuditLogger::cleanupOldLogs() {
    const QDateTime now = m_clock->currentDateTimeUtc();
    enqueue([this, now] { deleteExpiredLogFiles(now); });
}

bool AuditLogger::flush(std::chrono::milliseconds timeout) {
    // Called from the worker itself, for example inside a queued closure, waiting would block the
    // very thread that must do the work, so it returns false at once.
    if (std::this_thread::get_id() == m_worker.get_id())
        return false;
    std::unique_lock lock(m_mutex);
    // The target is the count at the time of the call. Work enqueued afterwards does not lengthen
    // the wait. The result is false if the timeout passes first.
    const std::uint64_t target = m_enqueued;
    return m_drained.wait_for(lock, timeout, [&] { return m_finished >= target; });
}

void AuditLogger::enqueue(std::function<void()> work) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_queue.push_back(std::move(work));
        ++m_enqueued;
    }
    // Notified after the lock is released, so the woken worker can take the mutex at once.
    m_wake.notify_one();
}

void AuditLogger::run() {
    // Audit writes must never compete with dictation for the CPU.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // The queue is empty after the wait only when stopping, so the loop ends only once all
            // queued work has run.
            if (m_queue.empty())
                return;
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // A std::exception from a closure is reported and the loop continues. The closure still
        // counts toward m_finished, so flush never waits on it.
        try {
            work();
        } catch (const std::exception& e) {
            reportFailure(QString::fromUtf8(e.what()));
        }
        {
            std::lock_guard lock(m_mutex);
            ++m_finished;
        }
        m_drained.notify_all();
    }
}

void AuditLogger::write(const AuditLogEntry& entry, const QDateTime& moment) {
    if (!ensureLogDirectory())
        return;
    // The size is checked before appending, so the file can overshoot the limit by one line. With
    // a 1000-byte limit and a 990-byte file, a 150-byte line makes 1140 bytes, and the next write
    // moves the file aside first.
    rotateIfNeeded(moment);

    QByteArray line = entry.toJson();
    line.append('\n');
    QFile file;
    // Created private, never through a link. Unbuffered, so a failed write can be cut back at once
    // and no half line stays in a buffer.
    const int fd = PrivateFiles::openForAppend(logFilePath());
    if (fd < 0) {
        reportFailure(QStringLiteral("cannot open %1: %2").arg(logFilePath(), qt_error_string(errno)));
        return;
    }
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        reportFailure(QStringLiteral("cannot open %1: %2").arg(logFilePath(), file.errorString()));
        return;
    }
    // Kept so that a short write can be truncated back to the last complete line.
    const qint64 sizeBefore = file.size();
    if (file.write(line) != line.size()) {
        const QString reason = file.errorString();
        // A torn line would make the rest of the file unreadable as JSON lines.
        file.resize(sizeBefore);
        reportFailure(QStringLiteral("cannot write %1: %2").arg(logFilePath(), reason));
        return;
    }
    file.close();
    // Reached only after the full line is written, which ends a reported failure.
    clearFailure();
}

bool AuditLogger::ensureLogDirectory() {
    if (m_logDirectory.isEmpty()) {
        reportFailure(QStringLiteral("no data folder is known (neither XDG_DATA_HOME nor HOME is set)"));
        return false;
    }
    if (!PrivateFiles::makeFolder(m_logDirectory)) {
        reportFailure(QStringLiteral("cannot create the folder %1").arg(m_logDirectory));
        return false;
    }
    return true;
}

void AuditLogger::rotateIfNeeded(const QDateTime& moment) {
    const QFileInfo live(logFilePath());
    // No live file, as on the first write or right after a rotation, means there is nothing to
    // move aside.
    if (!live.exists() || !live.isFile())
        return;
    if (static_cast<std::uint64_t>(live.size()) < m_maxFileSizeBytes)
        return;

    // Several rotations can fall in the same second (a burst of entries with a small size
    // limit, or a clock set back); a numbered name keeps each earlier file.
    const QString stem = m_logDirectory + QLatin1Char('/') + rotatedFileStem(moment);
    QString target = stem + QStringLiteral(".log");
    // If "…Z.log" is already taken, "…Z-1.log", "…Z-2.log" and so on are tried until a free name
    // is found.
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = stem + QStringLiteral("-%1.log").arg(n);
    // A failed rename is warned about only once, until a later rename succeeds. Until then,
    // entries keep being appended to the oversized live file.
    if (QFile::rename(live.filePath(), target)) {
        m_rotationFailureReported = false;
    } else if (!m_rotationFailureReported) {
        m_rotationFailureReported = true;
        auditLog().warning(QStringLiteral("cannot move %1 aside to %2; it keeps growing")
                               .arg(live.filePath(), QFileInfo(target).fileName()));
    }
}

void AuditLogger::deleteExpiredLogFiles(const QDateTime& now) {
    const QDir directory(m_logDirectory);
    if (m_logDirectory.isEmpty() || !directory.exists())
        return;
    const QDateTime cutoff = now.addDays(-retentionDays);
    const QFileInfoList files = directory.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName();
        // Only rotated files are candidates: the live log and any file not named audit-*.log are
        // never deleted.
        if (name == QLatin1String(logFileName) || !name.startsWith(QLatin1String("audit-")) ||
            file.suffix() != QLatin1String("log"))
            continue;
        const QDateTime modified = file.lastModified();
        // A file with an invalid modification time is kept, as is one modified exactly at the
        // cutoff, since only strictly older files go.
        if (!modified.isValid() || !(modified < cutoff))
            continue;
        if (!QFile::remove(file.filePath()))
            auditLog().warning(QStringLiteral("cannot remove the expired file %1").arg(file.filePath()));
    }
}

void AuditLogger::reportFailure(const QString& what) {
    // reportFailure and clearFailure are called only from closures running on the worker, so this
    // flag needs no lock. Only the first failure of a streak is logged.
    if (m_failureReported)
        return;
    m_failureReported = true;
    auditLog().error(what + QStringLiteral("; audit entries are dropped until the log can be written again"));
}

void AuditLogger::clearFailure() {
    // The recovery message appears only after a reported failure, not on every successful write.
    if (m_failureReported)
        auditLog().info(QStringLiteral("writing the audit log again"));
    m_failureReported = false;
}

} // namespace quorvel
