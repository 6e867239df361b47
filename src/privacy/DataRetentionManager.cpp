/*
 * Runs one purge pass over stored personal data: the history repository is pruned of expired and
 * dismissed records, matching leftover recordings are removed from the recordings folder, and the
 * audit log is asked to expire its rotated files. The whole pass then becomes one audit entry and
 * one `cleanupFinished` signal. A chain of clock calls repeats the pass; each call schedules the
 * next one before it runs.
 */
#include "privacy/DataRetentionManager.h"

#include "base/ComponentLog.h"
#include "models/TranscriptionRepository.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "privacy/AuditLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace quorvel {

namespace {

// Function-local static, built on the first warning.
const ComponentLog& retentionLog() {
    static const ComponentLog log("retention", "DataRetention: ");
    return log;
}

// The resource name on every audit entry this manager writes, errors included.
const QString auditResource = QStringLiteral("dataRetention");

} // namespace

// Allocated and never deleted, so it is not destroyed at process exit; it starts without a
// repository, so its passes do nothing until one is set.
DataRetentionManager& DataRetentionManager::shared() {
    static auto* instance = new DataRetentionManager(nullptr, RecordingsFolder());
    return *instance;
}

DataRetentionManager::DataRetentionManager(TranscriptionRepository* transcriptions,
                                           RecordingsFolder recordings, UserDefaults* defaults, Clock* clock,
                                           AuditLogger* audit, QObject* parent)
    : QObject(parent)
    , m_transcriptions(transcriptions)
    , m_recordings(std::move(recordings))
    , m_defaults(defaults)
    , m_clock(clock)
    , m_audit(audit) {}

// The scheduled callback also checks a QPointer, but cancelling leaves the clock holding no call
// for a destroyed manager.
DataRetentionManager::~DataRetentionManager() {
    if (m_timerCall)
        m_clock->cancelCall(*m_timerCall);
}

TranscriptionRepository* DataRetentionManager::transcriptions() const {
    return m_transcriptions.data();
}

void DataRetentionManager::setTranscriptions(TranscriptionRepository* transcriptions) {
    if (m_transcriptions.data() == transcriptions)
        return;
    m_transcriptions = transcriptions;
    Q_EMIT transcriptionsChanged();
}

void DataRetentionManager::setUserDefaults(UserDefaults* defaults) {
    m_defaults = defaults;
}

void DataRetentionManager::setRecordingsInUse(RecordingsInUse recordingsInUse) {
    m_recordingsInUse = std::move(recordingsInUse);
}

void DataRetentionManager::startCleanupTimer() {
    // Read before the old call is cancelled, so the signal fires only when the timer goes from
    // stopped to running, not on a restart.
    const bool wasRunning = isCleanupTimerRunning();
    // Cancelling first keeps a second start from leaving two chains that each purge once a day.
    if (m_timerCall) {
        m_clock->cancelCall(*m_timerCall);
        m_timerCall.reset();
    }
    performCleanup();
    scheduleNextCleanup();
    if (!wasRunning)
        Q_EMIT cleanupTimerRunningChanged();
}

void DataRetentionManager::scheduleNextCleanup() {
    QPointer<DataRetentionManager> self(this);
    // A QPointer copy rather than `this`, so a call that fires after the manager is gone does
    // nothing.
    m_timerCall = m_clock->callAfter(cleanupInterval, [self] {
        if (!self)
            return;
        // The next call is scheduled before the purge runs, so the chain continues whatever the
        // purge does, and `isCleanupTimerRunning` stays true throughout without a change signal.
        self->m_timerCall.reset();
        self->scheduleNextCleanup();
        self->performCleanup();
    });
}

void DataRetentionManager::performCleanup() {
    // Without a repository, or once it is destroyed, the whole pass is skipped, temporary files
    // and audit logs included, and no signal is sent.
    if (!m_transcriptions)
        return;
    const int expired = deleteExpiredTranscriptions();
    const int dismissed = deleteDismissedTranscriptions();
    const int files = cleanupTempFiles();
    audit().cleanupOldLogs();
    // Expired and dismissed records are reported as one sum: 3 expired and 2 dismissed give
    // "transcriptionsDeleted" = "5".
    audit().log(AuditEventType::dataDeleted, QStringLiteral("system"), auditResource,
                QStringLiteral("success"),
                {{QStringLiteral("transcriptionsDeleted"), QString::number(expired + dismissed)},
                 {QStringLiteral("tempFilesRemoved"), QString::number(files)}});
    Q_EMIT cleanupFinished(expired + dismissed, files);
}

std::optional<qint64> DataRetentionManager::retentionPeriodDays() const {
    QVariant value;
    // A null or destroyed defaults object means the default file is opened again on every call, so
    // edits to it take effect on the next pass.
    if (m_defaults) {
        value = m_defaults->value(SettingsKeys::retentionPeriodDays);
    } else {
        const UserDefaults standard(UserDefaults::defaultFilePath());
        value = standard.value(SettingsKeys::retentionPeriodDays);
    }
    if (!value.isValid())
        return defaultRetentionDays;
    bool ok = false;
    // " 14 " parses as 14; "14.5", "abc" and "-1" fail this check, so history is kept and a
    // warning is logged.
    const qint64 days = value.toString().trimmed().toLongLong(&ok);
    if (!ok || days < 0) {
        // A period that can't be read must never turn into a cut-off that deletes history.
        retentionLog().warning(QStringLiteral("\"%1\" is not a number of days ≥ 0; history is kept")
                                   .arg(SettingsKeys::retentionPeriodDays));
        return std::nullopt;
    }
    // Zero keeps history without a warning; it is a valid setting, not a parse failure.
    if (days == 0)
        return std::nullopt;
    return days;
}

int DataRetentionManager::deleteExpiredTranscriptions() {
    const std::optional<qint64> days = retentionPeriodDays();
    if (!days)
        return 0;
    // With 30 days, records stamped before now minus 30 days go; an invalid cut-off deletes
    // nothing.
    const QDateTime cutoff = m_clock->currentDateTimeUtc().addDays(-*days);
    if (!cutoff.isValid())
        return 0;
    const std::optional<int> removed = m_transcriptions->removeOlderThan(cutoff);
    // An empty optional is a store failure: it is audited and counts as zero deletions.
    if (!removed) {
        audit().logError(auditResource, QStringLiteral("fetch-expired-transcriptions-failed"));
        return 0;
    }
    return *removed;
}

int DataRetentionManager::deleteDismissedTranscriptions() {
    const std::optional<int> removed = m_transcriptions->removeDismissed();
    if (!removed) {
        audit().logError(auditResource, QStringLiteral("fetch-dismissed-transcriptions-failed"));
        return 0;
    }
    return *removed;
}

int DataRetentionManager::cleanupTempFiles() {
    // No known recordings folder means there is nothing to sweep.
    const std::optional<QString> folder = m_recordings.path();
    if (!folder)
        return 0;

    QSet<QString> inUse;
    if (m_recordingsInUse) {
        for (const QString& path : m_recordingsInUse()) {
            const QFileInfo file(path);
            // Both forms are stored: the canonical path is empty for a missing file, and the
            // absolute path catches names reached through a link or a relative path.
            if (const QString canonical = file.canonicalFilePath(); !canonical.isEmpty())
                inUse.insert(canonical);
            inUse.insert(file.absoluteFilePath());
        }
    }

    int removed = 0;
    // Not recursive: only plain entries directly inside the folder are looked at.
    const QFileInfoList entries = QDir(*folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Both checks are case-sensitive: "quorvel_a.m4a" qualifies, but "quorvel_a.M4A" and
        // "clip.m4a" do not.
        if (entry.suffix() != QLatin1String(tempFileExtension) ||
            !entry.completeBaseName().startsWith(QLatin1String(tempFilePrefix)))
            continue;
        if (inUse.contains(entry.absoluteFilePath()) || inUse.contains(entry.canonicalFilePath()))
            continue;
        // A failed removal is audited once per file and is not counted; the file is tried again on
        // the next pass.
        if (QFile::remove(entry.absoluteFilePath())) {
            ++removed;
        } else {
            audit().logError(auditResource, QStringLiteral("temp-file-removal-failed"));
        }
    }
    return removed;
}

// The shared logger stands in when none was injected.
AuditLogger& DataRetentionManager::audit() const {
    return m_audit ? *m_audit : AuditLogger::shared();
}

} // namespace quorvel
