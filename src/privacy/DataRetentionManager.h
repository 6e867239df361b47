#pragma once

#include "base/Clock.h"
#include "models/TranscriptionRepository.h"
#include "platform/RecordingsFolder.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvel {

class AuditLogger;
class UserDefaults;

/// Bounds the stored personal data without any action by the user: once at start and then every
/// 24 hours it deletes history records older than the retention period and those marked as
/// dismissed, removes leftover recordings from the private recordings folder, expires old rotated
/// audit logs and writes one `dataDeleted` audit entry with the counts.
///
///     auto& retention = DataRetentionManager::shared();
///     retention.setTranscriptions(&container.transcriptions());
///     retention.setRecordingsInUse([recorder] { return recorder->activeFilePaths(); });
///     retention.startCleanupTimer();
///
/// The retention period is read at every run from "retentionPeriodDays": 30 days when absent,
/// 0 keeps history for ever, and a negative or non-integer value also keeps it (it must never
/// move the cut-off into the future). Dismissed records go whatever the period is. Without a
/// repository nothing is purged and nothing is logged. Only files named "quorvel_*.m4a" directly
/// in the recordings folder are removed, never one that `recordingsInUse` names. Failures of the
/// store or of a removal become audit `error` entries; nothing is thrown or shown.
/// Main thread only.
class DataRetentionManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(TranscriptionRepository* transcriptions READ transcriptions WRITE setTranscriptions NOTIFY
                   transcriptionsChanged)
    Q_PROPERTY(bool cleanupTimerRunning READ isCleanupTimerRunning NOTIFY cleanupTimerRunningChanged)
public:
    static constexpr int defaultRetentionDays = 30;
    static constexpr const char* tempFilePrefix = "quorvel_";
    static constexpr const char* tempFileExtension = "m4a";
    static constexpr std::chrono::seconds cleanupInterval{86'400};

    /// The paths of recordings still in use (being written, or waiting to be transcribed); the
    /// sweep leaves them alone.
    using RecordingsInUse = std::function<QStringList()>;

    /// The process-wide manager: no repository and no timer yet, the user's recordings folder,
    /// the user defaults at `UserDefaults::defaultFilePath()`, the shared audit log and the
    /// system clock. Created on first use, never released. Main thread only.
    static DataRetentionManager& shared();

    /// `transcriptions` may be null (set it later); `defaults` null means the user defaults at
    /// `UserDefaults::defaultFilePath()`; `audit` null means `AuditLogger::shared()`. The
    /// repository, defaults and audit log are not owned and must outlive the manager (the
    /// repository and defaults are watched and dropped when destroyed).
    DataRetentionManager(TranscriptionRepository* transcriptions, RecordingsFolder recordings,
                         UserDefaults* defaults = nullptr, Clock* clock = &Clock::system(),
                         AuditLogger* audit = nullptr, QObject* parent = nullptr);
    ~DataRetentionManager() override;

    TranscriptionRepository* transcriptions() const;
    /// The history the purge works on; setting the same repository again does not notify.
    void setTranscriptions(TranscriptionRepository* transcriptions);
    /// Where the retention period is read; null means the default user-defaults file.
    void setUserDefaults(UserDefaults* defaults);
    /// Tells the sweep which recordings are in progress; asked at every run.
    void setRecordingsInUse(RecordingsInUse recordingsInUse);

    /// Runs one purge now and then one every `cleanupInterval`, replacing an earlier schedule.
    void startCleanupTimer();
    bool isCleanupTimerRunning() const { return m_timerCall.has_value(); }

    /// One purge run (see the class comment).
    void performCleanup();

    /// The age limit for history in whole days; nothing when history is kept for ever (0, a
    /// negative number, or a value that is not an integer).
    std::optional<qint64> retentionPeriodDays() const;

Q_SIGNALS:
    void transcriptionsChanged();
    void cleanupTimerRunningChanged();
    /// A purge has finished: the records it deleted and the leftover recordings it removed.
    void cleanupFinished(int transcriptionsDeleted, int tempFilesRemoved);

private:
    int deleteExpiredTranscriptions();
    int deleteDismissedTranscriptions();
    int cleanupTempFiles();
    void scheduleNextCleanup();
    AuditLogger& audit() const;

    QPointer<TranscriptionRepository> m_transcriptions;
    RecordingsFolder m_recordings;
    QPointer<UserDefaults> m_defaults;
    Clock* m_clock;
    AuditLogger* m_audit;
    RecordingsInUse m_recordingsInUse;
    std::optional<Clock::CallId> m_timerCall;
};

} // namespace quorvel
