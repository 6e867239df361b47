/*
 * Builds a snapshot's fixtures lazily: settings files inside the context's temporary folder, an
 * in-memory model store, and history records dated against the fixed now(). Nothing is created
 * until first asked for. After that, each accessor returns the same object for the context's
 * lifetime, and the context frees it on destruction.
 */
#include "SnapshotContext.h"

#include "models/ModelContainer.h"
#include "models/TranscriptionRepository.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace quorvel::snapshots {

SnapshotContext::SnapshotContext()
    : m_clock(now()) {}

SnapshotContext::~SnapshotContext() = default;

// A fixed UTC moment, shared by the clock and by addTranscription's timestamps.
QDateTime SnapshotContext::now() {
    return QDateTime(QDate(2026, 12, 15), QTime(15, 30), QTimeZone::utc());
}

UserDefaults& SnapshotContext::unsavedDefaults() {
    // The parent folders are created first. Then an empty file is written at the path where the
    // config/Quorvel settings folder would go, so the settings file beneath it cannot be created.
    if (!m_unsavedDefaults) {
        const QString folder = m_folder.filePath(QStringLiteral("config/Quorvel"));
        QDir().mkpath(QFileInfo(folder).absolutePath());
        QFile blocker(folder);
        blocker.open(QIODevice::WriteOnly);
        blocker.close();
        m_unsavedDefaults = std::make_unique<UserDefaults>(folder + QStringLiteral("/Quorvel.conf"));
    }
    return *m_unsavedDefaults;
}

UserDefaults& SnapshotContext::defaults() {
    if (!m_defaults)
        m_defaults = std::make_unique<UserDefaults>(m_folder.filePath(QStringLiteral("Quorvel.conf")));
    return *m_defaults;
}

ModelContainer& SnapshotContext::store() {
    if (!m_store)
        m_store = ModelContainer::openInMemory();
    return *m_store;
}

void SnapshotContext::addTranscription(const QString& text, int minutesAgo, std::optional<QString> appName,
                                       double durationSeconds) {
    Transcription record =
        Transcription::create(text, text, std::nullopt, std::move(appName), durationSeconds, m_clock);
    // The timestamp is overwritten with now() minus minutesAgo times 60 seconds, computed in 64
    // bits. For example, minutesAgo = 90 gives 5400 seconds earlier.
    record.timestamp = now().addSecs(-60LL * minutesAgo);
    store().transcriptions().insert(record);
}

} // namespace quorvel::snapshots
