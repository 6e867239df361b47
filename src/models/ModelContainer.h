#pragma once

#include "base/Clock.h"

#include <QSqlDatabase>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvel {

class AppSettingsRepository;
class DictionaryEntryRepository;
class SnippetRepository;
class TranscriptionRepository;
class WritingStyleRepository;

/// The persistence container: the SQLite store of the five models and one repository per model.
///
///     auto container = ModelContainer::open();     // never fails
///     container->transcriptions().insert(Transcription::create(raw, cleaned));
///     if (container->isInMemory()) showNotice(container->inMemoryReason());
///
/// Opening, in order: create the folder; open the file in WAL mode, check it and bring its
/// schema up to date inside one write transaction. When that fails:
/// - the file is damaged (not a database, corrupt, or tables of another layout): it is renamed
///   aside with its "-wal", "-shm" and "-journal" companions as "Quorvel.store.corrupt-<UTC time>"
///   (never deleted) and a fresh store is made; when any of them cannot be moved, all stay where
///   they were and the store is kept in memory (`unusable`), since a fresh store must never open
///   beside an old log;
/// - another process holds the store, or a newer version of the application wrote it: the file
///   is left untouched and the store is kept in memory;
/// - anything else (an unwritable folder, a full disk): one more try, then memory.
/// A store in memory writes a fault-level log line, sets `isInMemory()`, and loses its records
/// when the application quits; the next launch tries the file again.
///
/// Main thread only: the connection and the repositories belong to the thread that opened it.
/// Each container has its own connection name, so several may be open at once (tests).
class ModelContainer {
public:
    enum class InMemoryReason {
        none,        ///< the store is on disk
        locked,      ///< another process holds the store
        newerSchema, ///< a newer application wrote the store
        unusable,    ///< the store could not be opened, moved aside whole or made anew
        requested,   ///< `openInMemory()` was asked for
    };

    struct Options {
        /// The store file; its folder is created when missing.
        QString storeFilePath = defaultStoreFilePath();
        /// How long to wait for another connection's lock before counting the store as held.
        std::chrono::milliseconds busyTimeout{2000};
        /// For the time in the name of a damaged store moved aside.
        const Clock* clock = &Clock::system();
    };

    /// `$XDG_DATA_HOME/Quorvel/Quorvel.store`.
    static QString defaultStoreFilePath();

    /// Opens the store with the recovery above. Never fails for the caller; stops the program only
    /// when not even a store in memory can be opened (no SQLite driver).
    static std::unique_ptr<ModelContainer> open(const Options& options);
    /// `open` of the default store with the default options.
    static std::unique_ptr<ModelContainer> open();
    static std::unique_ptr<ModelContainer> openInMemory();

    ~ModelContainer();
    ModelContainer(const ModelContainer&) = delete;
    ModelContainer& operator=(const ModelContainer&) = delete;

    bool isInMemory() const { return m_inMemoryReason != InMemoryReason::none; }
    InMemoryReason inMemoryReason() const { return m_inMemoryReason; }
    /// The store file asked for (also when the store is in memory).
    QString storeFilePath() const { return m_storeFilePath; }
    /// Where a damaged store was moved during this opening, if one was.
    std::optional<QString> movedAsidePath() const { return m_movedAsidePath; }
    /// The name of this container's connection (`QSqlDatabase::database(name)`).
    QString connectionName() const { return m_connectionName; }

    TranscriptionRepository& transcriptions() const { return *m_transcriptions; }
    AppSettingsRepository& appSettings() const { return *m_appSettings; }
    SnippetRepository& snippets() const { return *m_snippets; }
    DictionaryEntryRepository& dictionaryEntries() const { return *m_dictionaryEntries; }
    WritingStyleRepository& writingStyles() const { return *m_writingStyles; }

private:
    ModelContainer(QString connectionName, QString storeFilePath, InMemoryReason reason,
                   std::optional<QString> movedAsidePath);

    QString m_connectionName;
    QString m_storeFilePath;
    InMemoryReason m_inMemoryReason;
    std::optional<QString> m_movedAsidePath;
    std::unique_ptr<TranscriptionRepository> m_transcriptions;
    std::unique_ptr<AppSettingsRepository> m_appSettings;
    std::unique_ptr<SnippetRepository> m_snippets;
    std::unique_ptr<DictionaryEntryRepository> m_dictionaryEntries;
    std::unique_ptr<WritingStyleRepository> m_writingStyles;
};

} // namespace quorvel
