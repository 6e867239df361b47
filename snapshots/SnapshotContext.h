#pragma once

#include "FixedClock.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace quorvel {
class ModelContainer;
class UserDefaults;
} // namespace quorvel

namespace quorvel::snapshots {

/// What a snapshot builds its page from. Each snapshot gets a fresh context: settings in a
/// temporary folder, an empty store in memory, and the fixed time `now()` (15 December 2026,
/// 15:30 UTC; the program runs in time zone UTC and locale en_US).
class SnapshotContext {
public:
    SnapshotContext();
    ~SnapshotContext();

    static QDateTime now();
    Clock& clock() { return m_clock; }
    UserDefaults& defaults();
    /// Settings that cannot be saved: a plain file stands where their folder goes.
    UserDefaults& unsavedDefaults();
    /// The store, in memory, empty until a snapshot adds records.
    ModelContainer& store();
    /// The full name the fixture user has.
    QString userFullName() const { return QStringLiteral("Jordan Avery"); }

    /// Adds a history record `minutesAgo` before now().
    void addTranscription(const QString& text, int minutesAgo, std::optional<QString> appName = std::nullopt,
                          double durationSeconds = 0);

private:
    FixedClock m_clock;
    QTemporaryDir m_folder;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<UserDefaults> m_unsavedDefaults;
    std::unique_ptr<ModelContainer> m_store;
};

} // namespace quorvel::snapshots
